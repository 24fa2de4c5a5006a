// The start-up sequence on a program folder of its own, with the day set by the test.
#include "app/Program.h"
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "backup/Archive.h"
#include "backup/Restore.h"
#include "backup/Unit6.h"
#include "core/Unit7.h"
#include "register/EvidenteU.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"
#include "platform/dbase/Table.h"
#include "platform/desktop/MachineRecord.h"
#include "tests/backup/saverestore/Fixture.h"
#include "tests/support/Controls.h"
#include "tests/support/DataFolder.h"
#include "tests/support/ScriptedDesktop.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using controls::Find;
using controls::FindWindow;

namespace {

// The packing tests work from this number: a first start stores 46371 as LASTPACK, and a start 15
// days later stores 46386.
const QDate kToday(2026, 12, 15); // day 46371

// Makes the missing folders of the path and replaces a file that is already there, since WriteOnly
// truncates; tests use this to rewrite a settings file whole. QVERIFY leaves only this helper, so
// after a failed open the test is marked failed but the caller runs on.
void Touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing file or key gives an empty string, which is how the tests see that a start ended
// before it wrote the machine record.
QString ReadIni(const QString& path, const QString& key) {
    return QSettings(path, QSettings::IniFormat).value(key).toString();
}

// A registrations table with one live and one deleted record, as the store's own creation
// would leave it after some use.
void MakeTable(const QString& folder) {
    QDir().mkpath(folder);
    const QString path = folder + "/REGIS.DBF";
    dbase::Table::Create(path, {{"NRINR", 'N', 10, 0}});
    auto t = dbase::Table::Open(path);
    t->Append({{"NRINR", qint64(1)}});
    // A record marked as deleted still counts in the file: RecordsOnDisk gives 2 for this table
    // until it is packed, then 1. Tests tell a packed table from an untouched one by that.
    t->MarkDeleted(t->Append({{"NRINR", qint64(2)}}));
}

// Takes the count from the table's header and not through dbase::Table, so deleted records are
// included. A file that cannot be opened gives 0.
quint32 RecordsOnDisk(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray h = f.read(12);
    // The count lies in bytes 4 to 7, lowest byte first: 03 00 00 00 is 3. The top byte is widened
    // to quint32 before the shift, as a value of 128 or more moved up 24 bits does not fit an int.
    const quint32 count = quint8(h[4]) | quint8(h[5]) << 8 | quint8(h[6]) << 16 | quint32(quint8(h[7])) << 24;
    return count;
}

// An archive of a register with three registrations and its types file.
QString ArchiveOfThree(const QString& root) {
    const QString source = root + "/three";
    MakeTable(source);
    // MakeTable leaves records 1 (live) and 2 (deleted); with 3 and 4 added the archive holds four
    // records, three of them live. A restored copy therefore shows 3 only after the start has
    // packed it.
    auto t = dbase::Table::Open(source + "/REGIS.DBF");
    t->Append({{"NRINR", qint64(3)}});
    t->Append({{"NRINR", qint64(4)}});
    // Let go before WriteArchive reads the folder, so the archive is not made from a table this
    // function still holds open.
    t.reset();
    Touch(source + "/Tip.txt", "nou\r\n");
    const QString archive = root + "/three.scf";
    SilentProgress progress;
    WriteArchive(source, archive, progress);
    return archive;
}

// Restores `archive` over `folders` in a child process stopped dead at the rename `stopWhen`
// picks (just after it with `after`); true when it was stopped there.
bool StopRestore(const Folders& folders, const QString& archive,
                 std::function<bool(const QString&, const QString&)> stopWhen, bool after = false) {
    StoppingSteps steps;
    steps.stopWhen = std::move(stopWhen);
    steps.after = after;
    return RunInChild(steps, [&](FileSteps& s) {
               SilentDesktop desktop(MessageResult::Ok);
               SilentProgress progress;
               return backup::RestoreDatabase(folders, archive, desktop, progress, &s) ? 1 : 2;
           }) == StoppingSteps::kStopped;
}

// The program's windows in the order they come into being: every widget tells the application's
// event filters of its creation; those that stand as windows once the program is built (menus
// and tool tips aside) are the program's windows.
class CreationWatch : public QObject {
public:
    CreationWatch() { qApp->installEventFilter(this); }
    ~CreationWatch() override { qApp->removeEventFilter(this); }

