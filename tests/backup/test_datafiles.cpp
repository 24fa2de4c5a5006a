// Archiving the data folder: the temporary copy, the production indexes left out, the progress
// window and the message, the cleanup on every path, and the companion tool's archive commands.
#include "backup/Archive.h"
#include "backup/DataFiles.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "platform/base/Error.h"
#include "tests/backup/ArchiveFixtures.h"
#include "tests/backup/SmallDisk.h"
#include "tests/support/Witness.h"

#include "platform/base/NativeFile.h"
#include "platform/dbase/Table.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace fixture;

namespace {

// Records the messages; any other prompt is unexpected here.
class RecordingDesktop : public Desktop {
public:
    MessageResult Message(const QString& title, const QString& text, MessageKind kind,
                          MessageButtons buttons) override {
        messages << QStringLiteral("%1|%2|%3|%4").arg(title, text).arg(int(kind)).arg(buttons.toInt());
        return MessageResult::Ok;
    }
    void InputError(const QString& text, QWidget*) override { messages << "notice|" + text; }
    QString OpenFileName(QWidget*, const QString&, const QString&) override { return Unexpected(); }
    QString SaveFileName(QWidget*, const QString&, const QString&) override { return Unexpected(); }
    QString BrowseFolder(QWidget*, const QString&, const QString&) override { return Unexpected(); }
    bool InputText(QWidget*, const QString&, const QString&, QString*) override { return !Unexpected().isNull(); }
    bool OpenDocument(const QString&) override { return !Unexpected().isNull(); }
    int ExecModal(QDialog*) override { return Unexpected().size(); }
    QDate Today() const override { return QDate(2024, 5, 6); }
    QDateTime Now() const override { return QDateTime(Today(), QTime(12, 0)); }

    QStringList messages;

private:
    // The prompt is only noted here and the test does not stop. It shows up when the test compares
    // messages, so a test that expects no prompts has to make that comparison.
    QString Unexpected() {
        messages << "unexpected prompt";
        return QString();
    }
};

// Keeps the text, show and hide calls in one list, so that their order relative to each other can
// be checked. The other calls keep the behaviour of SilentProgress.
class RecordingProgress : public SilentProgress {
public:
    void Show() override { events << "show"; }
    void Hide() override { events << "hide"; }
    void SetText(const QString& text) override { events << "text " + text; }
    QStringList events;
};

const QStringList kProgressOfASave = {"text Pregatesc datele...", "show", "hide",
                                      "text Salvez datele...",    "show", "hide"};
const QString kNoDisk =
    QStringLiteral("Salvare|Nu pot scrie pe harddisk!!|%1|%2").arg(int(MessageKind::Error)).arg(int(MessageButton::Ok));

// Follows the bar through each text of the progress window.
class BarProgress : public SilentProgress {
public:
    // One entry for each SetText call, holding the range and the positions reported while that
    // text was showing.
    struct Phase {
        QString text;
        // Stays 0 if no range is set under this text, which progressCountsBytes treats as a
        // failure.
        int maximum = 0;
        QList<int> positions;
    };
    // Opens a new phase. SetMaximum and SetPosition write to the last phase, so a text has to be
    // set before either of them is called; on an empty list there is no last phase.
    void SetText(const QString& text) override { phases.append({text, 0, {}}); }
    // Positions given under an earlier maximum belong to another scale, so they are dropped; those
    // kept can all be compared with the maximum stored here.
    void SetMaximum(int maximum) override {
        phases.last().maximum = maximum;
        phases.last().positions.clear();
    }
    void SetPosition(int position) override { phases.last().positions << position; }
    QList<Phase> phases;
};

// Hidden entries count too. A temporary folder that does not exist lists nothing and so gives
// false, which the row without a usable temporary folder relies on.
bool HasCopyLeft(const QString& temp) {
    return !QDir(temp).entryList({"SaveRA*"}, QDir::AllEntries | QDir::Hidden).isEmpty();
}

} // namespace

