// Queries on a table whose columns are not decoded yet (answered from the records' bytes) must
// give what the decoded columns give: the same rows in the same order, for folded and exact
// prefixes, searches for a part of a text, blanks, deleted records, and after changes by this
// process or another one. Distinct values follow the same changes.
#include "platform/base/Error.h"
#include "platform/dbase/Charset.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "platform/dbase/Engine.h"

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using dbase::Query;
using dbase::Table;

namespace {

bool RunChild(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(DBASE_CHILD), args);
    p.waitForFinished(60000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Values of NUME: case and diacritics apart, a prefix of another, double blanks, blank.
const QStringList kNames = {"SC ALFA SRL", "Sc Alfa", "ŞC ALFA",     "SC ALFABET", "SC ALF",   "",
                            "SC  ALFA",    "ŞCOALA",  "scoala nr 1", "ANA",        "ANAMARIA", "Ţara",
                            "TARA MEA",    "pâine",   "X",           "BETA",       "GAMA",     "DELTA",
                            "EPSILON",     "ZETA",    "ETA",         "TETA",       "IOTA",     "KAPA"};

// One query: a text condition on NUME, optionally the date range and the order by ZI, NR
// descending.
struct Case {
    enum Kind { Prefix, FoldedPrefix, FoldedContains } kind;
    QString text;
    bool range = false;
    bool order = false;
    int unequalNr = -1000; // NR other than this, unless -1000

    Query Make() const {
        Query q;
        if (kind == Prefix)
            q.BeginsWith("NUME", text);
        else if (kind == FoldedPrefix)
            q.BeginsWithFolded("NUME", text);
        else
            q.ContainsFolded("NUME", text);
        if (range)
            q.Range("ZI", QDate(2024, 1, 10), QDate(2024, 2, 20));
        if (unequalNr != -1000)
            q.NotEquals("NR", unequalNr);
        if (order)
            q.OrderBy("ZI").OrderBy("NR", true);
        return q;
    }

    // What the query must give, read record by record and compared as bytes of the page.
    std::vector<quint32> Expected(Table& t) const {
        const dbase::Charset& chars = t.Chars();
        QByteArray needle;
        const bool representable = chars.Encode(text, &needle);
        const uchar* map = kind == Prefix ? nullptr : chars.FoldTable();
        auto mapped = [&](QByteArray b) {
            for (char& c : b)
                c = map ? char(map[uchar(c)]) : c;
            return b;
        };
        needle = mapped(needle);
        struct Row {
            QVariant day, nr;
            quint32 record;
        };
        std::vector<Row> rows;
        const quint32 count = t.Refresh();
        for (quint32 r = 0; r < count && representable; ++r) {
            bool deleted = false;
            const QVariantList v = t.ReadRecord(r, &deleted);
            if (deleted)
                continue;
            QByteArray value;
            chars.Encode(v.at(0).toString(), &value);
            value = mapped(value);
            bool match;
            if (kind == FoldedContains) {
                match = value.contains(needle);
            } else {
                // A prefix longer than the text goes on against the blanks that fill the field.
                const QByteArray field = value.leftJustified(20, ' ');
                match = needle.size() <= 20 && field.startsWith(needle);
            }
            const QDate day = v.at(3).toDate();
            if (range && (!day.isValid() || day < QDate(2024, 1, 10) || day > QDate(2024, 2, 20)))
                match = false;
            if (unequalNr != -1000 && !v.at(1).isNull() && v.at(1).toInt() == unequalNr)
                match = false;
            if (match)
                rows.push_back({v.at(3), v.at(1), r});
        }
        if (order) {
            // Empty dates first; numbers descending with empty ones last; ties in file order.
            std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                if (a.day.isNull() != b.day.isNull())
                    return a.day.isNull();
                if (a.day.toDate() != b.day.toDate())
                    return a.day.toDate() < b.day.toDate();
                if (a.nr.isNull() != b.nr.isNull())
                    return b.nr.isNull();
                return a.nr.toDouble() > b.nr.toDouble();
            });
        }
        std::vector<quint32> out;
        for (const Row& row : rows)
            out.push_back(row.record);
        return out;
    }
};

