// Folded text comparisons, inequality and alternatives of the typed query.
#include "platform/base/Error.h"
#include "platform/dbase/Engine.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace dbase;

namespace {

// Runs queries on small tables and compares the numbers of the records found, joined by commas,
// with lists written by hand. The folded searches share one table filled from these names, so a
// name's place here is its record number: TARA is 9, and a name put in before it would shift the
// expected lists. Each of those searches runs on a fresh copy of the file and on the shared table,
// with the same answer expected. The other tests build tables of their own, with empty fields and
// a deleted record.
const QStringList kNames = {
    QStringLiteral("ŞCOALA"),        QStringLiteral("Şcoala nr. 5"),
    QStringLiteral("SCOALA"),        QStringLiteral("şedinţa"),
    QStringLiteral("ȘEDINȚA"),       QStringLiteral("Ăsta"),
    QStringLiteral("Îngheţată"),     QStringLiteral("ÂNCĂ"),
    QStringLiteral("plain text"),    QStringLiteral("TARA"),
    QStringLiteral("ŢARĂ"),          QStringLiteral("ţarc"),
    QStringLiteral("pâine şi sare"), QString(),
};

} // namespace

class TestQueryConditions : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this by its name, once, before the first test function; folded() relies on the
    // table it leaves in m_table.
    void initTestCase();
    void folded_data();
    void folded();
    void notEqualsAndAlternatives();
    void anyNumber();

private:
    // Declared before m_table, so it is destroyed after it: the table is let go first, then the
    // directory is removed with its files.
    QTemporaryDir m_dir;
    std::shared_ptr<Table> m_table;
};

void TestQueryConditions::initTestCase() {
    const QString path = m_dir.filePath(QStringLiteral("T.DBF"));
    Table::Create(path, {{QStringLiteral("NUME"), 'C', 20, 0},
                         {QStringLiteral("F"), 'C', 1, 0},
                         {QStringLiteral("ZI"), 'D', 8, 0},
                         {QStringLiteral("NR"), 'N', 6, 0}});
    m_table = Table::Open(path);
    // Appending one by one in list order makes record i hold kNames[i]. F and ZI stay empty.
    for (qsizetype i = 0; i < kNames.size(); ++i)
        m_table->Append({{"NUME", kNames[i]}, {"NR", int(i)}});
}

// The kind chooses the query method in folded(). The expected numbers are in file order without
// blanks, since they are compared as one string; an empty string means that nothing is found.
void TestQueryConditions::folded_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // record numbers
    // Typed without diacritics, found with them, and the other way round.
    QTest::newRow("contains, lower case without diacritics") << "contains"
                                                             << "scoala"
                                                             << "0,1,2";
    QTest::newRow("prefix with a capital cedilla finds plain") << "prefix"
                                                               << "Şcoala"
                                                               << "0,1,2";
    // The two spellings are stored apart, cedillas in record 3 and comma below in record 4, and
    // plain s and t must reach both.
    QTest::newRow("s, t with cedilla and comma below alike") << "contains"
                                                             << "sedinta"
                                                             << "3,4";
    QTest::newRow("comma-below letters typed") << "contains"
                                               << "ședință"
                                               << "3,4";
    QTest::newRow("cedilla letters typed") << "prefix"
                                           << "ŞEDINŢA"
                                           << "3,4";
    QTest::newRow("a breve") << "prefix"
                             << "asta"
                             << "5";
    QTest::newRow("i circumflex inside a word") << "contains"
                                                << "inghetata"
                                                << "6";
    QTest::newRow("a circumflex, capitals") << "contains"
                                            << "ANCA"
                                            << "7";
    QTest::newRow("a circumflex inside a word") << "contains"
                                                << "paine si"
                                                << "12";
    QTest::newRow("no diacritics on either side") << "contains"
                                                  << "PLAIN"
                                                  << "8";
    QTest::newRow("prefix ends before a folded letter") << "prefix"
                                                        << "tar"
                                                        << "9,10,11";
    // The fourth letter decides: TARA and ŢARĂ fold to the typed text, while ţarc has a c there
    // and drops out.
    QTest::newRow("prefix ends on a folded letter") << "prefix"
                                                    << "TARA"
                                                    << "9,10";
    QTest::newRow("prefix of only the folded letter") << "prefix"
                                                      << "ţ"
                                                      << "9,10,11";
    // The typed text is longer than the four letters stored, but the extra characters are blanks
    // and do not count against the match.
    QTest::newRow("prefix longer than the value") << "prefix"
                                                  << "TARA  "
                                                  << "9,10";
    // Here a letter stands behind the blank, where records 9 and 10 have nothing more, so neither
    // matches.
    QTest::newRow("prefix past the blanks") << "prefix"
                                            << "TARA x"
                                            << "";
    QTest::newRow("equal, trailing blanks aside") << "equals"
                                                  << "tara "
                                                  << "9,10";
    // Record 1 begins with this text but goes on with ". 5"; equality needs the whole value.
    QTest::newRow("equal is not a prefix") << "equals"
                                           << "scoala nr"
                                           << "";
    // In a contains search the typed trailing blank counts: record 1 has a blank after "coala",
    // while records 0 and 2 end there.
    QTest::newRow("a blank inside the value") << "contains"
                                              << "coala "
                                              << "1";
    // The blanks that fill up the field are not part of the value, so this finds nothing, although
    // the same text matches records 9 and 10 under equals.
    QTest::newRow("a blank after the value") << "contains"
                                             << "tara "
                                             << "";
    // An empty search text sets no limit: all 14 records come back, the empty name in record 13
    // among them.
    QTest::newRow("nothing typed") << "contains"
                                   << ""
                                   << "0,1,2,3,4,5,6,7,8,9,10,11,12,13";
    // The search must find nothing rather than skip the first character: "x" alone would match
    // "plain text" in record 8.
    QTest::newRow("a character the page lacks") << "contains"
                                                << "€x"
                                                << "";
    // Without folding the diacritics still count.
    QTest::newRow("plain contains tells them apart") << "plain contains"
                                                     << "scoala"
                                                     << "2";
    // Record 0 differs in case and record 2 in its first letter as well, which leaves record 1.
    QTest::newRow("plain prefix counts case") << "plain prefix"
                                              << "Şcoala"
                                              << "1";
}