class TestDataFiles : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void leavesIndexesOutAndDataAlone_data();
    void leavesIndexesOutAndDataAlone();
    void nothingToArchive_data();
    void nothingToArchive();
    void writingFailureCleansUp();
    void toolPacksVerifiesAndUnpacks();
    void namesTheArchiveCannotHoldAreLeftOut();
    void columnSideFileIsLeftOut();
    void tableIsCopiedBetweenWriteSteps();
    void progressCountsBytes();
    void copyAndCompressionOverlap();
    void killedPackKeepsTheOldArchive();
    void tooLargeFileFailsTheBackup();
    void whatABackupLeavesOutIsTold();
    void fullDiskGivesTheSystemsReason();

private:
    Folders MakeFolders(const QString& name);
    // Deleted with everything in it when the test object is destroyed.
    QTemporaryDir m_dir;
};

// Only the program folder and its Data folder exist afterwards. Temp and TEMPSQL are just paths,
// so the code under test has to create the temporary folder when it needs one.
Folders TestDataFiles::MakeFolders(const QString& name) {
    Folders folders;
    folders.program = m_dir.filePath(name);
    // Rows of a data-driven test call this with the same name, so the files of the previous row
    // must go first or they would be archived with the new ones.
    QDir(folders.program).removeRecursively();
    folders.temp = folders.program + "/Temp";
    folders.localData = folders.program + "/Data";
    folders.data = folders.localData;
    folders.dbWork = folders.program + "/TEMPSQL";
    folders.scans = folders.program;
    QDir().mkpath(folders.data);
    return folders;
}

// In the second row the table and its index differ in letter case, regis.dbf and Regis.Mdx, so the
// index must be recognised without regard to case even where file names are case-sensitive.
void TestDataFiles::leavesIndexesOutAndDataAlone_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("index");
    QTest::newRow("upper case") << "REGIS.DBF"
                                << "REGIS.MDX";
    QTest::newRow("mixed case") << "regis.dbf"
                                << "Regis.Mdx";
}

void TestDataFiles::leavesIndexesOutAndDataAlone() {
    QFETCH(QString, table);
    QFETCH(QString, index);
    const Folders folders = MakeFolders("index");
    const QByteArray dbf = DbaseTable(500);
    QVERIFY(WriteFile(folders.data + '/' + table, dbf));
    QVERIFY(WriteFile(folders.data + '/' + index, Noise(4096, 5)));
    QVERIFY(WriteFile(folders.data + "/gol.txt", ""));
    const QString before = Snapshot(folders.data);

    RecordingDesktop desktop;
    RecordingProgress progress;
    const QString first = m_dir.filePath("index-1.scf");
    QVERIFY(backup::ArchiveDatabase(folders, first, desktop, progress));
    QCOMPARE(desktop.messages, QStringList());
    QCOMPARE(progress.events, kProgressOfASave);
    QCOMPARE(Snapshot(folders.data), before);
    QVERIFY(!HasCopyLeft(folders.temp));

    const QString target = m_dir.filePath("index-target");
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    QVERIFY(UnpackArchive(first, target, progress));
    QCOMPARE(Tree(target), QStringList{table});
    QByteArray expected = dbf;
    expected[28] = 0;
    QCOMPARE(ReadFile(target + '/' + table), expected);

    const QString second = m_dir.filePath("index-2.scf");
    QVERIFY(backup::ArchiveDatabase(folders, second, desktop, progress));
    QCOMPARE(ReadFile(second), ReadFile(first));
}

