// The archive format: our writer read by Python's zlib, Python-written archives read by ours at
// every read-buffer size, and every damaged or hostile archive refused without a write outside
// the target folder.
#include "backup/Archive.h"
#include "backup/ParallelDeflate.h"
#include "core/Desktop.h"
#include "platform/base/Error.h"
#include "tests/backup/ArchiveFixtures.h"
#include "tests/support/Witness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace fixture;

namespace {

// Writes an archive of the named files of a folder with Python's zlib, followed by bytes that are
// no member; prints the offset where each member's stream ends.
const char* const kPythonWriter = R"(
import sys, os, struct, zlib
out, folder, names = sys.argv[1], sys.argv[2], sys.argv[3:]
arc = bytearray(struct.pack('<i', len(names)))
ends = []
for name in names:
    content = open(os.path.join(folder, name), 'rb').read()
    raw = name.encode('cp1250')
    c = zlib.compressobj(9, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY)
    arc += struct.pack('<i', len(raw)) + raw + struct.pack('<i', len(content)) + c.compress(content) + c.flush()
    ends.append(len(arc))
arc += b'\x00\x07not a member'
open(out, 'wb').write(arc)
print(' '.join(map(str, ends)))
)";

} // namespace

// Qt Test calls initTestCase first and each _data slot before the test of the same name, so rows
// can be built from what initTestCase stored. The tests share m_dir, and each works under file and
// folder names of its own there.
class TestArchive : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void writtenArchiveIsZlibsOwn();
    void parallelMembersAreOneStream_data();
    void parallelMembersAreOneStream();
    void parallelFailureStopsThePool();
    void readsZlibWrittenArchive_data();
    void readsZlibWrittenArchive();
    void refusesDamagedOrHostile_data();
    void refusesDamagedOrHostile();
    void countZeroUnpacksNothing();
    void truncationInsideSecondMember();
    void neverWritesThroughWhatLiesInTarget_data();
    void neverWritesThroughWhatLiesInTarget();
    void namesDifferingInCaseAreRefused();
    void manyMembersKeepTheNameRules();

private:
    QString Fresh(const QString& name);

    QTemporaryDir m_dir;
    SilentProgress m_progress;
    // Filled once by initTestCase and only read afterwards, as the reference for the contents
    // unpacked from m_zlibArchive.
    QString m_source; // files the zlib-written archive holds
    // Stays empty when Python has no zlib module; readsZlibWrittenArchive checks for the module
    // before using it.
    QString m_zlibArchive;
    // In the order the members are written, not sorted; a test that needs sorted names sorts a
    // copy.
    QStringList m_zlibNames;
    // Offset in m_zlibArchive just past each member's stream, in the order of m_zlibNames. Empty
    // without Python's zlib.
    QList<qint64> m_zlibEnds;
};

// Removes what an earlier row or loop pass left under this name and makes the folder again, so a
// comparison of the whole tree sees only what the current pass wrote. Not for a folder that later
// rows are to reuse.
QString TestArchive::Fresh(const QString& name) {
    const QString path = m_dir.filePath(name);
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

void TestArchive::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_source = Fresh("source");
    // The script encodes these names as cp1250, so a name with a character outside that code page
    // would make it fail. The order here is the order of the members and of the printed offsets.
    m_zlibNames = {"REGIS.DBF", "zgomot.bin", "Tip.txt", "1", QString::fromUtf8("Ţară.txt")};
    QVERIFY(WriteFile(m_source + "/REGIS.DBF", DbaseTable(2000)));
    QVERIFY(WriteFile(m_source + "/zgomot.bin", Noise(70000, 7))); // stored blocks
    QVERIFY(WriteFile(m_source + "/Tip.txt", "Adresa\r\nCerere\r\nNotificare\r\n"));
    QVERIFY(WriteFile(m_source + "/1", "x"));
    QVERIFY(WriteFile(m_source + QString::fromUtf8("/Ţară.txt"), RegisterLikeText(40)));

    // Returns without a failure, so that the tests that need no Python still run.
    if (!witness::HasPythonModule("zlib"))
        return;
    m_zlibArchive = m_dir.filePath("zlib-written.scf");
    const witness::Result r = witness::RunPython(kPythonWriter, QStringList{m_zlibArchive, m_source} + m_zlibNames);
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // The script prints the offsets on one line separated by spaces; trimmed() drops the line end,
    // which would otherwise cling to the last number and make toLongLong() give 0.
    for (const QByteArray& end : r.out.trimmed().split(' '))
        m_zlibEnds << end.toLongLong();
}

