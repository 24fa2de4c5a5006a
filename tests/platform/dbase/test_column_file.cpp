// The decoded columns kept in a side file beside a large table: a program started later reads
// them instead of the table, and still answers exactly what the table holds after another station
// or another program changed it, with the side file damaged, stale, of another table or gone, and
// with the table cut short under it.
#include "platform/dbase/ColumnFile.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Engine.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using dbase::Query;
using dbase::Table;

namespace {

constexpr int kRecords = 3000;

using Change = std::function<bool(const QString&)>;
using Spoil = std::function<QByteArray(QByteArray, const QByteArray&)>;

bool RunChild(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(DBASE_CHILD), args);
    p.waitForFinished(60000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

dbase::Options SideFiles(bool on) {
    dbase::Options o;
    o.sideFileRecords = on ? 1 : 0;
    return o;
}

// What the decoded columns answer: an order by a text, a date range, an equality, the distinct
// texts. Rows are given by their values, so that a wrong column shows.
QString Rows(Table& t, const Query& q) {
    QStringList r;
    for (const quint32 record : q.Run(t)) {
        const QVariantList v = t.ReadRecord(record);
        r << QString::number(record) + '=' + v[0].toString() + '/' + v[1].toString();
    }
    return r.join(',');
}

QStringList Answers(Table& t) {
    QStringList out;
    auto rows = [&](const Query& q) { return Rows(t, q); };
    out << rows(Query().OrderBy("NUME").OrderBy("NR", true));
    out << rows(Query().Range("ZI", QDate(2024, 2, 1), QDate(2024, 3, 1)).OrderBy("ZI").OrderBy("NR"));
    out << rows(Query().Equals("NUME", "NUME 17"));
    QStringList names;
    for (const QVariant& v : dbase::Distinct(t, "NUME"))
        names << v.toString();
    out << names.join(',');
    return out;
}

// The answers of a fresh engine that reads only the table.
QStringList Truth(const QString& path) {
    dbase::Engine plain(SideFiles(false));
    return Answers(*plain.Open(path));
}

// Answers through an engine with side files, as a program started now; *taken tells whether the
// side file was taken at the opening (its columns there before any query).
QStringList Started(const QString& path, bool* taken = nullptr) {
    dbase::Engine engine(SideFiles(true));
    const auto t = engine.Open(path);
    if (taken)
        *taken = t->Columns().Has(t->FieldIndex("NUME")) && t->Columns().Has(t->FieldIndex("ZI"));
    return Answers(*t);
}

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TestColumnFile : public QObject {
    Q_OBJECT

private slots:
    void init();
    void takenAndFollowsChanges_data();
    void takenAndFollowsChanges();
    void damagedOrForeignSideFileIsNotBelieved_data();
    void damagedOrForeignSideFileIsNotBelieved();
    void tableCutShortUnderTheSideFile();
    void changeStepsNameTheRecordsToReadAgain_data();
    void changeStepsNameTheRecordsToReadAgain();
    void smallTablesKeepNoSideFile();
    void writtenAgainOnlyWhenFarBehind();

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_side;
    int m_tables = 0;
};

void TestColumnFile::init() {
    QVERIFY(m_dir.isValid());
    m_path = m_dir.filePath(QStringLiteral("T%1.DBF").arg(++m_tables));
    m_side = dbase::columnfile::PathFor(m_path);
    QCOMPARE(m_side.right(4), QStringLiteral(".COL"));
    Table::Create(m_path, {{"NUME", 'C', 20, 0}, {"NR", 'N', 6, 0}, {"ZI", 'D', 8, 0}});
    const auto t = Table::Open(m_path);
    QList<QVariantMap> rows;
    for (int i = 0; i < kRecords; ++i)
        rows.append({{"NUME", QStringLiteral("NUME %1").arg(i * 7919 % 101)},
                     {"NR", i},
                     {"ZI", QDate(2024, 1, 1).addDays(i % 120)}});
    t->AppendMany(rows);
}

void TestColumnFile::takenAndFollowsChanges_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<bool>("taken"); // whether the side file still serves
    QTest::newRow("unchanged") << Change([](const QString&) { return true; }) << true;
    QTest::newRow("appended by another station") << Change([](const QString& p) {
        return RunChild({"append", p, "NUME 17", "5"});
    }) << true;
    QTest::newRow("changed by another station") << Change([](const QString& p) {
        return RunChild({"update", p, "0", "NUME 17"}) && RunChild({"update", p, "1500", "ALTUL"}) &&
               RunChild({"update", p, "2999", "A DOUA"});
    }) << true;
    QTest::newRow("deleted by another station") << Change([](const QString& p) {
        return RunChild({"delete", p, "17"}) && RunChild({"delete", p, "2500"});
    }) << true;
    QTest::newRow("packed") << Change([](const QString& p) {
        if (!RunChild({"delete", p, "3"}))
            return false;
        Table::Pack(p);
        return true;
    }) << false;
    // Bytes written into a record by a program that knows nothing of the change counter.
    QTest::newRow("written in place by another program") << Change([](const QString& p) {
        QByteArray bytes = ReadAll(p);
        const int header = quint8(bytes[8]) | quint8(bytes[9]) << 8;
        const int length = quint8(bytes[10]) | quint8(bytes[11]) << 8;
        bytes.replace(header + 1200 * length + 1, 20, "NUME 17             ");
        QFile f(p);
        return WriteAll(p, bytes) && f.open(QIODevice::ReadWrite) &&
               f.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    }) << true;
}

void TestColumnFile::takenAndFollowsChanges() {
    QFETCH(Change, change);
    QFETCH(bool, taken);
    QVERIFY(!QFile::exists(m_side));
    QCOMPARE(Started(m_path), Truth(m_path));
    QVERIFY(QFile::exists(m_side)); // written when the table was closed
    QVERIFY(change(m_path));
    bool served = !taken;
    const QStringList answers = Started(m_path, &served);
    QCOMPARE(served, taken);
    QCOMPARE(answers, Truth(m_path));
    // Deleting it changes nothing but the speed.
    QVERIFY(QFile::remove(m_side));
    QCOMPARE(Started(m_path, &served), Truth(m_path));
    QVERIFY(!served);
}

void TestColumnFile::damagedOrForeignSideFileIsNotBelieved_data() {
    // Offsets from the end, where the columns' sections lie, or from the start (header, directory,
    // deleted marks).
    QTest::addColumn<Spoil>("spoil");
    auto flip = [](qsizetype at) {
        return Spoil([at](QByteArray b, const QByteArray&) {
            const qsizetype i = at >= 0 ? at : b.size() + at;
            b[i] = char(b[i] ^ 0x20);
            return b;
        });
    };
    QTest::newRow("header") << flip(33);
    QTest::newRow("directory") << flip(100);
    QTest::newRow("deleted marks") << flip(600);
    QTest::newRow("last column's last byte") << flip(-1);
    QTest::newRow("a column's middle") << flip(-5000);
    QTest::newRow("cut in half") << Spoil([](QByteArray b, const QByteArray&) { return b.left(b.size() / 2); });
    QTest::newRow("empty") << Spoil([](QByteArray, const QByteArray&) { return QByteArray(); });
    QTest::newRow("of another table of the same layout")
        << Spoil([](QByteArray, const QByteArray& other) { return other; });
}

void TestColumnFile::damagedOrForeignSideFileIsNotBelieved() {
    QFETCH(Spoil, spoil);
    // A side file of a table of the same columns and size, other values.
    const QString other = m_dir.filePath(QStringLiteral("O%1.DBF").arg(m_tables));
    Table::Create(other, {{"NUME", 'C', 20, 0}, {"NR", 'N', 6, 0}, {"ZI", 'D', 8, 0}});
    {
        const auto t = Table::Open(other);
        QList<QVariantMap> rows;
        for (int i = 0; i < kRecords; ++i)
            rows.append({{"NUME", QStringLiteral("ALT %1").arg(i % 13)}, {"NR", -i}, {"ZI", QDate(2023, 5, 1)}});
        t->AppendMany(rows);
    }
    // Of the same size, change counter and time of the last write, too: only its records tell.
    {
        QFile f(other);
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.setFileTime(QFileInfo(m_path).lastModified(), QFileDevice::FileModificationTime));
    }
    Started(other);
    QCOMPARE(Started(m_path), Truth(m_path));
    QVERIFY(WriteAll(m_side, spoil(ReadAll(m_side), ReadAll(dbase::columnfile::PathFor(other)))));
    QCOMPARE(Started(m_path), Truth(m_path));
}

