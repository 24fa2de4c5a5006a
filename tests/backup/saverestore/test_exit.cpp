/*
 * Runs the main window with the save and restore window behind its command, and checks which
 * questions come before it closes. The fake desktop calls a hook inside each window's modal loop;
 * the hook signs in, presses buttons or sends Esc, while the desktop hands out the prepared
 * answers and file names in order. A restore must end the program with no further question, an
 * ordinary exit offers a backup, and a backup folder inside the temporary folder leaves just the
 * closing question.
 */
#include "store/AdminSettings.h"
#include "app/Unit3.h"
#include "backup/AutoBackup.h"
#include "backup/Unit6.h"
#include "store/UsersStore.h"
#include "tests/backup/saverestore/Fixture.h"
#include "tests/support/Controls.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using controls::Find;

namespace {

// The main window with the save and restore window and the automatic backup connected to its
// commands the way the program connects them.
struct MainWindow {
    // The order of these members matters: they are built from top to bottom, and both windows are
    // given the folders, the desktop and the others while being built.
    ProgramFolder pf;
    FakeDesktop desktop;
    RecordingProgress progress;
    AdminSettings settings;
    UserRecord account;
    TForm3 main{desktop, pf.folders, settings, account};
    TForm6 form6{pf.folders, desktop, progress};
    QStringList backups;
    std::function<void(QDialog*)> inMain;
    std::function<void(QDialog*)> inForm6;

    MainWindow() {
        pf.FillData();
        QFile::remove(pf.folders.data + "/ini.mpg"); // the first sign-in makes the users store
        // The result tells the main window whether data was restored; on true it has to close
        // without asking anything.
        main.SetSaveRestore([this] { return form6.ShowSaveRestore(); });
        QObject::connect(&main, &TForm3::AutomaticBackupWanted, [this] {
            // The backup folder is read when the signal comes, so a test can set it after this
            // constructor has run.
            backups << backup::RunAutomaticBackup(pf.folders, settings.caleSalvari, desktop, progress, {});
        });
        desktop.onModal = [this](QDialog* d) {
            // A test may leave a hook unset, and calling an empty std::function would throw, hence
            // the second half of each condition.
            if (d == &main && inMain)
                inMain(d);
            else if (d == &form6 && inForm6)
                inForm6(d);
        };
    }
    void SignIn() {
        QTest::keyClicks(Find<QLineEdit>(main, "UtzNume"), "admin");
        QTest::mouseClick(Find<QPushButton>(main, "StartB"), Qt::LeftButton);
        QVERIFY(main.SignedIn());
    }
};

} // namespace

class TestExit : public QObject {
    Q_OBJECT
private slots:
    void RestoreEndsTheProgramWithoutQuestions();
    void ExitWithBackupWritesTheDaysArchive();
    void NoBackupOfferedIntoAFolderTheProgramEmpties();
};

void TestExit::RestoreEndsTheProgramWithoutQuestions() {
    MainWindow w;
    w.settings.caleSalvari = w.pf.Root(); // a backup folder is set: a normal exit would ask
    const QString archive = w.pf.Root() + "/copie.scf";
    w.desktop.answers = {MessageResult::Ok, MessageResult::No,   // the save: success, no remote copy
                         MessageResult::Yes, MessageResult::Ok}; // the restore: warning, success
    // The save dialog takes the first name and the load dialog the second, so the restore reads
    // the archive just made.
    w.desktop.fileNames = {archive, archive};
    int shown = 0;
    w.inMain = [&](QDialog* d) {
        w.SignIn();
        auto* salvare = Find<QToolButton>(*d, "But3");
        // The click returns only after the save and restore window has closed; inForm6 runs nested
        // inside it.
        QTest::mouseClick(salvare, Qt::LeftButton); // saves
        QVERIFY(d->isVisible());
        QTest::mouseClick(salvare, Qt::LeftButton); // restores
    };
    w.inForm6 = [&](QDialog* d) {
        // The counter is 0 at the first showing, which saves, and 1 at the second, which loads.
        QTest::mouseClick(Find<QPushButton>(d, shown++ ? "LoadBut" : "SaveBut"), Qt::LeftButton);
    };
    w.main.RunMainWindow();
    QVERIFY(!w.main.isVisible());
    QVERIFY(!Find<QToolButton>(w.main, "But1")->isEnabled());
    QVERIFY(w.desktop.answers.empty()); // no backup question, no closing question
    QCOMPARE(w.desktop.Texts().last(),
             QStringLiteral("\rRestaurare incheiata cu succes !\rVa rog sa porniti programul din nou !"));
    QVERIFY(w.backups.isEmpty());
}

void TestExit::ExitWithBackupWritesTheDaysArchive() {
    MainWindow w;
    w.settings.caleSalvari = w.pf.Root() + "/auto";
    QDir().mkpath(w.settings.caleSalvari);
    w.desktop.answers = {MessageResult::Yes, MessageResult::No}; // make a backup; no remote copy
    w.inMain = [&](QDialog* d) {
        w.SignIn();
        QTest::keyClick(d, Qt::Key_Escape);
    };
    w.main.RunMainWindow();
    QCOMPARE(w.desktop.Texts(),
             (QStringList{"\rDoriti sa facem o copie la date?", "\rDoriti sa transmiteti salvarea si pe Server?"}));
    QCOMPARE(w.backups, QStringList{w.settings.caleSalvari + "/05032027_0.scf"});
    // An archive without members is just its 4-byte count, so a larger file holds at least one
    // member.
    QVERIFY(QFileInfo(w.backups[0]).size() > 4);
}

void TestExit::NoBackupOfferedIntoAFolderTheProgramEmpties() {
    MainWindow w;
    w.settings.caleSalvari = w.pf.folders.temp; // stored before such folders were refused
    // The folder exists, so the missing offer comes from where it lies and not from its absence.
    QDir().mkpath(w.settings.caleSalvari);
    w.desktop.answers = {MessageResult::Yes};
    w.inMain = [&](QDialog* d) {
        w.SignIn();
        QTest::keyClick(d, Qt::Key_Escape);
    };
    w.main.RunMainWindow();
    QCOMPARE(w.desktop.Texts(), QStringList{"\rDoriti sa inchideti programul?"});
    QVERIFY(w.backups.isEmpty());
}

QTEST_MAIN(TestExit)
#include "test_exit.moc"
