#include "app/Program.h"

#include "admin/AddUserU.h"
#include "admin/Unit4.h"
#include "admin/UtzU.h"
#include "app/Activation.h"
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "app/Version.h"
#include "backup/AutoBackup.h"
#include "backup/Restore.h"
#include "backup/Unit6.h"
#include "core/Desktop.h"
#include "core/DisplaySettings.h"
#include "core/ErrorReportApp.h"
#include "core/ErrorUnit.h"
#include "core/RealDesktop.h"
#include "core/Unit7.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/desktop/MachineRecord.h"
#include "register/AddRegis.h"
#include "register/DocumentTextWork.h"
#include "register/EvidenteU.h"
#include "remote/EditPassU.h"
#include "remote/NetU.h"
#include "store/Deadlines.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

// Windows are created before the message dialog they answer through: they hold this one, which
// forwards to the real desktop once the dialog exists (or to the test's desktop from the start).
class Program::ForwardDesktop : public Desktop {
public:
    Desktop* target = nullptr;

    MessageResult Message(const QString& title, const QString& text, MessageKind kind,
                          MessageButtons buttons) override {
        return target ? target->Message(title, text, kind, buttons) : MessageResult::Cancel;
    }
    void InputError(const QString& text, QWidget* control) override {
        if (target)
            target->InputError(text, control);
    }
    QString OpenFileName(QWidget* parent, const QString& title, const QString& filter) override {
        return target ? target->OpenFileName(parent, title, filter) : QString();
    }
    QString SaveFileName(QWidget* parent, const QString& title, const QString& filter) override {
        return target ? target->SaveFileName(parent, title, filter) : QString();
    }
    QString BrowseFolder(QWidget* parent, const QString& title, const QString& start) override {
        return target ? target->BrowseFolder(parent, title, start) : QString();
    }
    bool InputText(QWidget* parent, const QString& title, const QString& label, QString* value) override {
        return target && target->InputText(parent, title, label, value);
    }
    bool OpenDocument(const QString& path) override { return target && target->OpenDocument(path); }
    int ExecModal(QDialog* dialog) override { return target ? target->ExecModal(dialog) : int(MessageResult::Cancel); }
    QDate Today() const override { return target ? target->Today() : QDate::currentDate(); }
    QDateTime Now() const override { return target ? target->Now() : QDateTime::currentDateTime(); }
};

namespace {

void MakeFolder(const QString& path) {
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir())
        throw sc::Error(
            QCoreApplication::translate("Program", "Nu pot crea directorul %1.").arg(QDir::toNativeSeparators(path)));
}

