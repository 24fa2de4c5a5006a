// The dBase table engine: reading every level, writing what independent readers read back,
// pack and add column, locks between processes, typed queries and their caches.
#include "platform/dbase/Query.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Charset.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"
#include "platform/dbase/Table.h"
#include "platform/dbase/Engine.h"
#include "platform/base/Error.h"
#include "tests/support/Witness.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using dbase::ColumnDef;
using dbase::Query;
using dbase::Table;

namespace {

// The path is built from the SC_SOURCE_DIR environment variable, so the test run must set it to
// the root of the source tree. Unset, it gives an empty string and the path starts at /tests,
// where the copies and opens that follow fail.
QString Fixture(const QString& name) {
    return qEnvironmentVariable("SC_SOURCE_DIR") + QStringLiteral("/tests/fixtures/dbase/") + name;
}

// Hashes the content alone, not the timestamps or the permissions. The tests take it before and
// after an operation to show that not one byte of the table moved.
QByteArray Digest(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// The helper program that plays the other station. DBASE_CHILD must be a macro holding a string
// literal, because QStringLiteral works on literals and not on variables.
QString Child() {
    return QStringLiteral(DBASE_CHILD);
}

// Runs the helper to its end, so its change is already in the file when the caller's next line
// reads the table. A crash or a non-zero exit code gives false; err, when passed, receives what
// the helper wrote to its error channel.
bool RunChild(const QStringList& args, QString* err = nullptr) {
    QProcess p;
    p.start(Child(), args);
    p.waitForFinished(60000);
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A child that keeps the table open (or a write section held) until it is told to stop.
struct HeldChild {
    QProcess p;
    // Blocks until the helper prints its first line, by which time it has the table in the state
    // asked for. Any line other than "ready", or none within 30 seconds, leaves ready false, so
    // the caller has to check that flag before relying on the hold.
    HeldChild(const QString& what, const QStringList& args) {
        p.start(Child(), QStringList{what} + args);
        p.waitForReadyRead(30000);
        ready = p.readLine().trimmed() == "ready";
    }
    // Closing the helper's standard input is the signal to stop. Waiting for it to finish means
    // its handles and locks are gone once the enclosing block ends, which the statement after the
    // block may depend on.
    ~HeldChild() {
        p.closeWriteChannel();
        p.waitForFinished(30000);
    }
    // The default is in place before the constructor's body runs, although the member stands below
    // it.
    bool ready = false;
};

// The tests also address these columns by position: NUME is 0, NR 1, SUMA 2, ZI 3, OK 4 and RATA
// 5. Some values are chosen to just fill or just exceed the widths, so changing the order or a
// width here breaks checks far below.
QList<ColumnDef> SampleColumns() {
    return {{QStringLiteral("NUME"), 'C', 20, 0}, {QStringLiteral("NR"), 'N', 10, 0},
            {QStringLiteral("SUMA"), 'N', 12, 2}, {QStringLiteral("ZI"), 'D', 8, 0},
            {QStringLiteral("OK"), 'L', 1, 0},    {QStringLiteral("RATA"), 'F', 10, 3}};
}

// Keeps the order of the record numbers it is given, so the list shows a query's order as well as
// its matches.
QStringList Texts(Table& t, const std::vector<quint32>& records, const QString& column) {
    QStringList out;
    for (quint32 r : records)
        out << t.ReadValue(r, t.FieldIndex(column)).toString();
    return out;
}

// The live records whose first field begins with "N", by that field with ties in file order: what
// a query ordered by it must give, read record by record.
std::vector<quint32> ByFirstField(Table& t) {
    std::vector<std::pair<QString, quint32>> rows;
    // Refresh is needed to count the records that other processes have appended since the table
    // was last looked at; a count held from earlier would leave them out.
    const quint32 count = t.Refresh();
    for (quint32 r = 0; r < count; ++r) {
        bool deleted = false;
        const QString name = t.ReadRecord(r, &deleted).at(0).toString();
        if (!deleted && name.startsWith(QLatin1Char('N')))
            rows.push_back({name, r});
    }
    // The rows were collected in ascending record number, so a stable sort leaves equal names in
    // file order. The comparison goes by code unit, which suits the plain ASCII names used here:
    // N0 before N4 before NA before NOU.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<quint32> out;
    for (const auto& row : rows)
        out.push_back(row.second);
    return out;
}

// A filter and an order over NUME and NR, and the rows it must give read record by record.
struct RowsCase {
    double low, high; // NR range
    QString prefix;   // NUME begins with, empty for none; an empty NR is in no range
    bool byName;      // ordered by NUME descending, else by NR ascending
    // Builds the engine's side of the case, while Expected works out the same rows without any
    // query. The two must stay in step: a condition added to one has to be added to the other.
    Query MakeQuery() const {
        Query q;
        q.Range(QStringLiteral("NR"), low, high);
        if (!prefix.isEmpty())
            q.BeginsWith(QStringLiteral("NUME"), prefix);
        return byName ? q.OrderBy(QStringLiteral("NUME"), true) : q.OrderBy(QStringLiteral("NR"));
    }
    // Reads every record and applies the conditions by hand, so it shares neither the query code
    // nor its kept order with what it checks. It is worked out anew on each call and so follows
    // the table's changes.
    std::vector<quint32> Expected(Table& t) const {
        struct Row {
            QString name;
            double nr;
            quint32 record;
        };
        std::vector<Row> rows;
        const quint32 count = t.Refresh();
        for (quint32 r = 0; r < count; ++r) {
            bool deleted = false;
            const QVariantList v = t.ReadRecord(r, &deleted);
            // An empty NR converts to 0 here, which would fall inside a range such as 0 to 99.
            // That is why the next condition also asks whether the value is null.
            const double nr = v.at(1).toDouble();
            if (!deleted && !v.at(1).isNull() && nr >= low && nr <= high && v.at(0).toString().startsWith(prefix))
                rows.push_back({v.at(0).toString(), nr, r});
        }
        // The descending order is made with a greater-than comparison and not by reversing an
        // ascending list. Equal names therefore stay in file order in both directions, and the
        // engine is held to the same rule.
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const Row& a, const Row& b) { return byName ? a.name > b.name : a.nr < b.nr; });
        std::vector<quint32> out;
        for (const Row& row : rows)
            out.push_back(row.record);
        return out;
    }
};

// Every way of reading a result set agrees with the expected record numbers: row to record in
// order, at random and backwards, record to row for every record, and Find.
void CheckRows(Table& t, const dbase::ResultSet& rs, const std::vector<quint32>& expected, QRandomGenerator& random) {
    // A failed check returns from this function but does not stop the test that called it. Callers
    // have to ask QTest::currentTestFailed() before they go on.
    QCOMPARE(rs.Count(), qsizetype(expected.size()));
    QCOMPARE(rs.Records(), expected);
    // The middle rows first and last: after a reopen the last row read is no guide.
    const qsizetype middle = rs.Count() / 2;
    for (qsizetype row = middle; row < std::min(rs.Count(), middle + 2); ++row)
        QCOMPARE(rs.RecordNumber(row), expected[size_t(row)]);
    for (qsizetype row = 0; row < rs.Count(); ++row)
        QCOMPARE(rs.RecordNumber(row), expected[size_t(row)]);
    // Going backwards in steps of 7 makes each read land before the previous one and not next to
    // it, so a reader that only walks forward from its last position would give itself away.
    for (qsizetype row = rs.Count() - 1; row >= 0; row -= 7)
        QCOMPARE(rs.RecordNumber(row), expected[size_t(row)]);
    // The test on Count() is needed besides the loop limit: an empty result has no row to draw,
    // and bounded(0) has no valid answer.
    for (int k = 0; k < 300 && rs.Count() > 0; ++k) {
        const qsizetype row = qsizetype(random.bounded(quint32(rs.Count())));
        QCOMPARE(rs.RecordNumber(row), expected[size_t(row)]);
    }
    // One past the last row and one before the first must both throw, for an empty result too,
    // where row 0 is already out of range.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, rs.RecordNumber(rs.Count()));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, rs.RecordNumber(-1));
    // The inverse of expected: the row at which each record stands, or -1 for a record outside the
    // result. It has one slot more than there are records, so the loop below also asks about a
    // record number just past the end and expects -1 for it.
    std::vector<qsizetype> rowOf(t.RecordCount() + 1, -1);
    for (size_t i = 0; i < expected.size(); ++i)
        rowOf[expected[i]] = qsizetype(i);
    for (quint32 r = 0; r <= t.RecordCount(); ++r)
        QCOMPARE(rs.RowOfRecord(r), rowOf[r]);
    // Find must give the first row holding a value, not just any of them. The value is taken from
    // the last row so that earlier rows may share it: if the last three rows all have NR 99, the
    // first of those three is the answer. The value is read from the table as it stands now, also
    // for result sets opened before a change.
    if (!expected.empty()) {
        const QVariant nr = t.ReadValue(expected.back(), 1);
        qsizetype first = -1;
        for (size_t i = 0; i < expected.size() && first < 0; ++i)
            if (t.ReadValue(expected[i], 1) == nr)
                first = qsizetype(i);
        QCOMPARE(rs.Find(QStringLiteral("NR"), nr), first);
    }
    // The middle row once more, after RowOfRecord and Find, to show that those calls do not
    // disturb later reads by row.
    if (middle < rs.Count())
        QCOMPARE(rs.RecordNumber(middle), expected[size_t(middle)]);
}
} // namespace

// Qt Test runs the private slots in the order they are declared; a slot whose name ends in _data
// fills the rows for the test of the same name, which then runs once per row. Nearly every test
// works in a temporary folder of its own. The exceptions are queries, which shares one folder
// among its rows, and readsLevel7Values, which reads its fixture where it lies.
class TestDbase : public QObject {
    Q_OBJECT

private slots:
    void readsFixtures_data();
    void readsFixtures();
    void readsLevel7Values();
    void rejectsBadFiles_data();
    void rejectsBadFiles();
    void writtenTableReadByWitnesses();
    void packAndAddColumn();
    void exclusiveUseRefusedWhileOpenElsewhere();
    void reopenSeesOtherProcessChanges();
    void reopenSeesForeignChangeOfSameSize();
    void appendsFromTwoStationsAtOnce();
    void compactRowsMatchPlainRows();
    void writeSectionBlocksOtherWriters();
    void nestedReadsKeepTheOuterLock();
    void queries_data();
    void queries();
    void orderAndDistinct();
    void stoppedAppendReadsAsBefore();
    void stoppedCreationScratchRemoved();
    void stoppedRebuildKeepsOldTable();
    void enginesKeepTheirOwnTables();
    void storedDatesReadAsParsed_data();
    void storedDatesReadAsParsed();
    void badValuesRefused();
    void valuesWiderThanTheirColumnRefused_data();
    void valuesWiderThanTheirColumnRefused();
    void keptColumnsFollowTheFile_data();
    void keptColumnsFollowTheFile();
    void byteSearchFollowsTheFile();
    void dictionaryOrderEqualsComparison();
    void parallelDecodeEqualsSerial_data();
    void parallelDecodeEqualsSerial();
};