QVariantMap Row(int i) {
    QVariantMap row{{"NUME", kNames[(i * 5 + i / 24) % kNames.size()]}};
    if (i % 9)
        row["ZI"] = QDate(2024, 1, 1).addDays(i % 61);
    if (i % 7)
        row["NR"] = (i * 13) % 17 - 5;
    return row;
}

} // namespace

Q_DECLARE_METATYPE(Case)

class TestColdQueries : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void sameRowsAsDecodedColumns_data();
    void sameRowsAsDecodedColumns();
    void followsChangesAfterTheFirstQuery();
    void badValueRefusedBeforeAnythingIsDecoded();
    void distinctFollowsChanges_data();
    void distinctFollowsChanges();
    void distinctKeptAcrossOpenings();
    void distinctOfSeveralColumnsInOnePass();

private:
    std::shared_ptr<Table> OpenCold() {
        dbase::Engine::Default().DropKeptColumns();
        return Table::Open(m_path);
    }
    QTemporaryDir m_dir;
    QString m_path;
};

void TestColdQueries::init() {
    m_path = m_dir.filePath(QStringLiteral("T%1.DBF").arg(QTest::currentDataTag()).remove(' '));
    QFile::remove(m_path);
    Table::Create(m_path, {{"NUME", 'C', 20, 0}, {"NR", 'N', 6, 0}, {"SUMA", 'N', 10, 2}, {"ZI", 'D', 8, 0}});
    auto t = Table::Open(m_path);
    QList<QVariantMap> rows;
    for (int i = 0; i < 700; ++i)
        rows << Row(i);
    t->AppendMany(rows);
    for (quint32 r = 3; r < 700; r += 6)
        t->MarkDeleted(r);
}

void TestColdQueries::cleanup() {
    dbase::Engine::Default().DropKeptColumns();
}

void TestColdQueries::sameRowsAsDecodedColumns_data() {
    QTest::addColumn<Case>("query");
    QTest::addColumn<bool>("narrow"); // few enough rows to be sorted alone
    QTest::newRow("folded prefix typed with a cedilla") << Case{Case::FoldedPrefix, "şc alfa", true, true} << true;
    QTest::newRow("folded prefix, wide, ordered") << Case{Case::FoldedPrefix, "sc", false, true} << false;
    QTest::newRow("prefix, case counting") << Case{Case::Prefix, "SC ALFA", true, true} << true;
    QTest::newRow("prefix, case counting, lower") << Case{Case::Prefix, "Sc", false, true} << true;
    QTest::newRow("prefix longer than the text") << Case{Case::Prefix, "ANA   ", false, true} << true;
    QTest::newRow("prefix with a blank inside") << Case{Case::Prefix, "SC  A", false, true} << true;
    QTest::newRow("prefix wider than the field") << Case{Case::Prefix, QString(21, 'X'), false, true} << true;
    QTest::newRow("letter the page lacks") << Case{Case::FoldedPrefix, "中", true, true} << true;
    QTest::newRow("empty prefix") << Case{Case::FoldedPrefix, "", true, true} << false;
    QTest::newRow("folded contains, no order") << Case{Case::FoldedContains, "alf", true, false} << true;
    QTest::newRow("folded contains, t with cedilla") << Case{Case::FoldedContains, "ţar", false, true} << true;
    QTest::newRow("prefix and a number other than") << Case{Case::FoldedPrefix, "ana", false, true, 3} << true;
}

// The first query on a table just opened, the same query again, and the query once every column
// is decoded all give the rows read record by record.
void TestColdQueries::sameRowsAsDecodedColumns() {
    QFETCH(Case, query);
    QFETCH(bool, narrow);
    auto t = OpenCold();
    const std::vector<quint32> expected = query.Expected(*t);
    QCOMPARE(query.Make().Run(*t), expected);
    if (narrow && query.order)
        QVERIFY(!t->Columns().Has(t->FieldIndex("ZI"))); // answered without decoding
    QCOMPARE(query.Make().Run(*t), expected);
    t->Columns().Sync({0, 1, 2, 3});
    QCOMPARE(query.Make().Run(*t), expected);
    // The result set's rows, as the register browser reads them.
    dbase::ResultSet rows(OpenCold(), query.Make());
    QCOMPARE(rows.Records(), expected);
}

