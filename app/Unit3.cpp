/*
 * Runs the main strip window in two states: a sign-in panel, then a command bar with the date and
 * the register's deadline counts. StartBClick moves from the first to the second by writing the
 * user it found into the account record held by reference, which SignedIn reads back. The
 * register, users and administration commands only emit signals, and the register commands count
 * the deadlines again afterwards. A close request passes through reject and FormClose, which may
 * note a wanted backup; RunMainWindow announces it after the modal run has ended.
 */
#include "app/Unit3.h"

#include "store/AdminSettings.h"
#include "core/UpperEdit.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Keyboard.h"
#include "platform/base/Dates.h"
#include "platform/base/FileNames.h"
#include "platform/dbase/Table.h"
#include "register/DocumentTextWork.h"
#include "store/Deadlines.h"
#include "store/UsersStore.h"
#include "core/Guarded.h"

#include <QAction>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

namespace {

constexpr int kSignInWidth = 269;
constexpr int kCommandBarWidth = 481;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 63;
constexpr int kStatusHeight = 18;

// Only marked for translation here: this constant exists before main installs the translators, so
// tr is called where the text is shown.
const char* const kLocalWork = QT_TRANSLATE_NOOP("TForm3", "*  Lucru local  *");

// The index sets the place in the bar: button 3 starts at 3 * 90 = 270 and ends at 360, within the
// bar's 481 pixels. The parent owns the button.
QToolButton* CommandButton(QWidget* parent, const char* name, const QString& caption, const QString& tip,
                           QStyle::StandardPixmap picture, int index) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setToolTip(tip);
    // Some pictures of the style exist only in small sizes: scale them to the bar's size.
    QPixmap pixmap = parent->style()->standardIcon(picture).pixmap(32, 32);
    if (pixmap.width() < 32)
        pixmap = pixmap.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    b->setIcon(QIcon(pixmap));
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoRaise(true);
    // Tab reaches the commands and Alt with the underlined letter presses them; a click does not
    // move the focus away from where the keyboard left it.
    b->setFocusPolicy(Qt::TabFocus);
    b->setGeometry(index * kButtonWidth, 0, kButtonWidth, kButtonHeight);
    return b;
}

} // namespace

