/*
 * Drives the remote backup window: signing in, confirming an e-mailed code, sending a copy of the
 * database, and listing, restoring or deleting stored copies. A server command is a few text lines
 * given to RunCommand, which makes one exchange through m_client; ReadResponse then turns the
 * answer file into labels, button visibility and files in the temporary folder. The visibility of
 * SendPassB and CheckCodB doubles as state: handlers read it back to learn whether the login was
 * refused or a code is still owed. ShowPanels moves the window between steps, and m_pending holds
 * an archive to send as soon as the sign-in succeeds.
 */
#include "remote/NetU.h"

#include "store/AdminSettings.h"
#include "core/UpperEdit.h"
#include "backup/DataFiles.h"
#include "backup/Restore.h"
#include "core/Desktop.h"
#include "core/ErrorReportApp.h"
#include "core/Folders.h"
#include "core/Keyboard.h"
#include "core/Settings.h"
#include "core/TextOps.h"
#include "platform/base/Error.h"
#include "core/NumarF.h"
#include "remote/EditPassU.h"
#include "remote/Exchange.h"
#include "remote/PassProtect.h"
#include "remote/RemoteCodes.h"
#include "remote/RemoteFiles.h"
#include "remote/StocList.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Section of the settings that holds MEMOPASS, EM and PS, the remembered login.
const QString kConst = QStringLiteral("CONST");
constexpr int kWidth = 480;
// Added to and taken from the window height by PanelProgress and counted by ShowPanels, so all
// three must use this same value.
constexpr int kProgressHeight = 36;

QWidget* MakePanel(QWidget* parent, const QString& name, int height) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    panel->setFixedSize(kWidth, height);
    return panel;
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int left, int top, int width, bool bold = false) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(left, top, width, 20);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, const QRect& rect) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(rect);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in a field would
    // then click one of them. Here Enter belongs to the EnterTab set up in the constructor.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The progress panel at the bottom of the window, shown during an exchange.
class TNetF::PanelProgress : public Progress {
public:
    explicit PanelProgress(TNetF& window) : m_window(window) {}
    void Show() override {
        // The height grows only on a real change from hidden to shown. A second Show without this
        // test would add another 36 pixels that a single Hide could not take back.
        if (m_window.Panel3->isVisible())
            return;
        m_window.Panel3->show();
        m_window.setFixedHeight(m_window.height() + kProgressHeight);
    }
    void Hide() override {
        // Mirror of the test in Show, so that the height is reduced once for each time it was
        // raised.
        if (!m_window.Panel3->isVisible())
            return;
        m_window.Panel3->hide();
        m_window.setFixedHeight(m_window.height() - kProgressHeight);
    }
    void SetText(const QString& text) override { m_window.Descr->setText(text); }
    // With minimum and maximum both 0 a QProgressBar turns into a busy indicator, so an empty
    // transfer gets a maximum of 1.
    void SetMaximum(int maximum) override { m_window.Bar1->setMaximum(qMax(1, maximum)); }
    // QProgressBar ignores a value beyond its maximum and would stay where it was; the clamp makes
    // an overshoot show as a full bar.
    void SetPosition(int position) override { m_window.Bar1->setValue(qMin(position, m_window.Bar1->maximum())); }
    void ProcessEvents() override { QCoreApplication::processEvents(); }

private:
    TNetF& m_window;
};