void TestColumnFile::tableCutShortUnderTheSideFile() {
    QCOMPARE(Started(m_path), Truth(m_path));
    QByteArray bytes = ReadAll(m_path);
    const int header = quint8(bytes[8]) | quint8(bytes[9]) << 8;
    const int length = quint8(bytes[10]) | quint8(bytes[11]) << 8;
    // Cut while a program has it open with the side file's columns, the header still counting
    // every record; then opened afresh.
    dbase::Engine engine(SideFiles(true));
    const auto open = engine.Open(m_path);
    QVERIFY(open->Columns().Has(open->FieldIndex("NUME")));
    QVERIFY(QFile::resize(m_path, header + qint64(length) * 1000 + 10));
    QCOMPARE(Answers(*open), Truth(m_path));
    QCOMPARE(open->RecordCount(), 1000u);
    bool taken = true;
    QCOMPARE(Started(m_path, &taken), Truth(m_path));
    QVERIFY(!taken);
}

void TestColumnFile::changeStepsNameTheRecordsToReadAgain_data() {
    // What happens to the change steps' side file between the other station's steps and the
    // reader's refresh, and whether the reader then compares every record.
    QTest::addColumn<Change>("meddle");
    QTest::addColumn<bool>("compares");
    QTest::newRow("kept") << Change([](const QString&) { return true; }) << false;
    QTest::newRow("gone") << Change([](const QString& p) {
        return QFile::remove(dbase::columnfile::ChangesPathFor(p));
    }) << true;
    // A step whose entry was never written (its writer stopped between the two writes).
    QTest::newRow("a step missing") << Change([](const QString& p) {
        const QString path = dbase::columnfile::ChangesPathFor(p);
        QByteArray bytes = ReadAll(path);
        bytes.replace(16 + 8 * 2, 8, QByteArray(8, '\xFF'));
        return WriteAll(path, bytes);
    }) << true;
    QTest::newRow("spoilt") << Change([](const QString& p) {
        return WriteAll(dbase::columnfile::ChangesPathFor(p), "not a side file");
    }) << true;
}