// The desktop, folders, settings and account are kept as references, so they must outlive the
// window; changes made to them elsewhere are seen here at the next use.
TForm3::TForm3(Desktop& desktop, const Folders& folders, const AdminSettings& settings, UserRecord& account,
               QWidget* parent)
    : QDialog(parent), m_desktop(desktop), m_folders(folders), m_settings(settings), m_account(account) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(tr("Scriptorelia"));
    // Fixed single border with system menu and minimise box, no maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x2C, 0x37, 0x56));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Label2 = new QLabel(tr("Numele"), Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(8, 8, 50, 21);
    UtzNume = new UpperEdit(32, false, Panel2);
    UtzNume->setObjectName(QStringLiteral("UtzNume"));
    UtzNume->setGeometry(60, 6, 130, 22);
    Label3 = new QLabel(tr("Parola"), Panel2);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(8, 35, 50, 21);
    UtzParola = new UpperEdit(32, true, Panel2);
    UtzParola->setObjectName(QStringLiteral("UtzParola"));
    UtzParola->setGeometry(60, 33, 130, 22);
    StartB = new QPushButton(tr("Start"), Panel2);
    StartB->setObjectName(QStringLiteral("StartB"));
    StartB->setGeometry(198, 6, 63, 49);
    StartB->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default, so Enter in the name field could press Start
    // before a password is typed. Enter is left to the handler installed below.
    StartB->setAutoDefault(false);
    connect(StartB, &QPushButton::clicked, this, guarded::Guarded(this, &TForm3::StartBClick));

    PanelB = new QWidget(this);
    PanelB->setObjectName(QStringLiteral("PanelB"));
    But1 = CommandButton(PanelB, "But1", tr("&Evidenta"), tr("Evidenta inregistrari."),
                         QStyle::SP_FileDialogDetailedView, 0);
    But2 = CommandButton(PanelB, "But2", tr("&Administrare"), tr("Administrare program."), QStyle::SP_ComputerIcon, 1);
    But3 = CommandButton(PanelB, "But3", tr("&Salvare"), tr("Salvare sau restaurare date."),
                         QStyle::SP_DialogSaveButton, 2);
    But5 = CommandButton(PanelB, "But5", tr("&Iesire"), tr("Inchide programul."), QStyle::SP_DialogCloseButton, 3);
    // White captions on the window's dark blue in every state: the style's own hover and pressed
    // faces are light and would swallow them.
    PanelB->setStyleSheet(QStringLiteral(
        "QToolButton { color: white; background: transparent; border: 1px solid transparent; border-radius: 3px; }"
        "QToolButton:hover { background: #44578A; border-color: #A9B8E0; }"
        "QToolButton:pressed { background: #161C2E; border-color: #A9B8E0; }"
        "QToolButton:focus { border-color: white; }"
        "QToolButton:disabled { color: #9AA3BA; }"));
    Pop1 = new QMenu(this);
    Pop1->setObjectName(QStringLiteral("Pop1"));
    Utilizatori1 = Pop1->addAction(tr("&Utilizatori"));
    Utilizatori1->setObjectName(QStringLiteral("Utilizatori1"));
    Setari1 = Pop1->addAction(tr("&Setari"));
    Setari1->setObjectName(QStringLiteral("Setari1"));
    connect(Utilizatori1, &QAction::triggered, this, guarded::Guarded(this, &TForm3::Utilizatori1Click));
    connect(Setari1, &QAction::triggered, this, guarded::Guarded(this, &TForm3::Setari1Click));
    connect(But1, &QToolButton::clicked, this, guarded::Guarded(this, &TForm3::But1Click));
    connect(But2, &QToolButton::clicked, this,
            guarded::Guarded([this] { Pop1->popup(But2->mapToGlobal(QPoint(0, But2->height()))); }));
    connect(But3, &QToolButton::clicked, this, guarded::Guarded(this, &TForm3::But3Click));
    connect(But5, &QToolButton::clicked, this, &QWidget::close);
    PanelB->hide();

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont dateFont(QStringLiteral("Arial Black"));
    dateFont.setPixelSize(32);
    dateFont.setBold(true);
    Label1->setFont(dateFont);
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QPalette datePalette = Label1->palette();
    datePalette.setColor(QPalette::WindowText, Qt::white);
    Label1->setPalette(datePalette);
    Label1->hide();

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    m_statusPanel1 = new QLabel(tr("ESC - Inchidere"));
    m_statusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    m_statusPanel1->setFixedWidth(120);
    m_statusPanel2 = new QLabel(tr(kLocalWork));
    m_statusPanel2->setObjectName(QStringLiteral("StatusPanel2"));
    StatusBar1->addWidget(m_statusPanel1);
    StatusBar1->addWidget(m_statusPanel2, 1);
    // After sign-in: what is overdue and due soon in the register; a click opens those.
    StatusRestante = new QPushButton(this);
    StatusRestante->setObjectName(QStringLiteral("StatusRestante"));
    StatusRestante->setFlat(true);
    StatusRestante->setCursor(Qt::PointingHandCursor);
    StatusRestante->setFocusPolicy(Qt::NoFocus);
    StatusRestante->setToolTip(tr("F2 - Arata inregistrarile restante"));
    StatusRestante->hide();
    StatusBar1->addPermanentWidget(StatusRestante);
    connect(StatusRestante, &QPushButton::clicked, this, guarded::Guarded([this] { RestanteClick(); }));
    // Called after StatusRestante is added, because the status bar places permanent widgets in the
    // order they come: the text-reading panel stands to the right of the deadlines.
    BuildTextWorkPanel();
    QPalette sp = StatusBar1->palette();
    sp.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    sp.setColor(QPalette::WindowText, Qt::black);
    StatusBar1->setPalette(sp);
    StatusBar1->setAutoFillBackground(true);

    m_formKeyDown = new keys::FormKeyDown(this, [this](QKeyEvent* key) { return FormKeyDown(key); });
    m_enterTab = new keys::EnterTab(this, UtzParola, StartB, true);
    m_enterTab->AddFields({UtzNume, UtzParola});
    setTabOrder(UtzNume, UtzParola);
    setTabOrder(UtzParola, StartB);

    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the width falls back to 1024. Relayout is called directly below because a
    // hidden window gets its resize event only when it is shown.
    resize(screen ? screen->availableGeometry().width() : 1024, kClientHeight);
    setFixedHeight(kClientHeight);
    Relayout();
}

