// The journal of changes on disk: its volumes (each below the size an archive member can hold) and
// the side files of identifiers, which make a listing fast but never decide what it shows.
#include "tests/store/JournalChanges.h"

#include "backup/DataFiles.h"
#include "store/JournalIndex.h"
#include "store/JournalListing.h"
#include "tests/support/Witness.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <vector>

namespace {

const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0));

// What a change was, as the test made it.
struct Made {
    qint64 id;
    QString text;
    QDate day;
    bool listed; // its change reached the register
};

// The journal's lines as the listing gives them, one per row: operation, identifier, day, contents.
QStringList Lines(const QList<journal::Entry>& entries) {
    QStringList lines;
    for (const journal::Entry& e : entries)
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(e.operation)
                     .arg(e.idregis)
                     .arg(e.when.date().toString(Qt::ISODate), e.changes.value(0).after);
    return lines;
}

// The lines a listing must give for `id` (-1: every one) within [from, to], newest first.
QStringList Expected(const std::vector<Made>& made, qint64 id, const QDate& from = {}, const QDate& to = {}) {
    QStringList lines;
    QSet<qint64> seen;
    QStringList oldestFirst;
    for (const Made& m : made) {
        const bool add = !seen.contains(m.id);
        if (m.listed)
            seen.insert(m.id);
        if (!m.listed || (id >= 0 && m.id != id) || (from.isValid() && m.day < from) || (to.isValid() && m.day > to))
            continue;
        oldestFirst << QStringLiteral("%1 %2 %3 %4")
                           .arg(add ? QStringLiteral("adaugare") : QStringLiteral("modificare"))
                           .arg(m.id)
                           .arg(m.day.toString(Qt::ISODate), m.text);
    }
    for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it)
        lines << *it;
    return lines;
}

// Change number n of registration `id`, one day after the one before.
void Make(const QString& data, std::vector<Made>* made, qint64 id, bool listed = true) {
    const int n = int(made->size());
    const QString text = QStringLiteral("continut %1").arg(n);
    const QDateTime when = kStart.addDays(n);
    journaltest::Change(data, id, text, when, listed);
    made->push_back({id, text, when.date(), listed});
}

// A listing as a program just started makes it: a fresh reader, nothing decoded kept.
QList<journal::Entry> ColdRead(const QString& data, const journal::Filter& filter) {
    dbase::DropKeptColumns();
    return journal::Reader(data).Read(filter);
}

// How many records of the volume its side file vouches for.
qsizetype Covered(const QString& volume) {
    const std::shared_ptr<dbase::Table> table = dbase::Table::Open(volume);
    return qsizetype(journal::LoadIndex(journal::IndexPath(volume), *table, table->Refresh()).size());
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A volume limit that holds `rows` journal rows.
qint64 LimitForRows(const QString& data, int rows) {
    const std::shared_ptr<dbase::Table> t = dbase::Table::Open(journal::JournalPath(data));
    return t->HeaderLength() + qint64(rows) * t->RecordLength() + 1;
}

} // namespace

class TestJournalStore : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { journal::SetVolumeLimit(0); }
    void volumesRollOver();
    void stoppedChangeAtTheEndOfAVolume();
    void sideFileNeverHidesARow_data();
    void sideFileNeverHidesARow();
    void rowsOfAnotherStationAfterTheSideFileIsSeen();

private:
    QTemporaryDir m_dir;
};

