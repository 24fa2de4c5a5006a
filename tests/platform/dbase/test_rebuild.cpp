// Pack and new column over tables of several blocks: the new file holds exactly the records it
// should, byte for byte, whatever the pattern of deleted records and the blocks they fall in.
#include "platform/dbase/Engine.h"
#include "platform/dbase/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace dbase;

namespace {

// Compares the raw bytes of a table file before and after a rebuild, so that a misplaced, lost or
// altered byte shows even where the table would still open. MakeTable writes the rows, the tests
// mark some deleted, and the file is read whole before and after Pack or AddColumn. Record counts
// and deletion patterns are chosen around the number of records in a block. The last test looks
// instead at the descriptors the process still holds. A file that cannot be opened reads as empty.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Reads four bytes, lowest first; the caller must make sure that at + 3 lies inside the array. The
// casts to uchar keep bytes above 127 from turning negative where char is signed. Bytes 20 4E 00
// 00 in hexadecimal give 0x4E20, which is 20000.
quint32 U32At(const QByteArray& b, int at) {
    return quint32(uchar(b[at])) | quint32(uchar(b[at + 1])) << 8 | quint32(uchar(b[at + 2])) << 16 |
           quint32(uchar(b[at + 3])) << 24;
}

// 255 columns of 254 characters: records of 64,771 bytes, eight to a block of the rebuild.
QList<ColumnDef> WideColumns() {
    QList<ColumnDef> columns;
    // The 255 fields take 64,770 bytes; the deletion mark in front of each record is the one byte
    // more.
    for (int i = 0; i < 255; ++i)
        columns.append({QStringLiteral("C%1").arg(i), 'C', 254, 0});
    return columns;
}

// Records of 62 bytes, some 8,400 to a block.
QList<ColumnDef> NarrowColumns() {
    // The widths add up to 61, and the deletion mark makes 62.
    return {{QStringLiteral("NUME"), 'C', 20, 0}, {QStringLiteral("NR"), 'N', 10, 0},
            {QStringLiteral("SUMA"), 'N', 12, 2}, {QStringLiteral("ZI"), 'D', 8, 0},
            {QStringLiteral("OK"), 'L', 1, 0},    {QStringLiteral("RATA"), 'F', 10, 3}};
}

// A table of `count` records, each different from the others in its first and last column.
void MakeTable(const QString& path, bool wide, int count) {
    const QList<ColumnDef> columns = wide ? WideColumns() : NarrowColumns();
    Table::Create(path, columns);
    QList<QVariantMap> rows;
    for (int i = 0; i < count; ++i) {
        QVariantMap row;
        row.insert(columns.first().name, QStringLiteral("R%1").arg(i));
        // With the number at both ends of a wide record, a copy that is cut short or joined to the
        // wrong neighbour shows up.
        if (wide)
            row.insert(columns.last().name, QStringLiteral("L%1").arg(i));
        else
            row.insert(QStringLiteral("NR"), i);
        rows.append(row);
    }
    Table::Open(path)->AppendMany(rows);
}

using Deleted = std::function<bool(int)>;

} // namespace

class TestRebuild : public QObject {
    Q_OBJECT
private slots:
    void packKeepsTheLiveRecords_data();
    void packKeepsTheLiveRecords();
    void newColumnOverSeveralBlocks();
    void oldFileClosedOnceWaitedFor();
};

void TestRebuild::packKeepsTheLiveRecords_data() {
    QTest::addColumn<bool>("wide");
    QTest::addColumn<int>("count");
    // The rows wrap each lambda in Deleted because the type streamed in must be exactly the type
    // of the column.
    QTest::addColumn<Deleted>("deleted");
    // At eight to a block, 40 wide records fill five blocks; 20,000 narrow ones reach into a
    // third.
    const int wide = 40, narrow = 20000;
    QTest::newRow("wide, none deleted") << true << wide << Deleted([](int) { return false; });
    // Nothing is left but the header and the end mark.
    QTest::newRow("wide, all deleted") << true << wide << Deleted([](int) { return true; });
    QTest::newRow("wide, first and last") << true << wide << Deleted([](int i) { return i == 0 || i == 39; });
    QTest::newRow("wide, every other") << true << wide << Deleted([](int i) { return i % 2 == 1; });
    // Deletes records 6 to 18: the last two of the first block, the whole second block and the
    // first three of the third.
    QTest::newRow("wide, a run across blocks") << true << wide << Deleted([](int i) { return i >= 6 && i < 19; });
    // Deletes 7, 15, 23, 31 and 39, so each block ends in a gap and 35 records stay.
    QTest::newRow("wide, last of each block") << true << wide << Deleted([](int i) { return i % 8 == 7; });
    QTest::newRow("narrow, none deleted") << false << narrow << Deleted([](int) { return false; });
    // Leaves runs of 96 live records between single deleted ones, starting from record 3.
    QTest::newRow("narrow, every 97th") << false << narrow << Deleted([](int i) { return i % 97 == 3; });
    QTest::newRow("narrow, every 2000th") << false << narrow << Deleted([](int i) { return i % 2000 == 0; });
    // The 1,100 deleted records lie on both sides of the first block's end.
    QTest::newRow("narrow, a run across blocks")
        << false << narrow << Deleted([](int i) { return i >= 8000 && i < 9100; });
    // Whole blocks pass without a live record before the single one to be kept, at the very end.
    QTest::newRow("narrow, all but the last") << false << narrow << Deleted([](int i) { return i != 19999; });
}