// Records appended, changed and deleted after the first query, by this process and by another
// one, show in the next query, whichever way it is answered.
void TestColdQueries::followsChangesAfterTheFirstQuery() {
    const Case query{Case::FoldedPrefix, "sc alfa", false, true};
    const Case other{Case::Prefix, "ANA", true, true};
    auto t = OpenCold();
    auto check = [&](const char* step) {
        const std::vector<quint32> expected = query.Expected(*t);
        if (query.Make().Run(*t) != expected)
            QFAIL(step);
        if (other.Make().Run(*t) != other.Expected(*t))
            QFAIL(step);
    };
    check("first");
    QVERIFY(RunChild({"update", m_path, "0", "ŞC ALFA NOU"}));
    check("another process changed a record");
    t->Append({{"NUME", "sc alfa 2"}, {"ZI", QDate(2024, 1, 20)}, {"NR", 4}});
    t->MarkDeleted(1);
    check("appended and deleted here");
    QVERIFY(RunChild({"append", m_path, "Şc Alfa", "3"}));
    QVERIFY(RunChild({"delete", m_path, "2"}));
    check("another process appended and deleted");
    t->Update(6, {{"NUME", "BETA"}});
    t->Update(9, {{"NUME", "SC ALFA"}, {"NR", QVariant()}});
    check("updated here");
    // Closed with its columns kept, changed meanwhile, opened again.
    t.reset();
    QVERIFY(RunChild({"update", m_path, "12", "SC ALFA DIN NOU"}));
    t = Table::Open(m_path);
    check("reopened after another process's change");
}

// A value that is no number is refused on a table just opened as on a decoded one, whatever the
// text searched.
void TestColdQueries::badValueRefusedBeforeAnythingIsDecoded() {
    for (const QString& prefix : {QStringLiteral("SC"), QStringLiteral("中")}) {
        auto t = OpenCold();
        QVERIFY_THROWS_EXCEPTION(sc::Error,
                                 Query().BeginsWith("NUME", prefix).Range("NR", "abc", 5).OrderBy("ZI").Run(*t));
    }
}

void TestColdQueries::distinctFollowsChanges_data() {
    QTest::addColumn<bool>("decoded");
    QTest::newRow("read from the records' bytes") << false;
    QTest::newRow("from the decoded column") << true;
}

// Distinct values of a text column: blanks left out, deleted records not counted, and exact
// after values appear and vanish through appends, updates and deletions here or elsewhere.
void TestColdQueries::distinctFollowsChanges() {
    QFETCH(bool, decoded);
    auto t = OpenCold();
    if (decoded)
        t->Columns().Sync({0});
    auto expected = [&] {
        QStringList values;
        const quint32 count = t->Refresh();
        for (quint32 r = 0; r < count; ++r) {
            bool deleted = false;
            const QString v = t->ReadRecord(r, &deleted).at(0).toString();
            if (!deleted && !v.trimmed().isEmpty() && !values.contains(v))
                values << v;
        }
        std::sort(values.begin(), values.end(), [&](const QString& a, const QString& b) {
            QByteArray x, y;
            t->Chars().Encode(a, &x);
            t->Chars().Encode(b, &y);
            return t->Chars().Compare(x.constData(), x.size(), y.constData(), y.size()) < 0;
        });
        return values;
    };
    auto distinct = [&] {
        QStringList values;
        for (const QVariant& v : dbase::Distinct(*t, "NUME"))
            values << v.toString();
        return values;
    };
    auto check = [&](const char* step) {
        if (distinct() != expected())
            QFAIL(step);
        QCOMPARE(t->Columns().Has(0), decoded);
    };
    check("first");
    check("again");
    // Every record holding "KAPA" deleted: the value goes; a new one appended comes.
    for (quint32 r = 0; r < t->Refresh(); ++r) {
        if (t->ReadValue(r, 0).toString() == "KAPA")
            t->MarkDeleted(r);
    }
    t->Append({{"NUME", "OMEGA"}});
    check("deleted and appended here");
    QVERIFY(!distinct().contains("KAPA"));
    QVERIFY(distinct().contains("OMEGA"));
    // The only OMEGA changed into an existing value; a record of IOTA changed into a new one.
    t->Update(t->Refresh() - 1, {{"NUME", "BETA"}});
    check("updated here");
    QVERIFY(!distinct().contains("OMEGA"));
    QVERIFY(RunChild({"append", m_path, "PSI", "2"}));
    QVERIFY(RunChild({"update", m_path, "0", "RHO"}));
    QVERIFY(RunChild({"delete", m_path, "4"}));
    check("another process appended, changed and deleted");
    QVERIFY(distinct().contains("PSI"));
    // A value that came with a record deleted before it was read is no value of the column.
    QVERIFY(RunChild({"append", m_path, "SIGMA", "1"}));
    QVERIFY(RunChild({"delete", m_path, QString::number(t->Refresh() - 1)}));
    check("another process appended a record and deleted it");
    QVERIFY(!distinct().contains("SIGMA"));
}