void TestDataFiles::columnSideFileIsLeftOut() {
    // The decoded columns and the change steps beside a table are made again from it: no backup
    // holds them, and none tells of them. A file of that suffix with no table beside it is data.
    const Folders folders = MakeFolders("columns");
    QVERIFY(WriteFile(folders.data + "/REGIS.DBF", DbaseTable(500)));
    QVERIFY(WriteFile(folders.data + "/regis.col", Noise(4096, 7)));
    QVERIFY(WriteFile(folders.data + "/REGIS.CHG", Noise(1024, 9)));
    QVERIFY(WriteFile(folders.data + "/NOTE.COL", Noise(512, 8)));
    QStringList files;
    QVERIFY(backup::ListDataFiles(folders.data, &files));
    QCOMPARE(files, (QStringList{folders.data + "/NOTE.COL", folders.data + "/REGIS.DBF"}));
    QCOMPARE(backup::LeftOutOfBackup(folders.data).size(), 0);
}

void TestDataFiles::namesTheArchiveCannotHoldAreLeftOut() {
    // Member names are code page 1250: a name outside it would come back changed, fall together
    // with another file's, or never unpack. Such files stay out; a tiny ".DBF" keeps its size.
    const Folders folders = MakeFolders("names");
    QVERIFY(WriteFile(folders.data + "/REGIS.DBF", DbaseTable(3)));
    QVERIFY(WriteFile(folders.data + QString::fromUtf8("/\xC5\x9F.txt"), "cedilla"));     // ş, in the page
    QVERIFY(WriteFile(folders.data + QString::fromUtf8("/\xC8\x99.txt"), "comma below")); // ș, not in it
    QVERIFY(WriteFile(folders.data + QString::fromUtf8("/ab\xF0\x9F\x98\x80.txt"), "emoji"));
    QVERIFY(WriteFile(folders.data + "/a:b.txt", "colon"));
    QVERIFY(WriteFile(folders.data + "/NOTE.DBF", "hello"));
    RecordingDesktop desktop;
    RecordingProgress progress;
    const QString archive = m_dir.filePath("names.scf");
    QVERIFY(backup::ArchiveDatabase(folders, archive, desktop, progress));
    const QString target = m_dir.filePath("names-target");
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    QVERIFY(UnpackArchive(archive, target, progress));
    QCOMPARE(Tree(target), (QStringList{"NOTE.DBF", "REGIS.DBF", QString::fromUtf8("\xC5\x9F.txt")}));
    QCOMPARE(ReadFile(target + QString::fromUtf8("/\xC5\x9F.txt")), QByteArray("cedilla"));
    QCOMPARE(ReadFile(target + "/NOTE.DBF"), QByteArray("hello"));
}

void TestDataFiles::nothingToArchive_data() {
    QTest::addColumn<QString>("situation");
    QTest::newRow("only an empty file") << "empty";
    QTest::newRow("no data folder") << "missing";
    QTest::newRow("no temporary folder can be made") << "notemp";
}

void TestDataFiles::nothingToArchive() {
    QFETCH(QString, situation);
    Folders folders = MakeFolders("nothing");
    QVERIFY(WriteFile(folders.data + "/gol.txt", ""));
    if (situation == "missing") {
        folders.data += "/absent";
    } else if (situation == "notemp") {
        QVERIFY(WriteFile(folders.data + "/Tip.txt", "Adresa\r\n"));
        QVERIFY(WriteFile(folders.program + "/file", "a file where the temporary folder would go"));
        folders.temp = folders.program + "/file/Temp";
    }
    const QString path = m_dir.filePath("nothing.scf");
    QVERIFY(WriteFile(path, "an older archive"));

    RecordingDesktop desktop;
    RecordingProgress progress;
    QVERIFY(!backup::ArchiveDatabase(folders, path, desktop, progress));
    QCOMPARE(desktop.messages, QStringList{kNoDisk});
    QCOMPARE(progress.events, kProgressOfASave.mid(0, 3));
    QVERIFY(!QFile::exists(path));
    QVERIFY(!HasCopyLeft(folders.temp));
}