// Writes one folder twice with a single thread, has Python read the first archive against the
// folder, and then requires the second to be the same byte for byte. The folder mixes upper and
// lower case, a hidden file, an empty file and a subfolder to fix which entries become members and
// in what order.
void TestArchive::writtenArchiveIsZlibsOwn() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule("zlib"), "python3 zlib");
    const QString folder = Fresh("write");
    QVERIFY(WriteFile(folder + "/REGIS.DBF", DbaseTable(3000)));
    QVERIFY(WriteFile(folder + "/b.bin", Noise(100000, 1)));
    QVERIFY(WriteFile(folder + "/A.txt", "x"));
    QVERIFY(WriteFile(folder + "/c.TXT", RegisterLikeText(10)));
    QVERIFY(WriteFile(folder + QString::fromUtf8("/Ţară.txt"), RegisterLikeText(3)));
    QVERIFY(WriteFile(folder + "/.ascuns", "hidden files belong to the data too"));
    QVERIFY(WriteFile(folder + "/gol.txt", "")); // empty: no member
    QVERIFY(QDir(folder).mkdir("sub"));          // folders: no member
    QVERIFY(WriteFile(folder + "/sub/inside.txt", "not archived"));

    const QString first = m_dir.filePath("first.scf");
    const QString second = m_dir.filePath("second.scf");
    WriteArchive(folder, first, m_progress, 1);
    WriteArchive(folder, second, m_progress, 1);

    const witness::Result r = witness::RunPython(
        fixture::kPythonReader, {first, folder, "one-stream", QString::number(archive::kDeflateBlock)});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // The order ignores case: b.bin comes before REGIS.DBF, which plain byte order would put
    // first. gol.txt and sub must be absent. The output is split untrimmed, so a line end after
    // the last name would add a seventh, empty entry and fail.
    QCOMPARE(QString::fromUtf8(r.out).split('\n'),
             QStringList({".ascuns", "A.txt", "b.bin", "c.TXT", "REGIS.DBF", QString::fromUtf8("Ţară.txt")}));
    // Equal bytes from two runs mean that nothing that varies between runs, such as the time of
    // writing, goes into the archive.
    QCOMPARE(ReadFile(second), ReadFile(first));
}

void TestArchive::parallelMembersAreOneStream_data() {
    QTest::addColumn<int>("threads");
    // No row for one thread: the test writes that archive itself as the reference, under the name
    // parallel-1.scf, which such a row would also use and so compare with itself.
    for (int threads : {2, 3, 8})
        QTest::addRow("%d threads", threads) << threads;
}