    QStringList Windows() const {
        QStringList names;
        for (const QPointer<QWidget>& w : m_created) {
            if (w && w->isWindow() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
                names << w->objectName();
        }
        return names;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Create && watched->isWidgetType())
            m_created.append(static_cast<QWidget*>(watched));
        return false;
    }

private:
    QList<QPointer<QWidget>> m_created;
};

struct Run {
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    QString iniPath = dir.filePath("machine.ini");
    std::unique_ptr<SystemMachineRecord> machine = std::make_unique<SystemMachineRecord>(iniPath);
    std::unique_ptr<Program> program;
    QString Folder() const { return dir.filePath("prog"); }
    QString Data() const { return Folder() + "/Data"; }

    Run() { desktop.SetToday(kToday); }
    void Make(StartupSteps steps = StartupSteps::Store()) {
        program = std::make_unique<Program>(&desktop, *machine, Folder(), std::move(steps));
    }
    QString LastPack() const {
        return QSettings(Data() + "/Scriptorelia.set", QSettings::IniFormat).value("CONST/LASTPACK").toString();
    }
    // Closes the main window as a person would: "Iesire", then Yes.
    void CloseMainWindow() {
        desktop.AnswerMessage(MessageResult::Yes, "\rDoriti sa inchideti programul?");
        desktop.OnModal("Form3", [](QDialog* w) { QTest::mouseClick(Find<QWidget>(*w, "But5"), Qt::LeftButton); });
    }
};

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void loaderStartsOnce();
    void windowsCreatedOnceInOrder();
    void overdueCommandOpensTheRegister();
    void firstStart();
    void networkFolder_data();
    void networkFolder();
    void packingEveryFifteenDays();
    void guardedStretchFailure_data();
    void guardedStretchFailure();
    void failureBeforeStretchEnds();
    void programFolderNotCreated();
    void networkChangeEndsWithoutQuestions();
    void interruptedRestore_data();
    void interruptedRestore();
    void interruptedRestoreOfAnotherStation();
    void leftoversRemoved();
};

void TestStartup::loaderStartsOnce() {
    // Shown, the loader arms its timer; the timer's first run asks for the start-up sequence and
    // no later run or showing asks again.
    TForm1 loader;
    int due = 0;
    connect(&loader, &TForm1::StartupDue, [&] {
        ++due;
        QVERIFY(!loader.Timer().isActive());
    });
    loader.show();
    QVERIFY(loader.Timer().isActive());
    loader.Timer1Timer();
    QCOMPARE(due, 1);
    loader.Timer1Timer();
    loader.hide();
    loader.show();
    QVERIFY(!loader.Timer().isActive());
    QCOMPARE(due, 1);
}

