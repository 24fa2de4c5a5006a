// A whole working day on a fresh installation, driven as a clerk would: the program starts, ADMIN
// signs in, opens the register, adds a registration, closes the register and ends the program with
// the automatic backup. The files it leaves are read back by independent readers.
#include "app/Program.h"
#include "platform/desktop/MachineRecord.h"
#include "register/AddRegis.h"
#include "register/EvidenteU.h"
#include "tests/support/Controls.h"
#include "tests/support/DataFolder.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/Witness.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using controls::Find;

// Runs one session from startup to backup inside a single RunToEnd call. The handlers and message
// answers are registered with the ScriptedDesktop beforehand and then nest: the one for Form3
// signs in and opens Evidente, whose handler opens AddReg. Once the program has ended, the test
// checks which windows the desktop saw, then the files left on disk. Names and dates in those
// files follow from the day set on the desktop.
class TestEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstRegistrationOfAFreshInstallation();
};

// A QVERIFY or QCOMPARE that fails inside a handler returns only from that handler. The test is
// marked as failed, but RunToEnd and the checks after it still run.
void TestEndToEnd::firstRegistrationOfAFreshInstallation() {
    QTemporaryDir dir;
    const QString programFolder = dir.filePath("prog");
    const QString data = programFolder + "/Data";
    const QString backups = dir.filePath("copii");
    QVERIFY(QDir().mkpath(data));
    QVERIFY(QDir().mkpath(backups));
    // The organisation as the administrator set it up, and an automatic backup folder.
    DataFolder(data).Set("SocDenum", "PRIMARIA TEST").SetPath("CALESALVARI", backups).Write();

    ScriptedDesktop desktop;
    // This day comes back in the results: 2026-12-15 as the registration's DINDATA and 15122026 in
    // the backup's file name.
    desktop.SetToday(QDate(2026, 12, 15));
    desktop.SetNow(QDateTime(QDate(2026, 12, 15), QTime(9, 30)));
    SystemMachineRecord machine(dir.filePath("machine.ini"));
    Program program(&desktop, machine, programFolder);
    QVERIFY(program.StartupSequence());
    QCOMPARE(program.StartupFailure(), QString());

    // Filled by the browser handler and compared after the run. It stays empty if the browser
    // never opens, so that comparison fails too.
    QString shownAfterAdd;
    desktop.OnModal("AddReg", [&](QDialog* d) {
        auto* editor = static_cast<TAddReg*>(d);
        // Keys go to the combo box's inner line edit. The issuer is typed in small letters and
        // expected in capitals later, while the content keeps its case.
        QTest::keyClicks(Find<QComboBox>(*editor, "Partener")->lineEdit(), "ionescu ion");
        QTest::keyClicks(Find<QPlainTextEdit>(*editor, "Continut"), "Cerere eliberare adeverinta");
        QTest::mouseClick(Find<QPushButton>(*d, "AddBut"), Qt::LeftButton);
    });
    desktop.OnModal("Evidente", [&](QDialog* d) {
        auto* browser = static_cast<TEvidente*>(d);
        QCOMPARE(Find<QLabel>(*d, "TotalAfis")->text(), QString("0"));
        // The editor is modal, so its handler has finished by the time this click returns and the
        // new total can be read at once.
        QTest::mouseClick(Find<QPushButton>(*browser, "AddBut"), Qt::LeftButton);
        shownAfterAdd = Find<QLabel>(*d, "TotalAfis")->text();
        QCOMPARE(browser->CurrentValue("PARTENER").toString().trimmed(), QString("IONESCU ION"));
        QCOMPARE(browser->CurrentValue("DESTINATAR").toString().trimmed(), QString("PRIMARIA TEST"));
        QTest::keyClick(d, Qt::Key_Escape);
    });
    desktop.OnModal("Form3", [&](QDialog* d) {
        QLineEdit* name = Find<QLineEdit>(*d, "UtzNume");
        name->setFocus();
        QTest::keyClicks(name, "admin");
        QTest::keyClick(name, Qt::Key_Return);
        // Return in the empty password field signs ADMIN in without a password, as a fresh
        // installation allows.
        QTest::keyClick(Find<QLineEdit>(*d, "UtzParola"), Qt::Key_Return);
        QToolButton* evidenta = Find<QToolButton>(*d, "But1");
        QVERIFY(evidenta->isVisible());
        QTest::mouseClick(evidenta, Qt::LeftButton);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    // Both answers must be waiting before Form3 closes, since the questions come up inside
    // RunToEnd. Yes produces the backup checked below, and No keeps the run away from the server.
    desktop.AnswerMessage(MessageResult::Yes, "\rDoriti sa facem o copie la date?");
    desktop.AnswerMessage(MessageResult::No, "\rDoriti sa transmiteti salvarea si pe Server?");

    program.RunToEnd();

    // Lists the windows in the order they opened. Comparing the whole list also shows that no
    // other modal window was recorded.
    QCOMPARE(desktop.ModalWindows(), (QStringList{"Form3", "Evidente", "AddReg"}));
    QCOMPARE(shownAfterAdd, QString("1"));
    QVERIFY(desktop.Failures().isEmpty());
    QCOMPARE(desktop.PendingAnswers(), 0);
    QVERIFY(!QFileInfo::exists(programFolder + "/Temp"));

    // The users store holds the built-in account; the counters moved past the registration.
    QCOMPARE(QFileInfo(data + "/ini.mpg").size(), 67);
    QFile set(data + "/Scriptorelia.set");
    QVERIFY(set.open(QIODevice::ReadOnly));
    const QByteArray settings = set.readAll();
    // The counters hold the next number to give out: after registration 1 both stand at 2. On
    // failure the whole settings text is printed.
    QVERIFY2(settings.contains("IDREGIS=2") && settings.contains("NRACT=2") && settings.contains("VerOld=1.42"),
             settings.constData());

    // The register, read by an independent dBase reader.
    SC_REQUIRE_WITNESS(witness::HasPythonModule("dbfread"), "python3-dbfread");
    // The script prints one line per record, so comparing its whole output also proves that the
    // register holds exactly one.
    const auto table = witness::RunPython(
        "import sys, dbfread\n"
        "t = dbfread.DBF(sys.argv[1], encoding='cp1250')\n"
        "for r in t: print(r['IDREGIS'], r['NR'], r['DINDATA'], r['MODINR'], r['PARTENER'], r['DESTINATAR'],"
        " r['CONTINUT'], sep='|')\n",
        {data + "/REGIS.DBF"});
    QCOMPARE(table.exitCode, 0);
    QCOMPARE(QString::fromUtf8(table.out).trimmed(),
             QString("1|1|2026-12-15|1|IONESCU ION|PRIMARIA TEST|Cerere eliberare adeverinta"));

    // The day's automatic backup, checked by the companion's own reader.
    const QString backup = backups + "/15122026_0.scf";
    QVERIFY(QFileInfo::exists(backup));
    const auto verify = witness::RunTool({"archive", "verify", backup});
    QCOMPARE(verify.exitCode, 0);
    // The archive must hold the users store as well as the register.
    QVERIFY2(verify.out.contains("REGIS.DBF") && verify.out.contains("ini.mpg"), verify.out.constData());
}

// Supplies main with a QApplication. The moc include after it is needed because the Q_OBJECT class
// is defined in this .cpp and not in a header.
QTEST_MAIN(TestEndToEnd)
#include "test_endtoend.moc"