void TestArchive::parallelMembersAreOneStream() {
    // Members of many blocks, compressed by several threads: each is still one zlib stream that
    // Python's zlib reads with its check, the same whatever the thread count (one included), and
    // primed by the block before so that it stays within 1% of the stream made in one piece.
    SC_REQUIRE_WITNESS(witness::HasPythonModule("zlib"), "python3 zlib");
    QFETCH(int, threads);
    const qint64 block = archive::kDeflateBlock;
    const QString folder = m_dir.filePath("parallel");
    // Built by the first row and reused by the later ones, so that every thread count packs the
    // same data. Fresh() would empty it for each row.
    if (!QFileInfo::exists(folder)) {
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(WriteFile(folder + "/REGIS.DBF", DbaseTable(20000)));            // text, about 18 blocks
        // Three full blocks and a fourth of 5 bytes.
        QVERIFY(WriteFile(folder + "/noise.bin", Noise(int(3 * block + 5), 9))); // stored blocks
        // The next three files sit at the block edges: exactly one block, one byte more so that
        // the second block holds a single byte, and exactly three blocks with no remainder. left()
        // gives back the whole text when it is shorter than asked, so the generated text must stay
        // longer than these sizes if the block size grows.
        QVERIFY(WriteFile(folder + "/one-block.txt", RegisterLikeText(3000).left(int(block))));
        QVERIFY(WriteFile(folder + "/two-blocks.txt", RegisterLikeText(3000).left(int(block + 1))));
        QVERIFY(WriteFile(folder + "/whole-blocks.txt", RegisterLikeText(5000).left(int(3 * block))));
        // Runs that cross block boundaries reach back into the dictionary.
        QVERIFY(WriteFile(folder + "/runs.bin", QByteArray(int(block - 100), 'a') + QByteArray(int(2 * block), 'b')));
    }
    const QString path = m_dir.filePath(QStringLiteral("parallel-%1.scf").arg(threads));
    WriteArchive(folder, path, m_progress, threads);
    const witness::Result r = witness::RunPython(fixture::kPythonReader, {path, folder});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // One line for each member, and the folder holds six files; a file added above must be counted
    // here.
    QCOMPARE(QString::fromUtf8(r.out).split('\n').size(), 6);
    // Large members are written behind the inflating; the restore's way also flushes them to the
    // disk meanwhile.
    for (const qint64 flushAhead : {qint64(0), qint64(64 * 1024)}) {
        const QString target = Fresh("parallel-target");
        // A flushAhead of 0 unpacks without flushing. The null pointer gives up the reason text,
        // so a failure here shows only that unpacking returned false.
        QVERIFY(UnpackArchive(path, target, m_progress, nullptr, archive::kReadBufferSize, flushAhead));
        QCOMPARE(Snapshot(target), Snapshot(folder));
    }

    // One thread makes the same archive: the blocks do not depend on the threads.
    const QString single = m_dir.filePath("parallel-1.scf");
    // Made once, by the first row to get here, and compared with the archive of every thread
    // count.
    if (!QFileInfo::exists(single))
        WriteArchive(folder, single, m_progress, 1);
    QCOMPARE(ReadFile(path), ReadFile(single));
    QHash<QString, qint64> oneStream;
    // The size of each file compressed in one piece, looked up by member name in the callback
    // below.
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        oneStream[name] = Zlib(ReadFile(folder + '/' + name)).size();
    QString reason;
    QVERIFY2(archive::VerifyArchive(
                 path,
                 [&](const archive::Member& m) {
                     // A check that fails inside the lambda returns from the lambda only, but the
                     // test is still marked as failed. Multiplying before dividing keeps the 1% in
                     // whole numbers: 12345 bytes allow 12345 * 101 / 100 = 12468.
                     if (m.name == "REGIS.DBF")
                         QVERIFY2(
                             m.compressedSize <= oneStream[m.name] * 101 / 100,
                             qPrintable(QStringLiteral("%1 against %2").arg(m.compressedSize).arg(oneStream[m.name])));
                     // A member that fits in one block has no joint between blocks, so it gets no
                     // allowance: its size must equal that of the stream made in one piece.
                     if (m.name == "one-block.txt")
                         QCOMPARE(m.compressedSize, oneStream[m.name]);
                 },
                 &reason),
             qPrintable(reason));
}

void TestArchive::parallelFailureStopsThePool() {
    // A read or a write that fails while blocks are in flight goes up to the caller; the pool's
    // threads end before the blocks they work on go away.
    const QByteArray content = RegisterLikeText(20000);
    // Two passes, each with one failing side: first the reader throws, then the writer. The pool
    // belongs to the pass and is destroyed at its end, after the exception has left Compress,
    // while content outlives both pools.
    for (const bool failRead : {true, false}) {
        archive::ParallelDeflate pool(4);
        qint64 given = 0;
        int writes = 0;
        auto read = [&](char* out, qint64 length, bool* end) {
            // Throws only once more than five blocks were handed out, so that earlier blocks are
            // already with the pool. With reads of exactly one block, the sixth still succeeds and
            // the seventh throws. The content must be longer than that, or the read would end
            // normally and nothing would be thrown.
            if (failRead && given > 5 * archive::kDeflateBlock)
                throw sc::Error("read failed");
            const qint64 take = std::min(length, content.size() - given);
            std::copy_n(content.constData() + given, take, out);
            // The end is reported by the same call that hands out the last bytes, so no further
            // empty read is needed to find it.
            given += take;
            *end = given == content.size();
            return take;
        };
        auto write = [&](const char*, qint64, qint64, const archive::BlockMade*) {
            // writes is counted only in the pass where the writer fails, since the left side of
            // the condition is tested first. Two writes succeed and the third throws.
            if (!failRead && ++writes == 3)
                throw sc::Error("write failed");
        };
        QVERIFY_THROWS_EXCEPTION(sc::Error, pool.Compress(read, write, {}));
    }
}

