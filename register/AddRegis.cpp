/*
 * Runs the dialog in which a registration is entered, answered or modified, up to the point where
 * it may be written to the table. EditRegistration prepares the fields, shows the window modally
 * and returns whether it was accepted. AddButClick does the checks and, when they pass, leaves a
 * pending insert or update in the object, which the caller takes with TakePendingInsert or
 * TakePendingUpdate and fills from Values. ModInr drives much of the state: it decides which party
 * is fixed, whether the department shows and which counter gives the number. Codes in the table
 * count from 1, list positions from 0.
 */
#include "register/AddRegis.h"

#include "register/RegisterBrowser.h"
#include "register/SlipCommand.h"

#include "store/AdminSettings.h"
#include "core/ComboOps.h"
#include "core/DateEdit.h"
#include "core/Desktop.h"
#include "core/ErrorUnit.h"
#include "core/GradientPanel.h"
#include "core/UpperCase.h"
#include "core/Folders.h"
#include "core/Keyboard.h"
#include "core/Settings.h"
#include "core/TextOps.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "core/NumarF.h"
#include "store/Deadlines.h"
#include "store/LookupList.h"
#include "core/Guarded.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QValidator>

namespace {

// In characters, for the editable lists and for Lin2.
constexpr int kTextLimit = 50;
constexpr int kContinutLimit = 254; // CHAR(254); a line break takes two characters, CR LF
// Used for the picker's limit and again when storing. The refusal text in AddButClick spells out 5
// days, so it has to change together with this value.
constexpr int kDaysAhead = 5;
const char* const kTitle = QT_TRANSLATE_NOOP("TAddReg", "Adaugare Inregistrare");

// The content is kept in the table with Windows line breaks.
QString StoredContent(const QString& shown) {
    // Expects bare LF, as toPlainText gives it; a text that already held CR LF would come out with
    // CR CR LF.
    QString text = shown;
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

QString ShownContent(const QString& stored) {
    QString text = stored;
    // The pairs go first. If lone CRs were replaced first, one CR LF would become two line breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

bool IsSet(const QVariant& flag) {
    // An empty or null column, or any other letter, counts as not set; the comparison is
    // case-sensitive.
    return flag.toString().trimmed() == QLatin1String("D");
}

void SetIndex(QComboBox* combo, const QVariant& code) {
    // Code 3 selects position 2. Code 0, an empty value or a code past the end of the list selects
    // nothing, and Values then gives back 0 for it. The list must be filled before this is called.
    const int index = int(code.toLongLong()) - 1;
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

void SetDate(QDateEdit* edit, const QVariant& value) {
    // An empty or unreadable date leaves the field with the date it already had.
    const QDate date = value.toDate();
    if (!date.isValid())
        return;
    // A stored date is shown as it is, never pulled into the picker's range (another station, or
    // a later day, may have taken it): "Memoreaza" checks it against the limits of today.
    if (date > edit->maximumDate())
        edit->setMaximumDate(date);
    // Without the wider limits QDateEdit would pull the date to the nearest limit. The limits stay
    // widened afterwards, because the window is used again.
    if (date < edit->minimumDate())
        edit->setMinimumDate(date);
    edit->setDate(date);
}

QComboBox* MakeList(QWidget* parent, const char* name, bool editable, bool upper) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(editable);
    // The settings below work on the combo's line edit, which exists only once the combo is
    // editable.
    if (editable) {
        // Enter in the field does not add the typed text to the list; AddButClick adds accepted
        // values to the caller's lists.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->lineEdit()->setMaxLength(kTextLimit);
        if (upper)
            combo->setValidator(new UpperCaseValidator(combo));
        // An editable QComboBox completes from its items by default, which would change what the
        // clerk types.
        combo->setCompleter(nullptr);
    }
    return combo;
}

QDateEdit* MakeDate(Desktop& desktop, QWidget* parent, const char* name) {
    // The object is a DateEdit behind a QDateEdit pointer. AnswerIn casts DinData back to
    // DateEdit, so that field must keep coming from here.
    return new DateEdit(desktop, QString::fromLatin1(name), parent);
}

} // namespace

namespace {

// The columns of the window: labels, fields, and the width of a wide field.
constexpr int kLeft = 12, kField = 170, kWide = 378;

} // namespace

TAddReg::TAddReg(Desktop& desktop, const Folders& folders, const SettingsFiles& files, const AdminSettings& settings,
                 const EditorLists& lists, QWidget* parent)
    : QDialog(parent), m_desktop(desktop), m_folders(folders), m_files(files), m_settings(settings), m_lists(lists) {
    // RegistrationEditor finds the existing window by this name; with another name there it would
    // build a new window at every call.
    setObjectName(QStringLiteral("AddReg"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Fields are placed by hand for this size: a wide field ends at 170 + 378 = 548, which leaves
    // 12 on the right as on the left. Rows are mostly 30 apart.
    setFixedSize(560, 600);

    BuildTitle();
    BuildRegistrationFields();
    BuildPartyAndWorkFields();
    BuildButtons();
    // Handlers and tab order take pointers to the fields, so they come after the Build methods.
    // FormCreate is last because it sets fields made by several of them.
    ConnectHandlers();
    SetKeyboardOrder();
    Solut->installEventFilter(this);

    FormCreate();
}

// The title band, the caption on a gradient.
void TAddReg::BuildTitle() {
    auto* band = new GradientPanel(GradientPanel::Direction::RightToLeft, 64, this);
    band->SetColors(QColor(0x81, 0xA2, 0xD3), QColor(0x2C, 0x37, 0x56));
    band->setGeometry(0, 0, 560, 44);
    // Empty until EditRegistration writes whether this is a new registration or a modification.
    TitluL = new QLabel(band);
    TitluL->setObjectName(QStringLiteral("TitluL"));
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(19);
    titleFont.setBold(true);
    TitluL->setFont(titleFont);
    QPalette tp = TitluL->palette();
    tp.setColor(QPalette::WindowText, Qt::white);
    TitluL->setPalette(tp);
    TitluL->setGeometry(12, 0, 536, 44);
}

// The dialog owns the label. Callers keep the pointer only for labels whose text or visibility
// changes with the direction.
QLabel* TAddReg::AddLabel(const QString& text, int left, int top, int width) {
    auto* l = new QLabel(text, this);
    l->setGeometry(left, top, width, 24);
    return l;
}

// Number and date, mode, kind and type, and the two deadlines.
void TAddReg::BuildRegistrationFields() {
    AddLabel(tr("Inregistrarea nr."), kLeft, 56);
    NrInr = new QLabel(this);
    NrInr->setObjectName(QStringLiteral("NrInr"));
    NrInr->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = NrInr->font();
    bold.setBold(true);
    NrInr->setFont(bold);
    NrInr->setGeometry(kField, 56, 100, 24);
    AddLabel(tr("din data"), 290, 56, 70);
    DinData = MakeDate(m_desktop, this, "DinData");
    DinData->setGeometry(368, 56, 180, 24);

    AddLabel(tr("Modul"), kLeft, 86);
    ModInr = MakeList(this, "ModInr", false, false);
    // The order matters: the code compares positions in this list with numbering::kIncoming - 1
    // and numbering::kOutgoing - 1, and stores the position plus one.
    ModInr->addItems({tr("intrare"), tr("iesire")});
    ModInr->setGeometry(kField, 86, 110, 24);
    AddLabel(tr("Felul"), 290, 86, 70);
    FelInr = MakeList(this, "FelInr", false, false);
    FelInr->setGeometry(368, 86, 180, 24);

    AddLabel(tr("Tipul"), kLeft, 116);
    Tipul = MakeList(this, "Tipul", false, false);
    Tipul->setGeometry(kField, 116, kWide, 24);

    CuScad = new QCheckBox(tr("Cu rezolvare pana la data de"), this);
    CuScad->setObjectName(QStringLiteral("CuScad"));
    CuScad->setGeometry(kLeft, 146, 260, 24);
    DataScad = MakeDate(m_desktop, this, "DataScad");
    DataScad->setGeometry(368, 146, 180, 24);
    CuRasp = new QCheckBox(tr("Cu raspuns pana la data de"), this);
    CuRasp->setObjectName(QStringLiteral("CuRasp"));
    CuRasp->setGeometry(kLeft, 176, 260, 24);
    DataRasp = MakeDate(m_desktop, this, "DataRasp");
    DataRasp->setGeometry(368, 176, 180, 24);
}

// Issuer, recipient and department, content, assignment, issuer's number, pages, way of solving
// and the solution.
void TAddReg::BuildPartyAndWorkFields() {
    AddLabel(tr("Emitent"), kLeft, 206);
    Partener = MakeList(this, "Partener", true, true);
    Partener->setGeometry(kField, 206, kWide, 24);
    AddLabel(tr("Destinatar"), kLeft, 236);
    Destinatar = MakeList(this, "Destinatar", true, true);
    Destinatar->setGeometry(kField, 236, kWide, 24);
    CompartL = AddLabel(tr("Compartiment"), kLeft, 266);
    CompartL->setObjectName(QStringLiteral("CompartL"));
    CompartC = MakeList(this, "CompartC", true, true);
    CompartC->setGeometry(kField, 266, kWide, 24);

    AddLabel(tr("Continut"), kLeft, 296);
    Continut = new QPlainTextEdit(this);
    Continut->setObjectName(tr("Continut"));
    Continut->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next field instead of being typed into the content.
    Continut->setTabChangesFocus(true);
    Continut->setGeometry(kField, 296, kWide, 80);
    // textChanged also comes from setPlainText, so content loaded from the table or cleaned by
    // AddButClick passes through the same limit as typing.
    connect(Continut, &QPlainTextEdit::textChanged, this, guarded::Guarded(this, &TAddReg::LimitContinut));

    Label9 = AddLabel(tr("Repartizat"), kLeft, 386);
    Label9->setObjectName(QStringLiteral("Label9"));
    Lin1 = MakeList(this, "Lin1", true, false);
    Lin1->setGeometry(kField, 386, kWide, 24);
    Label10 = AddLabel(tr("Nr. inreg. emitent"), kLeft, 416);
    Label10->setObjectName(QStringLiteral("Label10"));
    Lin2 = new QLineEdit(this);
    Lin2->setObjectName(QStringLiteral("Lin2"));
    Lin2->setMaxLength(kTextLimit);
    Lin2->setValidator(new UpperCaseValidator(Lin2));
    Lin2->setGeometry(kField, 416, 200, 24);
    AddLabel(tr("Numar pagini"), kLeft, 446);
    NrPag = new TNumericF(this);
    NrPag->setObjectName(QStringLiteral("NrPag"));
    NrPag->SetMaskInt(6);
    NrPag->SetMaskZec(0);
    NrPag->setMaxLength(6);
    NrPag->setGeometry(kField, 446, 80, 24);
    AddLabel(tr("Mod de rezolvare"), kLeft, 476);
    Lucrare = MakeList(this, "Lucrare", true, true);
    combo::SetSorted(Lucrare, true);
    Lucrare->setGeometry(kField, 476, kWide, 24);

    Solut = new QCheckBox(tr("Solutionat / raspuns la data"), this);
    Solut->setObjectName(QStringLiteral("Solut"));
    Solut->setGeometry(kLeft, 506, 260, 24);
    DataSolut = MakeDate(m_desktop, this, "DataSolut");
    DataSolut->setGeometry(368, 506, 180, 24);
}

void TAddReg::BuildButtons() {
    AddBut = new QPushButton(tr("Memoreaza"), this);
    AddBut->setObjectName(QStringLiteral("AddBut"));
    AddBut->setGeometry(348, 552, 96, 30);
    Button1 = new QPushButton(tr("Renunt"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(452, 552, 96, 30);
    for (QPushButton* b : {AddBut, Button1}) {
        // In a QDialog an auto-default button is pressed by Enter. Here Enter moves between
        // fields, so it must not store or cancel by accident.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
    }
}

void TAddReg::ConnectHandlers() {
    connect(AddBut, &QPushButton::clicked, this, guarded::Guarded(this, &TAddReg::AddButClick));
    // m_accepted stays false on this path, so EditRegistration returns false.
    connect(Button1, &QPushButton::clicked, this, guarded::Guarded([this] { done(int(MessageResult::Cancel)); }));
    // activated comes only from the user's choice. Code that calls setCurrentIndex on ModInr must
    // call ModInrChange itself, as EditRegistration and ShowRegistration do.
    connect(ModInr, &QComboBox::activated, this, guarded::Guarded(this, &TAddReg::ModInrChange));
    // toggled comes also when code changes the box, but not when setChecked repeats the state it
    // already has. That is why the click methods are also called directly after the fields are
    // filled.
    connect(CuScad, &QCheckBox::toggled, this, guarded::Guarded(this, &TAddReg::CuScadClick));
    connect(CuRasp, &QCheckBox::toggled, this, guarded::Guarded(this, &TAddReg::CuRaspClick));
    connect(Solut, &QCheckBox::toggled, this, guarded::Guarded(this, &TAddReg::SolutClick));
    // Answer deadlines of 10 and 30 days, one key each.
    const QString answerKeys = tr("Ctrl+1 - raspuns in 10 zile, Ctrl+3 - raspuns in 30 zile "
                                  "(de la data inregistrarii, in prima zi lucratoare)");
    CuRasp->setToolTip(answerKeys);
    DataRasp->setToolTip(answerKeys);
    for (const auto& [key, days] : {std::pair{Qt::CTRL | Qt::Key_1, 10}, std::pair{Qt::CTRL | Qt::Key_3, 30}}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // A plain copy, because a lambda could not capture a structured binding before C++20. Each
        // shortcut keeps its own number of days.
        const int n = days;
        connect(shortcut, &QShortcut::activated, this, guarded::Guarded([this, n] { AnswerIn(n); }));
    }
    // F9 on an incoming document: "Memoreaza", then the petitioner's slip of what was stored.
    auto* slipKey = new QShortcut(QKeySequence(slip::kSlipKey), this);
    connect(slipKey, &QShortcut::activated, this, guarded::Guarded([this] { MemoSlipClick(); }));
}

void TAddReg::MemoSlipClick() {
    // Does nothing for an outgoing document, or while the button is disabled, when click() would
    // have no effect either.
    if (ModInr->currentIndex() != numbering::kIncoming - 1 || !AddBut->isEnabled())
        return;
    // click() runs AddButClick before it returns, so m_accepted already tells the outcome on the
    // next line. After a refusal the request is dropped, so that a later plain "Memoreaza" does
    // not inherit it. After acceptance it stays set until EditRegistration starts again.
    m_slipRequested = true;
    AddBut->click();
    if (!m_accepted)
        m_slipRequested = false;
}

void TAddReg::SetKeyboardOrder() {
    // The department, shown for outgoing documents only, follows the recipient it belongs to, so
    // that the clerk reaches it from the keyboard.
    const QList<QWidget*> order = {DinData,    ModInr,    FelInr,   Tipul,  DataScad, DataRasp, Partener,
                                   Destinatar, CompartC,  Continut, Lin1,   Lin2,     NrPag,    Lucrare,
                                   Solut,      DataSolut, Button1,  AddBut, CuScad,   CuRasp};
    // setTabOrder links two widgets at a time, so the pairs go from first to last: 20 widgets make
    // 19 calls. A hidden department field is passed over by Qt.
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    new keys::FormKeyDown(this);
    // Continut is left out: Enter there is a line break.
    auto* enter = new keys::EnterTab(this, DataSolut, AddBut, true);
    // Solut is not in the list either, because eventFilter decides where Enter leads from it.
    enter->AddFields({DinData, ModInr, FelInr, Tipul, DataScad, DataRasp, Partener, Destinatar, Lin1, Lin2, NrPag,
                      Lucrare, DataSolut, CompartC});
}

TAddReg::~TAddReg() = default;

bool TAddReg::eventFilter(QObject* watched, QEvent* event) {
    // Enter in "Solutionat" goes on to its date when ticked; unticked, the box is the last field
    // of the entry and Enter stores it, as Enter in the date would.
    if (watched == Solut && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports the main Enter key and the one on the keypad as two different keys.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (Solut->isChecked()) {
                DataSolut->setFocus(Qt::TabFocusReason);
            } else {
                AddBut->setFocus(Qt::TabFocusReason);
                AddBut->click();
            }
            // The key is used up here, so the check box and the dialog do not act on it a second
            // time. Other keys, such as Space to tick the box, go on to the base class.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TAddReg::FormCreate() {
    // Runs once, from the constructor. The picker's limit is counted from the day the window was
    // built, while AddButClick counts from the current day.
    m_startDay = m_desktop.Today();
    DinData->setMaximumDate(m_startDay.addDays(kDaysAhead));
    DinData->setDate(m_startDay);
    ModInr->setCurrentIndex(0);
    // The boxes start unticked and send no toggled, so the date fields are disabled by direct
    // calls.
    CuScadClick();
    CuRaspClick();
    SolutClick();
    SetCaption();
}

void TAddReg::SetCaption() {
    //: %1 is the organisation's name
    setWindowTitle(tr("Scriptorelia - %1").arg(m_settings.socDenum));
}

QString TAddReg::TablePath() const {
    return filenames::Resolve(m_folders.data, QStringLiteral("Regis.dbf"));
}

numbering::Rules TAddReg::Rules() const {
    return {m_settings.SeparateRegisters(), m_settings.cumulat};
}

QString TAddReg::CounterKey() const {
    // The key follows the direction chosen now, so a number read before a change of direction may
    // belong to another counter. ModInrChange reads it again for that reason.
    return regis::CounterKey(numbering::ModeOf(Rules()), ModInr->currentIndex() + 1);
}

// Puts the fields in the state of a blank registration and reloads the lists. ModInr and DinData
// are not touched and keep what they last showed. The lists of kinds and types must be filled
// before ShowRegistration selects in them, since SetIndex selects nothing in an empty list.
void TAddReg::PrepareEditor() {
    const QDate today = m_desktop.Today();
    m_fixedNumber = false;

    // Entry 0 of the caller's list is skipped, so position 0 here is entry 1 there, and the stored
    // code equals the position in the caller's list. A null list leaves the field empty.
    FelInr->clear();
    for (int i = 1; m_lists.felInr && i < m_lists.felInr->count(); ++i)
        FelInr->addItem(m_lists.felInr->itemText(i));
    FelInr->setCurrentIndex(FelInr->count() > 0 ? 0 : -1);

    CuScad->setChecked(false);
    CuRasp->setChecked(false);
    CuScadClick();
    CuRaspClick();

    // This list is copied from entry 0, unlike the kinds above and the recipients below, which
    // start at 1.
    Partener->clear();
    for (int i = 0; m_lists.partener && i < m_lists.partener->count(); ++i)
        Partener->addItem(m_lists.partener->itemText(i));
    Partener->setCurrentIndex(Partener->count() > 0 ? 0 : -1);
    Destinatar->clear();
    for (int i = 1; m_lists.destinatar && i < m_lists.destinatar->count(); ++i)
        Destinatar->addItem(m_lists.destinatar->itemText(i));
    Destinatar->setCurrentIndex(Destinatar->count() > 0 ? 0 : -1);

    // The results are used by position: 0 is COMPART, 1 is LIN1 and 2 is LUCRARE. A change in the
    // order of the names must be followed in the calls below.
    const QList<QVariantList> lists = lookup::PrepareLookupLists(
        TablePath(), {QStringLiteral("COMPART"), QStringLiteral("LIN1"), QStringLiteral("LUCRARE")});
    CompartC->clear();
    lookup::FillLookupList(CompartC, lists[0]);
    // A QComboBox selects its first item when an empty list is filled, which would offer an old
    // value as the clerk's entry; the text is emptied after the fill.
    CompartC->setEditText(QString());
    Lin1->clear();
    lookup::FillLookupList(Lin1, lists[1]);
    Lin1->setEditText(QString());
    Lin2->clear();

    QStringList types;
    const QString typesPath = admin::TypesPath(m_folders.data);
    // The exception leaves EditRegistration before the window is shown, with the fields below not
    // yet reset.
    if (!admin::ReadTypes(typesPath, &types))
        throw sc::Error(tr("Nu pot citi fisierul %1").arg(QDir::toNativeSeparators(typesPath)));
    Tipul->clear();
    // The stored type is the position in this file plus one, so the order of its lines gives
    // existing registrations their meaning.
    Tipul->addItems(types);
    Tipul->setCurrentIndex(Tipul->count() > 0 ? 0 : -1);

    Lucrare->clear();
    lookup::FillLookupList(Lucrare, lists[2]);
    Lucrare->setEditText(QString());

    Solut->setChecked(false);
    SolutClick();
    Continut->clear();

    // addMonths keeps to the month's end: from 31 January it gives the last day of February. The
    // date is only a proposal until its box is ticked.
    DataScad->setDate(today.addMonths(1));
    DataRasp->setDate(today.addMonths(1));
    DataSolut->setDate(today);
    NrPag->setText(QStringLiteral("1"));
}

// A registrationId of -1 means a new registration, and a sourceId other than -1 makes it the
// answer to that registration. On true the pending insert or update waits to be taken by the
// caller; on false nothing is kept.
bool TAddReg::EditRegistration(qint64 registrationId, qint64 sourceId) {
    // A pending write left from an earlier run is dropped first, since it would still belong to
    // the previous registration.
    m_pending.reset();
    m_pendingUpdate.reset();
    m_registrationId = registrationId;
    m_sourceId = sourceId;
    m_accepted = false;
    m_slipRequested = false;
    DinData->setFocus();

    if (registrationId == -1) {
        PrepareEditor();
        TitluL->setText(tr("Inregistrare noua"));
        // Sets the parties for the direction left from the last use and shows that direction's
        // counter.
        ModInrChange();
        if (sourceId != -1) {
            const QVariantMap source = numbering::ReadRegistration(TablePath(), sourceId);
            // The source can have disappeared between the choice in the register and this read; an
            // empty result stops the answer before the window opens.
            if (source.isEmpty())
                throw sc::Error(tr("%1: the registration %2 is no longer in the table")
                                    .arg(TablePath(), QString::number(sourceId)));
            // An answer is outgoing whatever the source was. ModInrChange has to run before the
            // fields are filled, because it overwrites both parties, and before the number is set,
            // because it would put the counter there.
            ModInr->setCurrentIndex(numbering::kOutgoing - 1);
            ModInrChange();
            // The answer carries the number of the registration it answers. With m_fixedNumber
            // set, a change of direction no longer replaces it, and AddButClick takes no new
            // number when there is a source.
            NrInr->setText(QString::number(source.value(QStringLiteral("NR")).toLongLong()));
            m_fixedNumber = true;
            SetIndex(FelInr, source.value(QStringLiteral("FELINR")));
            SetIndex(Tipul, source.value(QStringLiteral("TIPUL")));
            NrPag->setText(QString::number(source.value(QStringLiteral("NRPAG")).toLongLong()));
            DinData->setDate(m_desktop.Today());
            CuScad->setChecked(IsSet(source.value(QStringLiteral("CUSCAD"))));
            CuRasp->setChecked(IsSet(source.value(QStringLiteral("CURASP"))));
            Solut->setChecked(IsSet(source.value(QStringLiteral("SOLUT"))));
            SetDate(DataScad, source.value(QStringLiteral("DATASCAD")));
            SetDate(DataRasp, source.value(QStringLiteral("DATARASP")));
            SetDate(DataSolut, source.value(QStringLiteral("DATASOLUT")));
            // The answer goes the other way: the parties change places.
            Partener->setEditText(source.value(QStringLiteral("DESTINATAR")).toString());
            Destinatar->setEditText(source.value(QStringLiteral("PARTENER")).toString());
            CompartC->setEditText(source.value(QStringLiteral("COMPART")).toString());
            Continut->setPlainText(ShownContent(source.value(QStringLiteral("CONTINUT")).toString()));
            Lin1->setEditText(source.value(QStringLiteral("LIN1")).toString());
            Lin2->setText(source.value(QStringLiteral("LIN2")).toString());
            Lucrare->setEditText(source.value(QStringLiteral("LUCRARE")).toString());
        }
    } else {
        // Nothing is read for a modification: the fields keep what ShowRegistration put in them.
        TitluL->setText(tr("Modificare inregistrare"));
    }
    CuScadClick();
    CuRaspClick();
    SolutClick();

    // Blocks until the window closes. The result is taken from m_accepted, so closing by the title
    // bar counts as giving up.
    m_desktop.ExecModal(this);
    if (!m_accepted) {
        // AddButClick stores the pending write before it sets m_accepted, so an error between the
        // two would leave one here.
        m_pending.reset();
        m_pendingUpdate.reset();
    }
    return m_accepted;
}

// Fills the fields from one row of the table, by column name. The direction goes first, because
// ModInrChange overwrites the parties and the number, and for an incoming document empties the
// department.
void TAddReg::ShowRegistration(const QVariantMap& values) {
    SetIndex(ModInr, values.value(QStringLiteral("MODINR")));
    ModInrChange();
    NrInr->setText(QString::number(values.value(QStringLiteral("NR")).toLongLong()));
    // Set after the stored number is in place, so that changing the direction of an existing
    // registration keeps its number.
    m_fixedNumber = true;
    NrPag->setText(QString::number(values.value(QStringLiteral("NRPAG")).toLongLong()));
    SetDate(DinData, values.value(QStringLiteral("DINDATA")));
    SetIndex(FelInr, values.value(QStringLiteral("FELINR")));
    CuScad->setChecked(IsSet(values.value(QStringLiteral("CUSCAD"))));
    CuRasp->setChecked(IsSet(values.value(QStringLiteral("CURASP"))));
    Solut->setChecked(IsSet(values.value(QStringLiteral("SOLUT"))));
    SetDate(DataScad, values.value(QStringLiteral("DATASCAD")));
    SetDate(DataRasp, values.value(QStringLiteral("DATARASP")));
    SetDate(DataSolut, values.value(QStringLiteral("DATASOLUT")));
    Partener->setEditText(values.value(QStringLiteral("PARTENER")).toString());
    SetIndex(Tipul, values.value(QStringLiteral("TIPUL")));
    CompartC->setEditText(values.value(QStringLiteral("COMPART")).toString());
    Continut->setPlainText(ShownContent(values.value(QStringLiteral("CONTINUT")).toString()));
    Lin1->setEditText(values.value(QStringLiteral("LIN1")).toString());
    Lin2->setText(values.value(QStringLiteral("LIN2")).toString());
    Destinatar->setEditText(values.value(QStringLiteral("DESTINATAR")).toString());
    Lucrare->setEditText(values.value(QStringLiteral("LUCRARE")).toString());
    // Called directly for a box whose state did not change and which therefore sent no toggled.
    CuScadClick();
    CuRaspClick();
    SolutClick();
}

void TAddReg::ModInrChange() {
    // Anything but outgoing is taken as incoming, also when nothing is selected.
    const bool incoming = ModInr->currentIndex() != numbering::kOutgoing - 1;
    // For an incoming document the organisation is the recipient, for an outgoing one the issuer.
    if (incoming) {
        Destinatar->setEditText(m_settings.socDenum);
        // The organisation's side is locked in both directions; only the other party can be typed.
        // What was typed there is lost when the direction changes.
        Destinatar->setEnabled(false);
        Partener->setEditText(QString());
        Partener->setEnabled(true);
        Label9->setText(tr("Repartizat"));
        Label10->setText(tr("Nr. inreg. emitent"));
        CompartL->hide();
        CompartC->hide();
        // Values reads this field even when it is hidden, so a department typed for an outgoing
        // document must not stay behind.
        CompartC->setEditText(QString());
    } else {
        Destinatar->setEditText(QString());
        Destinatar->setEnabled(true);
        Partener->setEditText(m_settings.socDenum);
        Partener->setEnabled(false);
        Label9->setText(tr("Predat"));
        Label10->setText(tr("Nr. inreg. destinatar"));
        CompartL->show();
        CompartC->show();
    }
    // The number shown is provisional for a new registration: AddButClick replaces it with what
    // NextCounter returns. A fixed number, from a source or an existing registration, is left
    // alone.
    if (!m_fixedNumber)
        NrInr->setText(m_files.ReadCounter(CounterKey()));
}

void TAddReg::CuScadClick() {
    DataScad->setEnabled(CuScad->isChecked());
}

void TAddReg::AnswerIn(int days) {
    // The date being typed counts from the key on, as leaving the field would take it; a typed
    // date that cannot be taken is refused at the field and no deadline is set.
    const QString typed = DinData->text();
    // While a date is being typed, the text differs from the field's date written in its own
    // format; only then is it checked and taken over.
    if (typed != DinData->date().toString(DinData->displayFormat())) {
        const QString refusal = static_cast<DateEdit*>(DinData)->Refusal(typed);
        if (!refusal.isEmpty()) {
            m_desktop.InputError(refusal, DinData);
            return;
        }
        DinData->setDate(DateEdit::ParseTyped(typed));
    }
    // A holidays list not read whole counts as the register counts it; the register tells why.
    const WorkCalendar calendar = deadlines::LoadWorkCalendar(m_folders.data);
    // Ticking the box sends toggled, and CuRaspClick enables the date field.
    CuRasp->setChecked(true);
    // The days are calendar days from the registration date, and only the result is moved to a
    // working day: 25 January plus 10 gives 4 February, from which the calendar looks for the day.
    DataRasp->setDate(calendar.NextWorkingDay(DinData->date().addDays(days)));
}

void TAddReg::CuRaspClick() {
    DataRasp->setEnabled(CuRasp->isChecked());
}

void TAddReg::SolutClick() {
    DataSolut->setEnabled(Solut->isChecked());
}

// Counts the content as it will be stored, with two characters for a line break. For example, 250
// letters with 3 line breaks show as 253 characters but take 256; if the text ends in letters, two
// are cut and 251 remain.
void TAddReg::LimitContinut() {
    const QString text = Continut->toPlainText();
    if (StoredContent(text).size() <= kContinutLimit)
        return;
    QString cut = text;
    // The cut is made at the end of the text, even when the typing was in the middle.
    while (!cut.isEmpty() && StoredContent(cut).size() > kContinutLimit)
        cut.chop(1);
    // Without the blocker, setPlainText would send textChanged and call this method again from
    // within itself.
    const QSignalBlocker blocker(Continut);
    Continut->setPlainText(cut);
    // setPlainText puts the cursor at the start, where further typing would land before the text.
    Continut->moveCursor(QTextCursor::End);
}

// Cleans the texts, checks date and pages, takes a number, checks it under the table lock, and
// only then closes the window. Each refusal returns with the window open and m_accepted still
// false, so the clerk can correct the entry.
void TAddReg::AddButClick() {
    for (QComboBox* combo : {Partener, Destinatar, Lucrare, CompartC})
        combo->setEditText(textops::CleanText(combo->currentText()));
    Continut->setPlainText(textops::CleanText(Continut->toPlainText()));

    const QDate today = m_desktop.Today();
    const QDate date = DinData->date();
    // With today the 10th, the 15th passes with 5 days and the 16th is refused with 6. Past dates
    // give a negative count and are left to the register's own check below.
    if (today.daysTo(date) > kDaysAhead) {
        m_desktop.InputError(tr("Puteti inregistra maxim cu 5 zile inainte!"), DinData);
        return;
    }
    if (date > today &&
        m_desktop.Message(tr(kTitle), tr("\rData este din viitor!\rContinuam asa?"), MessageKind::Warning,
                          MessageButton::Yes | MessageButton::No) != MessageResult::Yes)
        return;
    // The last check before a number is taken, so a refusal up to here leaves the counter as it
    // was.
    if (NrPag->Value() < 1) {
        m_desktop.InputError(tr("Numar de pagini incorect!"), NrPag);
        return;
    }
    Lin1->setEditText(textops::CleanText(Lin1->currentText()));
    Lin2->setText(textops::CleanText(Lin2->text()));

    // The number is used up from here on, also when a check below refuses the registration.
    if (m_registrationId == -1 && m_sourceId == -1)
        NrInr->setText(m_files.NextCounter(CounterKey()));

    {
        keys::CommandGuard guard(AddBut);
        // Checked and written under one exclusive table lock, held until the caller's insert or
        // update, so that two stations saving at the same moment cannot both pass with the same
        // number.
        const qint64 nr = regis::CounterNumber(NrInr->text());
        // The list position plus one, the form in which the direction is stored.
        const int modInr = ModInr->currentIndex() + 1;
        numbering::Refusal refusal;
        if (m_registrationId == -1) {
            // Moved to the member only when the check passes. After a refusal the object is
            // destroyed at the end of this branch, before the message is shown, so it does not
            // live on while the clerk reads.
            auto pending = std::make_unique<numbering::PendingInsert>(TablePath());
            refusal = pending->Check(Rules(), nr, date, modInr);
            if (!refusal)
                m_pending = std::move(pending);
        } else {
            // The registration's id goes into the check here, which an insert does not have yet.
            auto pending = std::make_unique<numbering::PendingUpdate>(TablePath());
            refusal = pending->Check(Rules(), m_registrationId, nr, date, modInr);
            if (!refusal)
                m_pendingUpdate = std::move(pending);
        }
        // A modification keeps its number: the next number of the register has nothing to do with
        // its refusal.
        const bool adding = m_registrationId == -1;
        const QString title = adding ? tr(kTitle) : tr("Modificare inregistrare");
        if (refusal.kind == numbering::Refusal::Duplicate) {
            m_desktop.Message(title,
                              adding ? tr("\rAcest numar de inregistrare mai exista in acelasi an!\r"
                                          "Modificati Numarul urmator de inregistrare de la Administrare!")
                                     : tr("\rAcest numar de inregistrare mai exista in acelasi an!\r"
                                          "Modificati numarul, data sau modul inregistrarii!"),
                              MessageKind::Error, MessageButton::Ok);
            // Leaves the window open with the entry intact. For a new registration without a
            // source, the next attempt takes another number.
            return;
        }
        if (refusal.kind == numbering::Refusal::LaterDate) {
            m_desktop.Message(title,
                              //: %1 is the registration's number, %2 its date
                              tr("\rExista inregistrarea nr.%1 / %2 cu o data mai mare!")
                                  .arg(QString::number(refusal.nr), dates::Format(refusal.date)),
                              MessageKind::Error, MessageButton::Ok);
            return;
        }
    }

    // Reached only once the checks have passed, so refused entries do not get into the lists of
    // the caller. Any of these lists may be null.
    if (m_lists.partener)
        combo::AddComboValue(m_lists.partener, Partener->currentText());
    if (m_lists.destinatar)
        combo::AddComboValue(m_lists.destinatar, Destinatar->currentText());
    if (m_lists.lucrare)
        combo::AddComboValue(m_lists.lucrare, Lucrare->currentText());
    // This flag is what EditRegistration looks at after the window closes, not the code given to
    // done().
    m_accepted = true;
    done(int(MessageResult::Ok));
}

// Reads the fields as they stand, so it gives the checked values only after AddButClick has
// accepted them. A list with no selection gives code 0. The three dates are filled in even when
// their boxes are unticked; the flags beside them tell whether they count.
numbering::Registration TAddReg::Values() const {
    numbering::Registration r;
    r.nr = NrInr->text().trimmed().toLongLong();
    r.dinData = DinData->date();
    r.nrPag = int(NrPag->Value());
    r.modInr = ModInr->currentIndex() + 1;
    r.felInr = FelInr->currentIndex() + 1;
    r.tipul = Tipul->currentIndex() + 1;
    r.cuScad = CuScad->isChecked();
    r.dataScad = DataScad->date();
    r.cuRasp = CuRasp->isChecked();
    r.dataRasp = DataRasp->date();
    r.solut = Solut->isChecked();
    r.dataSolut = DataSolut->date();
    r.partener = Partener->currentText();
    r.compart = CompartC->currentText();
    // Trimmed after the conversion, so line breaks at either end are not stored.
    r.continut = StoredContent(Continut->toPlainText()).trimmed();
    r.lin1 = Lin1->currentText();
    r.lin2 = Lin2->text();
    r.destinatar = Destinatar->currentText();
    r.lucrare = Lucrare->currentText();
    return r;
}

// Hands ownership to the caller and leaves the member null, so a second call gives null, as does a
// call after a modification.
std::unique_ptr<numbering::PendingInsert> TAddReg::TakePendingInsert() {
    return std::move(m_pending);
}

// Set only when an existing registration was modified; ownership passes as in TakePendingInsert.
std::unique_ptr<numbering::PendingUpdate> TAddReg::TakePendingUpdate() {
    return std::move(m_pendingUpdate);
}

namespace registrations {

// Gives the one editor of a browser window, building it at first use. The window is its parent and
// deletes it, so the caller must not.
TAddReg& RegistrationEditor(RegisterBrowser& browser) {
    QWidget* window = browser.Window();
    // Only direct children are searched, so an editor belonging to a nested window is not picked
    // up. A found editor still holds the fields of its last use.
    if (auto* editor = window->findChild<TAddReg*>(QStringLiteral("AddReg"), Qt::FindDirectChildrenOnly))
        return *editor;
    return *new TAddReg(browser.GetDesktop(), browser.GetFolders(), browser.Files(), browser.Settings(),
                        browser.LookupLists(), window);
}

} // namespace registrations