// The values of each row must come in the order of these columns, since they are matched by
// position. The field names are joined with commas in file order, and the first value is compared
// as text, so a number stands there as "7" or "10".
void TestDbase::readsFixtures_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("codePage");
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("fields");
    QTest::addColumn<QString>("firstText"); // first field of record 0
    QTest::newRow("python3-dbf level III") << "db3_old_regis.dbf" << 0x03 << 1250 << 3
                                           << "NR,IDREGIS,DINDATA,MODINR,FELINR,CUSCAD,DATASCAD,CURASP,DATARASP,SOLUT,"
                                              "DATASOLUT,PARTENER,TIPUL,CONTINUT,LIN1,LIN2,DESTINATAR,LUCRARE,COMPART"
                                           << "7";
    QTest::newRow("python3-dbf with memo") << "db3_memo.dbf" << 0x83 << 1250 << 2 << "NAME,NOTE,QTY,OK"
                                           << "ŞOSEA";
    QTest::newRow("level IV with memo") << "db4_memo.dbf" << 0x8B << 1250 << 3 << "NUME,NOTA,ZI,RATA,OK"
                                        << "Vâlcea";
    QTest::newRow("GDAL level III")
        << "gdal_regis.dbf" << 0x03 << 1250 << 2
        << "IDREGIS,NR,PARTENER,DINDATA,MODINR,FELINR,CUSCAD,CURASP,SOLUT,TIPUL,CONTINUT,LIN1,LIN2,DESTINATAR"
        << "10";
    QTest::newRow("level 7") << "level7.dbf" << 0x04 << 1252 << 3 << "DENUMIRE,VALOARE,ZI,ACTIV,CANT,PRET,CAND,CHEIE"
                             << "Cafea";
    QTest::newRow("count past the end") << "count_mismatch.dbf" << 0x03 << 1250 << 2 << "NUME,NR"
                                        << "Ana";
    // The same kind of letters stored under another code page: this text comes out right only if
    // the bytes are decoded by the page of this table and not by the 1250 that most of the other
    // fixtures use.
    QTest::newRow("code page 852") << "cp852.dbf" << 0x03 << 852 << 1 << "NUME"
                                   << "Ţară şi ăâî";
}

void TestDbase::readsFixtures() {
    QFETCH(QString, file);
    QFETCH(int, version);
    QFETCH(int, codePage);
    QFETCH(int, records);
    QFETCH(QString, fields);
    QFETCH(QString, firstText);
    QTemporaryDir dir;
    const QString path = dir.filePath(file);
    // The test works on a copy, so that a reader that did write something would be caught by the
    // digest without spoiling the fixture for later runs.
    QVERIFY(QFile::copy(Fixture(file), path));
    const QByteArray before = Digest(path);
    {
        // The table lives only inside this block. It is closed before the second digest is taken,
        // so the check also covers anything that closing might write.
        auto t = Table::Open(path);
        QCOMPARE(int(t->VersionByte()), version);
        QCOMPARE(t->CodePage(), codePage);
        QCOMPARE(int(t->RecordCount()), records);
        QStringList names;
        for (const auto& f : t->Fields())
            names << f.name;
        QCOMPARE(names.join(','), fields);
        QCOMPARE(t->ReadValue(0, 0).toString(), firstText);
        // Every record decodes; the queries see the same count.
        for (quint32 r = 0; r < t->RecordCount(); ++r)
            t->ReadRecord(r);
    }
    QCOMPARE(Digest(path), before); // reading writes nothing
}

// Values are addressed by position, in the field order listed for level7.dbf above: DENUMIRE is 0,
// VALOARE 1, ZI 2, ACTIV 3, CANT 4, PRET 5, CAND 6 and CHEIE 7. The negative numbers check that
// the sign survives decoding.
void TestDbase::readsLevel7Values() {
    auto t = Table::Open(Fixture(QStringLiteral("level7.dbf")));
    QCOMPARE(t->Level(), 7);
    bool deleted = false;
    QVariantList r0 = t->ReadRecord(0, &deleted);
    QVERIFY(!deleted);
    QCOMPARE(r0[1].toDouble(), 12.5);
    QCOMPARE(r0[2].toDate(), QDate(2024, 2, 29));
    QCOMPARE(r0[3].toBool(), true);
    QCOMPARE(r0[4].toLongLong(), -7);
    QCOMPARE(r0[5].toDouble(), 3.25);
    QCOMPARE(r0[6].toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10)));
    QCOMPARE(r0[7].toLongLong(), 1);
    // A deleted record can still be read by its number. Leaving it out is the work of the queries;
    // here only the flag tells it apart.
    t->ReadRecord(1, &deleted);
    QVERIFY(deleted);
    QVariantList r2 = t->ReadRecord(2);
    QCOMPARE(r2[0].toString(), QStringLiteral("?uic?")); // 1252 has no Ţ ă; stored as '?'
    // Empty number, date and logical values must come back as null, which is different from 0 or
    // false. In the same record CANT and PRET do hold values, so the nulls are decided column by
    // column.
    QVERIFY(r2[1].isNull());
    QVERIFY(r2[2].isNull());
    QVERIFY(r2[3].isNull());
    QCOMPARE(r2[4].toLongLong(), 123456);
    QCOMPARE(r2[5].toDouble(), -0.5);
    // Queries over binary numbers; the deleted record never shows.
    QCOMPARE(Query().Range(QStringLiteral("CANT"), -10, 10).Run(*t), (std::vector<quint32>{0}));
}

// A row gives either raw bytes or the name of a fixture; an empty fixture name means the bytes are
// used. The expected text is a fragment of the error message, so each kind of damage has to be
// reported for what it is and not just refused.
void TestDbase::rejectsBadFiles_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("expected");
    QTest::newRow("record length lies") << QByteArray() << "bad_reclen.dbf"
                                        << "tabel deteriorat (lungimea inregistrarii";
    QTest::newRow("header past the end") << QByteArray() << "bad_headerlen.dbf"
                                         << "depaseste sfarsitul fisierului";
    QTest::newRow("descriptor past the header") << QByteArray() << "desc_past_header.dbf"
                                                << "descrierile coloanelor depasesc antetul";
    QTest::newRow("foreign file") << QByteArray() << "not_a_table.dbf"
                                  << "nu este un tabel dBase";
    QTest::newRow("too short") << QByteArray("\x03\x7e\x01", 3) << ""
                               << "fisierul este prea scurt";
    // The first 50 bytes of a good table hold the 32-byte header and 18 of the 32 bytes of the
    // first column descriptor. The header alone reads well, but the length it announces lies past
    // the end of this file.
    QFile f(Fixture(QStringLiteral("count_mismatch.dbf")));
    f.open(QIODevice::ReadOnly);
    QTest::newRow("cut in the descriptors") << f.read(50) << ""
                                            << "depaseste sfarsitul fisierului";
    // The 40 zero bytes make the file longer than a 32-byte table header, so that the refusal
    // comes from the version byte, as the expected message says, and not from the length.
    QTest::newRow("foxpro") << QByteArray(1, '\x30') + QByteArray(40, '\0') << ""
                            << "octetul de versiune 0x30";
}

void TestDbase::rejectsBadFiles() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, fixture);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("BAD.DBF"));
    if (fixture.isEmpty()) {
        // The file object ends with this block, which writes out its buffer; the digest and the
        // table engine then see all the bytes.
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    } else {
        QFile::copy(Fixture(fixture), path);
    }
    const QByteArray before = Digest(path);
    // The three ways into a table, namely open, pack and add column, must refuse the same file
    // with the same reason. Pack and AddColumn matter most here, because they would otherwise
    // replace the file.
    for (int op = 0; op < 3; ++op) {
        try {
            if (op == 0)
                Table::Open(path);
            else if (op == 1)
                Table::Pack(path);
            else
                Table::AddColumn(path, {QStringLiteral("X"), 'C', 3, 0});
            QFAIL("no error");
        } catch (const sc::Error& e) {
            // The message has to name the table as well as the reason, since a user with many
            // tables open could not tell which of them is damaged.
            QVERIFY2(e.Message().contains(QStringLiteral("BAD.DBF")), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(expected), qPrintable(e.Message()));
        }
    }
    // A refused rebuild must leave no trace: the bad file stays byte for byte as it was, and no
    // replacement file remains beside it.
    QCOMPARE(Digest(path), before);
    QVERIFY(!QFile::exists(Table::ReplacementPath(path)));
    // Opening a missing table is an error and must not create an empty one.
    QVERIFY_THROWS_EXCEPTION(sc::Error, Table::Open(dir.filePath(QStringLiteral("MISSING.DBF"))));
}

// The engine writes a table and three readers that share no code with it say what they find. A
// mistake made alike in our writer and our reader would pass every test that uses only the two of
// them.
void TestDbase::writtenTableReadByWitnesses() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("dbfread")), "python3-dbfread");
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("dbf")), "python3-dbf");
    SC_REQUIRE_WITNESS(witness::HasProgram(QStringLiteral("ogrinfo")), "gdal-bin");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("T.DBF"));
    Table::Create(path, SampleColumns());
    {
        // The block closes the table before the other programs open the file, so they read what is
        // finally on disk.
        auto t = Table::Open(path);
        t->Append({{"NUME", QStringLiteral("Ştefan Ţăranu")},
                   {"NR", 12},
                   {"SUMA", -3.5},
                   {"ZI", QDate(2024, 2, 29)},
                   {"OK", true},
                   {"RATA", 0.125}});
        // Just one column is given. The others must be stored as blanks, which the readers below
        // report as missing values and not as zeros.
        t->Append({{"NUME", QStringLiteral("gol")}});
        t->Append({{"NUME", QStringLiteral("de şters")}, {"NR", 1}});
        // These values fill their columns to the last character: 9999999999 takes the ten digits
        // of NR, and 123456789.99 takes nine digits, the point and two decimals, the whole twelve
        // of SUMA. The first one needs qint64 because it does not fit in a 32-bit int.
        t->Append({{"NUME", QStringLiteral("Îngheţată")},
                   {"NR", qint64(9999999999)},
                   {"SUMA", 123456789.99},
                   {"ZI", QDate(1900, 1, 1)},
                   {"OK", false}});
        t->Update(1, {{"NR", 5}, {"NUME", QStringLiteral("țâță")}}); // comma below stored as cedilla
        t->MarkDeleted(2);
    }
    // Values are turned into text so that dates and numbers can pass through JSON, while None
    // stays null and can be told from an empty text. dbfread goes over the records that are not
    // deleted.
    const char* script = R"(
