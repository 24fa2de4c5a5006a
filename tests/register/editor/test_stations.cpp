// Several stations saving into one data folder at the same moment: every registration arrives,
// numbers stay distinct per year and register, identifiers stay distinct, and an answer's
// number cannot be used twice by two stations that check at once; every change has its own row in
// the journal of changes.
#include "tests/register/editor/EditorFixture.h"

#include "store/Journal.h"
#include "tests/support/Witness.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QTest>

using editortest::Mode;
using editortest::Register;

namespace {

// With 30 registrations per station this gives 180 rows, an even total, which the
// separate-register case needs when it expects both registers to end on half the rows.
constexpr int kStations = 6;
const QDate kToday(2026, 3, 10);

// Totals over all stations, counted from the lines the station programs print, not from the
// register. The tests compare them with the table afterwards, so a station that reports success
// without a stored row is noticed.
struct Attempts {
    int added = 0;
    int refused = 0;
};

// Starts the stations together and waits for all of them.
Attempts RunStations(const Register& reg, int count, const QString& mode, const QStringList& extra = {}) {
    // The stations are separate processes running a driver program that must sit beside the test
    // binary, so they compete for the data files as separate workstations would.
    const QString driver = QCoreApplication::applicationDirPath() + QStringLiteral("/editor_station");
    QList<QProcess*> stations;
    // All stations are started before the first wait. Waiting inside this loop would run them one
    // after another and nothing would be contended.
    for (int i = 0; i < kStations; ++i) {
        auto* p = new QProcess;
        p->start(driver,
                 QStringList{reg.GetFolders().data, QString::number(count), mode, kToday.toString("dd.MM.yyyy")} +
                     extra);
        stations.append(p);
    }
    Attempts attempts;
    for (QProcess* p : stations) {
        // Waits up to 60 seconds per station. A driver that could not be started also gives false
        // here, so it ends in the failure branch below.
        const bool finished = p->waitForFinished(60000);
        // Output, error text and exit code live in the QProcess, so they are copied before it is
        // deleted.
        const QByteArray out = p->readAllStandardOutput();
        const QByteArray err = p->readAllStandardError();
        const int code = p->exitCode();
        delete p;
        if (!finished || code != 0) {
            // qFail records the failure but does not leave the calling test. The counts gathered
            // so far go back to it, and its own comparisons then fail as well.
            QTest::qFail(qPrintable(QStringLiteral("station failed: ") + QString::fromUtf8(err)), __FILE__, __LINE__);
            return attempts;
        }
        for (const QByteArray& line : out.split('\n')) {
            if (line.startsWith("added"))
                ++attempts.added;
            else if (line.startsWith("refused"))
                ++attempts.refused;
        }
    }
    return attempts;
}

} // namespace

class TestStations : public QObject {
    Q_OBJECT
private slots:
    void distinctNumbersAndIdentifiers_data();
    void distinctNumbersAndIdentifiers();
    void answerNumberTakenOnce();
};

// The numeric mode builds the register on this side, and the name tells the driver the same mode
// on its command line. Both columns must be changed together.
void TestStations::distinctNumbersAndIdentifiers_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("modeName");
    QTest::addColumn<bool>("modify"); // each station also modifies what it added
    QTest::newRow("single") << int(Mode::Single) << "single" << false;
    QTest::newRow("cumulative") << int(Mode::Cumulative) << "cumulative" << false;
    QTest::newRow("separate") << int(Mode::Separate) << "separate" << false;
    QTest::newRow("single, adds and modifications") << int(Mode::Single) << "single" << true;
}

