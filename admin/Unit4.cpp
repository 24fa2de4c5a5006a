/*
 * Edits the program-wide settings and keeps three copies of them in step: the controls, the
 * settings files and the shared m_inForce. ShowAdministration loads the stored values, runs the
 * window and then either saves the controls or, when cancelled, loads again to undo the typing.
 * The folder buttons do not wait for that: an accepted choice goes to the settings and to
 * m_inForce at once, so cancelling the window does not take it back. Connecting to or leaving a
 * server goes through EndProgram, which makes ShowAdministration skip both saving and reloading.
 */
#include "admin/Unit4.h"

#include "core/UpperEdit.h"
#include "core/ErrorReportApp.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Keyboard.h"
#include "core/Settings.h"
#include "platform/base/FileNames.h"
#include "core/NumarF.h"
#include "core/Guarded.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryFile>
#include <QToolButton>

namespace {

// What the path labels show before the first load. Trimmed, it is one character long, so the
// buttons that clear the server and scans paths, which look for at least two, find nothing to
// clear.
const QString kNothing = QStringLiteral(" -   ");

QLabel* Caption(QWidget* parent, const QString& text, const QRect& geometry, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    if (bold) {
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
    }
    return label;
}

QToolButton* SmallButton(QWidget* parent, const char* name, const QString& hint, QStyle::StandardPixmap picture,
                         const QRect& geometry) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setIcon(parent->style()->standardIcon(picture));
    b->setCursor(Qt::PointingHandCursor);
    b->setGeometry(geometry);
    return b;
}