TForm3::~TForm3() = default;

bool TForm3::SignedIn() const {
    return !m_account.IsEmpty();
}

void TForm3::RunMainWindow() {
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        setFixedWidth(area.width());
        move(area.topLeft());
    }
    Label1->setText(dates::Format(m_desktop.Today()));
    m_desktop.ExecModal(this);
    // Read only after the modal run has ended, when the flag holds the outcome of the last close:
    // set by a Yes in FormClose, cleared by CloseWithoutQuestions.
    if (m_backupChosen)
        emit AutomaticBackupWanted();
}

void TForm3::SetNetworkFolder(const QString& folder) {
    m_statusPanel2->setText(folder.isEmpty() ? tr(kLocalWork) : tr("* LUCRU IN RETEA: %1").arg(folder));
}

// Calls QDialog::done directly and so goes round the reject override, where FormClose would ask.
// The flag is cleared first, so that no backup is announced after this close.
void TForm3::CloseWithoutQuestions() {
    m_backupChosen = false;
    QDialog::done(QDialog::Rejected);
}

void TForm3::StartBClick() {
    const QString name = UtzNume->text().left(32);
    const QString password = UtzParola->text().left(32);
    const UserRecord user = users::FindUser(m_folders.data, name, password);
    if (user.IsEmpty()) {
        m_desktop.InputError(tr("Nume sau parola incorecta!"), UtzNume);
        return;
    }
    // From here SignedIn answers true. A failed sign-in has returned above and leaves the account
    // as it was.
    m_account = user;
    UtzParola->clear(); // the typed password is not kept on screen
    Panel2->hide();
    PanelB->show();
    Label1->show();
    // Only the built-in user gets the settings; the users window is open to everyone signed in.
    // UtzNume is not cleared at sign-in, so its text still tells who it is.
    Setari1->setEnabled(UtzNume->text() == QLatin1String(users::kBuiltInName));
    Utilizatori1->setEnabled(true);
    Relayout();
    // The sign-in fields are gone: the keyboard goes on from the first command.
    But1->setFocus(Qt::OtherFocusReason);
    RefreshDeadlines();
}

void TForm3::RefreshDeadlines() {
    try {
        const QString path = filenames::Resolve(m_folders.data, QStringLiteral("Regis.dbf"));
        // The open table is reused while its path stays the same. It is opened again when the data
        // folder has changed, or when But3Click or a failed count has dropped it.
        if (!m_table || m_table->Path() != path)
            m_table = dbase::Table::Open(path);
        // A holidays list not read whole counts as the register counts it; the register tells why.
        const WorkCalendar calendar = deadlines::LoadWorkCalendar(m_folders.data);
        const QString hint = tr("F2 - Arata inregistrarile restante");
        StatusRestante->setToolTip(calendar.Problem().isEmpty() ? hint : hint + QLatin1Char('\n') + calendar.Problem());
        const DeadlineCounts counts =
            deadlines::CountDeadlines(*m_table, deadlines::LimitsOn(calendar, m_desktop.Today()));
        // Kept for RestanteClick, which passes it on as the date from which the register shows
        // overdue registrations.
        m_oldestOverdue = counts.oldestOverdue;
        StatusRestante->setText(tr("Restante: %1  \u00B7  Scadente in 3 zile: %2")
                                    .arg(QString::number(counts.overdue), QString::number(counts.dueSoon)));
        StatusRestante->show();
    } catch (const std::exception&) {
        // No table to count (it is reported when the register opens): no panel.
        m_table.reset();
        StatusRestante->hide();
    }
}