import sys, json, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1250')
print(json.dumps([{k: (str(v) if v is not None else None) for k, v in r.items()} for r in t], ensure_ascii=False))
)";
    const auto r = witness::RunPython(QString::fromLatin1(script), {path});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    const QJsonArray rows = QJsonDocument::fromJson(r.out).array();
    // Four records were appended and record 2 was deleted, so row 2 of this list is record 3 of
    // the file.
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[0]["NUME"].toString(), QStringLiteral("Ştefan Ţăranu"));
    QCOMPARE(rows[0]["NR"].toString(), QStringLiteral("12"));
    QCOMPARE(rows[0]["SUMA"].toString(), QStringLiteral("-3.5"));
    QCOMPARE(rows[0]["ZI"].toString(), QStringLiteral("2024-02-29"));
    QCOMPARE(rows[0]["OK"].toString(), QStringLiteral("True"));
    QCOMPARE(rows[0]["RATA"].toString(), QStringLiteral("0.125"));
    QCOMPARE(rows[1]["NUME"].toString(), QStringLiteral("ţâţă"));
    QCOMPARE(rows[1]["NR"].toString(), QStringLiteral("5"));
    QVERIFY(rows[1]["ZI"].isNull());
    QVERIFY(rows[1]["SUMA"].isNull());
    QCOMPARE(rows[2]["NR"].toString(), QStringLiteral("9999999999"));
    QCOMPARE(rows[2]["SUMA"].toString(), QStringLiteral("123456789.99"));
    QCOMPARE(rows[2]["ZI"].toString(), QStringLiteral("1900-01-01"));

    // This library takes the code page from the table's header, so it checks the mark our writer
    // leaves there. It also counts deleted records: "cp1250 4 1" means four records, one of them
    // deleted, and t[3] is the fourth record of the file.
    const char* script2 = R"(
import sys, dbf
t = dbf.Table(sys.argv[1]); t.open()
print(t.codepage.name, len(t), sum(1 for r in t if dbf.is_deleted(r)))
print(t[0].nume.strip(), t[3].nr)
)";
    const auto r2 = witness::RunPython(QString::fromLatin1(script2), {path});
    QVERIFY2(r2.exitCode == 0, r2.err.constData());
    QVERIFY2(r2.out.contains("cp1250 4 1"), r2.out.constData());
    QVERIFY2(r2.out.contains("Ştefan Ţăranu 9999999999"), r2.out.constData());

    // GDAL opens the table read-only and lists all its features. The deleted record's text must be
    // missing, while the text of the record after it must be there.
    const auto g = witness::Run(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-al"), path});
    QVERIFY2(g.exitCode == 0, g.err.constData());
    QVERIFY2(!g.out.contains("de şters") && g.out.contains("Îngheţată"), g.out.constData());
    // GDAL may report a ten-digit number column as Real or as Integer64, so both spellings are
    // accepted; what matters is that no digit is lost.
    QVERIFY2(g.out.contains("NR (Real) = 9999999999") || g.out.contains("NR (Integer64) = 9999999999"),
             g.out.constData());
}

// Rebuilds a level III and a level 7 table in three steps, two columns added and then a pack, and
// compares the result with the live records read beforehand.
void TestDbase::packAndAddColumn() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("dbfread")), "python3-dbfread");
    QTemporaryDir dir;
    for (const QString& fixture : {QStringLiteral("db3_old_regis.dbf"), QStringLiteral("level7.dbf")}) {
        const QString path = dir.filePath(fixture);
        QFile::copy(Fixture(fixture), path);
        // QFile::copy carries the fixture's permissions over to the copy. In a read-only source
        // tree the copy could not be written, so the owner's right to write is set here.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QList<QVariantList> live;
        {
            // The values are read and the table closed before the rebuild, because AddColumn and
            // Pack need the file to themselves.
            auto t = Table::Open(path);
            for (quint32 r = 0; r < t->RecordCount(); ++r) {
                bool deleted = false;
                QVariantList v = t->ReadRecord(r, &deleted);
                if (!deleted)
                    live << v;
            }
        }
        // Both fixtures hold three records with one deleted. If that changed, the checks below
        // would no longer show that packing drops anything.
        QCOMPARE(live.size(), 2);
        // The last argument is the value put into the new column for the records that exist
        // already; both a text and a number are tried.
        Table::AddColumn(path, {QStringLiteral("EXTENSIE"), 'C', 6, 0}, QStringLiteral(".pdf"));
        Table::AddColumn(path, {QStringLiteral("NRPAG"), 'N', 6, 0}, 1);
        Table::Pack(path);
        auto t = Table::Open(path);
        QCOMPARE(int(t->RecordCount()), 2);
        // A rebuild must keep the table's level, or a level 7 table would lose the column types
        // that level III does not have.
        QCOMPARE(t->Level(), fixture.startsWith(QLatin1String("level7")) ? 7 : 3);
        for (int i = 0; i < 2; ++i) {
            QVariantList v = t->ReadRecord(quint32(i));
            // The old columns keep their places and the new ones follow in the order they were
            // added. In level7.dbf the eight old columns are 0 to 7, so EXTENSIE is value 8 and
            // NRPAG value 9.
            QCOMPARE(v.mid(0, live[i].size()), live[i]);
            QCOMPARE(v.value(live[i].size()).toString(), QStringLiteral(".pdf"));
            QCOMPARE(v.value(live[i].size() + 1).toLongLong(), 1);
        }
        QVERIFY(!QFile::exists(Table::ReplacementPath(path)));
        // The independent reader is asked about the level III table alone. It must find one line
        // per live record, with the Romanian letters intact after two rewrites of the file.
        if (fixture.startsWith(QLatin1String("db3"))) {
            const auto r = witness::RunPython(
                QStringLiteral("import sys,dbfread\nfor r in dbfread.DBF(sys.argv[1], encoding='cp1250'): "
                               "print(r['PARTENER'], r['EXTENSIE'], r['NRPAG'])"),
                {path});
            QCOMPARE(QString::fromUtf8(r.out).trimmed(),
                     QStringLiteral("PRIMĂRIA ŞTEFĂNEŞTI .pdf 1\nSC ALFA SRL .pdf 1"));
        }
    }
}

void TestDbase::exclusiveUseRefusedWhileOpenElsewhere() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("REGIS.DBF"));
    Table::Create(path, SampleColumns());
    // The table object is a temporary that ends with this statement, so our own process has
    // nothing open when exclusive use is asked for below.
    Table::Open(path)->Append({{"NUME", QStringLiteral("a")}});
    {
        HeldChild other(QStringLiteral("hold"), {path});
        // Without this check a helper that failed to start would leave the table free, and the
        // failure would show up as exclusive use wrongly granted.
        QVERIFY(other.ready);
        for (int op = 0; op < 2; ++op) {
            try {
                if (op == 0)
                    Table::Pack(path, 200);
                else
                    Table::AddColumn(path, {QStringLiteral("X"), 'C', 2, 0}, {}, 200);
                QFAIL("exclusive use granted while the table is open elsewhere");
            } catch (const sc::Error& e) {
                // The user has to learn which table is meant and that another computer is using
                // it, since the remedy is to close it there.
                QVERIFY2(e.Message().contains(QStringLiteral("REGIS.DBF")) &&
                             e.Message().contains("folosit pe alt calculator"),
                         qPrintable(e.Message()));
            }
        }
        // Other stations go on reading and writing meanwhile.
        QVERIFY(RunChild({QStringLiteral("append"), path, QStringLiteral("b"), QStringLiteral("1")}));
    }
    // The helper has been stopped by the end of the block, so the same call that was refused
    // before now succeeds. The two records are ours and the one the other station appended while
    // the table was held.
    Table::Pack(path);
    QCOMPARE(int(Table::Open(path)->RecordCount()), 2);
}

// Two result sets stay open while another process changes the table: fresh follows one name
// without an order, all follows every name in order. After each change both are reopened and
// compared with what the file holds.
void TestDbase::reopenSeesOtherProcessChanges() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("REGIS.DBF"));
    Table::Create(path, SampleColumns());
    auto t = Table::Open(path);
    QList<QVariantMap> rows;
    // The fifty rows repeat five names, N0 to N4, ten times each, so the order among equal names
    // is tested along with the order of the names.
    for (int i = 0; i < 50; ++i)
        rows << QVariantMap{{"NUME", QStringLiteral("N%1").arg(i % 5)}, {"NR", i}};
    t->AppendMany(rows);
    dbase::ResultSet all(t, Query().BeginsWith(QStringLiteral("NUME"), QStringLiteral("N")).OrderBy("NUME"));
    QCOMPARE(all.Count(), 50);
    dbase::ResultSet fresh(t, Query().Equals(QStringLiteral("NUME"), QStringLiteral("NOU")));
    QCOMPARE(fresh.Count(), 0);

    // The ordered result comes from the order the engine keeps between queries; after every
    // change by another process it must equal the order read record by record.
    QCOMPARE(all.Records(), ByFirstField(*t));
    // The helper appends two rows named NOU. They become records 50 and 51, since numbering starts
    // at 0 and the table held 50.
    QVERIFY(RunChild({QStringLiteral("append"), path, QStringLiteral("NOU"), QStringLiteral("2")}));
    fresh.Reopen();
    QCOMPARE(fresh.Count(), 2);
    all.Reopen();
    QCOMPARE(all.Records(), ByFirstField(*t));
    // Record 3 changes from N3 to NOU. It enters the unordered result at its place in the file,
    // ahead of the appended rows, while in the ordered one it has to leave the N3 group and move
    // to the end.
    QVERIFY(RunChild({QStringLiteral("update"), path, QStringLiteral("3"), QStringLiteral("NOU")}));
    fresh.Reopen();
    QCOMPARE(fresh.Records(), (std::vector<quint32>{3, 50, 51}));
    all.Reopen();
    QCOMPARE(all.Records(), ByFirstField(*t));
    QVERIFY(RunChild({QStringLiteral("delete"), path, QStringLiteral("50")}));
    fresh.Reopen();
    QCOMPARE(fresh.Records(), (std::vector<quint32>{3, 51}));
    all.Reopen();
    QCOMPARE(all.Records(), ByFirstField(*t));
    // Record 7 held N2, since 7 % 5 is 2. As N0 it must stand between records 5 and 10, which are
    // N0 too, and not at the end of that group.
    t->Update(7, {{"NUME", QStringLiteral("N0")}}); // ours: moves among the ties of N0 by file order
    all.Reopen();
    QCOMPARE(all.Records(), ByFirstField(*t));
    // Two changes between reopenings, and an append, in one go.
    QVERIFY(RunChild({QStringLiteral("update"), path, QStringLiteral("4"), QStringLiteral("NOU")}));
    // Record 3 was renamed to NOU earlier and is now deleted, record 4 becomes NOU and one more
    // row is appended as record 52. Together with the surviving record 51 that gives 4, 51 and 52.
    QVERIFY(RunChild({QStringLiteral("delete"), path, QStringLiteral("3")}));
    QVERIFY(RunChild({QStringLiteral("append"), path, QStringLiteral("NOU"), QStringLiteral("1")}));
    fresh.Reopen();
    QCOMPARE(fresh.Records(), (std::vector<quint32>{4, 51, 52}));
    all.Reopen();
    QCOMPARE(all.Records(), ByFirstField(*t));
    QCOMPARE(all.Count(), 51); // 50 - 2 changed names - 1 deleted + 4 NOU rows
    QCOMPARE(all.Value(all.Count() - 1, QStringLiteral("NUME")).toString(), QStringLiteral("NOU"));
    // The five names N0 to N4 still have records, and NOU makes six; a value is listed once
    // however many rows hold it.
    QCOMPARE(dbase::Distinct(*t, QStringLiteral("NUME")).size(), 6);
    // Many appended at once, between names already there; a narrow ordered result.
    QVERIFY(RunChild({QStringLiteral("append"), path, QStringLiteral("N2"), QStringLiteral("40")}));
    all.Reopen();
    QCOMPARE(all.Records(), ByFirstField(*t));
    // All matching rows have the same name, so the descending order has nothing to sort by and
    // must leave them in file order.
    dbase::ResultSet late(t, Query().Equals(QStringLiteral("NUME"), QStringLiteral("NOU")).OrderBy("NUME", true));
    QCOMPARE(late.Records(), (std::vector<quint32>{4, 51, 52}));
}