void TestDataFiles::writingFailureCleansUp() {
    const Folders folders = MakeFolders("failure");
    QVERIFY(WriteFile(folders.data + "/REGIS.DBF", DbaseTable(50)));
    const QString before = Snapshot(folders.data);
    RecordingDesktop desktop;
    RecordingProgress progress;
    bool thrown = false;
    try {
        backup::ArchiveDatabase(folders, m_dir.filePath("absent-folder/out.scf"), desktop, progress);
    } catch (const sc::Error& e) {
        thrown = true;
        QVERIFY2(e.Message().contains("absent-folder/out.scf"), qPrintable(e.Message()));
    }
    QVERIFY(thrown);
    // The archive is made while the data are copied: it fails while the first text shows.
    QCOMPARE(progress.events.mid(0, 2), kProgressOfASave.mid(0, 2));
    QCOMPARE(progress.events.last(), "hide");
    QVERIFY(!HasCopyLeft(folders.temp));
    QCOMPARE(Snapshot(folders.data), before);
    QCOMPARE(desktop.messages, QStringList());
}

void TestDataFiles::toolPacksVerifiesAndUnpacks() {
    SC_REQUIRE_WITNESS(QFile::exists(witness::ToolPath()), "scriptorelia-tool (SC_TOOL)");
    const Folders folders = MakeFolders("tool");
    const QByteArray dbf = DbaseTable(300);
    QVERIFY(WriteFile(folders.data + "/REGIS.DBF", dbf));
    QVERIFY(WriteFile(folders.data + "/REGIS.MDX", Noise(2048, 9)));
    QVERIFY(WriteFile(folders.data + "/Tip.txt", "Adresa\r\nCerere\r\n"));
    const QString temp = m_dir.filePath("tool-temp");
    QVERIFY(QDir().mkpath(temp));

    const QString archive = m_dir.filePath("tool.scf");
    QVERIFY(WriteFile(folders.data + "/a:b.txt", "a name no archive holds"));
    const QString before = Snapshot(folders.data);
    witness::Result r = witness::RunTool({"archive", "pack", folders.data, archive, "--temp", temp});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // What the archive leaves out on purpose is said, one line each.
    QCOMPARE(QString::fromUtf8(r.err),
             QStringLiteral("left out: a:b.txt (numele lui nu poate fi pastrat intr-o arhiva)\n"
                            "left out: REGIS.MDX (indexul unei tabele)\n"));
    QCOMPARE(Snapshot(folders.data), before);
    QCOMPARE(Tree(temp), QStringList());

    QList<archive::Member> members;
    QVERIFY(archive::VerifyArchive(archive, [&](const archive::Member& m) { members << m; }));
    QCOMPARE(members.size(), 2);
    const QString lines = QStringLiteral("REGIS.DBF\t%1\t%2\nTip.txt\t16\t%3\n")
                              .arg(dbf.size())
                              .arg(members.at(0).compressedSize)
                              .arg(members.at(1).compressedSize);
    r = witness::RunTool({"archive", "verify", archive});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QString::fromUtf8(r.out), lines);

    const QString target = m_dir.filePath("tool-target");
    r = witness::RunTool({"archive", "unpack", archive, target});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(QString::fromUtf8(r.out), QStringLiteral("2 members unpacked, %1 bytes\n").arg(dbf.size() + 16));
    QCOMPARE(Tree(target), QStringList({"REGIS.DBF", "Tip.txt"}));
    QByteArray expected = dbf;
    expected[28] = 0;
    QCOMPARE(ReadFile(target + "/REGIS.DBF"), expected);

    // Cut inside the second member: verify lists the first, then fails with the reason.
    const QString cut = m_dir.filePath("tool-cut.scf");
    QVERIFY(WriteFile(cut, ReadFile(archive).chopped(5)));
    r = witness::RunTool({"archive", "verify", cut});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(QString::fromUtf8(r.out), lines.section('\n', 0, 0) + '\n');
    QVERIFY2(r.err.contains("member 2 of 2"), r.err.constData());
    r = witness::RunTool({"archive", "unpack", cut, m_dir.filePath("tool-cut-target")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("member 2 of 2"), r.err.constData());

    const QString empty = m_dir.filePath("tool-empty");
    QVERIFY(QDir().mkpath(empty));
    r = witness::RunTool({"archive", "pack", empty, m_dir.filePath("tool-empty.scf"), "--temp", temp});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(!QFile::exists(m_dir.filePath("tool-empty.scf")));
}