void TestArchive::readsZlibWrittenArchive_data() {
    QTest::addColumn<qint64>("bufferSize");
    QTest::addColumn<qint64>("flushAhead"); // 0: no flushing while unpacking
    // A buffer of 1 to 3 bytes splits even the 4-byte integers of the format, so the reader must
    // carry a partial field from one read to the next; the largest sizes can hold several members
    // at once.
    for (qint64 size : {1, 2, 3, 7, 64, 4096, 65536, 1 << 20})
        QTest::addRow("buffer %lld", size) << size << qint64(0);
    // Files flushed to the disk while they are written (the restore's way): after every piece,
    // and every 64 KiB.
    QTest::addRow("flushed after every piece") << qint64(4096) << qint64(1);
    QTest::addRow("flushed every 64 KiB") << qint64(1 << 20) << qint64(64 * 1024);
    // Buffers whose first boundary falls in the last bytes of a stream (end of block, Adler-32).
    for (int m = 0; m < qMin<qsizetype>(2, m_zlibEnds.size()); ++m) {
        // The buffer size is the stream's end offset less back, so the first read stops that many
        // bytes short of the end. With 0 it ends together with the stream, 1 to 3 split the four
        // bytes of the Adler-32, 4 stops right before it, and 5 and 6 stop inside the compressed
        // data.
        for (int back = 0; back <= 6; ++back)
            QTest::addRow("boundary %d before the end of member %d", back, m + 1)
                << m_zlibEnds.at(m) - back << qint64(0);
        // Here the first buffer holds the whole stream and one byte of the next member's name
        // length, which the reader must keep rather than drop along with the finished stream.
        QTest::addRow("boundary 1 after the end of member %d", m + 1) << m_zlibEnds.at(m) + 1 << qint64(0);
    }
}

// Also shows that the member count ends the reading: the script puts extra bytes after the last
// member, and the archive must still unpack without an error.
void TestArchive::readsZlibWrittenArchive() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule("zlib"), "python3 zlib");
    QFETCH(qint64, bufferSize);
    QFETCH(qint64, flushAhead);
    const QString target = Fresh("zlib-target");
    QString reason;
    QVERIFY2(UnpackArchive(m_zlibArchive, target, m_progress, &reason, bufferSize, flushAhead), qPrintable(reason));
    QStringList expected = m_zlibNames;
    expected.sort();
    QCOMPARE(Tree(target), expected);
    for (const QString& name : m_zlibNames)
        QVERIFY2(ReadFile(target + '/' + name) == ReadFile(m_source + '/' + name), qPrintable(name));
}

