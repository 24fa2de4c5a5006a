// The folders of a run and the shared file operations on the temporary folder.
#include "core/Folders.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

QByteArray Pattern(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 1000);
    return bytes;
}

} // namespace

class TestFolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void forProgramFolder();
    void removeFolder();
    void newTempFileName();
    void newTempFileNameAllOccupied();
    void newTempSubfolder();
    void moveFileByCopy_data();
    void moveFileByCopy();
    void moveFileByCopyFailures();
};

void TestFolders::forProgramFolder() {
    for (const QString& given : {QString("/opt/scr/"), QString("/opt/scr")}) {
        const Folders f = Folders::ForProgramFolder(given);
        QCOMPARE(f.program, QString("/opt/scr"));
        QCOMPARE(f.temp, QString("/opt/scr/Temp"));
        QCOMPARE(f.localData, QString("/opt/scr/Data"));
        QCOMPARE(f.data, f.localData);
        QCOMPARE(f.dbWork, QString("/opt/scr/TEMPSQL"));
        QCOMPARE(f.scans, f.program);
    }
}

void TestFolders::removeFolder() {
    QTemporaryDir dir;
    const QString tree = dir.filePath("Temp");
    QVERIFY(QDir().mkpath(tree + "/TmpRA/deep/er"));
    WriteBytes(tree + "/TmpRA/deep/er/a.sav", "x");
    WriteBytes(tree + "/b.txt", "y");
    QFile::setPermissions(tree + "/b.txt", QFileDevice::ReadOwner);
    QVERIFY(RemoveFolder(tree));
    QVERIFY(!QFileInfo::exists(tree));
    QVERIFY(RemoveFolder(tree)); // already gone

    // An empty path must never be taken for the working folder.
    const QString keep = QDir::currentPath();
    QDir::setCurrent(dir.path());
    WriteBytes(dir.filePath("witness.txt"), "z");
    QVERIFY(!RemoveFolder(QString()));
    QVERIFY(!RemoveFolder(QStringLiteral("  ")));
    QDir::setCurrent(keep);
    QVERIFY(QFile::exists(dir.filePath("witness.txt")));
}