void TestDataFiles::tableIsCopiedBetweenWriteSteps() {
    // Another station is in the middle of a write step: the copy waits for it and takes the
    // table as it is after the step, never half of it. The writer finishes when the copy first
    // lets the window repaint: while it waits for the lock, or (copying without the lock) after
    // its first chunk of the table was read.
    const Folders folders = MakeFolders("locked");
    const QString table = folders.data + "/REGIS.DBF";
    QByteArray content = DbaseTable(40);
    QVERIFY(WriteFile(table, content));
    const qint64 offset = content.size() - 200;
    const QByteArray step = "UPDATEDBYANOTHERSTATION";

    QProcess writer;
    writer.start(QStringLiteral(TABLE_WRITER), {table, QString::number(offset), QString::fromLatin1(step)});
    QVERIFY(writer.waitForReadyRead(30000));
    QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));

    struct Releasing : SilentProgress {
        QProcess* writer;
        bool released = false;
        void ProcessEvents() override {
            if (released)
                return;
            released = true;
            writer->write("go\n");
            writer->waitForFinished(30000);
        }
    } progress;
    progress.writer = &writer;
    const QString copy = backup::CopyDataFolder(folders, folders.data, progress);
    QVERIFY(progress.released);
    QCOMPARE(writer.exitCode(), 0);
    content.replace(offset, step.size(), step);
    QCOMPARE(ReadFile(table), content);
    QCOMPARE(ReadFile(copy + "/REGIS.DBF"), content);
    QVERIFY(folderops::RemoveFolder(copy));
}

void TestDataFiles::progressCountsBytes() {
    // One large register among small files: the bar moves while it is copied and while it is
    // compressed, and is full at the end of each.
    const Folders folders = MakeFolders("progress");
    QVERIFY(WriteFile(folders.data + "/REGIS.DBF", DbaseTable(25000)));
    QVERIFY(WriteFile(folders.data + "/Tip.txt", "Adresa\r\n"));
    QVERIFY(WriteFile(folders.data + "/ini.mpg", "u"));
    RecordingDesktop desktop;
    BarProgress progress;
    QVERIFY(backup::ArchiveDatabase(folders, m_dir.filePath("progress.scf"), desktop, progress));
    QCOMPARE(progress.phases.size(), 2);
    for (const BarProgress::Phase& phase : progress.phases) {
        QVERIFY2(phase.maximum > 0, qPrintable(phase.text));
        QList<int> sorted = phase.positions;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(phase.positions, sorted);
        QCOMPARE(phase.positions.last(), phase.maximum);
        // The copy runs on beside the compression and is seen between blocks: only the save
        // phase is sure to show every step.
        const auto inner =
            std::count_if(sorted.cbegin(), sorted.cend(), [&](int p) { return p > 0 && p < phase.maximum; });
        if (phase.text == "Salvez datele...")
            QVERIFY2(inner >= 8, qPrintable(QStringLiteral("%1: %2 steps").arg(phase.text).arg(inner)));
    }
}