// Each row gives the archive's bytes, a piece of text the refusal must contain, and the tree left
// in the sandbox. The tree tells when the refusal came: before the member's file was made, or
// after.
void TestArchive::refusesDamagedOrHostile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QStringList>("tree");

    const QByteArray content = RegisterLikeText(50);
    const QByteArray stream = Zlib(content);
    const QByteArray good = Member("a.txt", content);
    const QByteArray one = Int32(1);
    const QStringList nothing{"target/"};
    // A member refused while its stream is being inflated leaves its file behind, so a.txt is
    // expected in these rows.
    const QStringList started{"target/", "target/a.txt"};
    // Puts a count of 1 before a member whose stated content size is free to disagree with its
    // stream.
    auto member = [&](const QByteArray& s, qint32 size) { return one + Member("a.txt", size, s); };
    // Bytes 0 and 1 are the zlib header, so index 2 is the first byte of the deflate data.
    QByteArray damaged = stream;
    damaged[2] = char(0xFF); // block type 3 does not exist
    // The last byte belongs to the Adler-32 at the end. With one bit of it flipped the content
    // still inflates in full, and only the comparison of the check can refuse it.
    QByteArray wrongCheck = stream;
    wrongCheck[wrongCheck.size() - 1] = char(wrongCheck.at(wrongCheck.size() - 1) ^ 1);

    QTest::newRow("no member count") << QByteArray() << "member count cut short" << nothing;
    // The length is given because the bytes contain zeros; without it the array would end at the
    // first zero and hold one byte instead of three.
    QTest::newRow("member count of 3 bytes") << QByteArray("\x01\0\0", 3) << "member count cut short" << nothing;
    // The first member is complete and stays unpacked; the refusal comes where the second should
    // begin.
    QTest::newRow("more members counted than present") << Int32(2) + good << "name length cut short" << started;
    QTest::newRow("name length of 2 bytes") << one + QByteArray("\x05\0", 2) << "name length cut short" << nothing;
    QTest::newRow("name length 0") << one + Member("", qint32(content.size()), stream) << "name length 0" << nothing;
    QTest::newRow("name length below 0") << one + Int32(-3) + "abc"
                                         << "name length -3" << nothing;
    QTest::newRow("name length beyond the file")
        << one + Int32(1000) + "a.txt" + Int32(qint32(content.size())) + stream << "beyond the archive" << nothing;
    QTest::newRow("content size of 2 bytes")
        << one + Int32(5) + "a.txt" + QByteArray("\x10\0", 2) << "content size cut short" << nothing;
    // The stream is a valid one of no bytes, so it is the stated size alone that is refused. This
    // matches the writer, which makes no member for an empty file.
    QTest::newRow("content size 0") << member(Zlib(""), 0) << "content size 0" << nothing;
    QTest::newRow("content size below 0") << member(stream, -7) << "content size -7" << nothing;
    QTest::newRow("damaged stream") << member(damaged, qint32(content.size())) << "damaged stream" << started;
    QTest::newRow("wrong check") << member(wrongCheck, qint32(content.size())) << "incorrect data check" << started;
    // This row and the next state a size one byte off in each direction: one too many, so the
    // stream ends early, and one too few, so the stream yields a byte more than announced.
    QTest::newRow("stream ends before the content size")
        << member(stream, qint32(content.size()) + 1) << "ends after" << started;
    QTest::newRow("stream goes on after the content size")
        << member(stream, qint32(content.size()) - 1) << "more than the content size" << started;
    // Only one of the four Adler-32 bytes is left. The content can be inflated completely, but the
    // stream never reaches its end, so a full byte count alone must not pass as success.
    QTest::newRow("archive ends inside the stream")
        << member(stream.left(stream.size() - 3), qint32(content.size())) << "ends inside" << started;
    // Window bits of -15 make zlib write deflate data with no header or check, and 31 in the next
    // row is 15 plus 16, which selects the gzip wrapper. Only the zlib wrapper is accepted.
    QTest::newRow("raw deflate") << member(Zlib(content, 9, -15), qint32(content.size())) << "damaged stream"
                                 << started;
    QTest::newRow("gzip wrapper") << member(Zlib(content, 9, 31), qint32(content.size())) << "damaged stream"
                                  << started;
    QTest::newRow("preset dictionary") << member(Zlib(content, 9, 15, "Cerere"), qint32(content.size())) << "dictionary"
                                       << started;

    // Separators, drive prefixes, the dot entries, a zero byte, a control character, trailing dots
    // and spaces, and Windows device names in either case, with or without an extension. They are
    // refused on every platform, before a file is made.
    const QList<QByteArray> badNames = {
        "a\\b",    "a/b",      "c:x",       "C:",       ".",       "..",     QByteArray("a\0b", 3),
        "../evil", "..\\evil", "/tmp/evil", "CON",      "con.txt", "PRN",    "AUX.dbf",
        "NUL",     "Nul.tmp",  "COM1",      "com9.log", "LPT1",    "lpt9.x", "CON .txt",
        "evil.",   "evil ",    "tab\there"};
    // The zero byte is replaced in a copy, and for the row's title only, since %s would stop at
    // it. The member keeps the original name.
    for (const QByteArray& name : badNames)
        QTest::addRow("name %s", QByteArray(name).replace('\0', "\\0").constData())
            << one + Member(name, content) << "not a plain file name" << nothing;
}

void TestArchive::refusesDamagedOrHostile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QFETCH(QStringList, tree);
    // The tree is taken from the sandbox, one level above the target, so that a file written
    // beside the target, as for ../evil, would show up.
    const QString sandbox = Fresh("sandbox");
    QVERIFY(QDir(sandbox).mkdir("target"));
    const QString path = m_dir.filePath("refused.scf");
    QVERIFY(WriteFile(path, bytes));

    // A buffer of 3 bytes is shorter than any integer field of the format, so each one is read in
    // pieces. The target is not emptied between the passes: the second one meets the a.txt left by
    // the first and must end with the same tree.
    for (qint64 bufferSize : {qint64(3), archive::kReadBufferSize}) {
        QString why;
        QVERIFY(!UnpackArchive(path, sandbox + "/target", m_progress, &why, bufferSize));
        QVERIFY2(why.contains(reason), qPrintable(why));
        QCOMPARE(Tree(sandbox), tree);
    }
}

