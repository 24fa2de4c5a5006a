// Orders and dictionaries built on several threads must equal those built on one: the same text
// ids, the same order of records, ties in file order, ascending and descending.
#include "platform/dbase/Charset.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Engine.h"
#include "platform/dbase/ParallelSort.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"

#include <QDate>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <memory>

using dbase::Table;

namespace {

// Texts that order by every rule of the page's comparison: blanks, case, diacritics, values
// that are prefixes of others and long beginnings shared past eight bytes; with a number behind
// some, so that many are distinct, and the rest repeated, so that many tie.
QString Text(QRandomGenerator& random) {
    static const QStringList beginnings{"",
                                        "a",
                                        "A",
                                        "ă",
                                        "Ă",
                                        "â",
                                        "î",
                                        "I",
                                        "s",
                                        "ş",
                                        "Ş",
                                        "t",
                                        "ţ",
                                        "z",
                                        "Cerere",
                                        "CERERE",
                                        "cerere",
                                        "Cerere privind",
                                        "Cerere privind autorizarea",
                                        "Cerere privind autorizarea de construire",
                                        "Cerere privind autorizarea de construire, str. Şcolii",
                                        "Cerere privind autorizarea de construire, str. Scolii",
                                        "Cerere privind autorizarea de construire, str. şcolii",
                                        "Cerere privind ăutorizarea",
                                        "Sesizare (dosar ",
                                        "Ţara",
                                        "ţara"};
    QString value = beginnings[random.bounded(int(beginnings.size()))];
    if (random.bounded(3) == 0)
        value += QStringLiteral(" nr. %1").arg(random.bounded(400));
    return value;
}

struct Fixture {
    QTemporaryDir dir;
    QString path;
    QStringList texts;
};

std::unique_ptr<Fixture> MakeTable(int rows) {
    auto f = std::make_unique<Fixture>();
    f->path = f->dir.filePath(QStringLiteral("REGIS.DBF"));
    Table::Create(f->path, {{QStringLiteral("CONTINUT"), 'C', 80, 0}, {QStringLiteral("ZI"), 'D', 8, 0}});
    auto t = Table::Open(f->path);
    QRandomGenerator random(18);
    QList<QVariantMap> values;
    for (int i = 0; i < rows; ++i) {
        f->texts << Text(random);
        values << QVariantMap{{"CONTINUT", f->texts.back()}, {"ZI", QDate(2026, 1, 1).addDays(random.bounded(5))}};
    }
    t->AppendMany(values);
    return f;
}

// The order by the page's comparison alone, ties by record number.
std::vector<quint32> Expected(Table& t, const QStringList& texts, bool descending) {
    const dbase::Charset& chars = t.Chars();
    std::vector<QByteArray> bytes;
    for (const QString& text : texts) {
        QByteArray b;
        chars.Encode(text, &b);
        while (b.endsWith(' '))
            b.chop(1);
        bytes.push_back(b);
    }
    std::vector<quint32> records(texts.size());
    for (quint32 r = 0; r < records.size(); ++r)
        records[r] = r;
    std::stable_sort(records.begin(), records.end(), [&](quint32 a, quint32 b) {
        const int c = chars.Compare(bytes[a].constData(), bytes[a].size(), bytes[b].constData(), bytes[b].size());
        return descending ? c > 0 : c < 0;
    });
    return records;
}

// An engine that decodes in parts of perPart records and takes `workers` threads however little
// the work is.
dbase::Options Forced(int perPart, int workers) {
    dbase::Options options;
    options.workers = quint32(workers);
    options.partRecords = quint32(perPart);
    return options;
}

std::vector<QByteArray> Values(const dbase::TextDictionary& d) {
    std::vector<QByteArray> values;
    for (quint32 id = 0; id < d.Size(); ++id)
        values.push_back(QByteArray(d.Data(id), qsizetype(d.Length(id))));
    return values;
}

} // namespace

class TestParallelSort : public QObject {
    Q_OBJECT
private slots:
    void ordersEqualOnePass_data();
    void ordersEqualOnePass();
    void internAllEqualsInterningInTurn_data();
    void internAllEqualsInterningInTurn();
    void passesSideBySideAndFailures();
};

void TestParallelSort::ordersEqualOnePass_data() {
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("workers");
    QTest::newRow("one part, one thread") << 1 << 1;
    QTest::newRow("2 parts, 2 threads") << 2 << 2;
    QTest::newRow("7 parts, 7 threads") << 7 << 7;
    QTest::newRow("as many parts as allowed, 16 threads") << 16 << 16;
}