void TestStartup::windowsCreatedOnceInOrder() {
    Run r;
    CreationWatch watch;
    r.Make();
    QCOMPARE(watch.Windows(), (QStringList{"Form1", "Form3", "Form4", "Contor", "Evidente", "AddReg", "NetF", "TForm6",
                                           "UtzF", "AddUser", "EditPassF"}));
    QCOMPARE(r.program->Loader().windowTitle(), QString("Scriptorelia Firme"));
    QCOMPARE(r.program->Loader().size(), QSize(424, 201));
    QCOMPARE(Find<QLabel>(r.program->Loader(), "Label1")->text(), QString("versiunea 1.42"));
    QCOMPARE(Find<QLabel>(r.program->Loader(), "Label5")->text(), QString("Incarcare date"));
    QVERIFY(r.program->Loader().windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(r.program->Loader().cursor().shape(), Qt::WaitCursor);
}

void TestStartup::overdueCommandOpensTheRegister() {
    Run r;
    r.Make();
    QVERIFY(r.program->StartupSequence());
    bool overdueOnly = false;
    r.desktop.OnModal("Evidente", [&](QDialog* d) {
        overdueOnly = d->findChild<QCheckBox*>("Restante")->isChecked();
        d->reject();
    });
    emit FindWindow<TForm3>("Form3")->OverdueWanted(kToday.addDays(-30));
    QCOMPARE(r.desktop.ModalWindows(), QStringList{"Evidente"});
    QVERIFY(overdueOnly);
}

void TestStartup::firstStart() {
    Run r;
    // Leftovers of an earlier run: a temporary folder with files, a database work folder.
    Touch(r.Folder() + "/Temp/TmpRA/TmpSv0.sav");
    Touch(r.Folder() + "/Temp/u.dbf");
    Touch(r.Folder() + "/TEMPSQL/_qsq0.dbf");
    MakeTable(r.Data());
    r.Make();
    QVERIFY(r.program->StartupSequence());
    QCOMPARE(r.program->StartupFailure(), QString());
    QVERIFY(QFileInfo(r.Folder() + "/Temp").isDir());
    QVERIFY(QDir(r.Folder() + "/Temp").isEmpty());
    QVERIFY(QDir(r.Folder() + "/TEMPSQL").isEmpty());
    QCOMPARE(r.program->GetFolders().data, r.Data());
    QCOMPARE(r.program->GetFolders().scans, r.Folder());
    QVERIFY(r.desktop.Messages().isEmpty());

    // Settings in force of an empty data folder, and the types file with the six built-in types.
    const AdminSettings& s = r.program->InForce();
    QCOMPARE(s.nrAct, 1);
    QCOMPARE(s.nrActOut, 1);
    QCOMPARE(s.modLucru, 0);
    QVERIFY(!s.cumulat);
    QCOMPARE(s.caleSalvari, QString("-"));
    QFile types(r.Data() + "/Tip.txt");
    QVERIFY(types.open(QIODevice::ReadOnly));
    QCOMPARE(types.readAll(), QByteArray("adeverinta\r\nadresa\r\naltele\r\naviz\r\ncerere\r\nfactura\r\n"));
    QCOMPARE(FindWindow("Form3")->windowTitle(), QString("Scriptorelia v.1.42 - "));
    QCOMPARE(FindWindow("Evidente")->windowTitle(), QString("Scriptorelia - "));

    QCOMPARE(ReadIni(r.iniPath, "CALE"), QDir::toNativeSeparators(r.Folder()));
    QCOMPARE(ReadIni(r.iniPath, "VER"), QString("Scriptorelia v.1.42"));
    QCOMPARE(r.LastPack(), QString("46371"));
    QCOMPARE(RecordsOnDisk(r.Data() + "/REGIS.DBF"), 1u); // packed: the deleted record is gone
    QCOMPARE(Find<QLabel>(r.program->Loader(), "Label5")->text(), QString("Refac baza de date ..."));
    QCOMPARE(Find<QProgressBar>(r.program->Loader(), "Bar1")->value(), 100);

    // Step 16: the main window runs; afterwards the temporary folder is gone.
    Touch(r.Folder() + "/Temp/work.tmp");
    r.CloseMainWindow();
    r.program->RunToEnd();
    QVERIFY(!r.program->Loader().isVisible());
    QCOMPARE(r.desktop.ModalWindows(), QStringList{"Form3"});
    QVERIFY(!QFileInfo::exists(r.Folder() + "/Temp"));
    QVERIFY(QFileInfo(r.Folder() + "/TEMPSQL").isDir()); // removed at the next start
    QCOMPARE(r.desktop.Messages().size(), 1);
}

// A dash between blanks and an empty value both mean local work and give no message. A real folder
// is taken only if it holds its table; otherwise the start goes on locally after an error message.
void TestStartup::networkFolder_data() {
    QTest::addColumn<QString>("server"); // "<net>" stands for a folder of the test
    QTest::addColumn<bool>("withTable");
    QTest::addColumn<bool>("switched");
    QTest::addColumn<bool>("message");
    QTest::newRow("one character") << " - " << false << false << false;
    QTest::newRow("empty") << "" << false << false << false;
    QTest::newRow("folder without Regis.dbf") << "<net>" << false << false << true;
    QTest::newRow("folder with its table") << "<net>" << true << true << false;
}

void TestStartup::networkFolder() {
    QFETCH(QString, server);
    QFETCH(bool, withTable);
    QFETCH(bool, switched);
    QFETCH(bool, message);
    Run r;
    const QString net = r.dir.filePath("share/DATA");
    QDir().mkpath(net);
    if (withTable)
        MakeTable(net);
    MakeTable(r.Data());
    server.replace("<net>", net);
    DataFolder(r.Data()).Set("SERVER", server.toUtf8()).Write();
    if (message)
        r.desktop.AnswerMessage(MessageResult::Ok);
    r.Make();
    QVERIFY(r.program->StartupSequence());
    QCOMPARE(r.program->GetFolders().data, switched ? net : r.Data());
    QCOMPARE(r.program->GetFolders().localData, r.Data());
    const QString status = Find<QLabel>(FindWindow("Form3"), "StatusPanel2")->text();
    QCOMPARE(status, switched ? "* LUCRU IN RETEA: " + server : QString("*  Lucru local  *"));
    QCOMPARE(r.desktop.Messages().size(), message ? 1 : 0);
    if (message) {
        const auto& m = r.desktop.Messages()[0];
        QCOMPARE(m.title, QString("Conectare server"));
        QCOMPARE(
            m.text,
            "Baza de date " + net +
                "\rNU este accesibila sau este incompleta!\rVerificati conexiunea si baza si reporniti programul!");
        QCOMPARE(m.kind, MessageKind::Error);
        QCOMPARE(m.buttons, MessageButtons(MessageButton::Ok));
    }
    // Packing acts on the data folder in use.
    QCOMPARE(QFileInfo::exists((switched ? net : r.Data()) + "/Tip.txt"), true);
    // The holidays list of the deadlines is made in the data folder in use.
    QCOMPARE(QFileInfo::exists((switched ? net : r.Data()) + "/Sarbatori.txt"), true);
}

void TestStartup::packingEveryFifteenDays() {
    Run r;
    MakeTable(r.Data());
    int packs = 0;
    auto steps = StartupSteps::Store();
    auto pack = steps.packTable;
    steps.packTable = [&](const QString& path) {
        ++packs;
        pack(path);
    };
    const qint64 first = dates::DayNumber(kToday);
    struct Day {
        int offset;
        bool packs;
        qint64 stored;
    };
    // Missing key packs; 14 days later nothing; 15 days after the last packing it packs again.
    for (const Day& d : {Day{0, true, first}, Day{14, false, first}, Day{15, true, first + 15}}) {
        r.desktop.SetToday(kToday.addDays(d.offset));
        const int before = packs;
        r.Make(steps);
        QVERIFY(r.program->StartupSequence());
        QCOMPARE(packs - before, d.packs ? 1 : 0);
        QCOMPARE(r.LastPack(), QString::number(d.stored));
        r.program.reset();
    }
    // A value that is no number counts as never packed.
    DataFolder(r.Data()).Set("LASTPACK", "abc").Write();
    r.Make(steps);
    QVERIFY(r.program->StartupSequence());
    QCOMPARE(r.LastPack(), QString::number(first + 15));
    r.program.reset();
    // A negative number held as an unsigned 16-bit day is a day far ahead: no packing.
    DataFolder(r.Data()).Set("LASTPACK", "-5").Write();
    const int before = packs;
    r.Make(steps);
    QVERIFY(r.program->StartupSequence());
    QCOMPARE(packs, before);
    QCOMPARE(r.LastPack(), QString("-5"));
}

void TestStartup::guardedStretchFailure_data() {
    QTest::addColumn<bool>("machineFails");
    QTest::newRow("machine record cannot be written") << true;
    QTest::newRow("table in use by another station") << false;
}

void TestStartup::guardedStretchFailure() {
    QFETCH(bool, machineFails);
    Run r;
    MakeTable(r.Data());
    if (machineFails) {
        Touch(r.dir.filePath("blocked"));
        r.machine = std::make_unique<SystemMachineRecord>(r.dir.filePath("blocked/machine.ini"));
    }
    auto steps = StartupSteps::Store();
    int upgrades = 0;
    steps.upgradeTable = [&](const Folders&, const SettingsFiles&) { ++upgrades; };
    steps.packTable = [](const QString&) { throw sc::Error("the table is in exclusive use by another station"); };
    r.Make(steps);
    QVERIFY(r.program->StartupSequence());
    QVERIFY(!r.program->StartupFailure().isEmpty());
    if (!machineFails)
        QCOMPARE(r.program->StartupFailure(), QString("the table is in exclusive use by another station"));
    QCOMPARE(r.LastPack(), QString()); // tried again at the next start
    QCOMPARE(upgrades, 0);             // the rest of the stretch is skipped
    QVERIFY(r.desktop.Messages().isEmpty());

    // The main window still runs; the failure is shown once it has closed.
    r.CloseMainWindow();
    r.desktop.AnswerMessage(MessageResult::Ok);
    r.program->RunToEnd();
    QCOMPARE(r.desktop.Messages().size(), 2);
    QCOMPARE(r.desktop.Messages()[1].text, r.program->StartupFailure());
    QCOMPARE(r.desktop.Messages()[1].kind, MessageKind::Error);
}

void TestStartup::failureBeforeStretchEnds() {
    Run r;
    Touch(r.Data()); // a file where the local data folder should be
    r.desktop.AnswerMessage(MessageResult::Ok);
    r.Make();
    QVERIFY(!r.program->StartupSequence());
    QCOMPARE(r.desktop.Messages().size(), 1);
    QVERIFY(r.desktop.Messages()[0].text.contains("Data"));
    QVERIFY(!r.program->Loader().isVisible());
    QCOMPARE(ReadIni(r.iniPath, "VER"), QString());
}

// A program folder named on the command line that cannot be made: its own message, and no start.
void TestStartup::programFolderNotCreated() {
    Run r;
    Touch(r.dir.filePath("file")); // a file where a folder of the path should be
    const QString folder = r.dir.filePath("file/prog");
    r.desktop.AnswerMessage(MessageResult::Ok);
    r.program = std::make_unique<Program>(&r.desktop, *r.machine, folder);
    QVERIFY(!r.program->StartupSequence());
    QCOMPARE(r.desktop.Messages().size(), 1);
    QCOMPARE(r.desktop.Messages()[0].title, QString("Eroare"));
    QCOMPARE(r.desktop.Messages()[0].text, QString("Nu pot crea directorul %1.").arg(QDir::toNativeSeparators(folder)));
    QCOMPARE(r.desktop.Messages()[0].kind, MessageKind::Error);
    QVERIFY(!r.program->Loader().isVisible());
    QCOMPARE(ReadIni(r.iniPath, "CALE"), QString());
}

void TestStartup::networkChangeEndsWithoutQuestions() {
    Run r;
    MakeTable(r.Data());
    const QString net = r.dir.filePath("share");
    MakeTable(net);
    r.Make();
    QVERIFY(r.program->StartupSequence());
    r.desktop.AnswerFolder(net);
    r.desktop.AnswerMessage(MessageResult::Ok, "Conectarea la server a reusit!\rPorniti programul din nou !");
    r.desktop.OnModal("Form4", [](QDialog* w) { Find<QAbstractButton>(*w, "BitBtn1")->click(); });
    r.desktop.OnModal("Form3", [](QDialog* w) {
        Find<QLineEdit>(*w, "UtzNume")->setText("ADMIN");
        Find<QPushButton>(*w, "StartB")->click();
        Find<QAction>(*w, "Setari1")->trigger();
    });
    r.program->RunToEnd();
    QCOMPARE(r.desktop.ModalWindows(), (QStringList{"Form3", "Form4"}));
    QCOMPARE(r.desktop.Messages().size(), 1); // no exit question
    QVERIFY(!FindWindow<TForm3>("Form3")->BackupChosen());
    QCOMPARE(r.program->Files().ReadLocalSetting("CONST", "SERVER"), net);
    QCOMPARE(r.program->GetFolders().data, r.Data()); // taken at the next start
}

void TestStartup::interruptedRestore_data() {
    QTest::addColumn<bool>("lastStepDone");
    QTest::newRow("stopped before the new table went in") << false;
    QTest::newRow("stopped after the last step") << true;
}

void TestStartup::interruptedRestore() {
#ifndef Q_OS_UNIX
    QSKIP("needs fork() to stop a restore dead");
#endif
    QFETCH(bool, lastStepDone);
    Run r;
    MakeTable(r.Data());
    DataFolder(r.Data()).Set("SocDenum", "Vechi").Types("vechi\r\n").Write();
    Touch(r.Folder() + "/DataBAK/old.txt", "previous restore");
    Folders folders = Folders::ForProgramFolder(r.Folder());
    const QString archive = ArchiveOfThree(r.dir.path());
    if (lastStepDone)
        QVERIFY(StopRestore(
            folders, archive, [](const QString&, const QString& to) { return to.endsWith("/phase-done"); }, true));
    else
        QVERIFY(StopRestore(folders, archive,
                            [&](const QString&, const QString& to) { return to == r.Data() + "/REGIS.DBF"; }));

    r.desktop.AnswerMessage(MessageResult::Ok);
    r.Make();
    QVERIFY(r.program->StartupSequence());
    QCOMPARE(r.desktop.Messages().size(), 1);
    const auto& m = r.desktop.Messages()[0];
    QCOMPARE(m.title, QString("Restaurare date"));
    if (lastStepDone) {
        QCOMPARE(m.text, QString("\rRestaurarea datelor a fost intrerupta dupa inlocuirea fisierelor.\rRestaurarea a "
                                 "fost incheiata."));
        QCOMPARE(RecordsOnDisk(r.Data() + "/REGIS.DBF"), 3u);
        QCOMPARE(ReadFile(r.Data() + "/Tip.txt"), QByteArray("nou\r\n"));
        QCOMPARE(RecordsOnDisk(r.Folder() + "/DataBAK/REGIS.DBF"), 2u);
        QVERIFY(!QFileInfo::exists(r.Folder() + "/DataBAK/old.txt"));
        QCOMPARE(r.program->InForce().socDenum, QString());
    } else {
        QCOMPARE(m.text, QString("\rRestaurarea datelor a fost intrerupta.\rS-au pastrat datele de dinaintea ei."));
        QCOMPARE(RecordsOnDisk(r.Data() + "/REGIS.DBF"), 1u); // the old table, packed
        QCOMPARE(ReadFile(r.Data() + "/Tip.txt"), QByteArray("vechi\r\n"));
        QCOMPARE(r.program->InForce().socDenum, QString("VECHI"));
        QCOMPARE(QDir(r.Folder() + "/DataBAK").entryList(QDir::Files), QStringList{"old.txt"});
    }
    QCOMPARE(QDir(r.Folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             (QStringList{"Data", "DataBAK", "Temp", "TEMPSQL"}));
}

void TestStartup::interruptedRestoreOfAnotherStation() {
#ifndef Q_OS_UNIX
    QSKIP("needs fork() to stop a restore dead");
#endif
    Run r;
    MakeTable(r.Data());
    const QString net = r.dir.filePath("share/DATA");
    MakeTable(net);
    DataFolder(r.Data()).Set("SERVER", net.toUtf8()).Write();
    // Another program folder restored the shared folder and was stopped with its table out.
    Folders other = Folders::ForProgramFolder(r.dir.filePath("other"));
    other.data = net;
    QVERIFY(StopRestore(other, ArchiveOfThree(r.dir.path()),
                        [&](const QString&, const QString& to) { return to == net + "/REGIS.DBF"; }));
    const QStringList shared = QDir(net).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    r.desktop.AnswerMessage(MessageResult::Ok);
    r.Make();
    QVERIFY(!r.program->StartupSequence());
    QCOMPARE(r.desktop.Messages().size(), 1);
    QCOMPARE(r.desktop.Messages()[0].text, "\rRestaurarea datelor din " + QDir::toNativeSeparators(net) +
                                               " pornita pe calculatorul " + QSysInfo::machineHostName() +
                                               " a fost intrerupta.\rPorniti programul pe acel calculator!");
    QVERIFY(!r.program->Loader().isVisible());
    QCOMPARE(QDir(net).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), shared);
    QCOMPARE(ReadIni(r.iniPath, "VER"), QString());
}

void TestStartup::leftoversRemoved() {
    Run r;
    r.desktop.SetNow(QDateTime(kToday, QTime(10, 0)));
    MakeTable(r.Data());
    auto touchAt = [&](const QString& name, int minutesAgo) {
        Touch(r.Data() + "/" + name, "scratch");
        QFile f(r.Data() + "/" + name);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(r.desktop.Now().addSecs(-60 * minutesAgo), QFileDevice::FileModificationTime));
    };
    touchAt("REGIS.DBF.4242.tmp", 0); // the table exists: its creator cannot place it any more
    touchAt("ini.mpg.4242.new", 11);  // a users store rewrite takes no minutes
    touchAt("ini.mpg.4343.new", 2);   // may be another station's rewrite under way
    touchAt("LISTA.DBF.17.tmp", 0);   // no LISTA.DBF, and no writer holds it: its writer died
    // A table's creation under way on another station holds its scratch.
    sc::NativeFile creating;
    QVERIFY(creating.Open(r.Data() + "/ANEXE.DBF.18.tmp", sc::NativeFile::CreateTruncate));
    QVERIFY(creating.TryLock(filenames::kCreationScratchLock, 1, true));
    r.Make();
    QVERIFY(r.program->StartupSequence());
    const QStringList left = QDir(r.Data()).entryList(QDir::Files);
    for (const QString& name : {"REGIS.DBF.4242.tmp", "ini.mpg.4242.new", "LISTA.DBF.17.tmp"})
        QVERIFY2(!left.contains(name), qPrintable(name));
    for (const QString& name : {"ini.mpg.4343.new", "ANEXE.DBF.18.tmp", "REGIS.DBF"})
        QVERIFY2(left.contains(name), qPrintable(name));
}

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
