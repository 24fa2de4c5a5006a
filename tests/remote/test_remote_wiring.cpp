// The remote backup window as the program opens it: from the save and restore window without an
// archive, and after the exit backup with the archive just written, which it sends by itself.
#include "app/Program.h"
#include "backup/DataFiles.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "platform/dbase/Table.h"
#include "platform/desktop/MachineRecord.h"
#include "tests/remote/WebServer.h"
#include "tests/support/Controls.h"
#include "tests/support/DataFolder.h"
#include "tests/support/Files.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/ScriptedServer.h"

#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using controls::Find;
using files::ReadBytes;
using files::WriteBytes;

namespace {

// Runs the whole program against a scripted desktop, a scripted backup server and a local web
// server that hands out the server's address. A test builds an Installation, calls
// StartupSequence, then registers what to do in each modal window and which answer each message
// gets. RunToEnd comes last, since the handlers run inside it while the windows are open.
// Afterwards the test looks at the requests the server received and the files on disk, and
// PendingAnswers() at 0 shows that the expected questions were really asked.
void Click(QWidget* window, const char* name) {
    auto* button = Find<QAbstractButton>(*window, name);
    // On failure the macro returns from Click alone; the calling test goes on with the failure
    // recorded.
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

// The click does the whole login before it returns, so a caller can check the state of the window
// straight afterwards. In the exit backup the sending and the closing of the window have happened
// by then too.
void SignIn(QWidget* net) {
    QTest::keyClicks(Find<QLineEdit>(*net, "Email"), "ion.pop@firma.ro");
    QTest::keyClicks(Find<QLineEdit>(*net, "Pass"), "PAROLA");
    Click(net, "LoginB");
}

QByteArray FirstLine(const QByteArray& request) {
    // Without a line break indexOf gives -1 and left(-1) an empty array, so a comparison with an
    // expected tag fails.
    return request.left(request.indexOf("\r\n"));
}

// The order of the members matters. The paths are built from dir, so it comes first, and
// destruction runs backwards: app goes before the machine record and the desktop it was given, and
// the temporary folder is removed last.
struct Installation {
    QTemporaryDir dir;
    QString program = dir.filePath("prog");
    QString data = program + "/Data";
    QString backups = dir.filePath("copii");
    ScriptedServer server;
    WebServer web;
    ScriptedDesktop desktop;
    std::unique_ptr<SystemMachineRecord> machine;
    std::unique_ptr<Program> app;

    Installation() {
        QDir().mkpath(data);
        QDir().mkpath(backups);
        // The address file the program downloads: it names this computer, while the port comes
        // from the settings written below.
        web.body = "127.0.0.1\r\n";
        DataFolder(data)
            .Set("SocDenum", "PRIMARIA TEST")
            .SetPath("CALESALVARI", backups)
            .RemoteService(web.HostAndPort().toLatin1(), server.Port(), server.CaFile())
            .Write();
        // The standing answer to requests; a test that needs different answers by request sets a
        // responder instead.
        server.SetResponse("/PASS OK\r\n/CODCONF OK\r\n/END\r\n");
        // A fixed day makes the name of the backup predictable: 15 December 2026 gives
        // 15122026_0.scf.
        desktop.SetToday(QDate(2026, 12, 15));
        machine = std::make_unique<SystemMachineRecord>(dir.filePath("machine.ini"));
        app = std::make_unique<Program>(&desktop, *machine, program);
    }
    // Signs ADMIN in on the main window, runs `then` there, and closes it.
    void MainWindow(const std::function<void(QDialog*)>& then) {
        // The handler keeps its own copy of `then`, because it runs later, inside RunToEnd, when
        // the caller's argument is gone.
        desktop.OnModal("Form3", [then](QDialog* d) {
            auto* name = Find<QLineEdit>(*d, "UtzNume");
            name->setFocus();
            QTest::keyClicks(name, "admin");
            QTest::keyClick(name, Qt::Key_Return);
            QTest::keyClick(Find<QLineEdit>(*d, "UtzParola"), Qt::Key_Return);
            then(d);
            // `then` may already have led to the window being closed, as a restore that ends the
            // program can do; Escape is meant for a window still open.
            if (d->isVisible())
                QTest::keyClick(d, Qt::Key_Escape);
        });
    }
};

} // namespace

class TestRemoteWiring : public QObject {
    Q_OBJECT
private slots:
    // Points QStandardPaths at test locations, so the program does not touch the settings of the
    // user running the test.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void fromTheSaveWindowWithoutArchive();
    void exitBackupSentByItself();
    void restoreEndsTheProgram();
};

void TestRemoteWiring::fromTheSaveWindowWithoutArchive() {
    Installation i;
    QVERIFY(i.app->StartupSequence());
    // The windows nest: But3 opens TForm6, whose ServBut opens NetF. Each handler runs while the
    // one before it is still waiting.
    i.MainWindow([](QDialog* d) { Click(d, "But3"); });
    i.desktop.OnModal("TForm6", [](QDialog* d) { Click(d, "ServBut"); });
    i.desktop.OnModal("NetF", [&](QDialog* net) {
        SignIn(net);
        // Signed in, and nothing sent by itself.
        QVERIFY(Find<QWidget>(*net, "Panel5")->isVisibleTo(net));
        QTest::keyClick(net, Qt::Key_Escape);
    });
    i.desktop.AnswerMessage(MessageResult::No, "\rDoriti sa facem o copie la date?");
    i.app->RunToEnd();
    QCOMPARE(i.desktop.ModalWindows(), (QStringList{"Form3", "TForm6", "NetF"}));
    // The login is the single request; opening the window from here must not send a backup.
    QCOMPARE(i.server.RequestCount(), 1);
    QCOMPARE(i.server.Request(0), QByteArray("/INFO\r\n/END\r\n"));
    // The institution name set in the Installation follows the first 40 characters of the room
    // name.
    QCOMPARE(i.server.Logins().at(0).room.mid(40).trimmed(), QString("PRIMARIA TEST"));
    QCOMPARE(i.desktop.PendingAnswers(), 0);
}

void TestRemoteWiring::exitBackupSentByItself() {
    Installation i;
    QVERIFY(i.app->StartupSequence());
    // Nothing is done on the main window, so it closes at once and the exit questions follow.
    i.MainWindow([](QDialog*) {});
    i.desktop.AnswerMessage(MessageResult::Yes, "\rDoriti sa facem o copie la date?");
    i.desktop.AnswerMessage(MessageResult::Yes, "\rDoriti sa transmiteti salvarea si pe Server?");
    bool closedByItself = false;
    i.desktop.OnModal("NetF", [&](QDialog* net) {
        SignIn(net);
        // Read right after signing in, with no Escape sent by the test, so a hidden window means
        // the program closed it.
        closedByItself = !net->isVisible();
    });
    i.app->RunToEnd();
    QVERIFY(closedByItself);
    QCOMPARE(i.server.RequestCount(), 2);
    const QByteArray put = i.server.Request(1);
    QCOMPARE(FirstLine(put), QByteArray("/PUT_FILE Salvare la inchiderea programului."));
    const QByteArray backup = ReadBytes(i.backups + "/15122026_0.scf");
    // Needed for the last check: any array ends with an empty one, so endsWith would pass without
    // a backup.
    QVERIFY(!backup.isEmpty());
    QVERIFY(put.contains("#ATTACH Srv : " + QByteArray::number(backup.size()) + "\r\n/END\r\n"));
    // The archive must come through byte for byte after /END, as the file on disk has it.
    QVERIFY(put.endsWith(backup));
    QCOMPARE(i.desktop.PendingAnswers(), 0);
}

void TestRemoteWiring::restoreEndsTheProgram() {
    Installation i;
    QVERIFY(i.app->StartupSequence());
    // The stored copy: this installation's data as they are now, with a marker file added.
    const QString copyFolder = i.dir.filePath("copy");
    QVERIFY(QDir().mkpath(copyFolder));
    for (const QString& name : QDir(i.data).entryList(QDir::Files))
        QVERIFY(QFile::copy(i.data + "/" + name, copyFolder + "/" + name));
    WriteBytes(copyFolder + "/marker.txt", "from the server");
    Folders copy = Folders::ForProgramFolder(i.dir.filePath("copyprog"));
    // Packs the copy instead of the data folder that belongs to copyprog.
    copy.data = copyFolder;
    SilentProgress silent;
    QCOMPARE(backup::PackDataFolder(copy, i.dir.filePath("stored.scf"), silent), PackResult::Written);
    const QString stoc = i.dir.filePath("Stoc.dbf");
    dbase::Table::Create(stoc, {{"IDSTOC", 'N', 10, 0}, {"DATAORA", 'F', 20, 10}, {"OBS", 'C', 120, 0}});
    // The 7 ties the steps together: it is the id in the list, the number asked for by /GET_FILE
    // and the name of the attachment sent back.
    dbase::Table::Open(stoc)->Append({{"IDSTOC", 7}, {"DATAORA", 46000.5}, {"OBS", "copie"}});
    const auto attach = [](const QByteArray& name, const QByteArray& bytes) {
        return "#ATTACH " + name + " : " + QByteArray::number(bytes.size()) + "\r\n/END\r\n" + bytes;
    };
    // Answers by position: request 0 is the login, 1 the list of stored copies, and a later one
    // gets the archive. The captured locals stay alive because RunToEnd finishes within this test.
    i.server.SetResponder([&](int index, const QString&) -> QByteArray {
        if (index == 0)
            return "/PASS OK\r\n/END\r\n";
        return index == 1 ? attach("Stoc.dbf", ReadBytes(stoc)) : attach("7", ReadBytes(i.dir.filePath("stored.scf")));
    });
    i.MainWindow([](QDialog* d) { Click(d, "But3"); });
    i.desktop.OnModal("TForm6", [](QDialog* d) { Click(d, "ServBut"); });
    i.desktop.OnModal("NetF", [&](QDialog* net) {
        SignIn(net);
        Click(net, "LoadBut");
        // Must come before LoadSB, which restores the selected copy; row 0 is the one with id 7.
        Find<QTableView>(*net, "SMDBGrid3")->selectRow(0);
        Click(net, "LoadSB");
    });
    i.desktop.AnswerMessage(MessageResult::Yes, "\rDoriti sa inlocuim datele cu cele din Salvarea selectata?");
    i.desktop.AnswerMessage(MessageResult::Ok,
                            "\rRestaurare incheiata cu succes !\rVa rog sa porniti programul din nou !");
    // No question of a normal exit follows: the program ends.
    i.app->RunToEnd();
    QCOMPARE(i.server.Request(2), QByteArray("/GET_FILE 7\r\n/END\r\n"));
    // The installation never had this file, so its presence shows that the data came from the
    // downloaded archive.
    QCOMPARE(ReadBytes(i.data + "/marker.txt"), QByteArray("from the server"));
    QCOMPARE(i.desktop.PendingAnswers(), 0);
    QVERIFY(i.desktop.Failures().isEmpty());
}

// The windows are real widgets, so this test needs a full QApplication.
QTEST_MAIN(TestRemoteWiring)
#include "test_remote_wiring.moc"
