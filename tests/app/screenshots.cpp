// Draws the loader, the main window before and after sign-in, the administration window and the
// users window, and saves each as a PNG into the folder given (run under a real display or Xvfb).
#include "admin/AddUserU.h"
#include "admin/UtzU.h"
#include "admin/Unit4.h"
#include "app/Program.h"
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "platform/desktop/MachineRecord.h"
#include "store/UsersStore.h"
#include "tests/support/ScriptedDesktop.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

void Save(QWidget* w, const QString& folder, const QString& name) {
    QTest::qWait(200);
    w->grab().save(folder + "/" + name + ".png");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    desktop.SetFailOnUnexpected(false);
    desktop.SetToday(QDate(2026, 12, 15));
    SystemMachineRecord machine(dir.filePath("machine.ini"));
    StartupSteps steps = StartupSteps::Store();
    steps.packTable = nullptr;
    Program program(&desktop, machine, dir.path(), steps);

    program.Loader().show();
    program.Loader().SetProgress(100, 50);
    Save(&program.Loader(), out, "loader");
    program.Loader().Timer().stop();
    QDir().mkpath(dir.filePath("Data"));
    program.Files().WriteSetting("CONST", "SocDenum", "PRIMARIA COMUNEI EXEMPLU");
    program.StartupSequence();
    program.Loader().hide();

    UserRecord ion;
    ion.name = "ION POPESCU";
    ion.rank = 1;
    UserRecord maria;
    maria.name = "MARIA IONESCU";
    maria.rank = 2;
    UserRecord admin;
    admin.name = "ADMIN";
    admin.rank = 0;
    users::WriteStore(program.GetFolders().data + "/ini.mpg", {admin, ion, maria});

    TForm3& main = program.MainWindow();
    main.setFixedWidth(1280);
    main.show();
    main.findChild<QLineEdit*>("UtzNume")->setText("ADMIN");
    main.findChild<QLineEdit*>("UtzParola")->setText("SECRET");
    Save(&main, out, "main-signin");
    main.findChild<QLineEdit*>("UtzParola")->clear();
    main.findChild<QPushButton*>("StartB")->click();
    main.findChild<QWidget*>("Label1")->setProperty("text", "15.12.2026");
    Save(&main, out, "main-signed-in");

    desktop.OnModal("Form4", [&](QDialog* w) {
        Save(w, out, "administration");
        w->reject();
    });
    program.Administration().ShowAdministration();
    desktop.OnModal("UtzF", [&](QDialog* w) {
        Save(w, out, "users");
        w->reject();
    });
    program.UsersWindow().ShowUsers();
    desktop.OnModal("AddUser", [&](QDialog* w) {
        w->findChild<QLineEdit*>("Pass1")->setText("ABC");
        Save(w, out, "user-editor");
        w->reject();
    });
    program.UserEditor().ClearUserFields();
    program.UserEditor().EditUser("Adaugare Utilizator", true);
    return 0;
}