// Covers a change that neither the record count nor the change counter gives away. The file's time
// is the one sign left, and both open results must notice it when reopened.
void TestDbase::reopenSeesForeignChangeOfSameSize() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("REGIS.DBF"));
    Table::Create(path, SampleColumns());
    auto t = Table::Open(path);
    t->AppendMany({{{"NUME", QStringLiteral("N0")}}, {{"NUME", QStringLiteral("N1")}}, {{"NUME", "N2"}}});
    dbase::ResultSet one(t, Query().Equals(QStringLiteral("NUME"), QStringLiteral("N1")));
    dbase::ResultSet ordered(t, Query().OrderBy(QStringLiteral("NUME"), true));
    QCOMPARE(one.Records(), (std::vector<quint32>{1}));
    QCOMPARE(ordered.Records(), (std::vector<quint32>{2, 1, 0}));
    {
        // Another program rewrites record 1 in place: the size stays, and it leaves header bytes
        // 16 to 23 (our change counter) as they are. Its write comes after ours, so the file's
        // time moves on; set here so that the timestamps' granularity does not matter.
        QFile f(path);
        const QDateTime before = QFileInfo(path).lastModified();
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Past the header and the whole of record 0 lies record 1, and the first field's offset
        // leads past its deletion flag to the start of NUME. Two bytes turn N1 into N9, and the
        // blanks after them stay.
        QVERIFY(f.seek(t->HeaderLength() + t->RecordLength() + t->Fields().at(0).offset));
        QCOMPARE(f.write("N9"), qint64(2));
        // The bytes have to leave the buffer before the time is set. A later write would put the
        // file's time back to the present and undo the next line.
        QVERIFY(f.flush());
        QVERIFY(f.setFileTime(before.addSecs(2), QFileDevice::FileModificationTime));
    }
    one.Reopen();
    ordered.Reopen();
    QCOMPARE(one.Count(), 0);
    // By descending name the order is now N9, N2, N0, which are records 1, 2 and 0; before the
    // change it was 2, 1, 0.
    QCOMPARE(ordered.Records(), (std::vector<quint32>{1, 2, 0}));
    // A new query must see the change too, not just the result sets that were reopened.
    QCOMPARE(Query().Equals(QStringLiteral("NUME"), QStringLiteral("N9")).Run(*t), (std::vector<quint32>{1}));
}

void TestDbase::appendsFromTwoStationsAtOnce() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("dbfread")), "python3-dbfread");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("REGIS.DBF"));
    Table::Create(path, SampleColumns());
    const int each = 150;
    QProcess stations[2];
    const QString prefixes[2] = {QStringLiteral("A"), QStringLiteral("B")};
    for (int i = 0; i < 2; ++i) {
        stations[i].start(Child(), {QStringLiteral("race"), path, prefixes[i], QString::number(each)});
        // Both helpers must have reported before either is told to go. Otherwise the first could
        // finish its appends before the second had opened the table, and the two would never
        // compete.
        QVERIFY(stations[i].waitForReadyRead(30000));
        QCOMPARE(stations[i].readLine().trimmed(), QByteArray("ready"));
    }
    // Both have the table open and have seen it empty; every append must go after the records
    // the other station has added since.
    for (QProcess& p : stations)
        p.write("go\n");
    for (QProcess& p : stations) {
        QVERIFY(p.waitForFinished(120000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    }
    QStringList expected;
    // The names A0 to A149 and B0 to B149 are all different, so one record written over another
    // shows up as a missing name, not just as a wrong count.
    for (const QString& prefix : prefixes)
        for (int i = 0; i < each; ++i)
            expected << prefix + QString::number(i);
    expected.sort();
    auto t = Table::Open(path);
    QCOMPARE(int(t->Refresh()), 2 * each);
    QStringList ours = Texts(*t, Query().Run(*t), "NUME");
    // How the two stations interleave differs from run to run. Both lists are sorted, so that the
    // check is about which records exist and not about their order.
    ours.sort();
    QCOMPARE(ours, expected);
    const auto r = witness::RunPython(
        QStringLiteral("import sys, dbfread\nfor r in dbfread.DBF(sys.argv[1], encoding='cp1250'): print(r['NUME'])"),
        {path});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // The output ends with a line break, which would otherwise add an empty entry to the list.
    QStringList theirs = QString::fromUtf8(r.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    theirs.sort();
    QCOMPARE(theirs, expected);
}

// Runs many filters and orders over one table and checks each result against the same rows worked
// out record by record, first as opened and then after every change.
void TestDbase::compactRowsMatchPlainRows() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("REGIS.DBF"));
    Table::Create(path, SampleColumns());
    auto t = Table::Open(path);
    // The seed is fixed, so a failure comes back in the same case on the next run.
    QRandomGenerator random(20261220);
    // NA is the beginning of NAC, and MB does not begin with N, so the prefix filters have to tell
    // apart a longer name with the same start and a name outside the range.
    const QStringList names = {QStringLiteral("NA"), QStringLiteral("NB"), QStringLiteral("NAC"), QStringLiteral("MB"),
                               QStringLiteral("ND")};
    QList<QVariantMap> rows;
    // With 3000 rows over 100 numbers and five names, every order has long runs of equal keys,
    // where a mistake in the order of ties would show.
    for (int i = 0; i < 3000; ++i)
        rows << QVariantMap{{"NUME", names[int(random.bounded(5))]}, {"NR", int(random.bounded(100))}};
    t->AppendMany(rows);

    // Wide results come off the kept order in the compact form, narrow ones are plain; both
    // orders keep a kept order, so switching between them rebuilds it each time.
    std::vector<RowsCase> cases = {{0, 99, {}, false},   {10, 89, QStringLiteral("N"), false},
                                   {0, 99, {}, true},    {20, 99, QStringLiteral("NA"), true},
                                   {50, 52, {}, false},  {0, 99, QStringLiteral("NAC"), false},
                                   {200, 300, {}, true}, {0, 99, QStringLiteral("X"), false}};
    // Twelve more cases with random ranges. Every third one also filters by name (k of 0, 3, 6 and
    // 9 gives NA, MB, NB and ND), and the even ones are ordered by name. The upper limit may go
    // past 99, where there are no rows.
    for (int k = 0; k < 12; ++k) {
        const double low = random.bounded(100), high = low + random.bounded(100);
        cases.push_back({low, high, k % 3 ? QString() : names[k % 5], k % 2 == 0});
    }
    // Queried last, so the kept order at each change is this one's, which it shares.
    cases.push_back({0, 99, {}, false});
    std::vector<dbase::ResultSet> sets;
    for (const RowsCase& c : cases)
        sets.emplace_back(t, c.MakeQuery());
    // The wide result must really be in the compact form, or the checks below would compare plain
    // rows with plain rows. The next line puts its size at less than one byte per row, against the
    // four bytes of a plain record number.
    QVERIFY(sets[0].IsCompact());
    QVERIFY(sets[0].HeldBytes() < size_t(sets[0].Count()));
    // The range from 50 to 52 takes about three numbers out of a hundred, near 90 rows, which
    // counts as narrow and stays a plain list.
    QVERIFY(!sets[4].IsCompact());
    QVERIFY(sets.back().IsCompact());
    auto checkAll = [&](const char* step) {
        for (size_t i = 0; i < cases.size(); ++i) {
            CheckRows(*t, sets[i], cases[i].Expected(*t), random);
            // A failure inside CheckRows ends just that function. Stopping here, and again after
            // each call of checkAll, keeps one fault from being reported for every case that
            // follows.
            if (QTest::currentTestFailed()) {
                qWarning() << step << "case" << i;
                return;
            }
        }
    };
    checkAll("opened");
    if (QTest::currentTestFailed())
        return;

    // A result set opened before a change keeps its rows while the kept order moves on under
    // appends, one change, several changes and deletions, by other processes and by us; after a
    // reopen each lists the table as it is then.
    const std::vector<QStringList> changes = {
        {QStringLiteral("append"), path, QStringLiteral("NB"), QStringLiteral("5")},
        {QStringLiteral("update"), path, QStringLiteral("17"), QStringLiteral("ND")},
        {QStringLiteral("delete"), path, QStringLiteral("3")},
        {QStringLiteral("append"), path, QStringLiteral("NAC"), QStringLiteral("60")},
    };
    // There is one step more than there are changes by the other process: the last step is an
    // update of our own.
    for (size_t step = 0; step <= changes.size(); ++step) {
        // The copies stay as they were opened while the originals are reopened after the change.
        // Their record numbers are noted before the change, to have something to compare with
        // afterwards.
        std::vector<dbase::ResultSet> before = sets;
        std::vector<std::vector<quint32>> held;
        for (const dbase::ResultSet& rs : before)
            held.push_back(rs.Records());
        if (step < changes.size()) {
            QVERIFY(RunChild(changes[step]));
            // In this step a second record changes before anything is reopened, so the kept order
            // has to take in two moves at once.
            if (step == 1)
                QVERIFY(RunChild({QStringLiteral("update"), path, QStringLiteral("40"), QStringLiteral("MB")}));
        } else {
            // Ours: placed into the kept order, far from where it was.
            const int nr = t->ReadValue(25, 1).toInt() < 50 ? 99 : 0;
            // The new number is at the opposite end of the range from the old one: a value below
            // 50 becomes 99, and any other becomes 0. The record therefore has to travel through
            // the order and cannot stay near its place.
            t->Update(25, {{"NUME", QStringLiteral("NA")}, {"NR", nr}});
        }
        for (dbase::ResultSet& rs : sets)
            rs.Reopen();
        checkAll("reopened");
        // The old copies must still list the rows they had, even though the order they may share
        // with the reopened sets has moved on.
        for (size_t i = 0; i < before.size(); ++i)
            CheckRows(*t, before[i], held[i], random);
        if (QTest::currentTestFailed())
            return;
    }
}