void TestColumnFile::changeStepsNameTheRecordsToReadAgain() {
    QFETCH(Change, meddle);
    QFETCH(bool, compares);
    dbase::Engine reader(SideFiles(true));
    auto t = reader.Open(m_path);
    QCOMPARE(Answers(*t), Truth(m_path));
    {
        // The other station: three change steps and a deletion.
        dbase::Engine station(SideFiles(true));
        const auto other = station.Open(m_path);
        other->Update(0, {{"NUME", "NUME 17"}});
        other->Update(1500, {{"NUME", "ALTUL"}, {"ZI", QDate(2024, 2, 10)}});
        other->Update(2999, {{"NR", 77}});
        other->MarkDeleted(40);
    }
    QVERIFY(meddle(m_path));
    const int before = reader.ComparingScans();
    // First in the order the reader kept (of every record), whose moved records are placed.
    const Query kept = Query().OrderBy("NUME").OrderBy("NR", true);
    dbase::Engine plain(SideFiles(false));
    QCOMPARE(Rows(*t, kept), Rows(*plain.Open(m_path), kept));
    QCOMPARE(Answers(*t), Truth(m_path));
    QCOMPARE(reader.ComparingScans() - before, compares ? 1 : 0);
    // A program started after the reader closed the table takes the side file it wrote.
    t.reset();
    bool taken = false;
    QCOMPARE(Started(m_path, &taken), Truth(m_path));
    QVERIFY(taken);
}

void TestColumnFile::smallTablesKeepNoSideFile() {
    // Below the engine's size a table decodes quickly enough: nothing is written beside it.
    dbase::Options o;
    o.sideFileRecords = kRecords + 1;
    {
        dbase::Engine engine(o);
        Answers(*engine.Open(m_path));
    }
    QVERIFY(!QFile::exists(m_side));
}

void TestColumnFile::writtenAgainOnlyWhenFarBehind() {
    // Stations that share the folder write it at closing only when it has fallen far behind: a
    // few appends are followed from the table at each opening.
    auto append = [&](int n) {
        const auto t = Table::Open(m_path);
        for (int i = 0; i < n; ++i)
            t->Append({{"NUME", "NOU"}, {"NR", 5000 + i}, {"ZI", QDate(2024, 3, 1)}});
    };
    Started(m_path);
    const QByteArray written = ReadAll(m_side);
    append(kRecords / 64);
    bool taken = false;
    QCOMPARE(Started(m_path, &taken), Truth(m_path));
    QVERIFY(taken);
    QVERIFY(ReadAll(m_side) == written);
    append(2);
    QCOMPARE(Started(m_path, &taken), Truth(m_path));
    QVERIFY(taken);
    QVERIFY(ReadAll(m_side) != written);
}

QTEST_GUILESS_MAIN(TestColumnFile)
#include "test_column_file.moc"