// Two progress displays are in play: m_progress, handed in by the caller, serves the archive and
// the restore, while m_panelProgress serves the exchange. PanelProgress only stores the window
// reference here; its methods need the widgets that BuildPanels creates later.
TNetF::TNetF(Desktop& desktop, const Folders& folders, const SettingsFiles& files, const AdminSettings& inForce,
             Progress& progress, QWidget* parent)
    : QDialog(parent), m_desktop(desktop), m_folders(folders), m_files(files), m_inForce(inForce), m_progress(progress),
      m_panelProgress(std::make_unique<PanelProgress>(*this)) {
    setObjectName(QStringLiteral("NetF"));
    setWindowTitle(tr("Copie / Recupereaza date la Distanta"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    // The exchange keeps a reference to *m_panelProgress. In the class m_panelProgress is declared
    // before m_client, so it is built first and destroyed last; keep that order.
    m_client = std::make_unique<remote::Exchange>(m_folders, m_files, *m_panelProgress);
    // Must exist before BuildPanels, which hands it to the grid as its model.
    m_s1 = new remote::StocModel(this);
    m_s1->setObjectName(QStringLiteral("S1"));
    BuildPanels();
    new keys::FormKeyDown(this);
    auto* enter = new keys::EnterTab(this, nullptr, nullptr, true);
    enter->AddFields({Email, Pass, MemoCheck, CodConf});
    ShowPanels(QStringLiteral("100000"));
}

// Defined here because the header only forward-declares the types held by the unique_ptr members,
// and deleting them needs the full definitions.
TNetF::~TNetF() = default;

void TNetF::BuildPanels() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel2 = MakePanel(this, QStringLiteral("Panel2"), 129);
    MakeLabel(Panel2, tr("Contul dvs.:"), 12, 8, 200, true);
    MakeLabel(Panel2, tr("E-mail"), 12, 36, 80);
    Email = new QLineEdit(Panel2);
    Email->setObjectName(QStringLiteral("Email"));
    Email->setMaxLength(100);
    Email->setGeometry(96, 36, 250, 22);
    MakeLabel(Panel2, tr("Parola"), 12, 64, 80);
    Pass = new UpperEdit(40, true, Panel2);
    Pass->setObjectName(QStringLiteral("Pass"));
    Pass->setGeometry(96, 64, 250, 22);
    MemoCheck = new QCheckBox(tr("Memoreaza-mi datele"), Panel2);
    MemoCheck->setObjectName(QStringLiteral("MemoCheck"));
    MemoCheck->setGeometry(96, 94, 180, 22);
    LoginB = MakeButton(Panel2, QStringLiteral("LoginB"), tr("Conectare la cont"), {352, 34, 118, 28});
    SendPassB = MakeButton(Panel2, QStringLiteral("SendPassB"), tr("Trimte-mi parola pe email !"), {286, 92, 184, 28});
    // Stays hidden until an answer refuses the password; LoginBClick reads this as the sign of a
    // refused login.
    SendPassB->hide();

    Panel1 = MakePanel(this, QStringLiteral("Panel1"), 96);
    MakeLabel(Panel1, tr("V-am trimis pe E-mail un cod de verificare!"), 12, 8, 400, true);
    MakeLabel(Panel1, tr("Cod de verificare primit pe e-mail"), 12, 40, 220);
    CodConf = new TNumericF(Panel1);
    CodConf->setObjectName(QStringLiteral("CodConf"));
    // The mask lets in eight digits, more than a code has; CheckCodBClick turns away anything
    // longer than six characters.
    CodConf->SetMaskInt(8);
    CodConf->SetMaskZec(0);
    CodConf->setText(QStringLiteral("0"));
    CodConf->setGeometry(236, 40, 90, 22);
    CheckCodB = MakeButton(Panel1, QStringLiteral("CheckCodB"), tr("Verifica Codul din e-mail"), {300, 64, 170, 28});

    Panel4 = MakePanel(this, QStringLiteral("Panel4"), 136);
    MakeLabel(Panel4, tr("Contul dvs."), 12, 8, 200, true);
    MakeLabel(Panel4, tr("E-mail"), 12, 36, 90);
    EmailL = MakeLabel(Panel4, QString(), 110, 36, 350);
    EmailL->setObjectName(QStringLiteral("EmailL"));
    MakeLabel(Panel4, tr("Parola"), 12, 60, 90);
    PassOkL = MakeLabel(Panel4, QStringLiteral("XXXXXXX"), 110, 60, 200);
    PassOkL->setObjectName(QStringLiteral("PassOkL"));
    MakeLabel(Panel4, tr("Data crearii"), 12, 84, 90);
    DataInL = MakeLabel(Panel4, QString(), 110, 84, 200);
    DataInL->setObjectName(QStringLiteral("DataInL"));
    PassChangeB = MakeButton(Panel4, QStringLiteral("PassChangeB"), tr("Schimba Parola"), {350, 100, 120, 28});

    Panel5 = MakePanel(this, QStringLiteral("Panel5"), 128);
    SaveBut = MakeButton(Panel5, QStringLiteral("SaveBut"), tr("Salveaza o copie a datelor"), {90, 16, 300, 44});
    LoadBut = MakeButton(Panel5, QStringLiteral("LoadBut"), tr("Incarca o salvare anterioara"), {90, 70, 300, 44});

    Panel6 = MakePanel(this, QStringLiteral("Panel6"), 213);
    SMDBGrid3 = new QTableView(Panel6);
    SMDBGrid3->setObjectName(QStringLiteral("SMDBGrid3"));
    SMDBGrid3->setModel(m_s1);
    SMDBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    SMDBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    SMDBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SMDBGrid3->horizontalHeader()->setStretchLastSection(true);
    SMDBGrid3->verticalHeader()->hide();
    // The grid ends at 169, just above the button strip that starts at 172; the two add up to the
    // panel height of 213.
    SMDBGrid3->setGeometry(4, 4, kWidth - 8, 165);
    auto* panel7 = new QWidget(Panel6);
    panel7->setObjectName(QStringLiteral("Panel7"));
    panel7->setGeometry(0, 172, kWidth, 40);
    LoadSB = MakeButton(panel7, QStringLiteral("LoadSB"), tr("Incarca datele in program"), {4, 4, 180, 30});
    DelSB = MakeButton(panel7, QStringLiteral("DelSB"), tr("Sterge salvarea"), {190, 4, 140, 30});
    BackBut = MakeButton(panel7, QStringLiteral("BackBut"), tr("Inapoi"), {370, 4, 100, 30});

    Panel3 = MakePanel(this, QStringLiteral("Panel3"), kProgressHeight);
    Descr = MakeLabel(Panel3, QString(), 8, 8, 170);
    Descr->setObjectName(QStringLiteral("Descr"));
    Bar1 = new QProgressBar(Panel3);
    Bar1->setObjectName(QStringLiteral("Bar1"));
    Bar1->setGeometry(180, 8, kWidth - 190, 20);
    Bar1->setTextVisible(false);
    Panel3->hide();

    // Panels are stacked in this order, and hidden ones take no room. The first five follow the
    // order of the ShowPanels mask; Panel3 comes last and is governed by PanelProgress instead.
    for (QWidget* panel : {Panel2, Panel1, Panel4, Panel5, Panel6, Panel3})
        layout->addWidget(panel);
    layout->addStretch(1);

    connect(LoginB, &QPushButton::clicked, this, guarded::Guarded(this, &TNetF::LoginBClick));
    connect(CheckCodB, &QPushButton::clicked, this, guarded::Guarded(this, &TNetF::CheckCodBClick));
    connect(SendPassB, &QPushButton::clicked, this, guarded::Guarded(this, &TNetF::SendPassBClick));
    connect(PassChangeB, &QPushButton::clicked, this, guarded::Guarded(this, &TNetF::PassChangeBClick));
    connect(SaveBut, &QPushButton::clicked, this, guarded::Guarded(this, &TNetF::SaveButClick));
    connect(LoadBut, &QPushButton::clicked, this, guarded::Guarded(this, &TNetF::LoadButClick));
    connect(LoadSB, &QPushButton::clicked, this, guarded::Guarded(this, &TNetF::LoadSBClick));
    connect(DelSB, &QPushButton::clicked, this, guarded::Guarded(this, &TNetF::DelSBClick));
    connect(BackBut, &QPushButton::clicked, this, guarded::Guarded(this, &TNetF::BackButClick));
}

// A store given through SetKeyStore wins and is not owned by the window. Otherwise the user's own
// store is created at the first need, so a window that never touches a remembered password never
// opens it.
remote::KeyStore& TNetF::Keys() {
    if (m_keys)
        return *m_keys;
    if (!m_userKeys)
        m_userKeys = std::make_unique<remote::UserKeyStore>();
    return *m_userKeys;
}

// The received list lies in the temporary folder, where ReadResponse puts the files of an answer.
QString TNetF::StocPath() const {
    return m_folders.temp + QStringLiteral("/Stoc.dbf");
}

void TNetF::ShowPanels(const QString& mask) {
    // Padding lets a shorter mask hide the panels it does not mention and keeps m.at(i) in range.
    // Characters after the fifth are not looked at, so "001100" and "00110" mean the same.
    const QString m = mask + QStringLiteral("00000");
    // Base height to which the shown panels are added: "100000" gives 30 + 129 = 159, "00110"
    // gives 30 + 136 + 128 = 294.
    int height = 30;
    const QList<QWidget*> panels{Panel2, Panel1, Panel4, Panel5, Panel6};
    for (int i = 0; i < panels.size(); ++i) {
        const bool shown = m.at(i) != QLatin1Char('0');
        panels[i]->setVisible(shown);
        if (shown)
            height += panels[i]->height();
    }
    // A step can change while the progress panel is up; without this its later Hide would take 36
    // pixels from a height that never included them.
    if (Panel3->isVisible())
        height += kProgressHeight;
    setFixedSize(kWidth, height);
    // Centres the window on its own screen, or the primary one when it has none. On a 1920 x 1080
    // screen the login step of 480 x 159 lands at 720, 460; area.left() and area.top() carry the
    // offset of a secondary screen.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - kWidth) / 2, area.top() + (area.height() - height) / 2);
    }
    update();
}

