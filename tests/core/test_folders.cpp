// The folders of a run and the shared file operations on the temporary folder.
#include "core/Folders.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <unistd.h>

using files::ReadBytes;
using files::WriteBytes;
#endif

class TestFolders : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void forProgramFolder();
    void removeFolder();
    void newTempFileName();
    void newTempFileNameAllOccupied();
    void newTempSubfolder();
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
    QVERIFY(folderops::RemoveFolder(tree));
    QVERIFY(!QFileInfo::exists(tree));
    QVERIFY(folderops::RemoveFolder(tree)); // already gone

    // An empty path must never be taken for the working folder.
    const QString keep = QDir::currentPath();
    QDir::setCurrent(dir.path());
    WriteBytes(dir.filePath("witness.txt"), "z");
    QVERIFY(!folderops::RemoveFolder(QString()));
    QVERIFY(!folderops::RemoveFolder(QStringLiteral("  ")));
    QDir::setCurrent(keep);
    QVERIFY(QFile::exists(dir.filePath("witness.txt")));
}

void TestFolders::newTempFileName() {
    QTemporaryDir dir;
    const Folders folders = Folders::ForProgramFolder(dir.path());
    const QString tmpRA = folders.temp + "/TmpRA";

    // The folder and its missing parents are made.
    QCOMPARE(folderops::NewTempFileName(folders, "TmpSv", ".sav"), tmpRA + "/TmpSv0.sav");
    QVERIFY(QFileInfo(tmpRA).isDir());

    // An old file that can be deleted is deleted and its name reused, whatever its letter case.
    WriteBytes(tmpRA + "/TmpSv0.sav", "old");
    QCOMPARE(folderops::NewTempFileName(folders, "TmpSv", ".sav"), tmpRA + "/TmpSv0.sav");
    QVERIFY(!QFileInfo::exists(tmpRA + "/TmpSv0.sav"));
    WriteBytes(tmpRA + "/TMPSV0.SAV", "old");
    QCOMPARE(folderops::NewTempFileName(folders, "TmpSv", ".sav"), tmpRA + "/TmpSv0.sav");
    QVERIFY(QDir(tmpRA).entryList(QDir::Files).isEmpty());

    // A name that cannot be freed is skipped: here a folder stands under it.
    QVERIFY(QDir().mkpath(tmpRA + "/TmpSv0.sav/inside"));
    QCOMPARE(folderops::NewTempFileName(folders, "TmpSv", ".sav"), tmpRA + "/TmpSv1.sav");
    QCOMPARE(folderops::NewTempFileName(folders, "Other", ".tmp"), tmpRA + "/Other0.tmp");

#ifdef Q_OS_UNIX
    // A file that cannot be deleted (its folder refuses it; an administrator may delete anyway).
    if (::geteuid() != 0) {
        WriteBytes(tmpRA + "/Lk0.x", "held");
        QVERIFY(QFile::setPermissions(tmpRA, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const QString name = folderops::NewTempFileName(folders, "Lk", ".x");
        QFile::setPermissions(tmpRA, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(name, tmpRA + "/Lk1.x");
        QCOMPARE(ReadBytes(tmpRA + "/Lk0.x"), QByteArray("held"));
    }
#endif

    // No temporary folder can be made: no name.
    QTemporaryDir other;
    WriteBytes(other.filePath("Temp"), "a file in the folder's place");
    QCOMPARE(folderops::NewTempFileName(Folders::ForProgramFolder(other.path()), "TmpSv", ".sav"), QString());
}

void TestFolders::newTempFileNameAllOccupied() {
    QTemporaryDir dir;
    const Folders folders = Folders::ForProgramFolder(dir.path());
    const QString tmpRA = folders.temp + "/TmpRA";
    for (int n = 0; n <= 9999; ++n)
        QVERIFY(QDir().mkpath(tmpRA + "/T" + QString::number(n)));
    QCOMPARE(folderops::NewTempFileName(folders, "T", ""), QString());
    QVERIFY(QFileInfo(tmpRA + "/T9999").isDir());
}

void TestFolders::newTempSubfolder() {
    QTemporaryDir dir;
    const Folders folders = Folders::ForProgramFolder(dir.path());
    QCOMPARE(folderops::NewTempSubfolder(folders, "Arh"), folders.temp + "/Arh0");
    QVERIFY(QFileInfo(folders.temp + "/Arh0").isDir());

    // A leftover folder is emptied by being made again.
    QVERIFY(QDir().mkpath(folders.temp + "/Arh0/sub"));
    WriteBytes(folders.temp + "/Arh0/sub/old.dbf", "old");
    QCOMPARE(folderops::NewTempSubfolder(folders, "Arh"), folders.temp + "/Arh0");
    QVERIFY(QDir(folders.temp + "/Arh0").isEmpty());

    // A file under the name makes the next number win.
    WriteBytes(folders.temp + "/Res0", "file");
    QCOMPARE(folderops::NewTempSubfolder(folders, "Res"), folders.temp + "/Res1");
    QCOMPARE(ReadBytes(folders.temp + "/Res0"), QByteArray("file"));

    for (int n = 0; n < 50; ++n)
        WriteBytes(folders.temp + "/Full" + QString::number(n), "file");
    QCOMPARE(folderops::NewTempSubfolder(folders, "Full"), QString());

    QTemporaryDir other;
    WriteBytes(other.filePath("Temp"), "a file in the folder's place");
    QCOMPARE(folderops::NewTempSubfolder(Folders::ForProgramFolder(other.path()), "Arh"), QString());
}

QTEST_GUILESS_MAIN(TestFolders)
#include "test_folders.moc"