void TestQueryConditions::folded() {
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    Query q;
    const QString column = QStringLiteral("NUME");
    if (kind == "contains")
        q.ContainsFolded(column, text);
    else if (kind == "prefix")
        q.BeginsWithFolded(column, text);
    else if (kind == "equals")
        q.EqualsFolded(column, text);
    else if (kind == "plain contains")
        q.Contains(column, text);
    else
        q.BeginsWith(column, text);
    // Takes the table as a parameter so that one query object can be run on both the copy and the
    // shared table.
    auto run = [&](Table& table) {
        QStringList got;
        for (quint32 r : q.Run(table))
            got << QString::number(r);
        return got.join(',');
    };
    // A search in a column not decoded yet reads the records' bytes; once the column is decoded
    // it searches the dictionary. Both must find the same.
    const QString copy = m_dir.filePath(QStringLiteral("FRESH.DBF"));
    // QFile::copy does not overwrite, and each data row uses the same file name, so the copy of
    // the row before has to go first. On the first row there is nothing to remove, and the result
    // is ignored.
    QFile::remove(copy);
    QVERIFY(QFile::copy(m_table->Path(), copy));
    // Must come before the copy is opened, so that its first search meets NUME not decoded.
    dbase::Engine::Default().DropKeptColumns();
    QCOMPARE(run(*Table::Open(copy)), expected);
    // Run for its effect alone: ordering by NUME needs the column decoded, so the search below
    // takes the other path.
    Query().OrderBy(column).Run(*m_table);
    QCOMPARE(run(*m_table), expected);
}

void TestQueryConditions::notEqualsAndAlternatives() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("A.DBF"));
    Table::Create(
        path, {{QStringLiteral("F"), 'C', 1, 0}, {QStringLiteral("ZI"), 'D', 8, 0}, {QStringLiteral("NR"), 'N', 6, 0}});
    auto t = Table::Open(path);
    t->Append({{"F", "D"}, {"ZI", QDate(2025, 1, 1)}, {"NR", 1}}); // 0
    t->Append({{"F", "N"}, {"ZI", QDate(2025, 3, 1)}, {"NR", 2}}); // 1
    t->Append({{"NR", 3}});                                        // 2: F and ZI empty
    t->Append({{"F", "N"}, {"ZI", QDate(2025, 1, 1)}});            // 3: NR empty
    t->Append({{"F", "N"}, {"ZI", QDate(2025, 1, 1)}, {"NR", 5}}); // 4, deleted
    // Record 4 would meet the first two inequalities below and the date range of early, so its
    // absence from those results shows that deleted records are left out.
    t->MarkDeleted(4);
    auto run = [&](const Query& q) {
        QStringList got;
        for (quint32 r : q.Run(*t))
            got << QString::number(r);
        return got.join(',');
    };
    // An empty field differs from every value; deleted records stay out.
    QCOMPARE(run(Query().NotEquals("F", "D")), QStringLiteral("1,2,3"));
    QCOMPARE(run(Query().NotEquals("NR", 2)), QStringLiteral("0,2,3"));
    QCOMPARE(run(Query().NotEquals("ZI", QDate(2025, 1, 1))), QStringLiteral("1,2"));
    // Alternatives: one of them is enough, and they combine with the other conditions.
    Query early, three;
    // The empty QVariant leaves the range without a lower bound. Records 0 and 3 come in through
    // their date, record 2 through its NR of 3 in the other alternative.
    early.Range("ZI", QVariant(), QDate(2025, 1, 31));
    three.Equals("NR", 3);
    QCOMPARE(run(Query().AnyOf({early, three})), QStringLiteral("0,2,3"));
    // The inequality and the group must both hold: record 0 meets early but has F equal to D, and
    // record 1 meets neither alternative.
    QCOMPARE(run(Query().NotEquals("F", "D").AnyOf({early, three})), QStringLiteral("2,3"));
    // No record has F equal to X. Such an alternative adds nothing to the group and does not spoil
    // the others.
    Query nothing;
    nothing.Equals("F", "X");
    QCOMPARE(run(Query().AnyOf({nothing, three})), QStringLiteral("2"));
    QCOMPARE(run(Query().AnyOf({nothing})), QString());
    // A group without alternatives matches no record, rather than counting as no condition at all.
    QCOMPARE(run(Query().AnyOf({})), QString());
    // A condition copied from another query means the same.
    Query original, copy;
    // The group of alternatives is itself among the conditions handed over through Where, so the
    // copy must give the same records as the chained query above.
    original.NotEquals("F", "D").AnyOf({early, three});
    for (const Query::Condition& c : original.Conditions())
        copy.Where(c);
    QCOMPARE(run(copy), QStringLiteral("2,3"));
}