void TNetF::OpenRemoteBackup(const QString& path) {
    ShowPanels(QStringLiteral("100000"));
    // Kept for the whole modal run; LoginBClick, CheckCodBClick and SaveButClick choose their path
    // by whether it is empty.
    m_pending = path;
    // EM and PS are looked at only under "DA". They differ in form: the address is plain digit
    // groups, the password goes through the key store.
    if (m_files.ReadSetting(kConst, QStringLiteral("MEMOPASS")) == QLatin1String("DA")) {
        MemoCheck->setChecked(true);
        Email->setText(remote::DecodeDigits(m_files.ReadSetting(kConst, QStringLiteral("EM"))));
        Pass->setText(remote::RememberedPassword(m_files.ReadSetting(kConst, QStringLiteral("PS")), Keys()));
    } else {
        MemoCheck->setChecked(false);
        Email->clear();
        Pass->clear();
    }
    Email->setFocus();
    // Returns once the window is closed, and the list is let go of after that.
    m_desktop.ExecModal(this);
    m_s1->Close();
}

bool TNetF::RunCommand(const QStringList& commandLines, const QStringList& attachments) {
    // The login is taken afresh from the fields for each command. They keep their text while
    // Panel2 is hidden, so later steps still send what the user signed in with.
    m_client->SetLogin(Email->text(), Pass->text(), textops::CleanText(m_inForce.socDenum));
    if (m_client->Run(commandLines, attachments))
        return true;
    m_desktop.Message(tr("Transmitere date"), QStringLiteral("\r") + m_client->ErrorText(), MessageKind::Error,
                      MessageButton::Ok);
    return false;
}