void TestDbase::writeSectionBlocksOtherWriters() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("REGIS.DBF"));
    const QString released = dir.filePath(QStringLiteral("released"));
    Table::Create(path, SampleColumns());
    auto t = Table::Open(path);
    // The other station has the table open before the section starts, so that it waits for
    // the section itself.
    QProcess writer;
    // The last argument is the path of a file that does not exist yet. The helper looks for it
    // once it has the lock, and tells by it whether it got the lock too early.
    writer.start(Child(), {QStringLiteral("queue"), path, QStringLiteral("AFARA"), released});
    QVERIFY(writer.waitForReadyRead(30000));
    QCOMPARE(writer.readLine().trimmed(), QByteArray("ready"));
    {
        Table::WriteSection section(t);
        writer.write("go\n");
        // "waiting" arrives after the section has begun, so from here on the other station is
        // after the same lock and the steps below run with a rival in line.
        QVERIFY(writer.waitForReadyRead(30000));
        QCOMPARE(writer.readLine().trimmed(), QByteArray("waiting"));
        // Inside the section our checks and our insert are one step.
        QCOMPARE(Query().Equals(QStringLiteral("NUME"), QStringLiteral("AFARA")).Run(*t).size(), size_t(0));
        t->Append({{"NUME", QStringLiteral("INAUNTRU")}});
        // An empty beginning matches every record. A count of one shows that the other station's
        // row has not slipped in beside ours.
        QCOMPARE(Query().BeginsWith(QStringLiteral("NUME"), QString()).Run(*t).size(), size_t(1));
        // Made while the section still holds the lock: the writer finds it only if it got the
        // lock after the section ended.
        QFile mark(released);
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.close();
        t.reset(); // the section keeps the table alive
    }
    // The section ended with the block above, so the helper can now take the lock, append its row
    // and exit.
    QVERIFY(writer.waitForFinished(60000));
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(writer.readLine().trimmed(), QByteArray("got lock after release"));
    t = Table::Open(path);
    // The order of the records is the order of the locks: ours went in during the section, the
    // other station's after it.
    QCOMPARE(int(t->Refresh()), 2);
    QCOMPARE(t->ReadValue(0, 0).toString(), QStringLiteral("INAUNTRU"));
    QCOMPARE(t->ReadValue(1, 0).toString(), QStringLiteral("AFARA"));
}

void TestDbase::nestedReadsKeepTheOuterLock() {
    // Locks of one open file do not stack: a query inside a read must not release the caller's
    // lock, nor may a write inside it, so another station cannot change the table in between.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("REGIS.DBF"));
    Table::Create(path, SampleColumns());
    auto t = Table::Open(path);
    t->Append({{"NUME", QStringLiteral("UNU")}});
    // A second handle on the same file plays the other station. Such locks belong to the open file
    // and not to the process, so this handle is refused just as another computer would be.
    sc::NativeFile other;
    QVERIFY(other.Open(path, sc::NativeFile::ReadWrite));
    t->WithReadLock([&] {
        // The first try shows that the outer read does hold the table. Without it the refusals
        // further down could not be told from a lock that was never involved.
        QVERIFY(!other.TryLock(Table::kWriteLock, 1, true));
        QCOMPARE(Query().Equals(QStringLiteral("NUME"), QStringLiteral("UNU")).Run(*t).size(), size_t(1));
        QCOMPARE(t->ReadValue(0, 0).toString(), QStringLiteral("UNU"));
        // The query and the single read above each ask for the lock and let it go again. The table
        // must still be held here by the read that encloses them.
        QVERIFY(!other.TryLock(Table::kWriteLock, 1, true));
        t->Append({{"NUME", QStringLiteral("DOI")}});
        QVERIFY(!other.TryLock(Table::kWriteLock, 1, true));
    });
    // Once the outermost read has ended the lock must be free. A nested step that took it without
    // giving it back would keep every other station out.
    QVERIFY(other.TryLock(Table::kWriteLock, 1, true));
    other.Unlock(Table::kWriteLock, 1);
}

// The kind of query travels as an int and is turned back into the enum by the test. An empty
// second value means either that the kind takes no upper bound or that a range is open above.
void TestDbase::queries_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QVariant>("low");
    QTest::addColumn<QVariant>("high");
    QTest::addColumn<QString>("expected"); // NUME of the matches, in file order
    using K = Query::Kind;
    // A second Ana stands in the table as a deleted record, so a single name in the answer also
    // shows that deleted records are left out.
    QTest::newRow("text equals ignores trailing blanks")
        << "NUME" << int(K::Equals) << QVariant("Ana  ") << QVariant() << "Ana";
    QTest::newRow("text equals counts case") << "NUME" << int(K::Equals) << QVariant("ana") << QVariant() << "";
    QTest::newRow("begins with counts case")
        << "NUME" << int(K::BeginsWith) << QVariant("Şt") << QVariant() << "Ştefan,Ştirbu";
    // A text is stored padded with blanks to the width of its column, so the value Ana begins with
    // "Ana " too, just as Ana Maria does.
    QTest::newRow("begins with, blank after the text")
        << "NUME" << int(K::BeginsWith) << QVariant("Ana ") << QVariant() << "Ana,Ana Maria";
    QTest::newRow("percent is a percent") << "NUME" << int(K::BeginsWith) << QVariant("50%") << QVariant() << "50% off";
    QTest::newRow("underscore is an underscore")
        << "NUME" << int(K::Contains) << QVariant("a_b") << QVariant() << "a_b";
    QTest::newRow("quotes and brackets") << "NUME" << int(K::Contains) << QVariant("'[x]") << QVariant() << "O'[x]";
    QTest::newRow("contains ignores case, Romanian")
        << "NUME" << int(K::Contains) << QVariant("ŞTE") << QVariant() << "Ştefan,PUŞTEA";
    // The letter searched for has a comma below, while the page stores the form with a cedilla.
    // The two must count as one letter, and in either case, since PUŞTEA is found as well.
    QTest::newRow("contains comma-below letter")
        << "NUME" << int(K::Contains) << QVariant("ș") << QVariant() << "Ştefan,PUŞTEA,Ştirbu";
    // A letter that the table's code page cannot hold cannot occur in it. The answer is an empty
    // result and not an error.
    QTest::newRow("contains what the page lacks") << "NUME" << int(K::Contains) << QVariant("Ж") << QVariant() << "";
    QTest::newRow("number equals") << "NR" << int(K::Equals) << QVariant(12) << QVariant() << "Ştefan,a_b";
    // Both ends belong to the range: Ana has 2, and Ştefan and a_b have 12. Records without a
    // number, such as 50% off, match no range.
    QTest::newRow("number range") << "NR" << int(K::Range) << QVariant(2) << QVariant(12) << "Ana,Ştefan,a_b";
    QTest::newRow("number range open above") << "NR" << int(K::Range) << QVariant(13) << QVariant() << "Ana Maria";
    // The two matches lie exactly on the bounds, the first and the last day of January. A third
    // record in between, dated 2 January, is deleted and must not show.
    QTest::newRow("date range inclusive")
        << "ZI" << int(K::Range) << QVariant(QDate(2024, 1, 1)) << QVariant(QDate(2024, 1, 31)) << "Ana,Ştirbu";
    QTest::newRow("date equals") << "ZI" << int(K::Equals) << QVariant(QDate(2024, 1, 31)) << QVariant() << "Ştirbu";
}

void TestDbase::queries() {
    QFETCH(QString, column);
    QFETCH(int, kind);
    QFETCH(QVariant, low);
    QFETCH(QVariant, high);
    QFETCH(QString, expected);
    // Being static, the folder outlives a single run: the first data row creates the table and the
    // later ones just open it. The queries must therefore leave the table as it is.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Q.DBF"));
    if (!QFile::exists(path)) {
        Table::Create(path, SampleColumns());
        auto t = Table::Open(path);
        const QList<QVariantMap> rows = {
            {{"NUME", "Ana"}, {"NR", 2}, {"ZI", QDate(2024, 1, 1)}},
            {{"NUME", "Ştefan"}, {"NR", 12}, {"ZI", QDate(2023, 12, 31)}},
            {{"NUME", "Ana Maria"}, {"NR", 20}, {"ZI", QDate(2024, 2, 1)}},
            {{"NUME", "50% off"}},
            {{"NUME", "a_b"}, {"NR", 12}},
            {{"NUME", "axb"}, {"NR", 12}},
            {{"NUME", "O'[x]"}},
            {{"NUME", "PUŞTEA"}},
            {{"NUME", "Ştirbu"}, {"ZI", QDate(2024, 1, 31)}},
            {{"NUME", "Ana"}, {"NR", 12}, {"ZI", QDate(2024, 1, 2)}},
        };
        t->AppendMany(rows);
        // Record 5 has NR 12 and record 9 repeats the name Ana with NR 12 and a January date, so
        // several of the queries would find them if deleted records were not skipped.
        t->MarkDeleted(5);
        t->MarkDeleted(9);
    }
    auto t = Table::Open(path);
    Query q;
    switch (Query::Kind(kind)) {
    case Query::Kind::Equals:
        q.Equals(column, low);
        break;
    case Query::Kind::Range:
        q.Range(column, low, high);
        break;
    case Query::Kind::BeginsWith:
        q.BeginsWith(column, low.toString());
        break;
    case Query::Kind::Contains:
        q.Contains(column, low.toString());
        break;
    }
    QCOMPARE(Texts(*t, q.Run(*t), QStringLiteral("NUME")).join(','), expected);
}