void TestDataFiles::copyAndCompressionOverlap() {
    // Compressing the copy while it is made gives the archive that compressing the finished copy
    // gives with the same threads: the table's flag cleared, its index left out, every member.
    const Folders folders = MakeFolders("overlap");
    QByteArray table = DbaseTable(20000); // about 20 blocks
    QVERIFY(WriteFile(folders.data + "/REGIS.DBF", table));
    QVERIFY(WriteFile(folders.data + "/REGIS.MDX", Noise(4096, 2)));
    QVERIFY(WriteFile(folders.data + "/Tip.txt", "Adresa\r\n"));
    QVERIFY(WriteFile(folders.data + "/zgomot.bin", Noise(300000, 4)));
    const QString before = Snapshot(folders.data);
    SilentProgress progress;

    const QString sequential = m_dir.filePath("overlap-1.scf");
    QCOMPARE(backup::PackDataFolder(folders, sequential, progress, nullptr, nullptr, 1), PackResult::Written);
    const QString copy = m_dir.filePath("overlap-copy");
    QVERIFY(QDir().mkpath(copy));
    QVERIFY(UnpackArchive(sequential, copy, progress));
    QCOMPARE(QDir(copy).entryList(QDir::Files), QStringList({"REGIS.DBF", "Tip.txt", "zgomot.bin"}));
    table[28] = 0;
    QCOMPARE(ReadFile(copy + "/REGIS.DBF"), table);

    const QString expected = m_dir.filePath("overlap-expected.scf");
    WriteArchive(copy, expected, progress, 3);
    const QString overlapped = m_dir.filePath("overlap-3.scf");
    QCOMPARE(backup::PackDataFolder(folders, overlapped, progress, nullptr, nullptr, 3), PackResult::Written);
    QVERIFY(ReadFile(overlapped) == ReadFile(expected));
    QCOMPARE(Snapshot(folders.data), before);
    QVERIFY(!HasCopyLeft(folders.temp));
}

void TestDataFiles::killedPackKeepsTheOldArchive() {
    // The pack is killed while it waits for the register (another station holds its write lock):
    // the old archive stays whole under its name, and the next pack removes the scratch folder
    // the killed one left.
    SC_REQUIRE_WITNESS(QFile::exists(witness::ToolPath()), "scriptorelia-tool (SC_TOOL)");
    const Folders folders = MakeFolders("killed");
    QVERIFY(WriteFile(folders.data + "/REGIS.DBF", DbaseTable(30)));
    const QString temp = m_dir.filePath("killed-temp");
    // Starting without leftovers means that any scratch folder seen later was made by the pack
    // started here.
    QDir(temp).removeRecursively();
    QVERIFY(QDir().mkpath(temp));
    const QString out = m_dir.filePath("killed.scf");
    QVERIFY(WriteFile(out, "the archive of yesterday"));

    sc::NativeFile station;
    QVERIFY(station.Open(folders.data + "/REGIS.DBF", sc::NativeFile::ReadWrite));
    // Taken before the pack starts. Without the lock the pack could finish before it is killed.
    QVERIFY(station.TryLock(dbase::Table::kWriteLock, 1, true));
    QProcess pack;
    pack.start(witness::ToolPath(), {"archive", "pack", folders.data, out, "--temp", temp});
    QVERIFY(pack.waitForStarted());
    // The scratch folder shows that the pack is under way. Killed any earlier, it might leave
    // nothing for the next pack to clear.
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(temp).entryList({"scriptorelia-pack-*"}, QDir::Dirs).isEmpty(), 30000);
    // A killed process runs no cleanup of its own, so what it leaves on disk is what the checks
    // below find.
    pack.kill();
    QVERIFY(pack.waitForFinished());
    // Released before the second pack, which needs the same table and would wait for it too.
    station.Unlock(dbase::Table::kWriteLock, 1);
    QCOMPARE(ReadFile(out), QByteArray("the archive of yesterday"));
    // The pattern also matches longer names and hidden files, so a half-written archive beside the
    // old one would be found.
    QCOMPARE(QDir(m_dir.path()).entryList({"killed.scf*"}, QDir::Files | QDir::Hidden), QStringList{"killed.scf"});
    // Proves that something was left behind; without it, the empty folder after the next pack
    // would show nothing.
    QVERIFY(!QDir(temp).isEmpty());

    const witness::Result r = witness::RunTool({"archive", "pack", folders.data, out, "--temp", temp});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(Tree(temp), QStringList());
    // The text written as the old archive is no archive at all, so this passes only if the second
    // pack has replaced it.
    QVERIFY(archive::VerifyArchive(out, {}));
}

