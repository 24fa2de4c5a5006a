#include "backup/Archive.h"
#include "backup/Restore.h"
#include "tests/backup/saverestore/Fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

namespace {

const QString kFailed = QStringLiteral("\rRestaurare esuata!");
const QString kDone = QStringLiteral("\rRestaurare incheiata cu succes !\rVa rog sa porniti programul din nou !");

// An archive of `members` written by our own writer.
QString MakeArchive(const ProgramFolder& pf, const QString& name, const QMap<QString, QByteArray>& members) {
    const QString source = pf.Root() + QStringLiteral("/src-") + name;
    QDir(source).removeRecursively();
    QDir().mkpath(source);
    for (auto it = members.begin(); it != members.end(); ++it)
        WriteFile(source + QLatin1Char('/') + it.key(), it.value());
    const QString archive = pf.Root() + QLatin1Char('/') + name + QStringLiteral(".scf");
    SilentProgress progress;
    WriteArchive(source, archive, progress);
    return archive;
}

QStringList TempEntries(const ProgramFolder& pf) {
    return QDir(pf.folders.temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

} // namespace

class TestRestore : public QObject {
    Q_OBJECT
private slots:
    void EmptyFolderKeepsSubfolders();
    void RestoreReplacesAndKeepsPrevious();
    void RejectedArchiveTouchesNothing_data();
    void RejectedArchiveTouchesNothing();
    void FailureHalfwayPutsEverythingBack_data();
    void FailureHalfwayPutsEverythingBack();
};

void TestRestore::EmptyFolderKeepsSubfolders() {
    ProgramFolder pf;
    const QString folder = pf.Root() + QStringLiteral("/f");
    WriteFile(folder + QStringLiteral("/a.txt"), "a");
    WriteFile(folder + QStringLiteral("/empty"), QByteArray());
    WriteFile(folder + QStringLiteral("/.hidden"), "h");
    WriteFile(folder + QStringLiteral("/sub/inner.txt"), "i");
    QVERIFY(EmptyFolder(folder));
    const QMap<QString, QByteArray> left = Snapshot(folder);
    QCOMPARE(left.keys(), (QStringList{QStringLiteral("sub"), QStringLiteral("sub/inner.txt")}));
}

void TestRestore::RestoreReplacesAndKeepsPrevious() {
    ProgramFolder pf;
    pf.FillData("A");
    const QMap<QString, QByteArray> before = DataFilesOf(pf.folders.data);
    WriteFile(pf.Bak() + QStringLiteral("/stale.txt"), "from an older restore");
    WriteFile(pf.Bak() + QStringLiteral("/keepdir/x"), "x");

    // The archive names a file of the data folder in another letter case, and a new one.
    const QMap<QString, QByteArray> first{{QStringLiteral("regis.dbf"), "table B"},
                                          {QStringLiteral("Tip.txt"), "types B"},
                                          {QStringLiteral("new.txt"), "only in B"}};
    const QString archiveB = MakeArchive(pf, QStringLiteral("b"), first);

    FakeDesktop desktop;
    SilentProgress progress;
    desktop.answers = {msg::ResultOk};
    QVERIFY(RestoreDatabase(pf.folders, archiveB, desktop, progress));
    QCOMPARE(desktop.Texts(), QStringList{kDone});

    // The data folder: exactly the archive's files, plus its empty file and subfolder.
    QCOMPARE(DataFilesOf(pf.folders.data), first);
    QVERIFY(QFileInfo::exists(pf.folders.data + QStringLiteral("/gol.txt")));
    QCOMPARE(ReadFile(pf.folders.data + QStringLiteral("/sub/kept.txt")), QByteArray("in a subfolder A"));
    // DataBAK: the previous non-empty files only; its own subfolder stays.
    QCOMPARE(DataFilesOf(pf.Bak()), before);
    QVERIFY(!QFileInfo::exists(pf.Bak() + QStringLiteral("/gol.txt")));
    QVERIFY(QFileInfo::exists(pf.Bak() + QStringLiteral("/keepdir/x")));
    QCOMPARE(TempEntries(pf), QStringList());

    // A second restore puts the files current at that time into DataBAK, and only those.
    const QMap<QString, QByteArray> second{{QStringLiteral("REGIS.DBF"), "table C"}};
    desktop.answers = {msg::ResultOk};
    QVERIFY(RestoreDatabase(pf.folders, MakeArchive(pf, QStringLiteral("c"), second), desktop, progress));
    QCOMPARE(DataFilesOf(pf.folders.data), second);
    QCOMPARE(DataFilesOf(pf.Bak()), first);
}

void TestRestore::RejectedArchiveTouchesNothing_data() {
    QTest::addColumn<QByteArray>("archive");
    QByteArray valid;
    {
        ProgramFolder pf;
        valid = ReadFile(MakeArchive(pf, QStringLiteral("v"),
                                     {{QStringLiteral("REGIS.DBF"), QByteArray(5000, 'r')},
                                      {QStringLiteral("Tip.txt"), QByteArray(3000, 't')}}));
    }
    QTest::newRow("no member") << QByteArray(4, '\0');
    QTest::newRow("truncated in the second member") << valid.left(valid.size() - 6);
    QByteArray damaged = valid;
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 0x55); // Adler-32 of the last member
    QTest::newRow("wrong check") << damaged;
    QTest::newRow("not an archive") << QByteArray("PK\x03\x04 something else entirely");
    QTest::newRow("empty file") << QByteArray();
}

void TestRestore::RejectedArchiveTouchesNothing() {
    QFETCH(QByteArray, archive);
    ProgramFolder pf;
    pf.FillData();
    WriteFile(pf.Bak() + QStringLiteral("/old.txt"), "old");
    const auto data = Snapshot(pf.folders.data);
    const auto bak = Snapshot(pf.Bak());
    const QString path = pf.Root() + QStringLiteral("/bad.scf");
    WriteFile(path, archive);

    FakeDesktop desktop;
    SilentProgress progress;
    desktop.answers = {msg::ResultOk};
    QVERIFY(!RestoreDatabase(pf.folders, path, desktop, progress));
    QCOMPARE(desktop.messages.size(), 1);
    QCOMPARE(desktop.messages[0].title, QStringLiteral("Restaurare date"));
    QCOMPARE(desktop.messages[0].text, kFailed);
    QCOMPARE(desktop.messages[0].kind, int(msg::Error));
    QCOMPARE(desktop.messages[0].buttons, int(msg::Ok));
    QCOMPARE(Snapshot(pf.folders.data), data);
    QCOMPARE(Snapshot(pf.Bak()), bak);
    QCOMPARE(TempEntries(pf), QStringList());
}

void TestRestore::FailureHalfwayPutsEverythingBack_data() {
    // Each case makes one step fail after others have already moved or replaced files.
    QTest::addColumn<QString>("fault");
    QTest::newRow("data file cannot go into DataBAK") << "bak-blocked";
    QTest::newRow("data file held open") << "held-open";
    QTest::newRow("disk full while copying in") << "disk-full";
    QTest::newRow("incoming name blocked in the data folder") << "data-blocked";
    QTest::newRow("empty file replaced, then a failure") << "empty-replaced";
}

void TestRestore::FailureHalfwayPutsEverythingBack() {
    QFETCH(QString, fault);
    ProgramFolder pf;
    pf.FillData();
    WriteFile(pf.Bak() + QStringLiteral("/old.txt"), "previous restore");
    QMap<QString, QByteArray> incoming{{QStringLiteral("ini.mpg"), QByteArray(20000, 'i')},
                                       {QStringLiteral("REGIS.DBF"), QByteArray(20000, 'r')},
                                       {QStringLiteral("Tip.txt"), QByteArray(20000, 't')},
                                       {QStringLiteral("zz.txt"), QByteArray(20000, 'z')}};
    FaultySteps steps;
    if (fault == QLatin1String("bak-blocked")) {
        QDir().mkpath(pf.Bak() + QStringLiteral("/Tip.txt")); // a folder where the file should go
    } else if (fault == QLatin1String("held-open")) {
        steps.refuseRename = [&](const QString& from, const QString&) {
            return from == pf.folders.data + QStringLiteral("/Tip.txt");
        };
    } else if (fault == QLatin1String("disk-full")) {
        steps.writeBudget = 50000; // two and a half of the incoming files
    } else if (fault == QLatin1String("data-blocked")) {
        QDir().mkpath(pf.folders.data + QStringLiteral("/zz.txt"));
    } else {
        incoming.insert(QStringLiteral("gol.txt"), "no longer empty");
        QDir().mkpath(pf.folders.data + QStringLiteral("/zz.txt"));
    }
    const auto data = Snapshot(pf.folders.data);
    const auto bak = Snapshot(pf.Bak());
    const QString archive = MakeArchive(pf, QStringLiteral("in"), incoming);

    FakeDesktop desktop;
    RecordingProgress progress;
    desktop.answers = {msg::ResultOk};
    QVERIFY(!RestoreDatabase(pf.folders, archive, desktop, progress, &steps));
    QCOMPARE(desktop.Texts(), QStringList{kFailed});
    QVERIFY(!progress.visible);
    QCOMPARE(Snapshot(pf.folders.data), data);
    QCOMPARE(Snapshot(pf.Bak()), bak);
    QCOMPARE(TempEntries(pf), QStringList());

    // Once the cause is gone the same archive restores.
    steps = FaultySteps();
    QDir(pf.Bak() + QStringLiteral("/Tip.txt")).removeRecursively();
    QDir(pf.folders.data + QStringLiteral("/zz.txt")).removeRecursively();
    desktop.answers = {msg::ResultOk};
    QVERIFY(RestoreDatabase(pf.folders, archive, desktop, progress, &steps));
    QCOMPARE(DataFilesOf(pf.folders.data), incoming);
}

QTEST_GUILESS_MAIN(TestRestore)
#include "test_restore.moc"