// A table opened only to list a column's distinct values (as a lookup list does) decodes nothing;
// the values its scan found serve the file's next opening while the file is unchanged, and a
// change by another process makes the next opening read the records again.
void TestColdQueries::distinctKeptAcrossOpenings() {
    auto t = OpenCold();
    const QVariantList first = dbase::Distinct(*t, "NUME");
    const int scans = dbase::Engine::Default().DistinctScans();
    QVERIFY(!t->Columns().Has(0));
    t.reset();
    t = Table::Open(m_path);
    QCOMPARE(dbase::Distinct(*t, "NUME"), first);
    QCOMPARE(dbase::Engine::Default().DistinctScans(), scans);
    t.reset();
    QVERIFY(RunChild({"append", m_path, "PSI", "1"}));
    t = Table::Open(m_path);
    const QVariantList after = dbase::Distinct(*t, "NUME");
    QCOMPARE(dbase::Engine::Default().DistinctScans(), scans + 1);
    QVERIFY(after.contains(QString("PSI")));
    QCOMPARE(after.size(), first.size() + 1);
}

// A window filling several lists makes their values ready in one pass; each list then gets what
// a pass of its own would have given, and a column already decoded is not read for it.
void TestColdQueries::distinctOfSeveralColumnsInOnePass() {
    const QString path = m_dir.filePath("DOUA.DBF");
    Table::Create(path, {{"A", 'C', 20, 0}, {"B", 'C', 12, 0}, {"N", 'N', 4, 0}});
    {
        auto t = Table::Open(path);
        QList<QVariantMap> rows;
        for (int i = 0; i < 300; ++i)
            rows << QVariantMap{
                {"A", kNames[i % kNames.size()]}, {"B", kNames[(i * 7) % kNames.size()].left(4)}, {"N", i % 9}};
        t->AppendMany(rows);
        t->MarkDeleted(5);
    }
    dbase::Engine::Default().DropKeptColumns();
    QVariantList alone[2];
    for (int k = 0; k < 2; ++k) {
        auto t = Table::Open(path);
        alone[k] = dbase::Distinct(*t, k == 0 ? "A" : "B");
        t.reset();
        dbase::Engine::Default().DropKeptColumns();
    }
    auto t = Table::Open(path);
    const int scans = dbase::Engine::Default().DistinctScans();
    dbase::PrepareDistinct(*t, {"A", "B", "N"});
    QCOMPARE(dbase::Engine::Default().DistinctScans(), scans + 1);
    QCOMPARE(dbase::Distinct(*t, "A"), alone[0]);
    QCOMPARE(dbase::Distinct(*t, "B"), alone[1]);
    QCOMPARE(dbase::Engine::Default().DistinctScans(), scans + 1);
    // Ready already, or decoded: nothing more is read.
    t->Columns().Sync({0});
    dbase::PrepareDistinct(*t, {"A", "B"});
    QCOMPARE(dbase::Engine::Default().DistinctScans(), scans + 1);
    QCOMPARE(dbase::Distinct(*t, "A"), alone[0]);
}

QTEST_GUILESS_MAIN(TestColdQueries)
#include "test_cold_queries.moc"