void TestDataFiles::tooLargeFileFailsTheBackup() {
    // A member's size is 32-bit: a backup without a data file of 2 GiB would pass for a whole one.
    // The backup fails naming the file, in the program and in the tool; nothing is left behind.
    const Folders folders = MakeFolders("too-large");
    QVERIFY(WriteFile(folders.data + "/REGIS.DBF", DbaseTable(3)));
    QFile big(folders.data + "/MARE.DBF");
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(1) << 31)); // sparse: no disk used
    big.close();
    const QString path = m_dir.filePath("too-large.scf");
    QVERIFY(WriteFile(path, "an older archive"));
    for (const int threads : {1, 4}) {
        RecordingProgress progress;
        try {
            backup::PackDataFolder(folders, path, progress, nullptr, nullptr, threads);
            QFAIL("the backup went on without MARE.DBF");
        } catch (const sc::Error& error) {
            QVERIFY2(error.Message().contains(QDir::toNativeSeparators(big.fileName())) &&
                         error.Message().contains("are 2 GB sau mai mult"),
                     qPrintable(error.Message()));
        }
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(QDir(folders.temp).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    }
    RecordingDesktop desktop;
    RecordingProgress progress;
    QVERIFY_THROWS_EXCEPTION(sc::Error, backup::ArchiveDatabase(folders, path, desktop, progress));
    QCOMPARE(desktop.messages, QStringList());

    if (QFile::exists(witness::ToolPath())) {
        const witness::Result r = witness::RunTool({"archive", "pack", folders.data, path});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(QString::fromUtf8(r.err).contains("MARE.DBF are 2 GB sau mai mult"), r.err.constData());
        QVERIFY(!QFileInfo::exists(path));
    }
    // Just below 2 GiB is still a data file (not archived here: that would take minutes).
    QVERIFY(big.resize((qint64(1) << 31) - 1));
    QCOMPARE(backup::LeftOutOfBackup(folders.data).size(), 0);
    QFile::remove(big.fileName());
}