// Tags are passed by reference rather than taken from the returning overload, because reading can
// throw halfway and what was read by then must still reach the window.
remote::ResponseTags TNetF::ReadResponse() {
    remote::ResponseTags tags;
    // Changes only what the answer spoke about. A negative codConf leaves CheckCodB as it was, 1
    // shows it because a code is still owed, and 0 hides it.
    auto apply = [&] {
        if (tags.passRefused)
            SendPassB->setVisible(true);
        if (tags.codConf >= 0)
            CheckCodB->setVisible(tags.codConf == 1);
        if (tags.hasDataIn)
            DataInL->setText(tags.dataIn);
    };
    try {
        remote::ReadResponse(
            m_client->ResponseFile(), m_folders.temp, tags,
            [this](const QString& text) {
                // Runs while the answer is still being read, so the user sees server messages
                // before apply changes the window.
                m_desktop.Message(tr("Mesaj de la Server"), QStringLiteral("\r") + text, MessageKind::Information,
                                  MessageButton::Ok);
            },
            [] { QCoreApplication::processEvents(); });
    } catch (...) {
        // A failure with the attached files, for instance, must not lose a refusal or a code
        // request that stood in the tag lines. The exception then goes on to the caller.
        apply();
        throw;
    }
    apply();
    return tags;
}