// Gives a chosen folder the form needed for comparing it and for appending "/name" to it: on
// Windows "D:\Scan\" becomes "D:/Scan". The length test keeps a lone "/" whole; cut to nothing, it
// would look like a cancelled choice to the callers of ChooseFolder.
QString WithoutTrailingSeparator(QString folder) {
    folder = QDir::fromNativeSeparators(folder);
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace

TForm4::TForm4(Desktop& desktop, Folders& folders, const SettingsFiles& files, AdminSettings& inForce, QWidget* parent)
    : QDialog(parent), m_desktop(desktop), m_folders(folders), m_files(files), m_inForce(inForce) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(tr("Administrator program"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(560, 486);

    // The Build methods come first because ConnectHandlers uses the controls they create.
    BuildUnitAndTypes();
    BuildNumbering();
    BuildPaths();
    BuildButtons();
    ConnectHandlers();

    // Adding the entries to ModLucru selected index 0 before its signal was connected, so the
    // captions and hidden fields are matched to the mode by a direct call.
    ModLucruChange();
}

// The unit's name and details, the types list and the listing model.
void TForm4::BuildUnitAndTypes() {
    auto* unit = new QGroupBox(tr("Date despre unitate"), this);
    unit->setGeometry(8, 8, 544, 84);
    Caption(unit, tr("Denumire "), QRect(12, 26, 70, 21));
    // LoadAdminSettings cuts the stored texts to the same lengths, 60 for the name and 120 for the
    // details; the limits have to change together.
    SocDenum = new UpperEdit(60, false, unit);
    SocDenum->setObjectName(QStringLiteral("SocDenum"));
    SocDenum->setGeometry(84, 24, 448, 23);
    Caption(unit, tr("Detalii"), QRect(12, 54, 70, 21));
    SocDetalii = new QLineEdit(unit);
    SocDetalii->setObjectName(QStringLiteral("SocDetalii"));
    SocDetalii->setMaxLength(120);
    SocDetalii->setGeometry(84, 52, 448, 23);

    auto* types = new QGroupBox(tr("Tipuri de inregistrare"), this);
    types->setGeometry(8, 100, 230, 200);
    Tipul = new QPlainTextEdit(types);
    Tipul->setObjectName(QStringLiteral("Tipul"));
    Tipul->setGeometry(10, 24, 210, 166);
    Tipul->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Tipul->setLineWrapMode(QPlainTextEdit::NoWrap);
    Tipul->setTabChangesFocus(true); // a tab is no part of a type; Tab leaves the list
    // These types stand in the box until a types file is read. If there is none at the first load,
    // LoadAdminSettings writes them out as the new file.
    Tipul->setPlainText(AdminSettings::BuiltInTypes().join(QLatin1Char('\n')));

    auto* models = new QGroupBox(tr("Modele de listare"), this);
    models->setGeometry(246, 100, 306, 60);
    Button4 = new QPushButton(tr("Registrul de intrari-iesiri"), models);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button4->setGeometry(10, 24, 286, 26);
    Button4->setCursor(Qt::PointingHandCursor);
    Button4->setAutoDefault(false);
}

// The numbering: the way of working and the next numbers.
void TForm4::BuildNumbering() {
    auto* numbering = new QGroupBox(this);
    numbering->setGeometry(246, 166, 306, 134);
    Caption(numbering, tr(" Mod de lucru"), QRect(10, 8, 120, 18));
    ModLucru = new QComboBox(numbering);
    ModLucru->setObjectName(QStringLiteral("ModLucru"));
    // The index is what gets stored as modLucru: 0 for the single register, 1 for separate ones.
    // ModLucruChange tests for 0, so the entries cannot be reordered freely.
    ModLucru->addItems({tr("Un singur registru de intrari-iesiri"), tr("Registre separate de intrari si iesiri")});
    ModLucru->setGeometry(10, 26, 286, 24);
    Label3 = Caption(numbering, tr("Urmeaza numarul de intrare-iesire"), QRect(10, 58, 214, 22));
    Label3->setObjectName(QStringLiteral("Label3"));
    NrAct = new TNumericF(numbering);
    NrAct->setObjectName(QStringLiteral("NrAct"));
    NrAct->SetMaskInt(10);
    NrAct->SetMaskZec(0);
    NrAct->setText(QStringLiteral("0"));
    NrAct->setGeometry(226, 58, 70, 22);
    Label4 = Caption(numbering, tr("Urmeaza numarul de iesire"), QRect(10, 84, 214, 22));
    Label4->setObjectName(QStringLiteral("Label4"));
    NrActOut = new TNumericF(numbering);
    NrActOut->setObjectName(QStringLiteral("NrActOut"));
    NrActOut->SetMaskInt(10);
    NrActOut->SetMaskZec(0);
    NrActOut->setText(QStringLiteral("0"));
    NrActOut->setGeometry(226, 84, 70, 22);
    Cumulat = new QCheckBox(tr("Registru Cumulat Intrari-Iesiri"), numbering);
    Cumulat->setObjectName(QStringLiteral("Cumulat"));
    Cumulat->setGeometry(10, 108, 286, 20);
}

// The server, scans and backups folders, each with its buttons to set and to clear it.
void TForm4::BuildPaths() {
    auto* paths = new QGroupBox(this);
    paths->setGeometry(8, 306, 544, 128);
    Caption(paths, tr("Cale Server :"), QRect(12, 12, 100, 24));
    // A label and not an edit box: a path can be set only through the button beside it, which
    // checks the folder first.
    CaleServer = Caption(paths, kNothing, QRect(112, 12, 360, 24), true);
    CaleServer->setObjectName(QStringLiteral("CaleServer"));
    BitBtn1 = SmallButton(paths, "BitBtn1", tr("Stabileste calea directorul DATA din retea"), QStyle::SP_DirOpenIcon,
                          QRect(478, 12, 26, 24));
    DelCaleB = SmallButton(paths, "DelCaleB", tr("Stergere cale server. Lucru local."), QStyle::SP_DialogDiscardButton,
                           QRect(508, 12, 26, 24));
    Caption(paths, tr("Cale Scanari :"), QRect(12, 50, 100, 24));
    CaleScanari = Caption(paths, kNothing, QRect(112, 50, 360, 24));
    CaleScanari->setObjectName(QStringLiteral("CaleScanari"));
    BitBtn3 = SmallButton(paths, "BitBtn3", tr("Stabileste Directorul cu scanari"), QStyle::SP_DirOpenIcon,
                          QRect(478, 50, 26, 24));
    BitBtn4 = SmallButton(paths, "BitBtn4", tr("Sterge Cale scanari"), QStyle::SP_DialogDiscardButton,
                          QRect(508, 50, 26, 24));
    Caption(paths, tr("Cale Salvari"), QRect(12, 88, 100, 24));
    CaleSalvari = Caption(paths, kNothing, QRect(112, 88, 360, 24));
    CaleSalvari->setObjectName(QStringLiteral("CaleSalvari"));
    ModiCaleB = SmallButton(paths, "ModiCaleB", tr("Stabileste calea salvarilor."), QStyle::SP_DirOpenIcon,
                            QRect(478, 88, 26, 24));
    BitBtn2 = SmallButton(paths, "BitBtn2", tr("Anuleaza Salvarea automata."), QStyle::SP_DialogDiscardButton,
                          QRect(508, 88, 26, 24));
}

void TForm4::BuildButtons() {
    Button3 = new QPushButton(tr("Memoreaza"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->setGeometry(332, 446, 106, 30);
    Button2 = new QPushButton(tr("Renunt"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(446, 446, 106, 30);
    IstoricBut = new QPushButton(tr("Istoric modificari..."), this);
    IstoricBut->setObjectName(QStringLiteral("IstoricBut"));
    IstoricBut->setGeometry(8, 446, 180, 30);
    for (QPushButton* b : {Button3, Button2, IstoricBut}) {
        b->setCursor(Qt::PointingHandCursor);
        // Keeps Enter from pressing a button, since EnterTab uses that key to move between the
        // fields.
        b->setAutoDefault(false);
    }
}

// The buttons' handlers and the keyboard conventions.
void TForm4::ConnectHandlers() {
    connect(ModLucru, &QComboBox::currentIndexChanged, this, guarded::Guarded(this, &TForm4::ModLucruChange));
    connect(Button4, &QPushButton::clicked, this, guarded::Guarded(this, &TForm4::Button4Click));
    connect(IstoricBut, &QPushButton::clicked, this, guarded::Guarded(this, &TForm4::IstoricButClick));
    connect(Button3, &QPushButton::clicked, this, guarded::Guarded(this, &TForm4::Button3Click));
    connect(Button2, &QPushButton::clicked, this, guarded::Guarded([this] { done(int(MessageResult::Cancel)); }));
    connect(ModiCaleB, &QToolButton::clicked, this, guarded::Guarded(this, &TForm4::SalvSet));
    connect(BitBtn2, &QToolButton::clicked, this, guarded::Guarded(this, &TForm4::BitBtn2Click));
    connect(BitBtn1, &QToolButton::clicked, this, guarded::Guarded(this, &TForm4::BitBtn1Click));
    connect(DelCaleB, &QToolButton::clicked, this, guarded::Guarded(this, &TForm4::DelCaleBClick));
    connect(BitBtn3, &QToolButton::clicked, this, guarded::Guarded(this, &TForm4::BitBtn3Click));
    connect(BitBtn4, &QToolButton::clicked, this, guarded::Guarded(this, &TForm4::BitBtn4Click));
    new keys::FormKeyDown(this);
    // Enter moves from field to field; in the types list it breaks the line, as each type is one.
    auto* enter = new keys::EnterTab(this);
    enter->AddEntryFields();
    enter->AddField(Cumulat);
}

// Collects the settings from the controls, apart from the server and scans folders, and changes
// nothing. Hidden controls are read too, so NrActOut counts even in single register mode.
AdminSettings TForm4::ControlValues() const {
    AdminSettings s;
    s.nrAct = qint64(NrAct->Value());
    s.nrActOut = qint64(NrActOut->Value());
    // A combo box without a selection has index -1, which is turned into mode 0.
    s.modLucru = qMax(0, ModLucru->currentIndex());
    s.cumulat = Cumulat->isChecked();
    s.socDenum = SocDenum->text();
    s.socDetalii = SocDetalii->text();
    // The result is not looked at here; Button3Click is where a list with blank lines is refused.
    admin::TypesOfLines(Tipul->toPlainText(), &s.tipuri);
    s.caleSalvari = CaleSalvari->text();
    // The labels of these two folders may show a dash in place of a path, so the values come from
    // m_inForce; read from the labels, the dash would be saved as a folder. CaleSalvari can be
    // read directly, because there "-" is itself the stored value for a disabled backup.
    s.caleServer = m_inForce.caleServer;
    s.caleScanari = m_inForce.caleScanari;
    return s;
}

// Fills the controls from the stored settings, picks the scans folder in use, reads or creates the
// types file and only then renews m_inForce. The order matters: m_inForce is built from the
// controls, so they must all be filled by then.
void TForm4::LoadAdminSettings() {
    const AdminSettings stored = admin::ReadAdminSettings(m_files);
    NrAct->setText(QString::number(stored.nrAct));
    NrActOut->setText(QString::number(stored.nrActOut));
    ModLucru->setCurrentIndex(stored.modLucru);
    // setCurrentIndex signals only a change of index; the direct call also covers a stored mode
    // equal to the one already shown.
    ModLucruChange();
    Cumulat->setChecked(stored.cumulat);
    CaleSalvari->setText(stored.caleSalvari);
    CaleServer->setText(stored.caleServer.isEmpty() ? QStringLiteral("-") : stored.caleServer);
    CaleScanari->setText(stored.caleScanari.trimmed().isEmpty() ? QStringLiteral("-") : stored.caleScanari);
    // A scans folder that cannot be found is replaced by the program folder for this run only. The
    // stored path is left alone, so a network folder that was out of reach is used again by a
    // later load that finds it.
    if (!stored.caleScanari.isEmpty() && QFileInfo(stored.caleScanari).isDir()) {
        m_folders.scans = stored.caleScanari;
    } else {
        m_folders.scans = m_folders.program;
        // One character, such as "-", stands for no folder and passes silently; a real path such
        // as "X:/Scan" that is missing brings the message.
        if (stored.caleScanari.trimmed().size() > 1)
            m_desktop.Message(tr("Cale Scanari"), tr("\rCalea scanarilor nu exista!\rAm stabilit-o local!"),
                              MessageKind::Error, MessageButton::Ok);
    }
    SocDenum->setText(stored.socDenum.left(60));
    SocDetalii->setText(stored.socDetalii.left(120));

    // The types live in a file of the data folder, not with the other settings. When that file
    // cannot be read, the types now in the box are written to it.
    const QString typesPath = admin::TypesPath(m_folders.data);
    QStringList lines;
    if (QFileInfo(typesPath).isFile() && admin::ReadTypes(typesPath, &lines))
        Tipul->setPlainText(lines.join(QLatin1Char('\n')));
    else
        admin::WriteTypes(typesPath, ControlValues().tipuri);

    // ControlValues copies the server and scans folders from the old m_inForce, so both are
    // replaced by the stored ones right after. Without those two lines a load would keep outdated
    // paths.
    m_inForce = ControlValues();
    m_inForce.caleServer = stored.caleServer;
    m_inForce.caleScanari = stored.caleScanari;
    emit CaptionsChanged(SocDenum->text());
}

// Stores what the controls hold without checking it; the checks are done in Button3Click, before
// the window closes as accepted.
void TForm4::SaveAdminSettings() {
    // isHidden tells whether the box itself was hidden by ModLucruChange. isVisible would not do,
    // since it is false for every control once the window has closed, which is when this runs. A
    // tick left over from single register mode is dropped before the values are collected.
    if (Cumulat->isHidden())
        Cumulat->setChecked(false);
    const AdminSettings values = ControlValues();
    admin::WriteAdminSettings(m_files, values);
    admin::WriteTypes(admin::TypesPath(m_folders.data), values.tipuri);
    // Replaced before the signal, so that a window reading m_inForce while it retitles itself
    // finds the new values.
    m_inForce = values;
    // The windows that show the organisation's name take the saved one at once.
    emit CaptionsChanged(values.socDenum);
}

namespace {

// A backup archive holds a file's size in 32 bits: a data file must stay below 2 GiB. Past this
// the administrator is warned while there is room left to act.
constexpr qint64 kLargeDataFile = qint64(3) << 29; // 1.5 GiB

// Lists the files directly in the data folder, hidden and system ones included, that exceed the
// limit. The result is empty when there are none, which ShowAdministration takes as nothing to
// report.
QString LargeDataFilesWarning(const QString& dataFolder) {
    QStringList lines;
    const QFileInfoList entries = QDir(dataFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& info : entries) {
        // The size is divided by 2^30 and shown with two decimals: 1717986918 bytes give 1.60.
        // Both values go into one arg call, so a "%2" within a file name is not taken for a
        // placeholder.
        if (info.isFile() && info.size() > kLargeDataFile)
            //: A large data file: its name and its size in gigabytes.
            lines << QCoreApplication::translate("admin", "%1 (%2 GB)")
                         .arg(info.fileName(), QString::number(double(info.size()) / (1 << 30), 'f', 2));
    }
    if (lines.isEmpty())
        return QString();
    return QCoreApplication::translate("admin", "\rFisiere din datele programului mai mari de 1.5 GB:\r%1\rO salvare "
                                                "nu poate cuprinde un fisier de 2 GB sau mai mult: de la aceasta "
                                                "marime salvarile datelor vor esua!")
        .arg(lines.join(QLatin1Char('\r')));
}

} // namespace

// Runs the window once, from loading to storing. The load at the start also clears away anything
// typed but not saved, and the data files are checked before the window opens.
void TForm4::ShowAdministration() {
    m_ending = false;
    LoadAdminSettings();
    if (const QString warning = LargeDataFilesWarning(m_folders.data); !warning.isEmpty())
        m_desktop.Message(tr("Administrare"), warning, MessageKind::Warning, MessageButton::Ok);
    const int result = m_desktop.ExecModal(this);
    // EndProgram closes the window with Cancel, which would otherwise lead to a reload, with its
    // messages and CaptionsChanged, after ProgramEnding was already emitted.
    if (m_ending)
        return;
    // On any other result the reload puts the stored values back into the controls. Paths set by
    // the folder buttons survive it, as they are in the settings already.
    if (result == QDialog::Accepted)
        SaveAdminSettings();
    else
        LoadAdminSettings();
}

// With a single register one number serves both directions, so the second box is hidden and the
// cumulative option is offered; with separate registers it is the other way round. Hidden controls
// keep their values, which Button3Click and SaveAdminSettings allow for.
void TForm4::ModLucruChange() {
    const bool single = ModLucru->currentIndex() == 0;
    Label3->setText(single ? tr("Urmeaza numarul de intrare-iesire") : tr("Urmeaza numarul de intrare"));
    NrActOut->setVisible(!single);
    Label4->setVisible(!single);
    Cumulat->setVisible(single);
}

// Stores nothing itself: it stops at the first wrong value, leaving the window open, or closes
// with Accepted, on which ShowAdministration saves.
void TForm4::Button3Click() {
    // The ten-digit boxes hold more than a next number may be.
    for (TNumericF* box : {NrAct, NrActOut}) {
        // Only a box in view is reported, as the user could not correct a hidden one; that case is
        // settled further down.
        if (!box->isHidden() && box->Value() > double(admin::kMaxNextNumber)) {
            m_desktop.InputError(tr("Numarul urmator nu poate depasi 2147483647!"), box);
            return;
        }
    }
    // This list serves only for the check; ControlValues splits the text again when saving.
    QStringList types;
    if (!admin::TypesOfLines(Tipul->toPlainText(), &types)) {
        m_desktop.InputError(tr("Stergeti liniile goale dintre tipurile de inregistrare!"), Tipul);
        return;
    }
    // The hidden number is still saved, so it is lowered without a message. Typing 9999999999 and
    // then switching to the single register leaves the highest number allowed.
    if (NrActOut->isHidden() && NrActOut->Value() > double(admin::kMaxNextNumber))
        NrActOut->setText(QString::number(admin::kMaxNextNumber));
    done(QDialog::Accepted);
}

void TForm4::Button4Click() {
    const QString path = filenames::Resolve(m_folders.data, QStringLiteral("ModelR.xls"));
    // If the data folder has no such template, the click does nothing.
    if (QFileInfo(path).isFile())
        m_desktop.OpenDocument(path);
}

QString TForm4::ChooseFolder(const QString& caption) {
    const QString chosen = m_desktop.BrowseFolder(this, caption, QString());
    if (chosen.isEmpty())
        return {};
    return WithoutTrailingSeparator(chosen);
}

bool TForm4::CanStore(const QString& title, const QString& folder) {
    if (admin::CanStorePath(folder))
        return true;
    m_desktop.Message(title,
                      tr("\rCalea %1\rcontine caractere pe care programul nu le poate memora!\rAlegeti alta cale!")
                          .arg(QDir::toNativeSeparators(folder)),
                      MessageKind::Error, MessageButton::Ok);
    return false;
}

// Finds out by really creating a file, which also settles cases that attributes do not show, such
// as rights on a network share. The folder must exist, since the file is made directly in it.
bool TForm4::CanWriteIn(const QString& folder) const {
    // A file of our own, never one the folder already holds.
    QTemporaryFile probe(folder + QStringLiteral("/testXXXXXX.tmp"));
    if (!probe.open())
        return false;
    probe.close();
    // The removal counts as well: a folder where files can be created but not deleted is refused.
    return probe.remove();
}

// Sets the automatic backup folder. Until the checks have passed nothing is changed, so a refused
// folder leaves the previous one in use.
void TForm4::SalvSet() {
    const QString folder = ChooseFolder(tr("Indicati calea salvarilor automate"));
    if (folder.isEmpty())
        return;
    const QString title = tr("Stabilire cale salvari");
    if (!CanStore(title, folder))
        return;
    // Two kinds of folder are ruled out: the program's own data, where a backup would lie among
    // the files it is meant to protect, and folders the program empties by itself, where it would
    // be deleted.
    switch (folderops::ProgramUseOf(m_folders, folder)) {
    case FolderUse::Data:
        m_desktop.Message(title, tr("Nu puteti salva in baza de date a programului !\rAlegeti alta cale!"),
                          MessageKind::Error, MessageButton::Ok);
        return;
    case FolderUse::Emptied:
        m_desktop.Message(title, tr("Programul sterge singur fisierele din acest director!\rAlegeti alta cale!"),
                          MessageKind::Error, MessageButton::Ok);
        return;
    case FolderUse::None:
        break;
    }
    if (!CanWriteIn(folder)) {
        m_desktop.Message(
            title,
            tr("Nu pot scrie in %1 !\rAlegeti alta cale, unde sa pot scrie!").arg(QDir::toNativeSeparators(folder)),
            MessageKind::Error, MessageButton::Ok);
        return;
    }
    // Label, settings file and m_inForce change together: a later save takes the path from the
    // label, while a cancelled window reads it back from the file.
    CaleSalvari->setText(folder);
    m_files.WriteSetting("CONST", "CALESALVARI", folder);
    m_inForce.caleSalvari = folder;
    m_desktop.Message(tr("Salvari automate"),
                      tr("Calea pentru Salvari Automate este acum\r%1.").arg(QDir::toNativeSeparators(folder)),
                      MessageKind::Information, MessageButton::Ok);
}

void TForm4::BitBtn2Click() {
    if (!ControlValues().HasBackupFolder()) {
        m_desktop.InputError(tr("Nu aveti ce sterge."), CaleSalvari);
        return;
    }
    if (m_desktop.Message(tr("Stergere cale salvari"), tr("Doriti sa dezactivati salvarea automata?"),
                          MessageKind::Confirmation, MessageButton::Yes | MessageButton::No) != MessageResult::Yes)
        return;
    // The dash is stored as a value, meaning no automatic backup, whereas the server and scans
    // settings are cleared to an empty text.
    CaleSalvari->setText(QStringLiteral("-"));
    m_files.WriteSetting("CONST", "CALESALVARI", QStringLiteral("-"));
    m_inForce.caleSalvari = QStringLiteral("-");
    m_desktop.Message(tr("Salvare Automata"), tr("Salvarea automata a fost dezactivata!"), MessageKind::Information,
                      MessageButton::Ok);
}

void TForm4::BitBtn1Click() {
    const QString folder = ChooseFolder(tr("Indicati baza de date din retea"));
    if (folder.isEmpty())
        return;
    if (!CanStore(tr("Selectare Cale Server"), folder))
        return;
    // Compared without regard to case, as Windows folder names are. Both the data folder in use
    // and the local one are refused, since neither would be a new connection.
    if (folder.compare(m_folders.data, Qt::CaseInsensitive) == 0 ||
        folder.compare(m_folders.localData, Qt::CaseInsensitive) == 0) {
        m_desktop.Message(tr("Selectare Cale Server"), tr("Acesta este deja directorul local!"), MessageKind::Error,
                          MessageButton::Ok);
        return;
    }
    // The presence of the register's table is the sign that this is a data folder of the program;
    // the file is not opened here.
    if (!filenames::FileExists(folder + QStringLiteral("/Regis.dbf"))) {
        m_desktop.Message(
            tr("Conectare server"),
            tr("Baza de date %1\rNU este corecta!\rVerificati ce-ati ales!").arg(QDir::toNativeSeparators(folder)),
            MessageKind::Error, MessageButton::Ok);
        return;
    }
    CaleServer->setText(folder);
    m_files.WriteLocalSetting("CONST", "SERVER", folder);
    m_inForce.caleServer = folder;
    m_desktop.Message(tr("Conectat la server"), tr("Conectarea la server a reusit!\rPorniti programul din nou !"),
                      MessageKind::Information, MessageButton::Ok);
    // m_folders.data still points to the old folder, and the new path serves from the next start,
    // so the program has to end. The message comes first because this call closes the window.
    EndProgram();
}

void TForm4::DelCaleBClick() {
    // Placeholders such as "-" or "  -" trim to one character, while even the shortest path with a
    // drive, "C:", has two.
    if (CaleServer->text().trimmed().size() < 2) {
        m_desktop.InputError(tr("Nu aveti ce sterge."), CaleServer);
        return;
    }
    if (m_desktop.Message(tr("Stergere cale server"), tr("Doriti sa va deconectati de la server?"),
                          MessageKind::Confirmation, MessageButton::Yes | MessageButton::No) != MessageResult::Yes)
        return;
    CaleServer->setText(QStringLiteral("  -"));
    m_files.WriteLocalSetting("CONST", "SERVER", QString());
    m_inForce.caleServer.clear();
    m_desktop.Message(tr("Deconectat de la server"),
                      tr("Sunteti deconectat de la server!\rPorniti programul din nou !"), MessageKind::Information,
                      MessageButton::Ok);
    EndProgram();
}

// Sets the scans folder. Unlike a change of server it needs no restart, because m_folders.scans is
// replaced on the spot.
void TForm4::BitBtn3Click() {
    const QString folder = ChooseFolder(tr("Indicati Directorul cu scanari"));
    if (folder.isEmpty())
        return;
    const QString title = tr("Selectare Cale Scanari");
    if (!CanStore(title, folder))
        return;
    // Attached documents kept where the program deletes files would be lost with them.
    if (folder.compare(m_folders.data, Qt::CaseInsensitive) == 0 ||
        folder.compare(m_folders.localData, Qt::CaseInsensitive) == 0 ||
        folderops::ProgramUseOf(m_folders, folder) != FolderUse::None) {
        m_desktop.Message(title, tr("\rNu puteti stoca scanarile aici!"), MessageKind::Error, MessageButton::Ok);
        return;
    }
    if (!CanWriteIn(folder)) {
        m_desktop.Message(title, tr("\rNu pot scrie in %1 !").arg(QDir::toNativeSeparators(folder)), MessageKind::Error,
                          MessageButton::Ok);
        return;
    }
    // Four places have to agree: the label, the folder in use, the local setting and m_inForce,
    // from which ControlValues takes the path at the next save.
    CaleScanari->setText(folder);
    m_folders.scans = folder;
    m_files.WriteLocalSetting("CONST", "CALESCANARI", folder);
    m_inForce.caleScanari = folder;
    m_desktop.Message(tr("Cale Scanari"), tr("A fost stabilita calea scanarilor!"), MessageKind::Information,
                      MessageButton::Ok);
}

void TForm4::BitBtn4Click() {
    if (CaleScanari->text().trimmed().size() < 2) {
        m_desktop.InputError(tr("Nu aveti ce sterge."), CaleScanari);
        return;
    }
    if (m_desktop.Message(tr("Stergere cale scanari"), tr("Doriti sa anulati directorul cu scanari?"),
                          MessageKind::Confirmation, MessageButton::Yes | MessageButton::No) != MessageResult::Yes)
        return;
    CaleScanari->setText(QString());
    m_files.WriteLocalSetting("CONST", "CALESCANARI", QString());
    m_inForce.caleScanari.clear();
    m_desktop.Message(tr("Cale Scanari"), tr("\rCalea scanarilor a fost mutata local!"), MessageKind::Information,
                      MessageButton::Ok);
    // The same fallback as in LoadAdminSettings when no scans folder is set, so the running
    // program and the next start agree.
    m_folders.scans = m_folders.program;
}

// Closes the window and announces the end of the program. The flag has to be set by the time
// ExecModal returns, since ShowAdministration reads it straight after to skip saving and
// reloading.
void TForm4::EndProgram() {
    m_ending = true;
    done(int(MessageResult::Cancel));
    emit ProgramEnding();
}