void TestJournalStore::volumesRollOver() {
    const QString data = m_dir.filePath("volumes");
    journaltest::MakeRegister(data);
    const qint64 limit = LimitForRows(data, 4);
    journal::SetVolumeLimit(limit);
    std::vector<Made> made;
    for (int n = 0; n < 11; ++n)
        Make(data, &made, 1 + n % 3);

    const QStringList volumes = journal::VolumePaths(data);
    QStringList names;
    for (const QString& v : volumes) {
        names << QFileInfo(v).fileName();
        QVERIFY2(QFileInfo(v).size() <= limit, qPrintable(v));
    }
    QCOMPARE(names, (QStringList{"REGISJUR.DBF", "REGISJUR_0002.DBF", "REGISJUR_0003.DBF"}));
    // A backup copies the data files in this order: the register first, then the volumes as written.
    QStringList listed;
    QVERIFY(ListDataFiles(data, &listed));
    QStringList order;
    for (const QString& file : listed)
        if (file.endsWith(".DBF"))
            order << QFileInfo(file).fileName();
    QCOMPARE(order, QStringList{"REGIS.DBF"} + names);

    for (qint64 id = -1; id <= 3; ++id)
        QCOMPARE(Lines(ColdRead(data, {id, {}, {}})), Expected(made, id));
    // Days 3 to 5 lie on both sides of the first roll-over.
    const QDate from = kStart.date().addDays(3), to = kStart.date().addDays(5);
    QCOMPARE(Lines(ColdRead(data, {-1, from, to})), Expected(made, -1, from, to));
    QCOMPARE(Lines(ColdRead(data, {2, from, to})), Expected(made, 2, from, to));

    // Each volume is a table of its own that an independent reader reads whole.
    SC_REQUIRE_WITNESS(witness::HasPythonModule("dbfread"), "python3-dbfread");
    QStringList fileOrder;
    for (const QString& v : volumes) {
        const witness::Result read =
            witness::RunPython(QStringLiteral("import sys, dbfread\n"
                                              "for r in dbfread.DBF(sys.argv[1], encoding='cp1250'):\n"
                                              "    print('%d %s' % (r['IDREGIS'], r['DATA'].isoformat()))\n"),
                               {v});
        QCOMPARE(read.exitCode, 0);
        fileOrder << QString::fromUtf8(read.out.trimmed()).split('\n');
    }
    QStringList madeOrder;
    for (const Made& m : made)
        madeOrder << QStringLiteral("%1 %2").arg(m.id).arg(m.day.toString(Qt::ISODate));
    QCOMPARE(fileOrder, madeOrder);

    // The tool and the administrator's workbook read every volume too.
    const witness::Result tool = witness::RunTool({"journal", data, "--id", "2"});
    QCOMPARE(tool.exitCode, 0);
    QCOMPARE(QString::fromUtf8(tool.out.trimmed()).split('\n').size(), Expected(made, 2).size());
    QCOMPARE(WriteJournalWorkbook(data, {}, m_dir.filePath("volumes.xls")), int(made.size()));
}

void TestJournalStore::stoppedChangeAtTheEndOfAVolume() {
    // The last row of a volume whose change never reached the register: the first row of the next
    // volume says so. Its change made later by another row must not make it count.
    const QString data = m_dir.filePath("stopped");
    journaltest::MakeRegister(data);
    journal::SetVolumeLimit(LimitForRows(data, 3));
    std::vector<Made> made;
    Make(data, &made, 1);
    Make(data, &made, 2);
    journaltest::Change(data, 1, "la fel", kStart.addDays(2), false);
    made.push_back({1, "la fel", kStart.date().addDays(2), false});
    journaltest::Change(data, 1, "la fel", kStart.addDays(3));
    made.push_back({1, "la fel", kStart.date().addDays(3), true});
    QCOMPARE(journal::VolumePaths(data).size(), 2);
    QCOMPARE(Lines(ColdRead(data, {1, {}, {}})), Expected(made, 1));
    QCOMPARE(Lines(ColdRead(data, {})), Expected(made, -1));
}

void TestJournalStore::sideFileNeverHidesARow_data() {
    QTest::addColumn<QString>("harm");
    QTest::addColumn<bool>("writeAfter"); // one more change after the harm
    for (const bool after : {false, true}) {
        const char* tail = after ? ", then a change" : "";
        for (const char* harm : {"missing", "torn", "entry changed", "of another journal", "behind", "ahead"})
            QTest::newRow(qPrintable(QString::fromLatin1(harm) + tail)) << QString::fromLatin1(harm) << after;
    }
}