void TestDataFiles::whatABackupLeavesOutIsTold() {
    // Only the program's own scratch files whose writer is gone stay out silently. A user's file
    // that merely looks like a scratch file is data; a link is never followed (the restore never
    // writes through one); a scratch file of a writer at work, a name no archive holds: told.
    const Folders folders = MakeFolders("left-out");
    const QString gone = QStringLiteral("999999999"); // no such process
    const QString running = QString::number(QCoreApplication::applicationPid());
    const QStringList data{"REGIS.DBF", "Scrisoare.doc.tmp", "notes.tmp", "Oferta.xls.new", "Raport.pdf.1234.tmp"};
    for (const QString& name : data)
        QVERIFY(WriteFile(folders.data + '/' + name, name.toUtf8()));
    const QStringList silent{"REGIS.DBF." + gone + ".tmp", "REGISJUR.DBF." + gone + ".tmp", "ini.mpg." + gone + ".new"};
    const QStringList told{"REGISJUR.DBF." + running + ".tmp", "Scriptorelia.set.tmp", "a:b.txt"};
    for (const QString& name : silent + told)
        QVERIFY(WriteFile(folders.data + '/' + name, "scratch"));
    QVERIFY(WriteFile(m_dir.filePath("outside.txt"), "outside the data folder"));
#ifndef Q_OS_WIN
    QVERIFY(QFile::link(m_dir.filePath("outside.txt"), folders.data + "/legatura.txt"));
    QVERIFY(QFile::link(folders.data + "/REGIS.DBF", folders.data + "/REGIS2.DBF"));
#endif

    for (const int threads : {1, 3}) {
        RecordingProgress progress;
        QList<LeftOutFile> leftOut;
        const QString path = m_dir.filePath("left-out.scf");
        QCOMPARE(backup::PackDataFolder(folders, path, progress, nullptr, &leftOut, threads), PackResult::Written);
        QStringList members;
        QVERIFY(archive::VerifyArchive(path, [&](const archive::Member& m) { members << m.name; }));
        QStringList expected = data;
        std::sort(expected.begin(), expected.end(),
                  [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QCOMPARE(members, expected);
        QStringList names;
        for (const LeftOutFile& file : leftOut)
            names << file.name;
        QStringList expectedTold = told;
#ifndef Q_OS_WIN
        expectedTold << "legatura.txt"
                     << "REGIS2.DBF";
#endif
        expectedTold.sort();
        names.sort();
        QCOMPARE(names, expectedTold);
    }

    // Without a list of its own the caller's user hears of them in one warning.
    RecordingDesktop desktop;
    RecordingProgress progress;
    QVERIFY(backup::ArchiveDatabase(folders, m_dir.filePath("left-out-2.scf"), desktop, progress));
    QCOMPARE(desktop.messages.size(), 1);
    const QString& message = desktop.messages.at(0);
    QVERIFY2(message.startsWith("Salvare|Fisierele urmatoare din datele programului nu sunt in salvare:\r"),
             qPrintable(message));
    for (const QString& name : told)
        QVERIFY2(message.contains(name), qPrintable(name));
    for (const QString& name : silent + data)
        QVERIFY2(!message.contains(name + " ("), qPrintable(name));
#ifndef Q_OS_WIN
    QVERIFY(message.contains("legatura.txt (este o legatura catre alt fisier, nu un fisier)"));
#endif
    QVERIFY(message.endsWith(QStringLiteral("|%1|%2").arg(int(MessageKind::Warning)).arg(int(MessageButton::Ok))));
}

void TestDataFiles::fullDiskGivesTheSystemsReason() {
    // The system cuts a write short when the disk fills; the next write says why. The tool's pack
    // (its scratch folder or OUT on the full disk) and unpack name the reason, not "eroare de fisier".
    SC_REQUIRE_WITNESS(QFile::exists(witness::ToolPath()), "scriptorelia-tool (SC_TOOL)");
    const SmallDisk disk(m_dir.filePath("small-disk"), 64 * 1024);
    if (!disk.Ready())
        QSKIP(qPrintable(disk.Why()));
    const Folders folders = MakeFolders("full-disk");
    QVERIFY(WriteFile(folders.data + "/REGIS.DBF", DbaseTable(3)));
    QVERIFY(WriteFile(folders.data + "/zgomot.bin", Noise(200000, 4))); // does not compress
    const QString archive = m_dir.filePath("full-disk.scf");
    witness::Result r = witness::RunTool({"archive", "pack", folders.data, archive});
    QVERIFY2(r.exitCode == 0, r.err.constData());

    struct Case {
        QStringList arguments;
        QString expected;
    };
    const QString full = disk.Path();
    const QList<Case> cases{
        {{"archive", "pack", folders.data, full + "/out.scf"}, "Nu pot scrie fisierul "},
        {{"archive", "pack", folders.data, m_dir.filePath("never.scf"), "--temp", full}, "Nu pot "},
        {{"archive", "unpack", archive, full + "/target"}, "nu pot scrie "},
    };
    for (const Case& c : cases) {
        r = witness::RunTool(c.arguments);
        QCOMPARE(r.exitCode, 1);
        const QString err = QString::fromUtf8(r.err);
        QVERIFY2(err.contains(c.expected) && err.contains("nu mai este spatiu pe disc"), r.err.constData());
        QVERIFY(!QFileInfo::exists(full + "/out.scf") && !QFileInfo::exists(m_dir.filePath("never.scf")));
        QDir(full + "/target").removeRecursively();
    }
}

// Starts the tests with a core application and no GUI, which is enough because the desktop and the
// progress window are replaced by recorders.
QTEST_GUILESS_MAIN(TestDataFiles)
#include "test_datafiles.moc"