void TNetF::LoginBClick() {
    // Closing the window sets the stop flag through FormClose, and it lasts until cleared. Each
    // opening begins at the login step, so this is where it is reset.
    m_client->ClearStop();
    // The cleaned text is written back to the field, so the check, the remembered copy and the
    // login sent by RunCommand all use the same value.
    Email->setText(textops::CleanText(Email->text()));
    if (!remote::IsValidEmail(Email->text())) {
        m_desktop.InputError(tr("Email incorect!!"), Email);
        return;
    }
    Pass->setText(textops::CleanText(Pass->text()));
    if (Pass->text().isEmpty()) {
        m_desktop.InputError(tr("Lipseste parola!!"), Pass);
        return;
    }
    if (MemoCheck->isChecked()) {
        // Stored as three decimal digits a character: "a@b" becomes "097064098". DecodeDigits
        // reverses it in OpenRemoteBackup.
        m_files.WriteSetting(kConst, QStringLiteral("EM"), remote::EncodeDigits(Email->text()));
        m_files.WriteSetting(kConst, QStringLiteral("PS"), remote::ProtectPassword(Pass->text(), Keys()));
        m_files.WriteSetting(kConst, QStringLiteral("MEMOPASS"), QStringLiteral("DA"));
    } else {
        m_files.WriteSetting(kConst, QStringLiteral("MEMOPASS"), QStringLiteral("NU"));
    }
    remote::ResponseTags tags;
    {
        // The guard covers the exchange and the reading of its answer, and ends with the block,
        // before message boxes open or SaveButClick takes a guard of its own.
        keys::CommandGuard guard(Panel2);
        if (!RunCommand({QStringLiteral("/INFO")}))
            return;
        CodConf->setText(QStringLiteral("0"));
        // Cleared before the answer is read, so that afterwards the button is unhidden only if
        // this very answer refused the password.
        SendPassB->hide();
        tags = ReadResponse();
    }
    // isHidden tells the button's own setting. isVisible would also depend on whether its panel
    // and the window are on screen, which says nothing about the answer.
    if (!SendPassB->isHidden()) {
        m_desktop.Message(tr("Conectare la server"), QStringLiteral("\r") + remote::RefusedLoginText(tags),
                          MessageKind::Error, MessageButton::Ok);
        return;
    }
    EmailL->setText(Email->text());
    // Still owed a code: Panel1 asks for it above the account panel, and a pending archive waits
    // until CheckCodBClick has confirmed the code.
    if (!CheckCodB->isHidden()) {
        ShowPanels(QStringLiteral("011000"));
        return;
    }
    ShowPanels(QStringLiteral("001100"));
    if (!m_pending.isEmpty())
        SaveButClick();
}

void TNetF::CheckCodBClick() {
    if (CodConf->text().size() > 6) {
        m_desktop.InputError(tr("Cod incorect!"), CodConf);
        return;
    }
    {
        keys::CommandGuard guard(Panel1);
        // The code travels as six digits with leading zeros, so 1234 is sent as "001234". The
        // length test above keeps the number within that width.
        const QString code = QStringLiteral("%1").arg(qint64(CodConf->Value()), 6, 10, QLatin1Char('0'));
        // Both lines go in one exchange: the answer to /INFO brings the account's state as it
        // stands after the check.
        if (!RunCommand({QStringLiteral("/CHECKCOD ") + code, QStringLiteral("/INFO")}))
            return;
        ReadResponse();
    }
    // The button is hidden by an answer whose /CODCONF no longer says NO; still being there means
    // the code was not accepted.
    if (!CheckCodB->isHidden()) {
        m_desktop.Message(tr("Verificare Cod"), tr("\rCodul introdus este incorect!"), MessageKind::Error,
                          MessageButton::Ok);
        return;
    }
    ShowPanels(QStringLiteral("00110"));
    // A correct code signs the account in as a login does, so a pending archive is sent now.
    if (!m_pending.isEmpty())
        SaveButClick();
}