void TestStations::distinctNumbersAndIdentifiers() {
    QFETCH(int, mode);
    QFETCH(QString, modeName);
    QFETCH(bool, modify);
    constexpr int kCount = 30;
    Register reg{Mode(mode)};
    // The extra arguments are positional. The two "0" values fill the places where
    // answerNumberTakenOnce passes "42" and "20", so that "modify" lands third.
    const Attempts attempts = RunStations(
        reg, kCount, modeName,
        modify ? QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("modify")} : QStringList());
    QCOMPARE(attempts.added, kStations * kCount);
    QCOMPARE(attempts.refused, 0);

    const QList<QVariantMap> rows = reg.Rows();
    QCOMPARE(rows.size(), kStations * kCount);
    QSet<qint64> ids;
    QSet<QString> numbers; // year, register and number
    for (const QVariantMap& row : rows) {
        ids.insert(row.value("IDREGIS").toLongLong());
        const int modInr = int(row.value("MODINR").toLongLong());
        // With separate registers an incoming and an outgoing row may both carry number 5, as
        // 2026/1/5 and 2026/2/5. In the other modes the middle part is 0 for all rows, so the same
        // number in both registers counts as a repeat.
        const int book = mode == int(Mode::Separate) ? modInr : 0;
        numbers.insert(QStringLiteral("%1/%2/%3")
                           .arg(row.value("DINDATA").toDate().year())
                           .arg(book)
                           .arg(row.value("NR").toLongLong()));
    }
    QCOMPARE(ids.size(), rows.size());
    QCOMPARE(numbers.size(), rows.size());
    // Counters hold the next free value: after 180 rows starting from 1, "181".
    QCOMPARE(reg.Counter("IDREGIS"), QString::number(rows.size() + 1));
    if (mode == int(Mode::Separate)) {
        // Holds when the additions are split evenly between the two registers: 90 rows in each
        // leave both counters at "91".
        QCOMPARE(reg.Counter("NRACT"), QString::number(rows.size() / 2 + 1));
        QCOMPARE(reg.Counter("NRACTOUT"), QString::number(rows.size() / 2 + 1));
    } else {
        QCOMPARE(reg.Counter("NRACT"), QString::number(rows.size() + 1));
    }

    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("dbfread")), "python3-dbfread");
    // A second, independent DBF reader counts the rows and the distinct identifiers, so both
    // numbers must be 180.
    const witness::Result read =
        witness::RunPython(QStringLiteral("import sys, dbfread\n"
                                          "t = dbfread.DBF(sys.argv[1], encoding='cp1250')\n"
                                          "print(len(list(t)), len(set(r['IDREGIS'] for r in t)))\n"),
                           {reg.TablePath()});
    QVERIFY2(read.exitCode == 0, read.err.constData());
    QCOMPARE(read.out.trimmed(), QByteArray::number(rows.size()) + ' ' + QByteArray::number(rows.size()));

    // Each registration has its own row in the journal of changes, none lost, none pending.
    QSet<qint64> added;
    QSet<qint64> modified;
    const QList<journal::Entry> entries = journal::Read(reg.GetFolders().data);
    for (const journal::Entry& e : entries) {
        if (e.operation == QLatin1String("modificare")) {
            // A modification changes one field, and its new text must still end in the suffix with
            // its diacritic when read back from the journal.
            QCOMPARE(e.changes.size(), 1);
            QVERIFY(e.changes[0].after.endsWith(QStringLiteral(" (modificată)")));
            modified.insert(e.idregis);
        } else {
            QCOMPARE(e.operation, QStringLiteral("adaugare"));
            added.insert(e.idregis);
        }
    }
    QCOMPARE(added, ids);
    QCOMPARE(modified, modify ? ids : QSet<qint64>());
    // The set comparisons above would hide a registration journalled twice. The total catches it:
    // 180 entries, or 360 when each row was also modified.
    QCOMPARE(int(entries.size()), rows.size() * (modify ? 2 : 1));
    // Prints the row count and the distinct PREC values joined together. A single row with another
    // mark would lengthen the text beyond "180 D".
    const witness::Result marks =
        witness::RunPython(QStringLiteral("import sys, dbfread\n"
                                          "t = list(dbfread.DBF(sys.argv[1], encoding='cp1250'))\n"
                                          "print(len(t), ''.join(sorted(set(r['PREC'] for r in t))))\n"),
                           {journal::JournalPath(reg.GetFolders().data)});
    QVERIFY2(marks.exitCode == 0, marks.err.constData());
    QCOMPARE(marks.out.trimmed(), QByteArray::number(entries.size()) + " D");
}

void TestStations::answerNumberTakenOnce() {
    // Every station answers incoming registration 42 at the same moment: the checks and the
    // insert being one step, exactly one answer gets the number.
    Register reg{Mode::Cumulative};
    reg.AddRow(42, kToday.addDays(-1), 1);
    // Row 42 is placed directly in the table, so the counter is set by hand to the number that
    // follows it.
    reg.SetCounter(QStringLiteral("NRACT"), 43);
    const Attempts attempts =
        RunStations(reg, 5, QStringLiteral("cumulative"), {QStringLiteral("42"), QStringLiteral("20")});
    QCOMPARE(attempts.added, 1);
    // Six stations make five attempts each: 30 attempts, one accepted, 29 refused.
    QCOMPARE(attempts.refused, kStations * 5 - 1);
    QCOMPARE(reg.Rows().size(), 2);
    // The accepted answer reuses number 42, so it takes nothing from the counter, which stays at
    // 43.
    QCOMPARE(reg.Counter("NRACT"), QStringLiteral("43"));
}

QTEST_GUILESS_MAIN(TestStations)
#include "test_stations.moc"
