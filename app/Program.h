#pragma once

#include "store/AdminSettings.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "store/UsersStore.h"

#include <QString>

#include <functional>
#include <memory>

class Desktop;
class DocumentTextWork;
class MachineRecord;
class QWidget;
class TAddUser;
class TEditPassF;
class TContor;
class TErori;
class TEvidente;
class TForm1;
class TForm3;
class TForm4;
class TForm6;
class TNetF;
class TUtzF;

// The table and template steps of the start-up sequence. The defaults are the store's own;
// tests replace one to make it fail as another station would.
struct StartupSteps {
    std::function<void(const Folders&)> ensureTemplate;
    std::function<void(const Folders&, const SettingsFiles&)> createTable;
    std::function<void(const QString& tablePath)> packTable;
    std::function<void(const Folders&, const SettingsFiles&)> upgradeTable;

    static StartupSteps Store();
};

// The program object: creates every window once, in the documented order, and owns the state
// the windows share: the folders, the settings files, the settings in force and the signed-in
// account. Windows receive what they use in their constructor.
class Program {
public:
    // desktop: the seam the windows answer through; nullptr for the real one, which uses the
    // message dialog created in its place in the order.
    Program(Desktop* desktop, MachineRecord& machine, const QString& programFolder,
            StartupSteps steps = StartupSteps::Store());
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Steps 1 to 15 of the start-up sequence. False when a step before the guarded stretch
    // failed: its message has been shown and the program is to end. A failure inside the
    // guarded stretch skips the rest of the stretch and is kept for the end of the run.
    bool StartupSequence();
    // Step 16: hides the loader, runs the main window until it closes, removes the temporary
    // folder and shows the failure of the guarded stretch, if any.
    void RunToEnd();
    // What the loader's timer runs: the whole sequence, then ends the event loop.
    void Timer1Timer();
    int ExitCode() const { return m_exitCode; }

    // A later start of the program: the window on screen comes to the front.
    void ActivateRunningCopy();

    QString StartupFailure() const { return m_failure; }
    Folders& GetFolders() { return m_folders; }
    SettingsFiles& Files() { return m_files; }
    AdminSettings& InForce() { return m_inForce; }
    UserRecord& Account() { return m_account; }
    Desktop& GetDesktop();

    TForm1& Loader() { return *m_form1; }

private:
    class ForwardDesktop;
    void CreateWindows();
    // Steps 2 to 10; false when the program is to end without a further message.
    bool BeforeGuardedStretch();
    void GuardedStretch();

    std::unique_ptr<ForwardDesktop> m_forward;
    Desktop* m_external;
    std::unique_ptr<Desktop> m_real;
    MachineRecord& m_machine;
    QString m_programFolder;
    StartupSteps m_steps;

    Folders m_folders;
    SettingsFiles m_files;
    AdminSettings m_inForce;
    UserRecord m_account;
    QString m_failure;
    int m_exitCode = 0;

    std::unique_ptr<DocumentTextWork> m_textWork;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm3> m_form3;
    std::unique_ptr<TForm4> m_form4;
    std::unique_ptr<TContor> m_contor;
    std::unique_ptr<TErori> m_erori;
    std::unique_ptr<TEvidente> m_evidente;
    std::unique_ptr<TNetF> m_net;
    std::unique_ptr<TForm6> m_form6;
    std::unique_ptr<TUtzF> m_utz;
    std::unique_ptr<TAddUser> m_addUser;
    std::unique_ptr<TEditPassF> m_editPass;
};