void TestJournalStore::sideFileNeverHidesARow() {
    QFETCH(QString, harm);
    QFETCH(bool, writeAfter);
    const QString data = m_dir.filePath("side-" + QString(QTest::currentDataTag()).replace(' ', '-'));
    journaltest::MakeRegister(data);
    const QString volume = journal::JournalPath(data);
    const QString side = journal::IndexPath(volume);
    std::vector<Made> made;
    for (int n = 0; n < 20; ++n)
        Make(data, &made, 1 + n % 3);
    QCOMPARE(Covered(volume), 20);
    const QByteArray journalAt20 = ReadAll(volume);
    const QByteArray sideAt20 = ReadAll(side);
    for (int n = 0; n < 10; ++n)
        Make(data, &made, 1 + n % 2);

    if (harm == "missing") {
        QVERIFY(QFile::remove(side));
    } else if (harm == "torn") {
        QVERIFY(WriteAll(side, ReadAll(side).left(20)));
    } else if (harm == "entry changed") {
        // The entry of record 21 (registration 2) names registration 3.
        QByteArray bytes = ReadAll(side);
        bytes[40 + 21 * 8] = char(3);
        QVERIFY(WriteAll(side, bytes));
    } else if (harm == "of another journal") {
        const QString other = m_dir.filePath(QStringLiteral("other-") + QTest::currentDataTag());
        journaltest::MakeRegister(other);
        std::vector<Made> elsewhere;
        for (int n = 0; n < 30; ++n)
            Make(other, &elsewhere, 3);
        QVERIFY(WriteAll(side, ReadAll(journal::IndexPath(journal::JournalPath(other)))));
    } else if (harm == "behind") {
        QVERIFY(WriteAll(side, sideAt20));
    } else if (harm == "ahead") {
        // As a backup taken while a station wrote can hold them: the side file copied after rows
        // that the copy of the journal does not have. Put back, the register holds no later rows.
        dbase::DropKeptColumns();
        QVERIFY(WriteAll(volume, journalAt20));
        made.resize(20);
        const std::shared_ptr<dbase::Table> regisTable = dbase::Table::Open(regis::TablePath(data));
        for (qint64 id = 1; id <= 3; ++id) {
            const std::vector<quint32> found = dbase::Query().Equals(regis::IDREGIS, id).Run(*regisTable);
            QString last;
            for (const Made& m : made)
                if (m.id == id)
                    last = m.text;
            regisTable->Update(found.front(), {{regis::CONTINUT, last}});
        }
    }
    if (writeAfter) {
        for (int n = 0; n < 3; ++n)
            Make(data, &made, 4);
        // The writer mends what it can see without reading the whole side file: all but a changed
        // entry, which the checksum shows the next reader.
        if (harm != "entry changed")
            QCOMPARE(Covered(volume), qsizetype(made.size()));
    }

    for (qint64 id = 1; id <= 4; ++id)
        QCOMPARE(Lines(ColdRead(data, {id, {}, {}})), Expected(made, id));
    // Whoever read or wrote it last made it whole again.
    QCOMPARE(Covered(volume), qsizetype(made.size()));
}

void TestJournalStore::rowsOfAnotherStationAfterTheSideFileIsSeen() {
    const QString data = m_dir.filePath("other-station");
    journaltest::MakeRegister(data);
    std::vector<Made> made;
    for (int n = 0; n < 6; ++n)
        Make(data, &made, 1 + n % 2);
    journal::Reader reader(data);
    QCOMPARE(Lines(reader.Read({1, {}, {}})), Expected(made, 1));

    QProcess child;
    child.start(QStringLiteral(JOURNAL_WRITER), {data, "1", "de la alta statie"});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    made.push_back({1, "de la alta statie", QDate(2026, 3, 2), true});
    QCOMPARE(Lines(reader.Read({1, {}, {}})).value(0), QStringLiteral("modificare 1 2026-03-02 de la alta statie"));
    QCOMPARE(Lines(reader.Read({1, {}, {}})).size(), Expected(made, 1).size());
    QCOMPARE(Lines(ColdRead(data, {1, {}, {}})), Lines(reader.Read({1, {}, {}})));
}

QTEST_GUILESS_MAIN(TestJournalStore)
#include "test_journal_store.moc"
