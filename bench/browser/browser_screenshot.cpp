// Draws the register browser over a realistic register into a PNG (run under xvfb-run).
#include "store/AdminSettings.h"
#include "bench/browser/SyntheticRegister.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "register/EvidenteU.h"
#include "store/UsersStore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

// Generates a register of 4000 rows in a temporary folder, opens the browser on it as an operator
// and saves the window as an image. The register is prepared before the window is shown, and the
// picture is taken once the window is exposed. The exit code is 2 for wrong arguments and 1 when
// the window never appears or the image cannot be written.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: browser_screenshot OUT.png\n");
        return 2;
    }
    QTemporaryDir dir;
    Folders folders = Folders::ForProgramFolder(dir.path());
    QDir().mkpath(folders.data);
    synthetic::Generate(folders.data + QStringLiteral("/REGIS.DBF"), 4000);
    SettingsFiles files(folders.data, folders.localData);
    AdminSettings settings;
    settings.socDenum = QStringLiteral("PRIMĂRIA ORAŞULUI");
    UserRecord account;
    account.name = QStringLiteral("OPERATOR");
    account.rank = users::kOperator;
    SilentDesktop desktop(MessageResult::Ok);
    TEvidente w(desktop, folders, files, settings, account);
    w.PrepareRegister();
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return 1;
    // Keeps the event loop running for 200 ms, so that painting still queued after the exposure
    // reaches the picture.
    QTest::qWait(200);
    const QPixmap shot = w.grab();
    if (!shot.save(app.arguments().at(1))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(app.arguments().at(1)));
        return 1;
    }
    return 0;
}