// The packed file is the old header (its count, date and change counter apart), the live records
// in their order and the end mark.
void TestRebuild::packKeepsTheLiveRecords() {
    QFETCH(bool, wide);
    QFETCH(int, count);
    QFETCH(Deleted, deleted);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("P.DBF"));
    MakeTable(path, wide, count);
    int headerLength = 0, recordLength = 0;
    {
        auto t = Table::Open(path);
        headerLength = t->HeaderLength();
        recordLength = t->RecordLength();
        for (int i = 0; i < count; ++i) {
            if (deleted(i))
                t->MarkDeleted(quint32(i));
        }
    }
    const QByteArray before = ReadAll(path);
    // The expected file is put together from the old bytes alone, without the code under test, and
    // each live record is taken with its deletion mark.
    QByteArray expected = before.left(headerLength);
    quint32 live = 0;
    for (int i = 0; i < count; ++i) {
        if (!deleted(i)) {
            expected += before.mid(headerLength + qsizetype(i) * recordLength, recordLength);
            ++live;
        }
    }
    expected += '\x1A';

    Table::Pack(path);
    const QByteArray after = ReadAll(path);
    // The sizes are compared first, because the reads at fixed offsets below need a file that has
    // at least its header.
    QCOMPARE(after.size(), expected.size());
    QCOMPARE(U32At(after, 4), live);
    // The change counter goes up by exactly one for a pack, also when no record was deleted.
    QCOMPARE(U32At(after, 16), U32At(before, 16) + 1);
    // Bytes 1 to 3 hold the date, which depends on the day of the run; 4 to 7 and 16 to 19 were
    // checked just above. Taking them over from the new file lets the comparison below cover every
    // other byte.
    for (int at : {1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19})
        expected[at] = after[at];
    QVERIFY(after == expected);
    QCOMPARE(Table::Open(path)->RecordCount(), live);
    // No working file may stay behind beside the table.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("P.DBF")});
}

// Every record, deleted or not, gets the new column's value, across blocks and write boundaries.
void TestRebuild::newColumnOverSeveralBlocks() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("N.DBF"));
    const int count = 20000;
    MakeTable(path, false, count);
    // This record lies close to the end of the first block, and its deletion mark must survive the
    // rebuild.
    Table::Open(path)->MarkDeleted(8455);
    const QByteArray before = ReadAll(path);
    // Both lengths are two-byte numbers, and the mask drops the upper two of the four bytes read:
    // at offset 8 those belong to the record length that follows.
    const int oldHeader = U32At(before, 8) & 0xFFFF, oldLength = U32At(before, 10) & 0xFFFF;
    Table::AddColumn(path, {QStringLiteral("EXT"), 'C', 5, 0}, QStringLiteral(".pdf"));
    const QByteArray after = ReadAll(path);
    const int newHeader = U32At(after, 8) & 0xFFFF, newLength = U32At(after, 10) & 0xFFFF;
    // A column adds one 32-byte descriptor to the header.
    QCOMPARE(newHeader, oldHeader + 32);
    QCOMPARE(newLength, oldLength + 5);
    QCOMPARE(U32At(after, 4), quint32(count));
    // 20,000 records of 67 bytes make 1,340,000, with the header before them and the end mark
    // after.
    QCOMPARE(after.size(), qsizetype(newHeader) + qsizetype(count) * newLength + 1);
    for (int i = 0; i < count; ++i) {
        const QByteArray record = after.mid(newHeader + qsizetype(i) * newLength, newLength);
        // The old record must come first, unchanged from its deletion mark on, then the four
        // characters of the value and one blank to fill the width of 5.
        if (record != before.mid(oldHeader + qsizetype(i) * oldLength, oldLength) + QByteArray(".pdf "))
            QFAIL(qPrintable(QStringLiteral("record %1 differs").arg(i)));
    }
    QCOMPARE(after.back(), '\x1A');
    auto t = Table::Open(path);
    QCOMPARE(t->ReadValue(8455, t->FieldIndex(QStringLiteral("EXT"))).toString(), QStringLiteral(".pdf"));
}

// The replaced file is closed behind the rebuild; once the engine has waited for it, the process
// holds no descriptor of it.
void TestRebuild::oldFileClosedOnceWaitedFor() {
#ifndef Q_OS_LINUX
    QSKIP("reads the process's descriptors from /proc");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("C.DBF"));
    MakeTable(path, false, 100);
    // Linux adds "(deleted)" to the link target of a descriptor whose file has been removed or
    // replaced. The links then point to nothing, and QDir lists such links only with the System
    // filter. The directory test leaves out files that others in the process hold.
    auto openDeleted = [&] {
        int n = 0;
        for (const QFileInfo& fd :
             QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::AllEntries | QDir::System)) {
            const QString target = fd.symLinkTarget();
            if (target.startsWith(dir.path()) && target.endsWith(QStringLiteral("(deleted)")))
                ++n;
        }
        return n;
    };
    Engine engine;
    // Two rebuilds in a row replace the file twice, so there are two old files to close.
    engine.Pack(path);
    engine.AddColumn(path, {QStringLiteral("EXT"), 'C', 5, 0});
    // Without this wait the count below could still meet an old file that is about to be closed.
    engine.WaitForClosing();
    QCOMPARE(openDeleted(), 0);
    QCOMPARE(int(engine.Open(path)->RecordCount()), 100);
#endif
}

QTEST_GUILESS_MAIN(TestRebuild)
#include "test_rebuild.moc"