QString WithoutTrailingSeparator(QString folder) {
    folder = QDir::fromNativeSeparators(folder.trimmed());
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace

Program::Program(Desktop* desktop, MachineRecord& machine, const QString& programFolder, StartupSteps steps)
    : m_forward(std::make_unique<ForwardDesktop>()), m_external(desktop), m_machine(machine),
      m_programFolder(programFolder), m_steps(std::move(steps)), m_folders(Folders::ForProgramFolder(programFolder)),
      m_files(m_folders.data, m_folders.localData) {
    m_forward->target = desktop;
    CreateWindows();
}

Program::~Program() {
    // The reading in the background ends first (its child processes with it); then the windows
    // go before the state they refer to, the last created first.
    m_textWork.reset();
    m_editPass.reset();
    m_addUser.reset();
    m_utz.reset();
    m_form6.reset();
    m_net.reset();
    m_evidente.reset();
    m_erori.reset();
    m_contor.reset();
    m_form4.reset();
    m_form3.reset();
    m_form1.reset();
}

Desktop& Program::GetDesktop() {
    return *m_forward;
}

void Program::CreateWindows() {
    Desktop& desktop = *m_forward;
    m_form1 = std::make_unique<TForm1>();
    QObject::connect(m_form1.get(), &TForm1::StartupDue, m_form1.get(), [this] { Timer1Timer(); });
    m_form3 = std::make_unique<TForm3>(desktop, m_folders, m_inForce, m_account);
    m_form4 = std::make_unique<TForm4>(desktop, m_folders, m_files, m_inForce);
    m_contor = std::make_unique<TContor>();
    if (m_contor->objectName().isEmpty())
        m_contor->setObjectName(QStringLiteral("Contor"));
    if (!m_external) {
        m_erori = std::make_unique<TErori>();
        if (m_erori->objectName().isEmpty())
            m_erori->setObjectName(QStringLiteral("Erori"));
        m_real = std::make_unique<RealDesktop>(m_erori.get());
        m_forward->target = m_real.get();
    }
    // The registration editor works over the browser's lookup lists and belongs to it, so it is
    // made right after the browser (still at start, so its latest date counts from the day the
    // program started). The remote backup window follows the browser.
    m_evidente = std::make_unique<TEvidente>(desktop, m_folders, m_files, m_inForce, m_account);
    if (m_evidente->objectName().isEmpty())
        m_evidente->setObjectName(QStringLiteral("Evidente"));
    // The texts of the attached documents are read behind the register; the main window's status
    // bar shows how far.
    m_textWork = std::make_unique<DocumentTextWork>(m_folders);
    m_evidente->SetDocumentTextWork(m_textWork.get());
    m_form3->SetDocumentTextWork(m_textWork.get());
    registrations::RegistrationEditor(*m_evidente);
    m_net = std::make_unique<TNetF>(desktop, m_folders, m_files, m_inForce, *m_contor);
    m_form6 = std::make_unique<TForm6>(m_folders, desktop, *m_contor);
    if (m_form6->objectName().isEmpty())
        m_form6->setObjectName(QStringLiteral("Form6"));
    m_utz = std::make_unique<TUtzF>(desktop, m_folders, m_account);
    m_addUser = std::make_unique<TAddUser>(desktop);
    m_utz->SetEditor(m_addUser.get());
    m_editPass = std::make_unique<TEditPassF>(desktop);
    m_net->SetEditPass(m_editPass.get());
    // A restore from a stored copy ends the program without the questions of a normal exit.
    QObject::connect(m_net.get(), &TNetF::ProgramEnding, m_form3.get(), [this] { m_form3->CloseWithoutQuestions(); });
    QObject::connect(m_form6.get(), &TForm6::RemoteBackupWanted, m_net.get(),
                     [this](const QString& archive) { m_net->OpenRemoteBackup(archive); });

    TForm3* main = m_form3.get();
    QObject::connect(main, &TForm3::UsersWanted, m_utz.get(), [this] { m_utz->ShowUsers(); });
    QObject::connect(main, &TForm3::RegisterWanted, m_evidente.get(), [this] { m_evidente->ShowRegister(); });
    QObject::connect(main, &TForm3::OverdueWanted, m_evidente.get(),
                     [this](const QDate& oldest) { m_evidente->ShowOverdue(oldest); });
    QObject::connect(main, &TForm3::AdministrationWanted, m_form4.get(), [this] { m_form4->ShowAdministration(); });
    // A backup or a restore takes the data folder's files with the texts' file among them: the
    // reading stops first, and starts again at the next opening of the register.
    main->SetSaveRestore([this] {
        m_textWork->Halt();
        return m_form6->ShowSaveRestore();
    });
    QObject::connect(main, &TForm3::AutomaticBackupWanted, main, [this] {
        m_textWork->Halt();
        backup::RunAutomaticBackup(m_folders, m_inForce.caleSalvari.trimmed(), GetDesktop(), *m_contor,
                                   [this](const QString& archive) { m_net->OpenRemoteBackup(archive); });
    });
    QObject::connect(m_form4.get(), &TForm4::CaptionsChanged, m_form3.get(), [this](const QString& organisation) {
        //: The main window's title: the program's version, then the organisation's name.
        m_form3->setWindowTitle(QCoreApplication::translate("Program", "%1 - %2")
                                    .arg(QString::fromLatin1(program::kVersionText), organisation));
        //: The register's title; %1 is the organisation's name.
        const QString title = QCoreApplication::translate("Program", "Scriptorelia - %1").arg(organisation);
        m_evidente->setWindowTitle(title);
        registrations::RegistrationEditor(*m_evidente).setWindowTitle(title);
    });
    QObject::connect(m_form4.get(), &TForm4::ProgramEnding, m_form3.get(),
                     [this] { m_form3->CloseWithoutQuestions(); });
}

void Program::ActivateRunningCopy() {
    if (m_form3->isVisible() || m_form3->isMinimized())
        activation::BringToFront(m_form3.get());
    else
        activation::BringToFront(m_form1.get());
}

void Program::Timer1Timer() {
    if (!StartupSequence()) {
        m_exitCode = 1;
        QCoreApplication::exit(m_exitCode);
        return;
    }
    RunToEnd();
    QCoreApplication::exit(m_exitCode);
}

bool Program::StartupSequence() {
    m_form1->Timer().stop();
    try {
        if (!BeforeGuardedStretch()) {
            // An interrupted restore that this start may not touch: its message has been shown.
            m_form1->hide();
            return false;
        }
    } catch (const std::exception& error) {
        // Folders, settings, template or table: nothing can work without them.
        const QString text = dynamic_cast<const sc::Error*>(&error) ? static_cast<const sc::Error&>(error).Message()
                                                                    : QString::fromLocal8Bit(error.what());
        m_form1->hide();
        GetDesktop().Message(QCoreApplication::translate("Program", "Eroare"), text, MessageKind::Error,
                             MessageButton::Ok);
        return false;
    }
    try {
        GuardedStretch();
    } catch (const sc::Error& error) {
        m_failure = error.Message();
    } catch (const std::exception& error) {
        m_failure = QString::fromLocal8Bit(error.what());
    }
    return true;
}

bool Program::BeforeGuardedStretch() {
    // Dates "dd.MM.yyyy" and "." as decimal separator whatever the system's regional settings.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        display::ApplyDisplaySettings(*app);
    m_folders = Folders::ForProgramFolder(m_programFolder);
    m_files = SettingsFiles(m_folders.data, m_folders.localData);
    m_form1->ProcessEvents();

    // The program folder of an installed copy is made at its first start.
    if (!QFileInfo(m_folders.program).isDir())
        MakeFolder(m_folders.program);
    if (QFileInfo::exists(m_folders.temp))
        folderops::RemoveFolder(m_folders.temp);
    MakeFolder(m_folders.temp);
    if (!QFileInfo(m_folders.localData).isDir())
        MakeFolder(m_folders.localData);
    // A restore stopped half way is finished or undone before any file of the folder is read,
    // the local settings file included.
    if (!backup::FinishInterruptedRestore(m_folders, m_folders.localData, GetDesktop()))
        return false;
    folderops::RemoveFolder(m_folders.dbWork); // a failure here is of no consequence
    MakeFolder(m_folders.dbWork);
    m_form1->ProcessEvents();

    const QString server = m_files.ReadLocalSetting(QStringLiteral("CONST"), QStringLiteral("SERVER"));
    if (server.trimmed().size() > 1) {
        const QString folder = WithoutTrailingSeparator(server);
        // Before its table is looked for: a stopped restore may have taken it out.
        if (QFileInfo(folder).isDir() && !backup::FinishInterruptedRestore(m_folders, folder, GetDesktop()))
            return false;
        if (filenames::FileExists(folder + QStringLiteral("/Regis.dbf"))) {
            m_folders.data = folder;
            m_files.SetDataFolder(folder);
            m_form3->SetNetworkFolder(server);
        } else {
            GetDesktop().Message(QCoreApplication::translate("Program", "Conectare server"),
                                 QCoreApplication::translate("Program", "Baza de date %1\rNU este accesibila sau este "
                                                                        "incompleta!\rVerificati conexiunea si baza "
                                                                        "si reporniti programul!")
                                     .arg(server),
                                 MessageKind::Error, MessageButton::Ok);
        }
    }
    m_form1->ProcessEvents();

    m_form4->LoadAdminSettings();
    m_form1->ProcessEvents();
    if (m_steps.ensureTemplate)
        m_steps.ensureTemplate(m_folders);
    if (m_steps.createTable)
        m_steps.createTable(m_folders, m_files);
    // Scratch files of a creation or a users store rewrite that stopped: never data.
    filenames::RemoveLeftovers(m_folders.data, GetDesktop().Now());
    m_form1->ProcessEvents();
    return true;
}

void Program::GuardedStretch() {
    m_machine.Write(QStringLiteral("CALE"), QDir::toNativeSeparators(m_folders.program));
    m_machine.Write(QStringLiteral("VER"), QString::fromLatin1(program::kVersionText));
    m_form1->SetStatus(QCoreApplication::translate("Program", "Refac baza de date ..."));
    m_form1->SetProgress(100, 50);
    m_form1->ProcessEvents();

    // The day of the last packing is read as an integer and kept as an unsigned 16-bit day
    // number (so "-5" is a day far ahead); a missing or non-numeric value counts as never packed.
    bool ok = false;
    const int stored = m_files.ReadSetting(QStringLiteral("CONST"), QStringLiteral("LASTPACK")).trimmed().toInt(&ok);
    const qint64 last = ok ? qint64(quint16(stored)) : 0;
    const qint64 today = dates::DayNumber(GetDesktop().Today());
    if (today - last > program::kPackingIntervalDays) {
        if (m_steps.packTable)
            m_steps.packTable(filenames::Resolve(m_folders.data, QStringLiteral("REGIS.dbf")));
        m_files.WriteSetting(QStringLiteral("CONST"), QStringLiteral("LASTPACK"), QString::number(today));
    }
    m_form1->ProcessEvents();

    if (m_steps.upgradeTable)
        m_steps.upgradeTable(m_folders, m_files);
    // The list of the office's own days off, made empty at the first start for the administrator.
    deadlines::EnsureHolidaysFile(m_folders.data);
    m_form1->SetProgress(100, 100);
    m_form1->ProcessEvents();
}

void Program::RunToEnd() {
    m_form1->unsetCursor();
    m_form1->hide();
    // The station's own limits for reading documents, from its local settings file.
    m_textWork->SetSettings(DocumentTextSettings::Read(m_files));
    m_form3->RunMainWindow();
    folderops::RemoveFolder(m_folders.temp);
    if (!m_failure.isEmpty())
        GetDesktop().Message(QCoreApplication::translate("Program", "Eroare"), m_failure, MessageKind::Error,
                             MessageButton::Ok);
}