// Through a query, as the register's window asks: the column decoded in parts, the parts'
// dictionaries merged, the dictionary ordered and the records ordered by its ranks.
void TestParallelSort::ordersEqualOnePass() {
    QFETCH(int, parts);
    QFETCH(int, workers);
    const int rows = 3001;
    const auto fixture = MakeTable(rows);
    std::vector<quint32> ids;
    {
        dbase::Engine serial(Forced(1 << 30, 1));
        auto t = serial.Open(fixture->path);
        t->Columns().Sync({0});
        ids = t->Columns().Column(0).ids;
    }
    dbase::Engine forced(Forced(rows / parts, workers));
    auto t = forced.Open(fixture->path);
    for (const bool descending : {false, true}) {
        const std::vector<quint32> expected = Expected(*t, fixture->texts, descending);
        QCOMPARE(dbase::Query().OrderBy("CONTINUT", descending).Run(*t), expected);
        // The ids a single pass gives, so that later values and searches find the same ones.
        QCOMPARE(t->Columns().Column(0).ids, ids);
    }
    // A second key orders the ties of the first; with the texts ordered last, the radix passes
    // over the records must keep the order of the first pass among equal texts.
    const std::vector<quint32> byDay = dbase::Query().OrderBy("ZI", true).OrderBy("CONTINUT").Run(*t);
    const std::vector<quint32> texts = Expected(*t, fixture->texts, false);
    std::vector<quint32> place(rows);
    for (quint32 i = 0; i < texts.size(); ++i)
        place[texts[i]] = i;
    std::vector<quint32> expected(rows);
    for (quint32 r = 0; r < quint32(rows); ++r)
        expected[r] = r;
    const auto days = t->Columns().Column(1).dates;
    std::stable_sort(expected.begin(), expected.end(), [&](quint32 a, quint32 b) {
        return days[a] != days[b] ? days[a] > days[b] : place[a] < place[b];
    });
    QCOMPARE(byDay, expected);
}

void TestParallelSort::internAllEqualsInterningInTurn_data() {
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("kept"); // values the dictionary holds before
    QTest::addColumn<int>("room"); // values it has room for before
    QTest::newRow("one part into an empty one") << 1 << 1 << 0 << 0;
    QTest::newRow("2 parts, the slots grow") << 2 << 2 << 40 << 0;
    QTest::newRow("7 parts, room enough") << 7 << 3 << 100 << 20000;
    QTest::newRow("16 parts, 16 threads") << 16 << 16 << 300 << 0;
}

void TestParallelSort::internAllEqualsInterningInTurn() {
    QFETCH(int, parts);
    QFETCH(int, workers);
    QFETCH(int, kept);
    QFETCH(int, room);
    const dbase::Charset& chars = dbase::Charset::ForCodePage(1250);
    QRandomGenerator random(parts * 100 + workers);
    auto bytes = [&] {
        QByteArray b;
        chars.Encode(Text(random), &b);
        return b;
    };
    dbase::TextDictionary merged, serial;
    merged.Reserve(size_t(room));
    for (int i = 0; i < kept; ++i) {
        const QByteArray b = bytes();
        merged.Intern(b.constData(), size_t(b.size()));
        serial.Intern(b.constData(), size_t(b.size()));
    }
    std::vector<dbase::TextDictionary> own(parts);
    std::vector<const dbase::TextDictionary*> pointers;
    for (dbase::TextDictionary& d : own) {
        for (int i = 0; i < 700; ++i) {
            const QByteArray b = bytes();
            d.Intern(b.constData(), size_t(b.size()));
        }
        pointers.push_back(&d);
    }
    std::vector<std::vector<quint32>> maps;
    merged.InternAll(pointers, maps, dbase::Threads{quint32(workers)});
    for (int p = 0; p < parts; ++p) {
        std::vector<quint32> map;
        for (quint32 id = 0; id < own[p].Size(); ++id)
            map.push_back(serial.Intern(own[p].Data(id), own[p].Length(id)));
        QCOMPARE(maps[p], map);
    }
    QCOMPARE(Values(merged), Values(serial));
    // Every value is found where it is, and the dictionary takes new values after.
    for (quint32 id = 0; id < merged.Size(); ++id)
        QCOMPARE(merged.Find(merged.Data(id), merged.Length(id)), qint64(id));
    QCOMPARE(merged.Find("absent from all", 15), qint64(-1));
    for (int i = 0; i < 3000; ++i) {
        const QByteArray b = bytes() + QByteArray::number(i);
        QCOMPARE(merged.Intern(b.constData(), size_t(b.size())), serial.Intern(b.constData(), size_t(b.size())));
    }
    QCOMPARE(Values(merged), Values(serial));
}

// Two callers at once (one gets the waiting helpers, the other threads of its own) each see
// every item once; an item that throws stops the pass, the exception reaches the caller, and
// the helpers serve the next pass, also one started from inside a pass.
void TestParallelSort::passesSideBySideAndFailures() {
    constexpr quint32 kItems = 20000;
    auto pass = [](std::vector<std::atomic<int>>& seen) {
        for (int round = 0; round < 50; ++round)
            dbase::ParallelFor(kItems, 8, [&](quint32 i) { ++seen[i]; });
    };
    std::vector<std::atomic<int>> first(kItems), second(kItems);
    std::thread other([&] { pass(second); });
    pass(first);
    other.join();
    for (quint32 i = 0; i < kItems; ++i) {
        QCOMPARE(first[i].load(), 50);
        QCOMPARE(second[i].load(), 50);
    }
    std::atomic<int> done{0};
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, dbase::ParallelFor(kItems, 8, [&](quint32 i) {
                                 if (i == 7)
                                     throw std::runtime_error("item 7");
                                 ++done;
                             }));
    QVERIFY(done.load() < int(kItems));
    // A pass started from inside one (on the caller's thread or a helper's) runs there.
    std::atomic<int> after{0};
    dbase::ParallelFor(64, 8, [&](quint32) { dbase::ParallelFor(kItems / 64, 8, [&](quint32) { ++after; }); });
    QCOMPARE(after.load(), int(kItems / 64 * 64));
}

QTEST_GUILESS_MAIN(TestParallelSort)
#include "test_parallel_sort.moc"