void TestQueryConditions::anyNumber() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("N.DBF"));
    Table::Create(
        path,
        {{QStringLiteral("ID"), 'N', 10, 0}, {QStringLiteral("V"), 'N', 8, 2}, {QStringLiteral("T"), 'C', 20, 0}});
    {
        auto t = Table::Open(path);
        t->Append({{"ID", 7}, {"V", 3.5}, {"T", "Adresă"}});       // 0
        t->Append({{"ID", 12}, {"V", 3}, {"T", "cerere"}});        // 1
        t->Append({{"V", 12}, {"T", "adresa veche"}});             // 2: ID empty
        t->Append({{"ID", 40}, {"V", -2}, {"T", "raport"}});       // 3
        t->Append({{"ID", 12}, {"V", 1}, {"T", "adresa"}});        // 4, deleted
        t->Append({{"ID", 99999}, {"V", 7}, {"T", "notificare"}}); // 5
        t->MarkDeleted(4);
    }
    // AnyNumber takes a shared pointer to a constant list. The lists passed in this test are all
    // in ascending order.
    auto numbers = [](std::vector<qint64> v) { return std::make_shared<const std::vector<qint64>>(std::move(v)); };
    // Each query on a table just opened (its columns not decoded) and again on the same table.
    auto run = [&](const Query& q) {
        auto t = Table::Open(path);
        QStringList got, again;
        for (quint32 r : q.Run(*t))
            got << QString::number(r);
        for (quint32 r : q.Run(*t))
            again << QString::number(r);
        // Returning a text that no expected value equals makes the caller's QCOMPARE fail and show
        // both results.
        if (got != again)
            return QStringLiteral("differs: %1 / %2").arg(got.join(','), again.join(','));
        return got.join(',');
    };
    // 13 is in no record, and record 4 also has 12 but is deleted.
    QCOMPARE(run(Query().AnyNumber("ID", numbers({7, 12, 13}))), QStringLiteral("0,1"));
    QCOMPARE(run(Query().AnyNumber("ID", numbers({1, 99999, 100000}))), QStringLiteral("5"));
    QCOMPARE(run(Query().AnyNumber("ID", numbers({}))), QString());
    // A null list behaves like an empty one and finds nothing.
    QCOMPARE(run(Query().AnyNumber("ID", nullptr)), QString());
    // A value with decimals is none of the whole numbers; negative ones count.
    QCOMPARE(run(Query().AnyNumber("V", numbers({-2, 3, 12}))), QStringLiteral("1,2,3"));
    // With a text search beside it, and as one of the alternatives of one.
    QCOMPARE(run(Query().ContainsFolded("T", "ADRESA").AnyNumber("V", numbers({3, 12}))), QStringLiteral("2"));
    // The text finds records 0 and 2, the numbers find 1 and 3, so the union shows that neither
    // alternative hides the other. Record 5 meets neither.
    Query text, ids;
    text.ContainsFolded("T", "adresa");
    ids.AnyNumber("ID", numbers({12, 40}));
    QCOMPARE(run(Query().AnyOf({text, ids})), QStringLiteral("0,1,2,3"));
    // Descending by ID gives 40, 12 and 7, and the empty ID of record 2 comes last.
    QCOMPARE(run(Query().AnyOf({text, ids}).OrderBy("ID", true)), QStringLiteral("3,1,0,2"));
    // The range keeps V of 3.5 and 3 and drops 12 and -2, which cuts the four records of the group
    // down to two.
    QCOMPARE(run(Query().Range("V", 0, 5).AnyOf({text, ids})), QStringLiteral("0,1"));
    auto t = Table::Open(path);
    // T is a character column: asking it for numbers must raise an error, not give an empty
    // result.
    QVERIFY_THROWS_EXCEPTION(sc::Error, Query().AnyNumber("T", numbers({1})).Run(*t));
}

QTEST_GUILESS_MAIN(TestQueryConditions)
#include "test_query_conditions.moc"