void TestDbase::orderAndDistinct() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("O.DBF"));
    Table::Create(path, SampleColumns());
    auto t = Table::Open(path);
    const QStringList names = {"tata", "ţara", "Ana",    "ăla", "sare", "şase", "zebra",
                               "âna",  "ina",  "îndată", "ana", "Ana",  "",     "b"};
    QList<QVariantMap> rows;
    // With i % 3 for the number and i % 4 for the day, the two columns repeat at different
    // lengths, so rows equal in one mostly differ in the other.
    for (int i = 0; i < names.size(); ++i)
        rows << QVariantMap{{"NUME", names[i]}, {"NR", i % 3}, {"ZI", QDate(2024, 1, 1 + i % 4)}};
    t->AppendMany(rows);
    auto order = [&](Query q) { return Texts(*t, q.Run(*t), QStringLiteral("NUME")).join(','); };
    // The order is that of the Romanian alphabet and not of the bytes: ă and â come after a and
    // before b, ş after s and ţ after t. Case decides just between words with equal letters, where
    // ana stands before Ana, and the empty name comes first.
    QCOMPARE(order(Query().OrderBy("NUME")),
             QStringLiteral(",ana,Ana,Ana,ăla,âna,b,ina,îndată,sare,şase,tata,ţara,zebra"));
    QCOMPARE(order(Query().OrderBy("NUME", true)),
             QStringLiteral("zebra,ţara,tata,şase,sare,îndată,ina,b,âna,ăla,Ana,Ana,ana,"));
    // Ties keep file order; several keys; dates and numbers by value.
    QCOMPARE(order(Query().Range("NR", 0, 0).OrderBy("ZI", true)), QStringLiteral("ăla,zebra,îndată,tata,"));
    // From 3 January on, rows 2, 3, 6, 7, 10 and 11 remain. NR 0 has ăla and zebra, NR 1 has âna
    // and ana, NR 2 has Ana twice; with the names falling inside each number this gives the list
    // expected here.
    QCOMPARE(order(Query().OrderBy("NR").OrderBy("NUME", true).Range("ZI", QDate(2024, 1, 3), QVariant())),
             QStringLiteral("zebra,ăla,âna,ana,Ana,Ana"));
    QStringList distinct;
    // The blank name is not listed as a value, and the two rows with Ana give one entry. A
    // difference in case still counts, so ana and Ana both appear.
    for (const QVariant& v : dbase::Distinct(*t, QStringLiteral("NUME")))
        distinct << v.toString();
    QCOMPARE(distinct.join(','), QStringLiteral("ana,Ana,ăla,âna,b,ina,îndată,sare,şase,tata,ţara,zebra"));
    QCOMPARE(dbase::Distinct(*t, QStringLiteral("NR")), (QVariantList{qint64(0), qint64(1), qint64(2)}));
}

void TestDbase::stoppedAppendReadsAsBefore() {
#ifndef Q_OS_LINUX
    QSKIP("the second station stops inside the Linux write call");
#endif
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("dbf")), "python3-dbf");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("K.DBF"));
    Table::Create(path, SampleColumns());
    auto t = Table::Open(path);
    t->AppendMany({{{"NUME", QStringLiteral("ok1")}}, {{"NUME", QStringLiteral("ok2")}}, {{"NUME", "stale"}}});
    {
        // As an append stopped between its two writes leaves the file: a whole record past the
        // count. Only the count keeps it out.
        QFile f(path);
        // Bytes 4 to 7 of a dBase header hold the record count, lowest byte first, so this sets it
        // to 2 while the third record stays in the file. The explicit length is needed because the
        // literal contains zero bytes.
        QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(4) && f.write(QByteArray("\x02\0\0\0", 4)) == 4);
    }
    QCOMPARE(int(t->Refresh()), 2);
    const int length = t->RecordLength();
    // The error output is joined to the names, so a script that fails shows its message in the
    // comparison instead of an unexplained empty list.
    auto names = [&] {
        const auto r = witness::RunPython(QStringLiteral("import sys, dbf\n"
                                                         "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)\n"
                                                         "print(','.join(r.nume.strip() for r in t))"),
                                          {path});
        return QString::fromUtf8(r.out).trimmed() + QString::fromUtf8(r.err);
    };
    struct Stop {
        int writes; // complete writes before the one cut short
        int bytes;  // bytes of that one written
    };
    // Within the record (and its end mark), right after it, and within the header's date and
    // count that follow.
    const Stop stops[] = {{0, 0}, {0, 1}, {0, length / 2}, {0, length}, {0, length + 1}, {1, 0}, {1, 3}};
    for (const Stop& stop : stops) {
        // The helper starts an append and ends itself at the chosen write and byte. Exit code 3
        // means it stopped there as asked; any other code means the append was not cut where the
        // case needs it.
        QProcess p;
        p.start(Child(), {QStringLiteral("crash"), path, QStringLiteral("lost"), QString::number(stop.writes),
                          QString::number(stop.bytes)});
        QVERIFY(p.waitForFinished(60000));
        QVERIFY2(p.exitCode() == 3, qPrintable(QStringLiteral("the append did not stop at write %1, byte %2: %3")
                                                   .arg(stop.writes)
                                                   .arg(stop.bytes)
                                                   .arg(QString::fromUtf8(p.readAllStandardError()))));
        // The same table object is used throughout, so this also shows that a station that had the
        // table open all along is not misled by the stopped append.
        QCOMPARE(int(t->Refresh()), 2);
        QCOMPARE(Texts(*t, Query().Run(*t), "NUME").join(','), QStringLiteral("ok1,ok2"));
        QCOMPARE(names(), QStringLiteral("ok1,ok2"));
    }
    // The next append takes the place right after the count, over whatever the stopped ones left
    // behind. Neither stale nor lost may come back to life now that the count covers that place.
    t->Append({{"NUME", QStringLiteral("after")}});
    QCOMPARE(Texts(*t, Query().Run(*t), "NUME").join(','), QStringLiteral("ok1,ok2,after"));
    QCOMPARE(names(), QStringLiteral("ok1,ok2,after"));
}

void TestDbase::stoppedCreationScratchRemoved() {
    // A station stopped inside the creation of a table that nobody has created since (the
    // journal's, for one) leaves its scratch file; the clean-up of the next start removes it
    // once no writer holds it, and leaves alone the scratch of a creation under way.
#ifndef Q_OS_LINUX
    QSKIP("the second station stops inside the Linux write call");
#endif
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("REGISJUR.DBF"));
    QProcess p;
    p.start(Child(), {QStringLiteral("create"), path, QStringLiteral("10")});
    QVERIFY(p.waitForStarted());
    // The process number has to be read while the helper runs, because QProcess gives 0 once it
    // has ended; the scratch file's name is built from it.
    const qint64 pid = p.processId();
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 3);
    const QString stopped = QStringLiteral("REGISJUR.DBF.%1.tmp").arg(pid);
    // The scratch file is the one thing in the folder: no table appeared under its final name, so
    // other stations do not meet a half-made one.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{stopped});

    // Another station's creation under way, held inside its write, keeps its scratch.
    QProcess creating;
    creating.start(Child(), {QStringLiteral("creating"), dir.filePath(QStringLiteral("LISTA.DBF"))});
    QVERIFY(creating.waitForStarted());
    const QString live = QStringLiteral("LISTA.DBF.%1.tmp").arg(creating.processId());
    QVERIFY(creating.waitForReadyRead(30000));
    QCOMPARE(creating.readLine().trimmed(), QByteArray("ready"));
    const QDateTime now = QDateTime::currentDateTime();
    // The clean-up returns the names it removed. One scratch file belongs to a dead process and
    // the other to a running one, and just the first may be in the list.
    QCOMPARE(filenames::RemoveLeftovers(dir.path(), now), QStringList{stopped});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{live});
    // Closing the input lets the held creation go on to its end. Its scratch file then becomes the
    // table, as the folder listing shows; had the clean-up taken it, nothing would be left to
    // finish.
    creating.closeWriteChannel();
    QVERIFY(creating.waitForFinished(60000));
    QCOMPARE(creating.exitCode(), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"LISTA.DBF"});

    // The table is created afterwards as if nothing had happened.
    Table::Create(path, SampleColumns());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"LISTA.DBF", "REGISJUR.DBF"}));
}

namespace {

// Thrown where the process stops dead; the rebuild's own clean-up does not run.
struct Stopped {};

// Writes half of the first block of records of the replacement file and stops there.
struct StopInRecords : dbase::FileLayer {
    // Takes the place of the engine's own write of records. Half of the bytes do reach the file
    // before the exception, so the replacement is left behind in an unfinished state, as a dead
    // process would leave it.
    bool WriteRecords(sc::NativeFile& file, qint64 at, const char* data, qint64 length) override {
        file.WriteAt(at, data, length / 2);
        throw Stopped();
    }
};

} // namespace

// Opens through one engine share one object and its decoded columns, kept after closing; another
// engine, the default one among them, neither sees nor drops them.
void TestDbase::enginesKeepTheirOwnTables() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("E.DBF"));
    Table::Create(path, SampleColumns());
    Table::Open(path)->AppendMany({{{"NUME", "a"}}, {{"NUME", "b"}}});
    dbase::Engine one;
    dbase::Engine other;
    auto first = one.Open(path);
    // The same object is expected and not just an equal one: both pointers must lead to one table,
    // so that what one user has decoded serves the other as well.
    QCOMPARE(one.Open(path), first);
    QVERIFY(other.Open(path) != first);
    QVERIFY(Table::Open(path) != first);
    // Decodes column 0 so that there is something to keep. Dropping the last pointer then closes
    // the table, and the columns should stay with the engine.
    first->Columns().Sync({0});
    first.reset();
    // Both of the other engines are told to drop what they keep. Column 0 must still be there when
    // the first engine opens the table again.
    dbase::Engine::Default().DropKeptColumns();
    other.DropKeptColumns();
    QVERIFY(one.Open(path)->Columns().Has(0));
    QVERIFY(!other.Open(path)->Columns().Has(0));
    // Now the engine that owns the columns drops them, and a new opening starts with nothing
    // decoded. This shows that the earlier positive answer came from the kept columns.
    one.DropKeptColumns();
    QVERIFY(!one.Open(path)->Columns().Has(0));
}

