/*
 * Runs the register's main window: a grid of registrations, a panel of search criteria above
 * nothing but the same result set, and the buttons that act on the current row. A change in a
 * criterion goes to Filtreaza, then RunFilter, which turns the controls into query conditions,
 * reopens m_rx, puts the current row back and lets RxAfterScroll settle the buttons. m_filterDepth
 * is the shared state that holds refreshes back during loading and folds requests made during a
 * refresh into one more run. Changes to the data are made by the command objects, which return
 * through ReopenRx, Locate or Filtreaza. PrepareRegister must run before the rows are used and
 * CloseRegister after, as ShowRegister does.
 */
#include "register/EvidenteU.h"
#include "register/StatisticsU.h"
#include "register/ImportU.h"

#include "core/ErrorReportApp.h"
#include "register/IstoricU.h"
#include "register/AddRegis.h"
#include "register/AttachmentCommands.h"
#include "register/ExportCommand.h"
#include "register/PrintCommands.h"
#include "register/CommandScope.h"
#include "register/DocumentTextWork.h"
#include "register/RegistrationCommands.h"
#include "register/SlipCommand.h"

#include "store/AdminSettings.h"
#include "core/ComboOps.h"
#include "core/DateEdit.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Keyboard.h"
#include "core/Settings.h"
#include "core/UpperCase.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "core/NumarF.h"
#include "register/Numbering.h"
#include "register/RegisterGrid.h"
#include "register/RegisterModel.h"
#include "register/RegisterTexts.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "store/Deadlines.h"
#include "store/DocumentTexts.h"
#include "store/LookupList.h"
#include "store/RegisterQuery.h"
#include "store/UsersStore.h"
#include "core/Guarded.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>

namespace {

// The first item of a filter list: no condition on that column.
const char* const kAny = QT_TRANSLATE_NOOP("TEvidente", " * indiferent *");
// The size showEvent gives the window until the clerk resizes it; the layouts take over from
// there.
constexpr int kDesignedWidth = 1180;
constexpr int kDesignedHeight = 720;
constexpr int kRowHeight = 17;
constexpr int kDefaultColumnWidth = 64;
// Shared by the four free-text criteria, Partener, Lucrare, Lin2 and Continut, so that they accept
// texts of the same length.
constexpr int kTextLimit = 50;

// For 14 July 2025 this gives 1 January 2025, the lower date of the default search period.
QDate FirstOfYear(const QDate& day) {
    return QDate(day.year(), 1, 1);
}

// A list that can't be typed into. The items go in before the caller connects any signal, so
// filling it here starts no refresh.
QComboBox* FixedList(QWidget* parent, const char* name, const QStringList& items) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    c->setMaxVisibleItems(20);
    return c;
}

// An editable list in upper case, at most 50 characters, that opens its list while typing
// without completing the text by itself.
QComboBox* TypingList(QWidget* parent, const char* name) {
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    // Must come before the lineEdit() calls below: a combo box has no line edit until it is
    // editable.
    c->setEditable(true);
    // Enter in the field must not add the typed text as a new item, since the items stand for
    // values found in the register.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setMaxVisibleItems(20);
    c->lineEdit()->setMaxLength(kTextLimit);
    c->lineEdit()->setValidator(new UpperCaseValidator(c));
    // The list that opens shows the items that begin with what is typed; items of one height, so
    // that opening it does not lay out thousands of issuers.
    auto* completer = new QCompleter(c->model(), c);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setMaxVisibleItems(12);
    // The popup is a QListView by default, but the completer promises only an item view, hence the
    // checked cast.
    if (auto* list = qobject_cast<QListView*>(completer->popup()))
        list->setUniformItemSizes(true);
    c->setCompleter(completer);
    return c;
}

QDateEdit* DatePicker(Desktop& desktop, QWidget* parent, const char* name) {
    return new DateEdit(desktop, QLatin1String(name), parent);
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a dialog are auto-default, so Enter in a field would press one of them. Here
    // Enter belongs to the EnterTab helper, which the constructor gives the list of fields.
    b->setAutoDefault(false);
    b->setMinimumHeight(26);
    return b;
}

QLabel* Caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

} // namespace