void TForm3::BuildTextWorkPanel() {
    // The reading of the documents' texts: shown only while there is something to read, and what
    // came of it afterwards.
    StatusTexte = new QLabel(this);
    StatusTexte->setObjectName(QStringLiteral("StatusTexte"));
    StatusTexte->hide();
    StatusBar1->addPermanentWidget(StatusTexte);
    StatusTexteStop = new QPushButton(tr("Opreste"), this);
    StatusTexteStop->setObjectName(QStringLiteral("StatusTexteStop"));
    StatusTexteStop->setToolTip(tr("Opreste citirea textelor documentelor atasate"));
    StatusTexteStop->setCursor(Qt::PointingHandCursor);
    StatusTexteStop->setFocusPolicy(Qt::NoFocus);
    StatusTexteStop->hide();
    StatusBar1->addPermanentWidget(StatusTexteStop);
    // The lambda looks at m_textWork when the button is clicked, so this one connection serves
    // whichever work is set later and does nothing when there is none.
    connect(StatusTexteStop, &QPushButton::clicked, this, guarded::Guarded([this] {
                if (m_textWork)
                    m_textWork->Stop();
            }));
}

// Null detaches the panel. The old work is disconnected first, or it would go on writing here, and
// setting the same object twice would run the handlers twice per signal. The window does not own
// the work and its pointer is not cleared by itself, so pass null before the work is destroyed.
void TForm3::SetDocumentTextWork(DocumentTextWork* work) {
    if (m_textWork)
        disconnect(m_textWork, nullptr, this, nullptr);
    m_textWork = work;
    StatusTexte->hide();
    StatusTexteStop->hide();
    if (!work)
        return;
    connect(work, &DocumentTextWork::ProgressChanged, this,
            guarded::Guarded([this](const IndexProgress& figures) { TextWorkProgress(figures); }));
    connect(work, &DocumentTextWork::Finished, this,
            guarded::Guarded([this](const IndexProgress& figures, bool stopped, const QString& problem) {
                TextWorkFinished(figures, stopped, problem);
            }));
}

void TForm3::TextWorkProgress(const IndexProgress& figures) {
    // A progress signal that arrives after the reading has ended must not replace the final text
    // or bring the stop button back. A total of 0 leaves nothing to show.
    if (!m_textWork || !m_textWork->IsBusy() || figures.total <= 0)
        return;
    //: The reading of the attached documents' texts: documents done, documents to read
    StatusTexte->setText(
        tr("Texte documente: %1 / %2").arg(QString::number(figures.done), QString::number(figures.total)));
    StatusTexte->setToolTip(QString());
    StatusTexte->show();
    StatusTexteStop->setEnabled(true);
    StatusTexteStop->show();
}

void TForm3::TextWorkFinished(const IndexProgress& figures, bool stopped, const QString& problem) {
    StatusTexteStop->hide();
    if (figures.total <= 0 && problem.isEmpty()) {
        StatusTexte->hide();
        return;
    }
    const QString done = QString::number(figures.done), total = QString::number(figures.total);
    // The first case that fits wins: a failure hides a stop, and a stop hides the failed and
    // skipped counts. The figure done includes documents that failed or were skipped, so they are
    // taken off: done 10, failed 2 and skipped 3 give "5 citite, 2 nereusite, 3 neprelucrate".
    QString text;
    if (!problem.isEmpty())
        //: %1 is the failure, in the system's words
        text = tr("Texte documente: eroare: %1").arg(problem);
    else if (stopped)
        text = tr("Texte documente: oprit la %1 / %2").arg(done, total);
    else if (figures.failed > 0 || figures.skipped > 0)
        //: documents read, documents that could not be read, documents of a kind that is not read
        text = tr("Texte documente: %1 citite, %2 nereusite, %3 neprelucrate")
                   .arg(QString::number(figures.done - figures.failed - figures.skipped),
                        QString::number(figures.failed), QString::number(figures.skipped));
    else
        text = tr("Texte documente: %1 citite").arg(done);
    StatusTexte->setText(text);
    StatusTexte->setToolTip(problem);
    StatusTexte->show();
}

void TForm3::RestanteClick() {
    // F2 comes here as well as the click, also before sign-in and after a restore, so the state is
    // checked here and not left to the button being hidden.
    if (!SignedIn() || !PanelB->isVisible() || !But1->isEnabled())
        return;
    {
        keys::CommandGuard guard(But1);
        emit OverdueWanted(m_oldestOverdue);
    }
    RefreshDeadlines();
}