void TestArchive::countZeroUnpacksNothing() {
    // A count of 0 or below announces no member: nothing is read after it, and both readers
    // succeed having written nothing.
    const QString target = Fresh("zero");
    const QString path = m_dir.filePath("zero.scf");
    // A well-formed member, so that a reader that went past the count would unpack it and show up
    // in the empty tree and the zero counters.
    const QByteArray after = Member("a.txt", "bytes after the count are not read");
    for (const qint32 count : {0, -1, std::numeric_limits<qint32>::min()}) {
        for (const QByteArray& bytes : {Int32(count), Int32(count) + after}) {
            QVERIFY(WriteFile(path, bytes));
            QString reason;
            // Starts from values other than 0, so that the zeros expected below can only come from
            // UnpackArchive having set them.
            archive::UnpackCounts counts{7, 7};
            QVERIFY2(UnpackArchive(path, target, m_progress, &reason, archive::kReadBufferSize, 0, &counts),
                     qPrintable(reason));
            QVERIFY(Tree(target).isEmpty());
            QCOMPARE(counts.members, 0);
            QCOMPARE(counts.bytes, qint64(0));
            int members = 0;
            QVERIFY2(archive::VerifyArchive(
                         path, [&](const archive::Member&) { ++members; }, &reason),
                     qPrintable(reason));
            QCOMPARE(members, 0);
        }
    }
}

// Cuts the archive in the middle of the second stream: the error must name that member, and the
// first, already complete, must stay intact in the target.
void TestArchive::truncationInsideSecondMember() {
    const QString folder = Fresh("two");
    QVERIFY(WriteFile(folder + "/A.txt", RegisterLikeText(100)));
    QVERIFY(WriteFile(folder + "/B.bin", Noise(20000, 3)));
    const QString whole = m_dir.filePath("two.scf");
    WriteArchive(folder, whole, m_progress);
    QList<archive::Member> members;
    QVERIFY(archive::VerifyArchive(whole, [&](const archive::Member& m) { members << m; }));
    QCOMPARE(members.size(), 2);
    const archive::Member& second = members.at(1);
    // The stream begins after the two 4-byte integers and the name. For B.bin that is 4 + 5 + 4 =
    // 13 bytes past the member's offset.
    const qint64 streamStart = second.offset + 8 + second.rawName.size();

    const QString cut = m_dir.filePath("two-cut.scf");
    // Half of the compressed size is kept, which puts the cut well inside the stream and not in a
    // header field.
    QVERIFY(WriteFile(cut, ReadFile(whole).left(streamStart + second.compressedSize / 2)));
    const QString target = Fresh("two-target");
    QString reason;
    QVERIFY(!UnpackArchive(cut, target, m_progress, &reason));
    QVERIFY2(reason.startsWith("member 2 of 2"), qPrintable(reason));
    QCOMPARE(ReadFile(target + "/A.txt"), ReadFile(folder + "/A.txt"));
}

void TestArchive::neverWritesThroughWhatLiesInTarget_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("folder of the member's name") << "folder";
#ifndef Q_OS_WIN
    QTest::newRow("link out of the target") << "link";
#endif
}

// The entry in the way is A.TXT while the member is a.txt, so the match must ignore case even
// where the file system does not. Following the link would overwrite outside.txt, which is why its
// content is checked at the end.
void TestArchive::neverWritesThroughWhatLiesInTarget() {
    QFETCH(QString, kind);
    const QString sandbox = Fresh("occupied");
    const QString target = sandbox + "/target";
    QVERIFY(QDir().mkpath(target));
    QVERIFY(WriteFile(sandbox + "/outside.txt", "untouched"));
    if (kind == "folder")
        QVERIFY(QDir(target).mkdir("A.TXT"));
    else
        QVERIFY(QFile::link(sandbox + "/outside.txt", target + "/A.TXT"));
    const QString path = m_dir.filePath("occupied.scf");
    QVERIFY(WriteFile(path, Int32(1) + Member("a.txt", "overwrite")));
    QString reason;
    QVERIFY(!UnpackArchive(path, target, m_progress, &reason));
    QVERIFY2(reason.contains("taken"), qPrintable(reason));
    QCOMPARE(ReadFile(sandbox + "/outside.txt"), QByteArray("untouched"));
}

