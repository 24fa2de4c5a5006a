// Program entry of Scriptorelia.
#include "app/Program.h"
#include "app/StartCheck.h"
#include "app/Unit1.h"
#include "app/Version.h"
#include "core/DisplaySettings.h"
#include "core/ErrorReportApp.h"
#include "core/ErrorUnit.h"
#include "core/ProgramFolder.h"
#include "core/RealDesktop.h"
#include "core/Translators.h"
#include "platform/base/Error.h"
#include "platform/desktop/MachineRecord.h"
#include "platform/desktop/SingleInstance.h"

#include <memory>

int main(int argc, char** argv) {
    ScriptoreliaApplication app(argc, argv);
    // Before any window is made: windows take their texts when they are built.
    translations::Install(app, translations::RequestedLanguages());
    // The executable's folder when the copy runs from it, else a folder of the user's own.
    QString programFolder;
    try {
        programFolder = programfolder::Choose(programfolder::ForThisRun()).folder;
    } catch (const sc::Error& error) {
        TErori erori;
        RealDesktop desktop(&erori);
        desktop.Message(QCoreApplication::translate("Program", "Eroare"), error.Message(), MessageKind::Error,
                        MessageButton::Ok);
        return 1;
    }
    // Before anything is shown: a second start only brings the running copy to the front.
    SingleInstance instance(QString::fromLatin1(program::kApplicationTitle), programFolder);
    if (!instance.Claim())
        return 0;
    // No application display name: the window system would append it to every caption.
    display::ApplyDisplaySettings(app);
    // The loader hides itself before the main window shows; the run ends when the sequence says.
    app.setQuitOnLastWindowClosed(false);

    SystemMachineRecord machine;
    Program program(nullptr, machine, programFolder);
    QObject::connect(&instance, &SingleInstance::ActivationRequested, &app,
                     [&program] { program.ActivateRunningCopy(); });
    // Only when asked: the check watches for the sign-in window and closes it.
    std::unique_ptr<StartCheck> check;
    if (StartCheck::Asked(app.arguments()))
        check = std::make_unique<StartCheck>();
    program.Loader().show();
    app.exec();
    return program.ExitCode();
}