void TForm3::But1Click() {
    {
        // The guard covers the signal only and ends before the count. Directly connected slots
        // have run when emit returns, so what they changed in the register is in the new figures.
        keys::CommandGuard guard(But1);
        emit RegisterWanted();
    }
    RefreshDeadlines();
}

void TForm3::But3Click() {
    bool restored = false;
    {
        keys::CommandGuard guard(But3);
        m_table.reset(); // a restore replaces the table's file
        // The callback is empty until SetSaveRestore is called, and calling an empty std::function
        // would throw.
        if (m_showSaveRestore)
            restored = m_showSaveRestore();
    }
    if (restored) {
        // The disabled button doubles as the mark of a finished restore: FormClose then lets the
        // window close without a question, and F1 and F2 no longer open the register.
        But1->setEnabled(false);
        close();
    }
}

void TForm3::Utilizatori1Click() {
    if (SignedIn())
        emit UsersWanted();
}

void TForm3::Setari1Click() {
    if (SignedIn() && Setari1->isEnabled())
        emit AdministrationWanted();
}

bool TForm3::FormKeyDown(QKeyEvent* key) {
    // Only plain keys are commands: Shift+F1 or Alt+F12 goes on to its usual handling.
    if (key->modifiers() != Qt::NoModifier)
        return false;
    switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_F12:
        close();
        return true;
    case Qt::Key_F1:
        if (PanelB->isVisible() && But1->isEnabled())
            But1Click();
        return true;
    case Qt::Key_F2:
        RestanteClick();
        return true;
    default:
        return false;
    }
}

bool TForm3::FormClose() {
    // Cleared at each attempt, so that a Yes from an earlier close request does not carry over.
    m_backupChosen = false;
    if (!But1->isEnabled())
        return true;
    // A backup into a folder the program empties (one stored before such folders were refused)
    // would be gone with it: none is offered there.
    const QString folder = m_settings.caleSalvari.trimmed();
    // The backup question needs a folder that is set, exists right now and is not one the program
    // uses itself. With a removed drive, for example, isDir fails and the plain closing question
    // below is asked instead.
    if (m_settings.HasBackupFolder() && QFileInfo(folder).isDir() &&
        folderops::ProgramUseOf(m_folders, folder) == FolderUse::None) {
        const MessageResult answer =
            m_desktop.Message(tr("Copie de siguranta"), tr("\rDoriti sa facem o copie la date?"),
                              MessageKind::Confirmation, MessageButton::Yes | MessageButton::No);
        if (answer == MessageResult::Yes)
            m_backupChosen = true;
        // Here No means "close without a copy", so Yes and No both close; any other answer keeps
        // the window open. In the plain question below, only Yes closes.
        return answer == MessageResult::Yes || answer == MessageResult::No;
    }
    return m_desktop.Message(tr("Inchidere program"), tr("\rDoriti sa inchideti programul?"), MessageKind::Confirmation,
                             MessageButton::Yes | MessageButton::No) == MessageResult::Yes;
}

void TForm3::reject() {
    // Esc, F12, "Iesire" and the close box all come here.
    bool close = false;
    // If FormClose throws, the flag stays false and the window stays open. When the close box was
    // used, QDialog's close event calls this method and ignores the close if the window is still
    // visible afterwards.
    guarded::RunGuarded([&] { close = FormClose(); });
    if (close)
        QDialog::reject();
}

void TForm3::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Relayout();
}

void TForm3::Relayout() {
    // With the fixed height of 81 this gives 81 - 18 = 63, exactly the height of a command button;
    // a change to one of the three numbers needs the others to follow. Panel2 and Label1 both sit
    // at the right edge, at 755 and 716 in a window 1024 wide, and overlap: StartBClick hides the
    // one before it shows the other.
    const int top = height() - kStatusHeight;
    StatusBar1->setGeometry(0, top, width(), kStatusHeight);
    Panel2->setGeometry(width() - kSignInWidth, 0, kSignInWidth, top);
    PanelB->setGeometry(0, 0, kCommandBarWidth, top);
    Label1->setGeometry(width() - 300 - 8, 0, 300, top);
}