void TestDbase::stoppedRebuildKeepsOldTable() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("K.DBF"));
    Table::Create(path, SampleColumns());
    {
        auto t = Table::Open(path);
        QList<QVariantMap> rows;
        for (int i = 0; i < 10; ++i)
            rows << QVariantMap{{"NUME", QStringLiteral("r%1").arg(i)}};
        t->AppendMany(rows);
        // One deleted record gives Pack something to remove: the old table lists nine rows, and so
        // must the table that survives the stopped rebuild.
        t->MarkDeleted(0);
    }
    const QByteArray before = Digest(path);
    for (int op = 0; op < 2; ++op) {
        // The engine gets a pointer to this object and not a copy, so it is declared first and
        // thereby outlives the engine.
        StopInRecords stop;
        dbase::Engine stopping({}, &stop);
        if (op == 0)
            QVERIFY_THROWS_EXCEPTION(Stopped, stopping.Pack(path));
        else
            QVERIFY_THROWS_EXCEPTION(Stopped, stopping.AddColumn(path, {QStringLiteral("X"), 'C', 3, 0}, "x"));
        QCOMPARE(Digest(path), before);
        // The leftover must still be there at this point, since nothing has opened the table
        // through the engine yet and the digest reads the plain file. Otherwise the check after
        // the next query would prove nothing.
        QVERIFY(QFile::exists(Table::ReplacementPath(path)));
        QCOMPARE(Query().Run(*Table::Open(path)).size(), size_t(9));
        QVERIFY(!QFile::exists(Table::ReplacementPath(path))); // the next open removes the leftover
    }
}

// Each entry is exactly eight bytes, the width of the column, because it is written over a stored
// date. The last one starts with a blank and so has seven digits once trimmed, which is too short
// for a date.
void TestDbase::storedDatesReadAsParsed_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("leap day") << QByteArray("20240229");
    QTest::newRow("no leap day") << QByteArray("20230229");
    QTest::newRow("month 13") << QByteArray("20241301");
    QTest::newRow("day 0") << QByteArray("20240100");
    QTest::newRow("zeros") << QByteArray("00000000");
    QTest::newRow("last day") << QByteArray("99991231");
    QTest::newRow("first day") << QByteArray("00010101");
    QTest::newRow("blank") << QByteArray("        ");
    QTest::newRow("space inside") << QByteArray("2024 229");
    QTest::newRow("sign") << QByteArray("+2024022");
    QTest::newRow("letter") << QByteArray("2024022x");
    QTest::newRow("short") << QByteArray(" 2024022");
}

// A date column's bytes, however a foreign writer left them, read as the date parser reads them.
void TestDbase::storedDatesReadAsParsed() {
    QFETCH(QByteArray, stored);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("D.DBF"));
    Table::Create(path, {{QStringLiteral("ZI"), 'D', 8, 0}});
    // A good date is stored first, so that the record exists in full and the bytes under test just
    // replace its value.
    Table::Open(path)->Append({{"ZI", QDate(2000, 1, 1)}});
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray head = file.read(12);
        // The header's length stands in bytes 8 and 9, low byte first: 0x41 and 0x00 give 65. The
        // shift binds tighter than the or, so the high byte is moved before the two are joined.
        const int headerLength = quint8(head[8]) | quint8(head[9]) << 8;
        QVERIFY(file.seek(headerLength + 1)); // past the deletion flag
        QCOMPARE(file.write(stored), qint64(8));
    }
    const QByteArray trimmed = stored.trimmed();
    // The expected value comes from Qt's own parser. A text of another length than eight after
    // trimming counts as no date, and the table must agree on null as well as on the day.
    const QDate parsed =
        trimmed.size() == 8 ? QDate::fromString(QString::fromLatin1(trimmed), QStringLiteral("yyyyMMdd")) : QDate();
    const QVariant read = Table::Open(path)->ReadValue(0, 0);
    QCOMPARE(read.isNull(), !parsed.isValid());
    if (parsed.isValid())
        QCOMPARE(read.toDate(), parsed);
}

void TestDbase::badValuesRefused() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("V.DBF"));
    Table::Create(path, SampleColumns());
    auto t = Table::Open(path);
    const QByteArray before = Digest(path);
    // In turn: 21 characters for a column of 20, eleven digits for a column of ten, a word where a
    // number is needed, a word where a date is needed, and a column the table does not have.
    const QList<QVariantMap> bad = {
        {{"NUME", QString(21, 'x')}}, {{"NR", qint64(12345678901)}}, {{"NR", "doi"}}, {{"ZI", "ieri"}}, {{"LIPSA", 1}}};
    for (const QVariantMap& row : bad)
        QVERIFY_THROWS_EXCEPTION(sc::Error, t->Append(row));
    QCOMPARE(Digest(path), before);
    // Create must refuse a name that is already taken. Writing over it would wipe out a table that
    // may hold records.
    QVERIFY_THROWS_EXCEPTION(sc::Error, Table::Create(path, SampleColumns()));
    // The column name has 14 characters, more than the ten that a dBase III column descriptor has
    // room for.
    QVERIFY_THROWS_EXCEPTION(sc::Error,
                             Table::Create(dir.filePath("W.DBF"), {{QStringLiteral("PREA_LUNG_NUME"), 'C', 3, 0}}));
    // A text search on a number column and a bound that is not a number are reported as errors. An
    // empty result would look as if there were simply no matches.
    QVERIFY_THROWS_EXCEPTION(sc::Error, Query().Contains("NR", "1").Run(*t));
    QVERIFY_THROWS_EXCEPTION(sc::Error, Query().Range("NR", "unu", QVariant()).Run(*t));
}

void TestDbase::valuesWiderThanTheirColumnRefused_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");
    // A table made elsewhere: NUME C(10), ZI D(3), NR N(3).
    QTest::newRow("date in a narrow date column") << "ZI" << QVariant(QDate(2024, 5, 17));
    // The column has three places. 1000 needs four, -100 needs four with its sign, and 999.5
    // becomes 1000 when rounded to no decimals, so the width has to be checked on the finished
    // text and not on the value.
    QTest::newRow("number one digit too wide") << "NR" << QVariant(1000);
    QTest::newRow("negative number, sign too wide") << "NR" << QVariant(-100);
    QTest::newRow("fraction rounded too wide") << "NR" << QVariant(999.5);
    QTest::newRow("text one character too long") << "NUME" << QVariant(QStringLiteral("Constantin1"));
}

void TestDbase::valuesWiderThanTheirColumnRefused() {
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ALTUL.DBF"));
    QVERIFY(QFile::copy(Fixture(QStringLiteral("narrow_columns.dbf")), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = Digest(path);
    auto t = Table::Open(path);
    // These fill their columns exactly, ten letters and the three characters of -99. They serve as
    // the good row of the batch and, at the end, as proof that the limit itself is allowed.
    const QVariantMap fits = {{"NUME", QStringLiteral("Constantin")}, {"NR", -99}};
    // The bad value comes alone, then as the second row of a batch, then beside a good value in an
    // update. Each time nothing at all may be stored, so the whole request has to be checked
    // before the first byte is written. For the NUME case the later entry replaces Bogdan in the
    // map.
    for (int op = 0; op < 3; ++op) {
        try {
            if (op == 0)
                t->Append({{column, value}});
            else if (op == 1)
                t->AppendMany({fits, {{column, value}}});
            else
                t->Update(0, {{"NUME", QStringLiteral("Bogdan")}, {column, value}});
            QFAIL("a value wider than its column was stored");
        } catch (const sc::Error& e) {
            // The message must name the table and the column besides the reason, so that the user
            // knows which value to shorten.
            QVERIFY2(e.Message().contains(QStringLiteral("ALTUL.DBF")) && e.Message().contains(column) &&
                         e.Message().contains(QStringLiteral("nu incape")),
                     qPrintable(e.Message()));
        }
    }
    // Neither the records nor the count moved.
    QCOMPARE(Digest(path), before);
    QCOMPARE(int(t->Refresh()), 1);
    // Values that fill their column exactly are stored.
    t->Append(fits);
    // In this table the columns stand as NUME, ZI, NR. ZI was not given and reads as null.
    QCOMPARE(t->ReadRecord(1), (QVariantList{QStringLiteral("Constantin"), QVariant(), qint64(-99)}));
}

void TestDbase::keptColumnsFollowTheFile_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("nothing") << QString();
    QTest::newRow("update by another process") << "update";
    QTest::newRow("append by another process") << "append";
    QTest::newRow("delete by another process") << "delete";
    QTest::newRow("foreign write of the same size") << "foreign";
    QTest::newRow("pack, then more appended") << "pack";
    QTest::newRow("column added") << "column";
}

// The columns of a closed table are kept for the next opening; whatever happened to the file in
// between, the next query must see the file as it is now.
void TestDbase::keptColumnsFollowTheFile() {
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("REGIS.DBF"));
    Table::Create(path, SampleColumns());
    auto ordered = [&](Table& t) { return Query().BeginsWith("NUME", "N").OrderBy("NUME").Run(t); };
    // Used just as an identity. It is compared with an address at the end to see whether the same
    // decoded column came back, and is not followed after the table is closed.
    const void* keptColumn = nullptr;
    {
        auto t = Table::Open(path);
        QList<QVariantMap> rows;
        for (int i = 0; i < 20; ++i)
            rows << QVariantMap{{"NUME", QStringLiteral("N%1").arg(i % 7)}};
        t->AppendMany(rows);
        t->MarkDeleted(5);
        // Running the ordered query decodes the name column, and that is what the engine keeps
        // once the block ends and the table is closed.
        QCOMPARE(ordered(*t), ByFirstField(*t));
        keptColumn = &t->Columns().Column(0);
    }
    if (change == "update") {
        QVERIFY(RunChild({QStringLiteral("update"), path, QStringLiteral("3"), QStringLiteral("NA")}));
    } else if (change == "append") {
        QVERIFY(RunChild({QStringLiteral("append"), path, QStringLiteral("N0"), QStringLiteral("3")}));
    } else if (change == "delete") {
        QVERIFY(RunChild({QStringLiteral("delete"), path, QStringLiteral("2")}));
    } else if (change == "foreign") {
        const QDateTime before = QFileInfo(path).lastModified();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Past the header and one deletion flag begins the name of record 0, so N0 turns into N9
        // without any change in size.
        QVERIFY(f.seek(Table::Open(path)->HeaderLength() + 1));
        QCOMPARE(f.write("N9"), qint64(2));
        // Closing the file first makes sure the write is finished before the time is set, so
        // nothing later puts the time back.
        f.close();
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(before.addSecs(2), QFileDevice::FileModificationTime));
    } else if (change == "pack" || change == "column") {
        // The file rebuilt (packed with more records appended, or a column added) and written
        // back over the same file, as a program that rewrites in place or a file system that
        // gives the new file the old one's identity would leave it.
        const QString copy = dir.filePath(QStringLiteral("COPY.DBF"));
        QVERIFY(QFile::copy(path, copy));
        if (change == "pack") {
            Table::Pack(copy);
            // Packing leaves 19 of the 20 records and two are added, which makes 21. The count
            // grows as after a plain append, yet every record after the deleted one has moved up
            // by one place; going by the count alone would keep stale values.
            Table::Open(copy)->AppendMany({{{"NUME", QStringLiteral("NZ")}}, {{"NUME", QStringLiteral("NY")}}});
        } else {
            Table::AddColumn(copy, {QStringLiteral("NOU"), 'C', 3, 0});
        }
        QFile from(copy), to(path);
        // Truncating and rewriting the old file, and not renaming the copy over it, keeps the
        // file's identity. The change then has to be noticed from what the file contains.
        QVERIFY(from.open(QIODevice::ReadOnly) && to.open(QIODevice::ReadWrite | QIODevice::Truncate));
        QVERIFY(to.write(from.readAll()) > 0);
    }
    auto t = Table::Open(path);
    QCOMPARE(ordered(*t), ByFirstField(*t));
    // N9 exists just in the foreign case, where one record got that name; the comparison turns
    // into 1 there and into 0 for the rest.
    QCOMPARE(Query().Equals("NUME", "N9").Run(*t).size(), size_t(change == "foreign"));
    if (change.isEmpty())
        QCOMPARE(&t->Columns().Column(0), keptColumn); // nothing changed: nothing decoded again
}