void TestFolders::newTempFileName() {
    QTemporaryDir dir;
    const Folders folders = Folders::ForProgramFolder(dir.path());
    const QString tmpRA = folders.temp + "/TmpRA";

    // The folder and its missing parents are made.
    QCOMPARE(NewTempFileName(folders, "TmpSv", ".sav"), tmpRA + "/TmpSv0.sav");
    QVERIFY(QFileInfo(tmpRA).isDir());

    // An old file that can be deleted is deleted and its name reused, whatever its letter case.
    WriteBytes(tmpRA + "/TmpSv0.sav", "old");
    QCOMPARE(NewTempFileName(folders, "TmpSv", ".sav"), tmpRA + "/TmpSv0.sav");
    QVERIFY(!QFileInfo::exists(tmpRA + "/TmpSv0.sav"));
    WriteBytes(tmpRA + "/TMPSV0.SAV", "old");
    QCOMPARE(NewTempFileName(folders, "TmpSv", ".sav"), tmpRA + "/TmpSv0.sav");
    QVERIFY(QDir(tmpRA).entryList(QDir::Files).isEmpty());

    // A name that cannot be freed is skipped: here a folder stands under it.
    QVERIFY(QDir().mkpath(tmpRA + "/TmpSv0.sav/inside"));
    QCOMPARE(NewTempFileName(folders, "TmpSv", ".sav"), tmpRA + "/TmpSv1.sav");
    QCOMPARE(NewTempFileName(folders, "Other", ".tmp"), tmpRA + "/Other0.tmp");

#ifdef Q_OS_UNIX
    // A file that cannot be deleted (its folder refuses it; an administrator may delete anyway).
    if (::geteuid() != 0) {
        WriteBytes(tmpRA + "/Lk0.x", "held");
        QVERIFY(QFile::setPermissions(tmpRA, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QString name = NewTempFileName(folders, "Lk", ".x");
        QFile::setPermissions(tmpRA, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(name, tmpRA + "/Lk1.x");
        QCOMPARE(ReadBytes(tmpRA + "/Lk0.x"), QByteArray("held"));
    }
#endif

    // No temporary folder can be made: no name.
    QTemporaryDir other;
    WriteBytes(other.filePath("Temp"), "a file in the folder's place");
    QCOMPARE(NewTempFileName(Folders::ForProgramFolder(other.path()), "TmpSv", ".sav"), QString());
}

void TestFolders::newTempFileNameAllOccupied() {
    QTemporaryDir dir;
    const Folders folders = Folders::ForProgramFolder(dir.path());
    const QString tmpRA = folders.temp + "/TmpRA";
    for (int n = 0; n <= 9999; ++n)
        QVERIFY(QDir().mkpath(tmpRA + "/T" + QString::number(n)));
    QCOMPARE(NewTempFileName(folders, "T", ""), QString());
    QVERIFY(QFileInfo(tmpRA + "/T9999").isDir());
}

void TestFolders::newTempSubfolder() {
    QTemporaryDir dir;
    const Folders folders = Folders::ForProgramFolder(dir.path());
    QCOMPARE(NewTempSubfolder(folders, "Arh"), folders.temp + "/Arh0");
    QVERIFY(QFileInfo(folders.temp + "/Arh0").isDir());

    // A leftover folder is emptied by being made again.
    QVERIFY(QDir().mkpath(folders.temp + "/Arh0/sub"));
    WriteBytes(folders.temp + "/Arh0/sub/old.dbf", "old");
    QCOMPARE(NewTempSubfolder(folders, "Arh"), folders.temp + "/Arh0");
    QVERIFY(QDir(folders.temp + "/Arh0").isEmpty());

    // A file under the name makes the next number win.
    WriteBytes(folders.temp + "/Res0", "file");
    QCOMPARE(NewTempSubfolder(folders, "Res"), folders.temp + "/Res1");
    QCOMPARE(ReadBytes(folders.temp + "/Res0"), QByteArray("file"));

    for (int n = 0; n < 50; ++n)
        WriteBytes(folders.temp + "/Full" + QString::number(n), "file");
    QCOMPARE(NewTempSubfolder(folders, "Full"), QString());

    QTemporaryDir other;
    WriteBytes(other.filePath("Temp"), "a file in the folder's place");
    QCOMPARE(NewTempSubfolder(Folders::ForProgramFolder(other.path()), "Arh"), QString());
}

void TestFolders::moveFileByCopy_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("oldDestSize");
    QTest::newRow("empty") << 0 << -1;
    QTest::newRow("one block") << 1000 << -1;
    QTest::newRow("blocks and a rest") << 2501 << -1;
    QTest::newRow("longer old destination is cut") << 1500 << 5000;
}

void TestFolders::moveFileByCopy() {
    QFETCH(int, size);
    QFETCH(int, oldDestSize);
    QTemporaryDir dir;
    const QString source = dir.filePath("TmpSv0.sav");
    const QString dest = dir.filePath("12052026_1.scf");
    WriteBytes(source, Pattern(size));
    if (oldDestSize >= 0)
        WriteBytes(dest, QByteArray(oldDestSize, 'o'));
    QVERIFY(MoveFileByCopy(source, dest));
    QCOMPARE(ReadBytes(dest), Pattern(size));
    QVERIFY(!QFileInfo::exists(source));
}

void TestFolders::moveFileByCopyFailures() {
    QTemporaryDir dir;
    const QString source = dir.filePath("src.sav");
    const QByteArray content = Pattern(20000);
    WriteBytes(source, content);

    QVERIFY(!MoveFileByCopy(dir.filePath("missing.sav"), dir.filePath("d1")));
    QVERIFY(!QFileInfo::exists(dir.filePath("d1")));

    QVERIFY(!MoveFileByCopy(source, dir.filePath("no/such/folder/d2")));
    QCOMPARE(ReadBytes(source), content);

    // Onto itself, also under another spelling of the path: the file must survive.
    QVERIFY(!MoveFileByCopy(source, source));
    QVERIFY(!MoveFileByCopy(source, dir.path() + "/./src.sav"));
    QCOMPARE(ReadBytes(source), content);

    // A read failure after the destination was made: a folder opens but cannot be read.
    QVERIFY(QDir().mkdir(dir.filePath("folder.sav")));
    QVERIFY(!MoveFileByCopy(dir.filePath("folder.sav"), dir.filePath("d3")));
    QVERIFY(!QFileInfo::exists(dir.filePath("d3")));
    QVERIFY(QFileInfo(dir.filePath("folder.sav")).isDir());

#ifdef Q_OS_UNIX
    // A write failure in the middle (the disk is full after 5000 bytes): no partial destination.
    struct rlimit old;
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &old) == 0);
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 5000;
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &small) == 0);
    const bool moved = MoveFileByCopy(source, dir.filePath("d4"));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    QVERIFY(!moved);
    QVERIFY(!QFileInfo::exists(dir.filePath("d4")));
    QCOMPARE(ReadBytes(source), content);
#endif
}

QTEST_GUILESS_MAIN(TestFolders)
#include "test_folders.moc"