void TNetF::SendPassBClick() {
    // Hidden first, so one refusal allows one request; the button returns if an answer refuses the
    // password again.
    SendPassB->hide();
    keys::CommandGuard guard(Panel2);
    if (RunCommand({QStringLiteral("/EMAIL_PASS")}))
        ReadResponse();
}

void TNetF::PassChangeBClick() {
    if (!m_editPass || !m_editPass->AskNewPassword())
        return;
    keys::CommandGuard guard(PassChangeB);
    // Taken as our own copy, since the next line makes the dialog forget the password.
    const QString newPassword = m_editPass->NewPassword();
    m_editPass->ForgetPassword();
    if (RunCommand({QStringLiteral("/SET_PASS ") + newPassword}))
        ReadResponse();
}

void TNetF::SaveFailed() {
    m_desktop.Message(tr("Salvare pe server"), tr("\rSalvarea nu s-a facut!"), MessageKind::Error, MessageButton::Ok);
}

// Sends either a fresh archive of the database or the one named by m_pending. Both are placed at
// the same path in the temporary folder, and that file is removed again once the exchange has
// failed or its answer has been read.
void TNetF::SaveButClick() {
    const QString archive = m_folders.temp + QStringLiteral("/Srv");
    // A leftover must go first: QFile::copy never overwrites, so the pending branch would fail on
    // it.
    if (QFile::exists(archive) && !QFile::remove(archive)) {
        SaveFailed();
        return;
    }
    QString note;
    if (m_pending.isEmpty()) {
        QString answer;
        // Cancelling the question does not cancel the save; it counts as an empty note, which
        // becomes "***".
        if (!m_desktop.InputText(this, tr("Transmitere salvare"), tr("Observatii"), &answer))
            answer.clear();
        note = textops::CleanText(answer);
        if (note.isEmpty())
            note = QStringLiteral("***");
        note = note.left(120);
        if (!backup::ArchiveDatabase(m_folders, archive, m_desktop, m_progress)) {
            SaveFailed();
            return;
        }
    } else {
        // The service keeps it as the copy's note and lists it as stored: data, not a caption.
        note = QStringLiteral("Salvare la inchiderea programului.");
        if (!QFile::copy(m_pending, archive)) {
            SaveFailed();
            return;
        }
    }
    bool sent = false;
    {
        // Guards the whole window, not one panel, and ends before the failure message is shown.
        keys::CommandGuard guard(this);
        sent = RunCommand({QStringLiteral("/PUT_FILE ") + note}, {archive});
    }
    // RunCommand has already told the reason; SaveFailed adds that no copy was made.
    if (!sent) {
        QFile::remove(archive);
        SaveFailed();
        return;
    }
    ReadResponse();
    QFile::remove(archive);
    // A window opened to deliver an archive has done its work and closes; otherwise it stays for
    // further commands.
    if (!m_pending.isEmpty())
        done(QDialog::Accepted);
}

void TNetF::OpenS1() {
    m_s1->Open(StocPath());
    S1AfterOpen();
}

void TNetF::S1AfterOpen() {
    const bool any = m_s1->rowCount() > 0;
    DelSB->setEnabled(any);
    LoadSB->setEnabled(any);
}