// A search in a column nothing has decoded keeps the texts it read for the next search; a change
// by another process, ours, or an append must show in the next search all the same.
void TestDbase::byteSearchFollowsTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("REGIS.DBF"));
    Table::Create(path, SampleColumns());
    auto t = Table::Open(path);
    QList<QVariantMap> rows;
    for (int i = 0; i < 10; ++i)
        rows << QVariantMap{{"NUME", i % 3 ? QStringLiteral("ALFA %1").arg(i) : QStringLiteral("beta")}};
    t->AppendMany(rows);
    // The lambda makes a new query each time, so anything one search passes to the next is held by
    // the table and not by the query.
    auto search = [&] { return Query().ContainsFolded("NUME", "bet").Run(*t); };
    QCOMPARE(search(), (std::vector<quint32>{0, 3, 6, 9}));
    // The same search again, with nothing changed in between: this one may answer from the texts
    // kept by the first and must agree with it.
    QCOMPARE(search(), (std::vector<quint32>{0, 3, 6, 9}));
    // ALFABET contains the searched letters in capitals. A record that did not match before must
    // now appear, so the kept texts cannot be limited to earlier matches.
    QVERIFY(RunChild({QStringLiteral("update"), path, QStringLiteral("1"), QStringLiteral("ALFABET")}));
    QCOMPARE(search(), (std::vector<quint32>{0, 1, 3, 6, 9}));
    QVERIFY(RunChild({QStringLiteral("update"), path, QStringLiteral("3"), QStringLiteral("X")}));
    // Two changes by the other process before one search: record 3 loses the text and record 6 is
    // deleted, so both must go from the list.
    QVERIFY(RunChild({QStringLiteral("delete"), path, QStringLiteral("6")}));
    QCOMPARE(search(), (std::vector<quint32>{0, 1, 9}));
    // The new row becomes record 10, after the ten that were there, and has to be read in addition
    // to the texts already kept.
    QVERIFY(RunChild({QStringLiteral("append"), path, QStringLiteral("Beta"), QStringLiteral("1")}));
    QCOMPARE(search(), (std::vector<quint32>{0, 1, 9, 10}));
    t->Update(0, {{"NUME", QStringLiteral("GAMA")}});
    QCOMPARE(search(), (std::vector<quint32>{1, 9, 10}));
}

// The dictionary's order (built by keys of eight bytes at a time) must be the order of the
// page's comparison: diacritics and case, values that are prefixes of others, long common
// beginnings that take several rounds, values equal at the first level.
void TestDbase::dictionaryOrderEqualsComparison() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("T.DBF"));
    Table::Create(path, SampleColumns());
    const auto t = Table::Open(path);
    // The reference points into the table object, which therefore stays open until the end of the
    // test although no record is ever written to it.
    const dbase::Charset& chars = t->Chars();
    const QStringList letters{"a", "A", "ă", "Ă", "â", "s", "ş", "Ş", "t", "ţ", "z", " ", "1", "-"};
    // The full beginnings are 21 characters long. Taken eight at a time, two keys are used up by
    // equal text before the third can tell two such values apart, and the version in small letters
    // differs just by case.
    const QStringList beginnings{"", "CERERE DE AUTORIZARE ", "cerere de autorizare ", "CERERE DE AUTORIZ"};
    QRandomGenerator random(7);
    dbase::TextDictionary dict;
    for (int i = 0; i < 6000; ++i) {
        QString value = beginnings[random.bounded(int(beginnings.size()))];
        const int length = random.bounded(i % 3 ? 12 : 30);
        for (int k = 0; k < length; ++k)
            value += letters[random.bounded(int(letters.size()))];
        QByteArray bytes;
        QVERIFY(chars.Encode(value, &bytes));
        // A value that occurs again gets the number it already has, so the dictionary may end up
        // with fewer entries than the 6000 rounds.
        dict.Intern(bytes.constData(), size_t(bytes.size()));
    }
    std::vector<quint32> expected(dict.Size());
    for (quint32 id = 0; id < dict.Size(); ++id)
        expected[id] = id;
    std::sort(expected.begin(), expected.end(), [&](quint32 a, quint32 b) {
        const int c = chars.Compare(dict.Data(a), qsizetype(dict.Length(a)), dict.Data(b), qsizetype(dict.Length(b)));
        // Where the comparison finds two texts equal, the lower number goes first. Without this
        // rule the order of such texts would be left to the sort, and the two lists could differ
        // without either being wrong.
        return c != 0 ? c < 0 : a < b;
    });
    // Guards the test itself: if most of the random values came out equal, the comparison below
    // would cover too little to mean anything.
    QVERIFY(dict.Size() > 5000);
    QVERIFY(dict.Sorted(chars) == expected);
}

void TestDbase::parallelDecodeEqualsSerial_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("perPart");
    // Three ways of cutting: one record to a part; nine records in parts of two, which leaves one
    // over; and 1001 records in parts of seven, which comes out even at 143 parts.
    QTest::newRow("3 parts of one") << 3 << 1;
    QTest::newRow("last part longer") << 9 << 2;
    QTest::newRow("odd parts") << 1001 << 7;
}

// Columns decoded in parts side by side must equal one pass over the file: the same values, the
// same text ids (so that ties between texts the order takes as equal fall the same way), and
// the same orders.
void TestDbase::parallelDecodeEqualsSerial() {
    QFETCH(int, rows);
    QFETCH(int, perPart);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("REGIS.DBF"));
    Table::Create(path, SampleColumns());
    {
        auto t = Table::Open(path);
        QList<QVariantMap> values;
        // Names repeat across part boundaries, some differ only by case or by a letter with a
        // diacritic, and some are blank.
        const QStringList names{"ana", "Ana", "ANA", "Ăna", "", "bob", "ana ", "Zoe"};
        for (int i = 0; i < rows; ++i) {
            // The index moves through the eight names unevenly, so the parts do not all start with
            // the same name. Every eleventh row adds its number and makes a text found in few
            // places: row 11 has index 80 % 8, which is 0, and becomes ana11.
            QVariantMap row{{"NUME", names[(i * 7 + i / 3) % names.size()] + (i % 11 == 0 ? QString::number(i) : "")},
                            {"RATA", i % 4 ? QVariant(i * 0.5) : QVariant()}};
            if (i % 5)
                row["ZI"] = QDate(2020, 1, 1).addDays(i % 37);
            if (i % 3)
                row["NR"] = i % 13 - 6;
            values << row;
        }
        t->AppendMany(values);
        // Records 1, 5, 9 and so on are deleted. With three rows that is just the middle one, a
        // part that holds nothing but a deleted record.
        for (int i = 1; i < rows; i += 4)
            t->MarkDeleted(quint32(i));
    }
    struct Decoded {
        std::vector<uchar> deleted;
        std::vector<QByteArray> names;
        std::vector<quint32> ids;
        std::vector<qint32> days;
        std::vector<double> numbers, rates;
        std::vector<quint32> ordered;
    };
    // Each call opens the file through a new engine, so the second decoding cannot reuse columns
    // kept from the first. Everything is copied out, because the engine and the table end with the
    // call.
    auto decode = [&](int part) {
        dbase::Options options;
        options.partRecords = quint32(part);
        dbase::Engine engine(options);
        auto t = engine.Open(path);
        dbase::ColumnStore& store = t->Columns();
        // The columns are NUME, NR, ZI and RATA: a text, a number, a date and a floating value.
        // SUMA and OK have no values in this table.
        store.Sync({0, 1, 3, 5});
        Decoded d;
        d.deleted = store.Deleted();
        dbase::CachedColumn& names = store.Column(0);
        // The texts are listed by their number, so comparing the lists also compares which text
        // got which number and not just which texts exist.
        for (quint32 id = 0; id < names.dictionary.Size(); ++id)
            d.names.push_back(QByteArray(names.dictionary.Data(id), qsizetype(names.dictionary.Length(id))));
        d.ids = names.ids;
        d.numbers = store.Column(1).numbers;
        d.days = store.Column(3).dates;
        d.rates = store.Column(5).numbers;
        d.ordered = Query().OrderBy("NUME").OrderBy("ZI", true).Run(*t);
        return d;
    };
    // More records in a part than the table has, so the whole file is decoded in one pass; this is
    // the result the split decoding is measured against.
    const Decoded serial = decode(1 << 30);
    const Decoded parallel = decode(perPart);
    QCOMPARE(parallel.deleted, serial.deleted);
    QCOMPARE(parallel.names, serial.names);
    QCOMPARE(parallel.ids, serial.ids);
    QCOMPARE(parallel.days, serial.days);
    // NaN is not equal to itself, so comparing the vectors directly would fail on any NaN they
    // both hold. Here two of them at the same place count as the same.
    auto same = [](const std::vector<double>& a, const std::vector<double>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](double x, double y) {
                   return x == y || (std::isnan(x) && std::isnan(y));
               });
    };
    QVERIFY(same(parallel.numbers, serial.numbers));
    QVERIFY(same(parallel.rates, serial.rates));
    QCOMPARE(parallel.ordered, serial.ordered);
    // Ensures that the comparison was not between two empty results. There is one text number for
    // each record, the deleted ones included.
    QCOMPARE(serial.ids.size(), size_t(rows));
}

// Gives the program a QCoreApplication without a display, enough for QProcess and the event
// handling used here. The moc file has to be included in this source because the class with
// Q_OBJECT is declared in it.
QTEST_GUILESS_MAIN(TestDbase)
#include "test_dbase.moc"