// Builds the whole window but loads no rows; PrepareRegister does that at each opening. The
// command objects get *this before any control exists, so their constructors must not touch the
// controls. The build order matters: BuildFilter chains its tab order from the grid, BuildCommands
// from Button1, and FormCreate needs the controls of all three.
TEvidente::TEvidente(Desktop& desktop, const Folders& folders, const SettingsFiles& files,
                     const AdminSettings& settings, const UserRecord& account, QWidget* parent)
    : QDialog(parent), m_desktop(desktop), m_folders(folders), m_files(files), m_settings(settings), m_account(account),
      m_rx(new RegisterModel(this)), m_registrationCommands(std::make_unique<RegistrationCommands>(*this)),
      m_attachmentCommands(std::make_unique<AttachmentCommands>(*this)),
      m_exportCommand(std::make_unique<ExportCommand>(*this)), m_printCommands(std::make_unique<PrintCommands>(*this)) {
    setObjectName(QStringLiteral("Evidente"));
    //: %1 is the organisation's name
    setWindowTitle(tr("Scriptorelia - %1").arg(m_settings.socDenum));
    // Qt::Window with explicit hints gives this dialog a maximize button and its own place as a
    // window, which the default dialog flags do not promise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header: the title at the left, the count of rows shown at the right.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("Panel1"));
    // A child widget does not paint its own background by default; without this the palette's
    // Window colour set below would not show.
    header->setAutoFillBackground(true);
    QPalette hp = header->palette();
    hp.setColor(QPalette::Window, QColor(0x2C, 0x37, 0x56));
    hp.setColor(QPalette::WindowText, Qt::white);
    header->setPalette(hp);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(10, 4, 12, 4);
    auto* title = new QLabel(tr("Evidenta"), header);
    title->setObjectName(QStringLiteral("Label1"));
    QFont tf = title->font();
    tf.setPointSize(tf.pointSize() + 5);
    tf.setBold(true);
    title->setFont(tf);
    auto* shownLabel = new QLabel(tr("Inregistrari afisate"), header);
    shownLabel->setObjectName(QStringLiteral("Label2"));
    TotalAfis = new QLabel(QStringLiteral("0"), header);
    TotalAfis->setObjectName(QStringLiteral("TotalAfis"));
    QFont cf = TotalAfis->font();
    cf.setBold(true);
    TotalAfis->setFont(cf);
    TotalAfis->setMinimumWidth(70);
    TotalAfis->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    hl->addWidget(title);
    hl->addStretch(1);
    hl->addWidget(shownLabel);
    hl->addWidget(TotalAfis);
    root->addWidget(header);

    BuildGrid();
    root->addWidget(SMDBGrid3, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel2"));
    // Both builders below fetch this layout from the panel and cast it to QHBoxLayout, so it must
    // exist, with this type, before they run.
    auto* bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(6, 6, 6, 6);
    BuildFilter(bottom);
    BuildCommands(bottom);
    root->addWidget(bottom);

    m_formKeyDown = new keys::FormKeyDown(this);
    m_enterTab = new keys::EnterTab(this);
    // The same sequence as the tab order in BuildFilter, with the grid first and without Button1.
    // A new criterion belongs in both lists, or Enter and Tab would walk the fields differently.
    m_enterTab->AddFields({SMDBGrid3, Data1, Data2, CuRasp, DataRasp, Restante, ModInr, FelInr, Tipul, Numar, Partener,
                           Lin2, Destinatar, Solutionat, Lucrare, Continut, TextDocument});

    FormCreate();
}

// Defined here, where the classes held by the owning pointers are complete, because deleting them
// needs their full definitions.
TEvidente::~TEvidente() = default;

// Creates the grid, its header and the popup menu. The header is installed before the columns are
// sized, and the model is set before the selection signal is connected, because setModel gives the
// view a new selection model and a connection to the earlier one would be lost.
void TEvidente::BuildGrid() {
    SMDBGrid3 = new RegisterGridView(this);
    SMDBGrid3->setObjectName(QStringLiteral("SMDBGrid3"));
    auto* titles = new BandHeader(SMDBGrid3);
    SMDBGrid3->setHorizontalHeader(titles);
    SMDBGrid3->setModel(m_rx);
    SMDBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SMDBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    SMDBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    SMDBGrid3->setTabKeyNavigation(false);
    SMDBGrid3->setAlternatingRowColors(true);
    SMDBGrid3->setContextMenuPolicy(Qt::CustomContextMenu);
    QFont gf = SMDBGrid3->font();
    gf.setPixelSize(11);
    SMDBGrid3->setFont(gf);
    titles->setFont(gf);
    SMDBGrid3->SetRowHeight(kRowHeight);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setDefaultSectionSize(kDefaultColumnWidth);
    for (int c = 0; c < RegisterModel::kColumnCount; ++c) {
        const int w = RegisterModel::Info(c).width;
        // A column whose description gives no width (0 or less) gets the default 64 pixels; one
        // that gives 120 gets 120.
        titles->resizeSection(c, w > 0 ? w : kDefaultColumnWidth);
    }
    // The view does not take ownership of a delegate, so the grid is made its parent to have it
    // deleted with the grid.
    SMDBGrid3->setItemDelegateForColumn(RegisterModel::kScanColumn, new ScanMarkDelegate(SMDBGrid3));

    connect(titles, &QHeaderView::sectionClicked, this, guarded::Guarded(this, &TEvidente::SMDBGrid3TitleClick));
    // Covers moves by mouse and keyboard as well as those made by MakeCurrent. It fires when the
    // row changes, not when the same row gets new values, which is why the methods that reload
    // also call RxAfterScroll themselves.
    connect(SMDBGrid3->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            guarded::Guarded([this](const QModelIndex&, const QModelIndex&) { OnCurrentChanged(); }));

    Pop1 = new QMenu(this);
    Pop1->setObjectName(QStringLiteral("Pop1"));
    AddOutB = Pop1->addAction(tr("Adauga Iesire"));
    AddOutB->setObjectName(QStringLiteral("AddOutB"));
    connect(Pop1, &QMenu::aboutToShow, this, guarded::Guarded(this, &TEvidente::Pop1Popup));
    QAction* istoricB = Pop1->addAction(tr("Istoric"));
    istoricB->setObjectName(QStringLiteral("IstoricB"));
    // A second handler of the same signal, next to Pop1Popup. The state is worked out each time
    // the menu opens, as RxAfterScroll does not look after this item.
    connect(Pop1, &QMenu::aboutToShow, this,
            guarded::Guarded([this, istoricB] { istoricB->setEnabled(CurrentId() >= 0); }));
    connect(istoricB, &QAction::triggered, this, guarded::Guarded([this] { history::ShowRegistrationHistory(*this); }));
    // The petitioner's slip of the current registration; F9 from anywhere in the window.
    QAction* dovadaB = Pop1->addAction(tr("Dovada de inregistrare"));
    dovadaB->setObjectName(QStringLiteral("DovadaB"));
    dovadaB->setShortcut(QKeySequence(slip::kSlipKey));
    dovadaB->setShortcutContext(Qt::WindowShortcut);
    // An action that is only in a closed popup menu would not reliably answer its shortcut; adding
    // it to the window as well makes the key work whichever field has the focus.
    addAction(dovadaB);
    connect(dovadaB, &QAction::triggered, this, guarded::Guarded([this] { slip::PrintSlip(*this, CurrentId()); }));
    connect(AddOutB, &QAction::triggered, this,
            guarded::Guarded([this] { m_registrationCommands->Run(Command::AddAnswer); }));
    // For a scroll area the requested position is in the viewport's coordinates, so the viewport
    // does the mapping; the grid's own mapping would be off by the header's height.
    connect(SMDBGrid3, &QWidget::customContextMenuRequested, this,
            guarded::Guarded([this](const QPoint& pos) { Pop1->popup(SMDBGrid3->viewport()->mapToGlobal(pos)); }));
}

// Creates the criteria and connects them only after they are filled and laid out, so building them
// starts no refresh. The order of the items matters: RunFilter passes the positions in ModInr,
// FelInr and Tipul as numbers, and takes position 0 of Destinatar and Solutionat as no condition.
void TEvidente::BuildFilter(QWidget* panel) {
    auto* group = new QGroupBox(tr("Cautare dupa:"), panel);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* g = new QGridLayout(group);
    g->setHorizontalSpacing(6);
    g->setVerticalSpacing(4);

    Data1 = DatePicker(m_desktop, group, "Data1");
    Data2 = DatePicker(m_desktop, group, "Data2");
    CuRasp = new QCheckBox(tr("pana la"), group);
    CuRasp->setObjectName(QStringLiteral("CuRasp"));
    DataRasp = DatePicker(m_desktop, group, "DataRasp");
    Restante = new QCheckBox(tr("Restante"), group);
    Restante->setObjectName(tr("Restante"));
    Restante->setToolTip(tr("Numai inregistrarile nesolutionate cu termenul depasit"));
    ModInr = FixedList(group, "ModInr", registertexts::ModeList());
    FelInr = FixedList(group, "FelInr", registertexts::KindList());
    Tipul = FixedList(group, "Tipul", {tr(kAny)});
    Numar = new TNumericF(group);
    Numar->setObjectName(tr("Numar"));
    Numar->SetMaskInt(10);
    Numar->SetMaskZec(0);
    Numar->setMaxLength(10);
    Partener = TypingList(group, "Partener");
    combo::SetSorted(Partener, true);
    // Tells the completer that it may search the list by halves instead of item by item. This
    // holds only while the list is sorted without regard to case, so the sorting above and this
    // line go together.
    Partener->completer()->setModelSorting(QCompleter::CaseInsensitivelySortedModel);
    Lin2 = new QLineEdit(group);
    Lin2->setObjectName(QStringLiteral("Lin2"));
    Lin2->setMaxLength(kTextLimit);
    Lin2->setValidator(new UpperCaseValidator(Lin2));
    Destinatar = FixedList(group, "Destinatar", {tr(kAny)});
    Solutionat = FixedList(group, "Solutionat", {tr(kAny), QStringLiteral("DA"), QStringLiteral("NU")});
    Lucrare = TypingList(group, "Lucrare");
    Continut = new QLineEdit(group);
    Continut->setObjectName(tr("Continut"));
    Continut->setMaxLength(kTextLimit);
    TextDocument = new QCheckBox(tr("Text document"), group);
    TextDocument->setObjectName(QStringLiteral("TextDocument"));
    TextDocument->setToolTip(tr("Cauta textul de la \"Continut\" si in textul documentelor atasate"));
    Button1 = MakeButton(group, "Button1", tr("Sterge selectiile"));

    auto* dateHeading = new QLabel(tr("Data inregistrarii"), group);
    dateHeading->setObjectName(QStringLiteral("Label3"));
    auto* answerHeading = new QLabel(tr("Termen raspuns"), group);
    answerHeading->setObjectName(QStringLiteral("Label4"));
    g->addWidget(dateHeading, 0, 0, 1, 2);
    g->addWidget(Caption(tr("incepand cu"), group), 1, 0);
    g->addWidget(Data1, 1, 1);
    g->addWidget(Caption(tr("pana la"), group), 2, 0);
    g->addWidget(Data2, 2, 1);
    g->addWidget(answerHeading, 3, 0);
    g->addWidget(CuRasp, 3, 1);
    g->addWidget(DataRasp, 4, 1);
    g->addWidget(Restante, 4, 0);

    g->addWidget(Caption(tr("Modul"), group), 1, 2);
    g->addWidget(ModInr, 1, 3);
    g->addWidget(Caption(tr("Felul"), group), 2, 2);
    g->addWidget(FelInr, 2, 3);
    g->addWidget(Caption(tr("Tipul"), group), 3, 2);
    g->addWidget(Tipul, 3, 3);
    g->addWidget(Caption(tr("Numar"), group), 4, 2);
    g->addWidget(Numar, 4, 3);

    g->addWidget(Caption(tr("Emitent"), group), 1, 4);
    g->addWidget(Partener, 1, 5);
    g->addWidget(Caption(tr("Nr.inreg.emitent"), group), 2, 4);
    g->addWidget(Lin2, 2, 5);
    g->addWidget(Caption(tr("Destinatar"), group), 3, 4);
    g->addWidget(Destinatar, 3, 5);
    g->addWidget(Caption(tr("Solutionat / Raspuns"), group), 4, 4);
    g->addWidget(Solutionat, 4, 5);

    g->addWidget(Caption(tr("Mod de rezolvare"), group), 1, 6);
    g->addWidget(Lucrare, 1, 7);
    g->addWidget(Caption(tr("Continut"), group), 2, 6);
    g->addWidget(Continut, 2, 7);
    // Right under "Continut", whose search it extends; the group keeps its width.
    g->addWidget(TextDocument, 3, 7);
    g->addWidget(Button1, 4, 7);
    g->setColumnStretch(3, 1);
    g->setColumnStretch(5, 2);
    g->setColumnStretch(7, 2);
    for (QComboBox* c : {ModInr, FelInr, Tipul, Solutionat})
        c->setMinimumWidth(110);
    for (QWidget* w : {static_cast<QWidget*>(Partener), static_cast<QWidget*>(Destinatar),
                       static_cast<QWidget*>(Lucrare), static_cast<QWidget*>(Continut)})
        w->setMinimumWidth(170);

    // The order in which Tab walks the criteria, which follows the columns of the grid layout and
    // not the order of creation.
    QWidget* order[] = {Data1,    Data2, CuRasp,     DataRasp,   Restante, ModInr,   FelInr,       Tipul,  Numar,
                        Partener, Lin2,  Destinatar, Solutionat, Lucrare,  Continut, TextDocument, Button1};
    QWidget::setTabOrder(SMDBGrid3, order[0]);
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // Every criterion refreshes at once; there is no "apply" button.
    for (QDateEdit* d : {Data1, Data2, DataRasp})
        connect(d, &QDateEdit::dateChanged, this, guarded::Guarded([this] { Filtreaza(); }));
    for (QComboBox* c : {ModInr, FelInr, Tipul, Destinatar, Solutionat})
        connect(c, &QComboBox::currentIndexChanged, this, guarded::Guarded([this] { Filtreaza(); }));
    // In the editable lists the text is the criterion, so the text signal is used: it reports
    // typing as well as a choice from the list, while the index may not change at all when a clerk
    // types.
    for (QComboBox* c : {Partener, Lucrare})
        connect(c, &QComboBox::editTextChanged, this, guarded::Guarded([this] { Filtreaza(); }));
    for (QLineEdit* e : {static_cast<QLineEdit*>(Numar), Lin2, Continut})
        connect(e, &QLineEdit::textChanged, this, guarded::Guarded([this] { Filtreaza(); }));
    connect(CuRasp, &QCheckBox::toggled, this, guarded::Guarded([this] { Filtreaza(); }));
    connect(Restante, &QCheckBox::toggled, this, guarded::Guarded([this] { Filtreaza(); }));
    connect(TextDocument, &QCheckBox::toggled, this, guarded::Guarded([this] { Filtreaza(); }));
    // ClearB resets the controls under a held m_filterDepth and refreshes once, instead of once
    // for each control.
    connect(Button1, &QPushButton::clicked, this, guarded::Guarded([this] { ClearB(); }));

    // The stretch of 1 gives the criteria the spare width; the command box, added without a
    // stretch, keeps to its own size.
    static_cast<QHBoxLayout*>(panel->layout())->addWidget(group, 1);
}

// Creates the buttons and connects them. Which of them are enabled is not decided here but in
// RxAfterScroll, through CommandAllowed, so a new button for a guarded command needs an entry in
// both, and in CommandButton.
void TEvidente::BuildCommands(QWidget* panel) {
    auto* box = new QWidget(panel);
    box->setObjectName(QStringLiteral("Panel3"));
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);

    m_registrations = new QGroupBox(tr("Inregistrari"), box);
    m_registrations->setObjectName(QStringLiteral("GroupBox2"));
    auto* r = new QHBoxLayout(m_registrations);
    AddBut = MakeButton(m_registrations, "AddBut", tr("&Adauga"));
    ModiBut = MakeButton(m_registrations, "ModiBut", tr("&Modifica"));
    DelBut = MakeButton(m_registrations, "DelBut", tr("&Sterge"));
    r->addWidget(AddBut);
    r->addWidget(ModiBut);
    r->addWidget(DelBut);

    m_attached = new QGroupBox(tr("Document atasat"), box);
    m_attached->setObjectName(QStringLiteral("GroupBox3"));
    auto* a = new QHBoxLayout(m_attached);
    ViewPDFB = MakeButton(m_attached, "ViewPDFB", tr("Arata"));
    AddPdfB = MakeButton(m_attached, "AddPdfB", tr("A&dauga"));
    DelPdfB = MakeButton(m_attached, "DelPdfB", tr("Ster&ge"));
    a->addWidget(ViewPDFB);
    a->addWidget(AddPdfB);
    a->addWidget(DelPdfB);

    ExpBut = MakeButton(box, "ExpBut", tr("&Listeaza Registrul"));
    ExpBut->setMinimumHeight(32);
    v->addWidget(m_registrations);
    v->addWidget(m_attached);
    // The listing and the export side by side, then the register on paper or as a PDF file: all
    // for the ranks that may list it.
    auto* listRow = new QHBoxLayout;
    ExportBut = MakeButton(box, "ExportBut", tr("E&xporta"));
    listRow->addWidget(ExpBut);
    listRow->addWidget(ExportBut);
    v->addLayout(listRow);
    auto* printRow = new QHBoxLayout;
    PrintBut = MakeButton(box, "PrintBut", tr("&Tipareste Registrul"));
    PdfBut = MakeButton(box, "PdfBut", tr("Registrul in &PDF"));
    printRow->addWidget(PrintBut);
    printRow->addWidget(PdfBut);
    v->addLayout(printRow);
    // The statistics of a period: open to every rank.
    auto* statBut = MakeButton(box, "StatBut", tr("Statistici"));
    v->addWidget(statBut);
    // Bringing in a register kept in a spreadsheet: the administrator's.
    ImportBut = MakeButton(box, "ImportBut", tr("&Importa registru"));
    v->addWidget(ImportBut);
    connect(ImportBut, &QPushButton::clicked, this, guarded::Guarded([this] {
                // Declared before the import window, so it is destroyed after it: the command
                // counts as running until the window is gone and the rows have been reopened.
                CommandScope scope(*this, Command::Import);
                TImportF window(*this);
                if (window.ShowImport())
                    ReopenRx(CurrentId());
            }));
    connect(statBut, &QPushButton::clicked, this, guarded::Guarded([this] {
                TStatistici window(m_desktop, m_folders, m_settings, this);
                window.ShowStatistics(Rx().Result().TableRef());
            }));
    v->addStretch(1);

    // Button1 is the last criterion, so Tab goes on from the search panel to the commands.
    // BuildFilter must have run by now.
    QWidget::setTabOrder(Button1, AddBut);
    QWidget* order[] = {AddBut, ModiBut, DelBut, ViewPDFB, AddPdfB, DelPdfB, ExpBut, ExportBut, PrintBut, PdfBut};
    for (size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    connect(AddBut, &QPushButton::clicked, this, guarded::Guarded([this] { AddButClick(AddBut); }));
    connect(ModiBut, &QPushButton::clicked, this,
            guarded::Guarded([this] { m_registrationCommands->Run(Command::Modify); }));
    connect(DelBut, &QPushButton::clicked, this,
            guarded::Guarded([this] { m_registrationCommands->Run(Command::Delete); }));
    connect(ViewPDFB, &QPushButton::clicked, this, guarded::Guarded([this] { ViewPDFBClick(); }));
    connect(AddPdfB, &QPushButton::clicked, this, guarded::Guarded([this] { AddPdfBClick(); }));
    connect(DelPdfB, &QPushButton::clicked, this, guarded::Guarded([this] { DelPdfBClick(); }));
    connect(ExpBut, &QPushButton::clicked, this, guarded::Guarded([this] { ExpButClick(); }));
    connect(ExportBut, &QPushButton::clicked, this, guarded::Guarded([this] { m_exportCommand->Run(ExportBut); }));
    connect(PrintBut, &QPushButton::clicked, this, guarded::Guarded([this] { m_printCommands->PrintButClick(); }));
    connect(PdfBut, &QPushButton::clicked, this, guarded::Guarded([this] { m_printCommands->PdfButClick(); }));

    static_cast<QHBoxLayout*>(panel->layout())->addWidget(box);
}

// Setting a date emits dateChanged, which is already connected to Filtreaza; the depth of 1 makes
// those calls return before they reach RunFilter, as no table has been named yet.
void TEvidente::FormCreate() {
    // The initial criteria; later openings keep what the clerk left in them.
    m_filterDepth = 1;
    const QDate today = m_desktop.Today();
    Data1->setDate(FirstOfYear(today));
    Data2->setDate(today);
    CuRasp->setChecked(false);
    DataRasp->setDate(today.addMonths(12));
    // The date counts only while CuRasp is checked. Filtreaza keeps the two in step from here on.
    DataRasp->setEnabled(false);
    Numar->setText(QStringLiteral("0"));
    m_filterDepth = 0;
    // With no current row, this leaves enabled only what the rank alone allows, such as adding for
    // an operator.
    RxAfterScroll();
}

int TEvidente::Rank() const {
    return m_account.rank;
}

// Stamps a change with the account's name and the current time, and gives the journal a place to
// leave notices. The lambda holds its own reference to the list, so it stays valid even if the
// returned value outlives this window. Notices are only gathered here; whoever makes the change
// calls TellJournalNotices afterwards to show them.
journal::Author TEvidente::Author() const {
    const std::shared_ptr<QStringList> notices = m_journalNotices;
    return {m_account.name, QString(), m_desktop.Now(), [notices](const QString& text) { notices->append(text); }};
}

void TEvidente::TellJournalNotices() {
    // The list is emptied before the first message is shown, so a notice is told once even if
    // something adds to the list or calls this again while a message is open.
    const QStringList notices = std::exchange(*m_journalNotices, {});
    for (const QString& text : notices)
        m_desktop.Message(tr("Jurnalul modificarilor"), QStringLiteral("\r") + text, MessageKind::Warning,
                          MessageButton::Ok);
}

QString TEvidente::TablePath() const {
    return filenames::Resolve(m_folders.data, QStringLiteral("Regis.dbf"));
}

// Returns when the window is closed. The same object can be shown again: the next call loads the
// lists and rows anew.
void TEvidente::ShowRegister() {
    PrepareRegister();
    m_desktop.ExecModal(this);
    CloseRegister();
}

// Opens the register on the unsolved registrations past their term. The period is widened, not
// replaced: with Data1 at 1 January 2025 and an oldest of 3 November 2024, Data1 moves to 3
// November, while a later or invalid oldest leaves it. Otherwise the period would hide the older
// ones.
void TEvidente::ShowOverdue(const QDate& oldest) {
    m_filterDepth = 1;
    Restante->setChecked(true);
    const QDate today = m_desktop.Today();
    if (oldest.isValid() && oldest < Data1->date())
        Data1->setDate(oldest);
    if (Data2->date() < today)
        Data2->setDate(today);
    // The refreshes asked for above are dropped, not lost: PrepareRegister leaves Restante and the
    // dates as they are and ends with a Filtreaza that applies them.
    m_filterDepth = 0;
    ShowRegister();
}

// Loads the calendar, the lists and the rows for one opening. The issuer, its number, the content,
// the recipient, the resolution and the type start empty, because their lists are rebuilt or their
// texts cleared; the dates, the check boxes, the mode, the kind, the number and the solved state
// keep their last values.
void TEvidente::PrepareRegister() {
    //: %1 is the organisation's name
    setWindowTitle(tr("Scriptorelia - %1").arg(m_settings.socDenum));
    // The changes made to the controls while loading do not refresh the result set.
    m_filterDepth = 1;
    try {
        // A list the administrator spoiled is told once; what could be read counts.
        m_calendar = deadlines::LoadWorkCalendar(m_folders.data);
        if (!m_calendar.Problem().isEmpty())
            m_desktop.Message(deadlines::HolidaysTitle(), m_calendar.Problem(), MessageKind::Warning,
                              MessageButton::Ok);
        // The model gets the same calendar that RunFilter uses for the overdue limit, so that the
        // marks in the grid and the search agree on what is late.
        m_rx->SetDeadlines(m_calendar, m_desktop.Today());
        const QString table = TablePath();
        // The results come in the order of the columns asked for: lists[0] is for Partener,
        // lists[1] for Destinatar and lists[2] for Lucrare. Changing one order means changing the
        // other.
        const QList<QVariantList> lists = lookup::PrepareLookupLists(
            table, {QStringLiteral("PARTENER"), QStringLiteral("DESTINATAR"), QStringLiteral("LUCRARE")});
        Partener->clear();
        lookup::FillLookupList(Partener, lists[0]);
        // A combo box that was empty makes its first item current when it is filled. Left in the
        // edit field, that issuer's name would become a condition in the Filtreaza below.
        Partener->setEditText(QString());
        Lin2->clear();
        Continut->clear();

        Destinatar->clear();
        // Added before the values, since RunFilter takes position 0 as no condition.
        Destinatar->addItem(tr(kAny));
        lookup::FillLookupList(Destinatar, lists[1]);

        Lucrare->clear();
        lookup::FillLookupList(Lucrare, lists[2]);
        Lucrare->setEditText(QString());

        Tipul->clear();
        Tipul->addItem(tr(kAny));
        Tipul->addItems(m_settings.tipuri);
        Tipul->setCurrentIndex(0);

        m_rx->SetTypes(m_settings.tipuri);
        m_rx->SetTable(table);
        m_rx->SetFilter({});
        m_rx->SetOrder(RegisterModel::DefaultOrder());
        {
            UpdatesOff quiet(SMDBGrid3);
            m_rx->Open();
        }
        RxAfterScroll();
    } catch (...) {
        // Left at 1, the depth would make each later Filtreaza return early, and the grid would
        // stop following the criteria.
        m_filterDepth = 0;
        throw;
    }
    m_filterDepth = 0;
    // The rows were opened without conditions above; this applies the criteria. Last comes after
    // it, because RunFilter makes the remembered row or the first one current, while the window
    // should open on the last row.
    Filtreaza();
    Last();
    // The documents attached since the last pass, here or on a station without the reading.
    if (m_textWork)
        m_textWork->StartPass();
}

void TEvidente::CloseRegister() {
    // The buttons are settled after the close, so that commands needing a row do not stay enabled
    // on the strength of rows that are gone.
    m_rx->Close();
    RxAfterScroll();
}

// Gives -1 when there is no current row. The index is also checked against the model's count, so a
// position the view still holds after the result set shrank is not taken for a row.
int TEvidente::CurrentRow() const {
    const QModelIndex current = SMDBGrid3->currentIndex();
    return current.isValid() && current.row() < m_rx->Count() ? current.row() : -1;
}

// Callers take a negative id to mean that there is no current row.
qint64 TEvidente::CurrentId() const {
    return m_rx->Id(CurrentRow());
}

QVariant TEvidente::CurrentValue(const QString& field) const {
    return m_rx->Value(CurrentRow(), field);
}

// An empty map when there is no current row.
QVariantMap TEvidente::CurrentValues() const {
    const int row = CurrentRow();
    return row >= 0 ? m_rx->Values(row) : QVariantMap();
}

namespace {

// Selects the row and scrolls to it. A row out of range, such as the -1 passed for an empty result
// set, clears both the selection and the current index.
void MakeCurrent(RegisterGridView* grid, int row) {
    if (row < 0 || row >= grid->model()->rowCount()) {
        grid->selectionModel()->clear();
        return;
    }
    // Keeps the clerk's column, so the grid does not jump sideways after a refresh. With no
    // current index the column is -1 and becomes 0.
    const int column = std::max(0, grid->currentIndex().column());
    const QModelIndex index = grid->model()->index(row, column);
    grid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid->scrollTo(index);
}

} // namespace

// Returns false and leaves the current row alone when the registration is not among the rows
// shown, for example when a new registration does not meet the criteria.
bool TEvidente::Locate(qint64 idregis) {
    const int row = m_rx->FindId(idregis);
    if (row < 0)
        return false;
    MakeCurrent(SMDBGrid3, row);
    RxAfterScroll();
    return true;
}

QWidget* TEvidente::Grid() {
    return SMDBGrid3;
}

EditorLists TEvidente::LookupLists() const {
    return {FelInr, Partener, Destinatar, Lucrare};
}

RegisterBrowser::ListingFilter TEvidente::FilterValues() const {
    return {Data1->date(), Data2->date(), ModInr->currentIndex()};
}

// Only the menu item AddOutB asks for an outgoing answer to the current registration; any other
// sender means a plain new one.
void TEvidente::AddButClick(QObject* sender) {
    m_registrationCommands->AddButClick(sender == AddOutB);
}

void TEvidente::ModiButClick() {
    m_registrationCommands->ModiButClick();
}

void TEvidente::DelButClick() {
    m_registrationCommands->DelButClick();
}

void TEvidente::AddPdfBClick() {
    m_attachmentCommands->AddPdfBClick();
}

void TEvidente::ViewPDFBClick() {
    m_attachmentCommands->ViewPDFBClick();
}

void TEvidente::DelPdfBClick() {
    m_attachmentCommands->DelPdfBClick();
}

void TEvidente::ExpButClick() {
    m_attachmentCommands->ExpButClick();
}

void TEvidente::First() {
    MakeCurrent(SMDBGrid3, m_rx->Count() > 0 ? 0 : -1);
    RxAfterScroll();
}

void TEvidente::Last() {
    // On an empty result set this passes -1, which clears the current row.
    MakeCurrent(SMDBGrid3, m_rx->Count() - 1);
    RxAfterScroll();
}

// Reads the rows again with the filter and order already set, without taking the criteria from the
// controls; Filtreaza does that. If the id is not found, as with the -1 used when no row is to be
// kept, the first row becomes current.
void TEvidente::ReopenRx(qint64 idregis) {
    {
        UpdatesOff quiet(SMDBGrid3);
        m_rx->Open();
        const int row = m_rx->FindId(idregis);
        MakeCurrent(SMDBGrid3, row >= 0 ? row : (m_rx->Count() > 0 ? 0 : -1));
    }
    RxAfterScroll();
}

// Refreshes the rows, never nesting one refresh in another. m_filterDepth is 0 when idle and 1
// while a refresh runs or is held back; a higher value counts requests that came meanwhile. Three
// keystrokes during a run raise it to 4, and the loop then runs once more, not three times, since
// RunFilter reads the controls' latest state anyway.
void TEvidente::Filtreaza() {
    DataRasp->setEnabled(CuRasp->isChecked());
    if (++m_filterDepth > 1)
        return; // a refresh or a load is running; it runs once more at its end
    for (;;) {
        try {
            RunFilter();
        } catch (...) {
            // Back to idle before the error goes on, or the next change of a criterion would be
            // taken for one made during a refresh.
            m_filterDepth = 0;
            throw;
        }
        const int depth = m_filterDepth;
        m_filterDepth = 0;
        if (depth <= 1)
            break;
        DataRasp->setEnabled(CuRasp->isChecked());
        // Set back to 1 before the repeat, so that only requests arriving during the new run ask
        // for a further one.
        m_filterDepth = 1;
    }
}

// One refresh, from the controls to the grid. It should be entered through Filtreaza, because it
// lets window messages run and a criterion changed then must find m_filterDepth above 0.
void TEvidente::RunFilter() {
    // The criteria as the controls hold them; the store's register query turns them into typed
    // conditions, the same code the companion's query command runs.
    RegisterCriteria criteria;
    criteria.from = Data1->date();
    criteria.to = Data2->date();
    criteria.answerBy = CuRasp->isChecked();
    criteria.answerDate = DataRasp->date();
    criteria.overdue = Restante->isChecked();
    // The limit is worked out at each refresh, so a window left open past midnight goes by the new
    // day.
    criteria.overdueUpTo = deadlines::LimitsOn(m_calendar, m_desktop.Today()).passed;
    criteria.mode = ModInr->currentIndex();
    criteria.kind = FelInr->currentIndex();
    criteria.type = Tipul->currentIndex();
    const double number = Numar->Value();
    // The field takes 10 digits, more than a 32-bit integer holds, hence qint64. The initial 0 and
    // anything else below 1 are passed on as 0.
    criteria.number = number >= 1 ? qint64(number) : 0;
    criteria.issuer = Partener->currentText();
    criteria.issuerNumber = Lin2->text();
    criteria.content = Continut->text();
    // The text is passed only for a real choice; otherwise the wording of the first item would be
    // searched for as a recipient. The same holds for Solutionat.
    if (Destinatar->currentIndex() > 0)
        criteria.recipient = Destinatar->currentText();
    if (Solutionat->currentIndex() > 0)
        criteria.solved = Solutionat->currentText();
    criteria.resolution = Lucrare->currentText();
    criteria.contentInDocuments = TextDocument->isChecked();
    // Must come before BuildRegisterQuery, as it completes the criteria the query is built from.
    // With a blank content there is nothing to look for, so the documents' texts are not loaded.
    if (criteria.contentInDocuments && !criteria.content.trimmed().isEmpty())
        MatchDocuments(criteria);
    const QList<dbase::Query::Condition> conditions = regis::BuildRegisterQuery(criteria).Conditions();

    // Taken before the model is reopened, while the current row still belongs to the old result
    // set.
    const qint64 remembered = CurrentId();
    emit RefreshStarted();
    {
        UpdatesOff quiet(SMDBGrid3);
        m_rx->SetFilter(conditions);
        m_rx->SetDocumentMatches(criteria.documentMatches);
        m_rx->Open();
        // Pending window messages run here: a keystroke that arrives now asks for one more refresh.
        emit RefreshLettingMessagesThrough();
        QCoreApplication::processEvents();
        const int row = remembered >= 0 ? m_rx->FindId(remembered) : -1;
        // The remembered registration stays current if it still meets the criteria; else the first
        // row does, or none when nothing was found.
        MakeCurrent(SMDBGrid3, row >= 0 ? row : (m_rx->Count() > 0 ? 0 : -1));
        TotalAfis->setText(QString::number(m_rx->Count()));
    }
    RxAfterScroll();
    emit Refreshed();
}

// Returns each criterion to its resting value, with the period running from 1 January to today,
// then refreshes once. The depth of 1 keeps the signals of the controls from starting a refresh
// after each step, with half of the criteria still set.
void TEvidente::ClearB() {
    m_filterDepth = 1;
    ModInr->setCurrentIndex(0);
    FelInr->setCurrentIndex(0);
    Tipul->setCurrentIndex(0);
    Numar->clear();
    Partener->setEditText(QString());
    Lin2->clear();
    Continut->clear();
    Destinatar->setCurrentIndex(0);
    Solutionat->setCurrentIndex(0);
    CuRasp->setChecked(false);
    Restante->setChecked(false);
    TextDocument->setChecked(false);
    Lucrare->setEditText(QString());
    const QDate today = m_desktop.Today();
    Data2->setDate(today);
    Data1->setDate(FirstOfYear(today));
    DataRasp->setDate(today.addMonths(1));
    m_filterDepth = 0;
    Filtreaza();
}

// The texts are opened at the first search that needs them and kept for the next ones, so a clerk
// who does not search in documents does not pay for loading them.
void TEvidente::MatchDocuments(RegisterCriteria& criteria) {
    if (!m_texts)
        m_texts = std::make_unique<DocumentTexts>(m_folders.data);
    // Takes in what this station's work and the other stations wrote since the last refresh.
    m_texts->Refresh();
    regis::MatchDocuments(criteria, *m_texts);
}

// May be null: PrepareRegister then starts no pass and AttachedDocumentChanged does nothing. Set
// it before the register is shown if the opening is to start a pass.
void TEvidente::SetDocumentTextWork(DocumentTextWork* work) {
    m_textWork = work;
}

// To be called once the document on disk has changed. Both requests are queued, so the call
// returns without waiting for the text to be read or dropped.
void TEvidente::AttachedDocumentChanged(qint64 idregis, bool present) {
    if (!m_textWork)
        return;
    if (present)
        m_textWork->Reread(idregis);
    else
        m_textWork->Forget(idregis);
}

void TEvidente::OnCurrentChanged() {
    RxAfterScroll();
}

// The one place that decides what the rank and the current row allow; the buttons and the commands
// both go by it. Listing, printing and PDF need only a row, and viewing only an attached document.
// The answer reflects the grid, so commands that change the register still read the table again.
bool TEvidente::CommandAllowed(Command command) const {
    const int rank = Rank();
    const bool row = CurrentRow() >= 0;
    const bool writer = rank == users::kAdministrator || rank == users::kOperator;
    const bool attached = row && !CurrentValue(QStringLiteral("SCANARE")).toString().isEmpty();
    // For an administrator, attaching and removing exclude each other: with a document present,
    // Detach is allowed and Attach is not. An operator on the same row may not detach, but may
    // attach again.
    const bool detach = attached && rank == users::kAdministrator;
    switch (command) {
    case Command::Add:
        return writer;
    case Command::AddAnswer:
        // The answer takes the incoming registration's number: only in the cumulative single register.
        return row && writer && !m_settings.SeparateRegisters() && m_settings.cumulat &&
               CurrentValue(QStringLiteral("MODINR")).toLongLong() == 1;
    case Command::Modify:
        return row && writer;
    case Command::Delete:
        return row && rank == users::kAdministrator;
    case Command::List:
    case Command::Print:
    case Command::SavePdf:
        return row;
    case Command::View:
        return attached;
    case Command::Attach:
        return row && !detach && writer;
    case Command::Detach:
        return detach;
    case Command::Import:
        return rank == users::kAdministrator;
    }
    // Reached only by a value outside the cases above, which is refused.
    return false;
}

// The button a command disables while it runs. AddAnswer is started from a menu action, which is
// not a widget, so it shares AddBut; List gives ExpBut, although ExportBut follows the same
// permission. The result is null for a value not listed.
QWidget* TEvidente::CommandButton(Command command) const {
    switch (command) {
    case Command::Add:
    case Command::AddAnswer:
        return AddBut;
    case Command::Modify:
        return ModiBut;
    case Command::Delete:
        return DelBut;
    case Command::List:
        return ExpBut;
    case Command::Print:
        return PrintBut;
    case Command::SavePdf:
        return PdfBut;
    case Command::View:
        return ViewPDFB;
    case Command::Attach:
        return AddPdfB;
    case Command::Detach:
        return DelPdfB;
    case Command::Import:
        return ImportBut;
    }
    return nullptr;
}

// Works out the state of all guarded buttons from scratch, so it may be called at any time once
// the controls exist. It must also follow the end of a command, because the guard that disables a
// button during the command enables it again without asking whether the row still allows it.
void TEvidente::RxAfterScroll() {
    AddBut->setEnabled(CommandAllowed(Command::Add));
    ModiBut->setEnabled(CommandAllowed(Command::Modify));
    DelBut->setEnabled(CommandAllowed(Command::Delete));
    ExpBut->setEnabled(CommandAllowed(Command::List));
    ExportBut->setEnabled(CommandAllowed(Command::List));
    PrintBut->setEnabled(CommandAllowed(Command::Print));
    PdfBut->setEnabled(CommandAllowed(Command::SavePdf));
    DelPdfB->setEnabled(CommandAllowed(Command::Detach));
    AddPdfB->setEnabled(CommandAllowed(Command::Attach));
    ViewPDFB->setEnabled(CommandAllowed(Command::View));
    ImportBut->setEnabled(CommandAllowed(Command::Import));
    // Also outside the menu, so that the item cannot be triggered while it would be refused.
    AddOutB->setEnabled(CommandAllowed(Command::AddAnswer));
}

void TEvidente::Pop1Popup() {
    AddOutB->setEnabled(CommandAllowed(Command::AddAnswer));
}

// For a command that finds its registration missing from the table. The message comes first, so
// the clerk knows why the row disappears when Filtreaza reads the rows again.
void TEvidente::RegistrationGone(const QString& title) {
    m_desktop.Message(title,
                      tr("Inregistrarea a fost stearsa de pe alt calculator.\r"
                         "Lista inregistrarilor a fost reimprospatata."),
                      MessageKind::Error, MessageButton::Ok);
    Filtreaza();
}

// Reads the table itself, not the grid, which may still show a registration another station has
// deleted. On false the clerk has already been told and the rows refreshed, so the caller just
// stops.
bool TEvidente::StillInRegister(qint64 idregis, const QString& title) {
    if (!numbering::ReadRegistration(TablePath(), idregis).isEmpty())
        return true;
    RegistrationGone(title);
    return false;
}

// Sorts by the clicked column: the first click gives ascending, the next descending, then
// ascending again. The order stays through later refreshes, since RunFilter changes only the
// conditions; PrepareRegister goes back to the default order.
void TEvidente::SMDBGrid3TitleClick(int column) {
    if (!m_rx->IsOpen() || m_rx->Count() == 0 || column == RegisterModel::kScanColumn)
        return;
    const qint64 remembered = CurrentId();
    QString field = QString::fromLatin1(RegisterModel::Info(column).field).toUpper();
    // A calculated text sorts by the stored column it comes from (codes, not texts).
    if (RegisterModel::IsCalculated(field))
        field.chop(1);
    const bool descending = m_rx->ColumnSort(column) == RegisterModel::Ascending;
    m_rx->SetColumnSort(column, descending ? RegisterModel::Descending : RegisterModel::Ascending);
    // Takes effect when ReopenRx opens the rows again, which also keeps the same registration
    // current at its new position.
    m_rx->SetOrder({{field, descending}});
    ReopenRx(remembered);
}

void TEvidente::showEvent(QShowEvent* event) {
    // Laid out at the designed size when first shown; the clerk's size holds from the first
    // resize on.
    if (!m_sizedByUser) {
        resize(kDesignedWidth, kDesignedHeight);
        if (QScreen* screen = this->screen()) {
            const QRect area = screen->availableGeometry();
            // On a free area of 1920 by 1040 the centre is (959, 519) and that of the 1180 by 720
            // window (589, 359), so it moves to (370, 160).
            move(area.center() - rect().center());
        }
    }
    // Set after the resize above, so that at the first showing FormResize does not take the
    // window's own sizing for the clerk's.
    m_shownOnce = true;
    QDialog::showEvent(event);
}

void TEvidente::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FormResize();
}

// A resize counts as the clerk's once the window has been shown and is visible; maximizing counts
// too. From then on showEvent leaves the size and the position alone.
void TEvidente::FormResize() {
    if (m_shownOnce && isVisible())
        m_sizedByUser = true;
}