void TNetF::LoadButClick() {
    {
        keys::CommandGuard guard(this);
        if (!RunCommand({QStringLiteral("/GET_STOC")}))
            return;
    }
    // Must come before OpenS1: it is this call that writes the attached files of the answer into
    // the temporary folder where the list is looked for.
    ReadResponse();
    ShowPanels(QStringLiteral("00101"));
    // Off until S1AfterOpen has seen rows. If opening the list throws, both buttons stay off.
    DelSB->setEnabled(false);
    LoadSB->setEnabled(false);
    OpenS1();
    if (m_s1->rowCount() > 0)
        SMDBGrid3->selectRow(0);
}

void TNetF::LoadSBClick() {
    // Without a selection the row is -1, and the next test ends the command; it also covers a row
    // beyond the list.
    const int row = SMDBGrid3->currentIndex().isValid() ? SMDBGrid3->currentIndex().row() : -1;
    if (row < 0 || row >= m_s1->rowCount())
        return;
    if (m_desktop.Message(tr("Incarcare date"), tr("\rDoriti sa inlocuim datele cu cele din Salvarea selectata?"),
                          MessageKind::Warning, MessageButton::Yes | MessageButton::No) != MessageResult::Yes)
        return;
    // Copied out now, because the model is closed before the id is used for the last time.
    const QString id = m_s1->Rows().at(row).id;
    {
        keys::CommandGuard guard(this);
        if (!RunCommand({QStringLiteral("/GET_FILE ") + id}))
            return;
    }
    ReadResponse();
    m_s1->Close();
    QFile::remove(StocPath());
    // The same reduction that names received files in ReadResponse, so an id with folders in it
    // leads to the name actually written: "x/copy1" becomes "copy1". An empty result means the
    // name was refused.
    const QString name = remote::PlainFileName(id);
    if (name.isEmpty())
        throw sc::Error(tr("Salvarea %1 nu poate fi scrisa in directorul temporar.").arg(id));
    if (backup::RestoreDatabase(m_folders, m_folders.temp + QLatin1Char('/') + name, m_desktop, m_progress)) {
        // The window is closed, and with it the exchange stopped, before listeners hear that the
        // program is to end.
        done(QDialog::Accepted);
        emit ProgramEnding();
    }
}

void TNetF::DelSBClick() {
    const int row = SMDBGrid3->currentIndex().isValid() ? SMDBGrid3->currentIndex().row() : -1;
    if (row < 0 || row >= m_s1->rowCount())
        return;
    if (m_desktop.Message(tr("Stergere Salvare"), tr("\rDoriti sa stergeti salvarea selectata?"), MessageKind::Warning,
                          MessageButton::Yes | MessageButton::No) != MessageResult::Yes)
        return;
    const QString id = m_s1->Rows().at(row).id;
    keys::CommandGuard guard(this);
    if (!RunCommand({QStringLiteral("/DEL ") + id}))
        return;
    // ReadResponse empties the temporary folder only when the answer carries files, so the list
    // stays; it is edited here rather than asked for again.
    ReadResponse();
    // Keeps the grid from repainting while its model is closed, rewritten on disk and opened
    // again. The catch block turns painting back on, as a throw would otherwise leave the grid
    // frozen.
    SMDBGrid3->setUpdatesEnabled(false);
    m_s1->Close();
    try {
        remote::DeleteStocRows(StocPath(), id);
        OpenS1();
    } catch (...) {
        SMDBGrid3->setUpdatesEnabled(true);
        throw;
    }
    SMDBGrid3->setUpdatesEnabled(true);
    // After a deletion the last remaining row is selected; with none left, S1AfterOpen has
    // switched the buttons off.
    if (m_s1->rowCount() > 0)
        SMDBGrid3->selectRow(m_s1->rowCount() - 1);
}

void TNetF::BackButClick() {
    // The model lets go of the list before its table is removed; the next LoadButClick fetches a
    // new one.
    m_s1->Close();
    QFile::remove(StocPath());
    ShowPanels(QStringLiteral("00110"));
}

void TNetF::FormClose() {
    m_client->Stop();
}

// The accept, reject and close-button paths of QDialog all end in done, so stopping the exchange
// here covers each of them. A command still waiting further up the call stack then gets its wait
// ended.
void TNetF::done(int result) {
    FormClose();
    QDialog::done(result);
}