void TestArchive::namesDifferingInCaseAreRefused() {
    // The data folder holds one file per name ignoring case: a second member of the same name
    // would replace the first without a word. Both readers refuse it; the first is left alone.
    const QString path = m_dir.filePath("case.scf");
    // Tip.txt lies between the two equal names, so comparing a member only with the one before it
    // would not find the repeat.
    for (const QByteArray& second : {QByteArray("regis.dbf"), QByteArray("Regis.Dbf")}) {
        QVERIFY(WriteFile(path,
                          Int32(3) + Member("REGIS.DBF", "first") + Member("Tip.txt", "x") + Member(second, "second")));
        const QString target = Fresh("case");
        QString reason;
        QVERIFY(!UnpackArchive(path, target, m_progress, &reason));
        const QString expected = QStringLiteral("member 3 of 3: %1 has the name of the earlier member REGIS.DBF")
                                     .arg(QString::fromLatin1(second));
        QVERIFY2(reason.startsWith(expected), qPrintable(reason));
        // The members before the refused one stay unpacked, and the first keeps its own spelling
        // and content.
        QCOMPARE(Tree(target), QStringList({"REGIS.DBF", "Tip.txt"}));
        QCOMPARE(ReadFile(target + "/REGIS.DBF"), QByteArray("first"));
        // Cleared so that the text checked next must come from VerifyArchive and not from the
        // refusal above.
        reason.clear();
        QVERIFY(!archive::VerifyArchive(path, {}, &reason));
        QVERIFY2(reason.startsWith(expected), qPrintable(reason));
    }
}

void TestArchive::manyMembersKeepTheNameRules() {
    // Thousands of members, one equal ignoring case to what already lies in the target: it
    // replaces that file under the name found there; a folder in the target still refuses its
    // member at the end.
    const QString target = Fresh("many");
    QVERIFY(WriteFile(target + "/Regis.dbf", "old"));
    QVERIFY(QDir(target).mkdir("Sub"));
    const int count = 3000;
    // Two members follow the numbered ones, so the count is 3002; a wrong count would change which
    // refusal the test sees.
    QByteArray bytes = Int32(count + 2);
    QStringList expected{"Regis.dbf", "Sub/"};
    for (int i = 0; i < count; ++i) {
        // Padded to four digits: 7 gives m0007.txt, whose content is the unpadded number.
        const QString name = QStringLiteral("m%1.txt").arg(i, 4, 10, QLatin1Char('0'));
        bytes += Member(name.toLatin1(), QByteArray::number(i));
        expected << name;
    }
    // REGIS.DBF is member 3001 and replaces the old file; sub is member 3002 and meets the folder
    // Sub. The refused one comes last so that everything before it is already written.
    bytes += Member("REGIS.DBF", "new") + Member("sub", "refused");
    const QString path = m_dir.filePath("many.scf");
    QVERIFY(WriteFile(path, bytes));
    QString reason;
    QVERIFY(!UnpackArchive(path, target, m_progress, &reason));
    // arg() replaces both %1 with the same number, giving "member 3002 of 3002".
    QVERIFY2(reason.startsWith(QStringLiteral("member %1 of %1: sub is taken").arg(count + 2)), qPrintable(reason));
    expected.sort();
    // Regis.dbf is expected in its old spelling and no REGIS.DBF beside it, which on a
    // case-sensitive file system would be a second file.
    QCOMPARE(Tree(target), expected);
    QCOMPARE(ReadFile(target + "/Regis.dbf"), QByteArray("new"));
    QCOMPARE(ReadFile(target + "/m0007.txt"), QByteArray("7"));
    QCOMPARE(ReadFile(target + "/m2999.txt"), QByteArray("2999"));
}

// The guiless main runs the slots with a QCoreApplication, so no display is needed. The class is
// declared in this source file, which is why its moc output is included after it.
QTEST_GUILESS_MAIN(TestArchive)
#include "test_archive.moc"
