// The journal of changes on disk: its volumes (each below the size an archive member can hold) and
// the side files of identifiers, which make a listing fast but never decide what it shows.
#include "tests/store/JournalChanges.h"

#include "backup/DataFiles.h"
#include "core/Settings.h"
#include "platform/base/Error.h"
#include "platform/dbase/Engine.h"
#include "store/AddRegistration.h"
#include "store/JournalIndex.h"
#include "store/JournalListing.h"
#include "tests/support/Witness.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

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
void Make(const QString& data, std::vector<Made>* made, qint64 id, bool listed = true,
          const journal::Options& options = {}) {
    const int n = int(made->size());
    const QString text = QStringLiteral("continut %1").arg(n);
    const QDateTime when = kStart.addDays(n);
    journaltest::Change(data, id, text, when, listed, options);
    made->push_back({id, text, when.date(), listed});
}

// A listing as a program just started makes it: a fresh reader, nothing decoded kept.
QList<journal::Entry> ColdRead(const QString& data, const journal::Filter& filter) {
    dbase::Engine::Default().DropKeptColumns();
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

// Journal options whose volumes hold `rows` journal rows.
journal::Options LimitForRows(const QString& data, int rows) {
    const std::shared_ptr<dbase::Table> t = dbase::Table::Open(journal::JournalPath(data));
    return {t->HeaderLength() + qint64(rows) * t->RecordLength() + 1};
}

} // namespace

class TestJournalStore : public QObject {
    Q_OBJECT
private slots:
    void volumesRollOver();
    void stoppedChangeAtTheEndOfAVolume();
    void sideFileNeverHidesARow_data();
    void sideFileNeverHidesARow();
    void rowsOfAnotherStationAfterTheSideFileIsSeen();
    void sideFileClaimingAHugeCount();
    void damagedVolumeNeverStopsTheRegister_data();
    void damagedVolumeNeverStopsTheRegister();
    void longValuesCutOnABlank();
    void contentOfSeveralLines();
    void workbookOverSeveralSheets();
    void toolAsAuthorAndItsFields();

private:
    QTemporaryDir m_dir;
};

void TestJournalStore::volumesRollOver() {
    const QString data = m_dir.filePath("volumes");
    journaltest::MakeRegister(data);
    const journal::Options options = LimitForRows(data, 4);
    const qint64 limit = options.volumeLimit;
    std::vector<Made> made;
    for (int n = 0; n < 11; ++n)
        Make(data, &made, 1 + n % 3, true, options);

    const QStringList volumes = journal::VolumePaths(data);
    QStringList names;
    for (const QString& v : volumes) {
        names << QFileInfo(v).fileName();
        QVERIFY2(QFileInfo(v).size() <= limit, qPrintable(v));
    }
    QCOMPARE(names, (QStringList{"REGISJUR.DBF", "REGISJUR_0002.DBF", "REGISJUR_0003.DBF"}));
    // A backup copies the data files in this order: the register first, then the volumes as written.
    QStringList listed;
    QVERIFY(backup::ListDataFiles(data, &listed));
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
    QCOMPARE(journal::WriteJournalWorkbook(data, {}, m_dir.filePath("volumes.xls")), int(made.size()));
}

void TestJournalStore::stoppedChangeAtTheEndOfAVolume() {
    // The last row of a volume whose change never reached the register: the first row of the next
    // volume says so. Its change made later by another row must not make it count.
    const QString data = m_dir.filePath("stopped");
    journaltest::MakeRegister(data);
    const journal::Options options = LimitForRows(data, 3);
    std::vector<Made> made;
    Make(data, &made, 1, true, options);
    Make(data, &made, 2, true, options);
    journaltest::Change(data, 1, "la fel", kStart.addDays(2), false, options);
    made.push_back({1, "la fel", kStart.date().addDays(2), false});
    journaltest::Change(data, 1, "la fel", kStart.addDays(3), true, options);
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
        dbase::Engine::Default().DropKeptColumns();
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

void TestJournalStore::sideFileClaimingAHugeCount() {
    // One flipped top bit in the count of the side file: nothing may be refused, and the reader and
    // the next writer read around it and make it whole again.
    const QString data = m_dir.filePath("huge-count");
    journaltest::MakeRegister(data);
    std::vector<Made> made;
    for (int n = 0; n < 5; ++n)
        Make(data, &made, 1 + n % 2);
    const QString side = journal::IndexPath(journal::JournalPath(data));
    for (const quint64 count : {quint64(1) << 60, quint64(1) << 63, ~quint64(0), quint64(1) << 29}) {
        QByteArray bytes = ReadAll(side);
        QVERIFY(bytes.size() >= 40);
        qToLittleEndian(count, bytes.data() + 24);
        QVERIFY(WriteAll(side, bytes));
        QCOMPARE(Lines(ColdRead(data, {1, {}, {}})), Expected(made, 1));
        QVERIFY(WriteAll(side, bytes));
        Make(data, &made, 2);
        QCOMPARE(Covered(journal::JournalPath(data)), qsizetype(made.size()));
    }
    QCOMPARE(Lines(ColdRead(data, {})), Expected(made, -1));
}

void TestJournalStore::damagedVolumeNeverStopsTheRegister_data() {
    QTest::addColumn<QString>("volume");
    QTest::addColumn<QString>("harm");
    for (const char* harm : {"empty", "cut in its header", "wrong header", "garbage", "folder", "fifo", "other columns",
                             "copy of volume 1"})
        QTest::newRow(qPrintable(QStringLiteral("REGISJUR_0002.DBF ") + harm)) << "REGISJUR_0002.DBF" << harm;
    for (const char* harm : {"empty", "cut in its header", "folder", "fifo"})
        QTest::newRow(qPrintable(QStringLiteral("REGISJUR.DBF ") + harm)) << "REGISJUR.DBF" << harm;
}

void TestJournalStore::damagedVolumeNeverStopsTheRegister() {
    QFETCH(QString, volume);
    QFETCH(QString, harm);
    const QString data = m_dir.filePath("damaged-" + QString(QTest::currentDataTag()).replace(' ', '-'));
    journaltest::MakeRegister(data);
    const SettingsFiles settings(data, data);
    const std::shared_ptr<dbase::Table> regisTable = dbase::Table::Open(regis::TablePath(data));
    QStringList notices;
    const journal::Author author{"ANA", "STATIA-1", QDateTime(kStart.date(), QTime(10, 0)),
                                 [&](const QString& text) { notices << text; }};
    journal::Options options;
    // Adds as the editor makes them: the number from its counter, then the storing step.
    auto add = [&](const QString& text) {
        Registration r;
        r.nr = regis::CounterNumber(settings.NextCounter("NRACT"));
        r.dinData = kStart.date();
        r.continut = text;
        return regis::AddRegistration(regisTable, settings, NumberingMode::Single, r, author, options);
    };
    QCOMPARE(add("inainte").status, AddOutcome::Added);
    const QString path = data + '/' + volume;
    if (volume != journal::kTableName) {
        options = LimitForRows(data, 1);
        QCOMPARE(add("in volumul 2").status, AddOutcome::Added);
        QCOMPARE(journal::VolumePaths(data).size(), 2);
    }
    dbase::Engine::Default().DropKeptColumns();
    QVERIFY(QFile::remove(path));
    QFile::remove(journal::IndexPath(path));
    if (harm == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (harm == "fifo") {
#ifdef Q_OS_UNIX
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#else
        QSKIP("no FIFO here");
#endif
    } else {
        QByteArray bytes;
        if (harm == "cut in its header" || harm == "wrong header") {
            const QString model = m_dir.filePath(QStringLiteral("model-") + QTest::currentDataTag());
            dbase::Table::Create(model, journal::Columns());
            bytes = ReadAll(model);
            bytes = harm == "wrong header" ? bytes.replace(0, 1, "\x42") : bytes.left(100);
        } else if (harm == "garbage") {
            bytes = QByteArray(5000, '\xA7');
        } else if (harm == "other columns") {
            bytes = ReadAll(regis::TablePath(data));
        } else if (harm == "copy of volume 1") {
            bytes = ReadAll(journal::JournalPath(data));
        }
        QVERIFY(WriteAll(path, bytes));
    }

    // Every listing says what is wrong with the volume, naming it, before a writer set it aside.
    QString byPeriod, byId;
    try {
        journal::Read(data);
    } catch (const sc::Error& e) {
        byPeriod = e.Message();
    }
    try {
        journal::Read(data, {1, {}, {}});
    } catch (const sc::Error& e) {
        byId = e.Message();
    }
    QVERIFY2(byPeriod.contains(volume) && byPeriod.contains("volumul jurnalului"), qPrintable(byPeriod));
    QCOMPARE(byId, byPeriod);

    // The next add is stored, and only it moves the counters.
    const QString idBefore = settings.ReadCounter("IDREGIS");
    const QString nrBefore = settings.ReadCounter("NRACT");
    const AddOutcome outcome = add("dupa");
    QCOMPARE(outcome.status, AddOutcome::Added);
    QCOMPARE(outcome.idRegis, regis::CounterNumber(idBefore));
    QCOMPARE(settings.ReadCounter("IDREGIS"), QString::number(regis::CounterNumber(idBefore) + 1));
    QCOMPARE(settings.ReadCounter("NRACT"), QString::number(regis::CounterNumber(nrBefore) + 1));
    QCOMPARE(regisTable->Refresh(), volume == journal::kTableName ? 2u : 3u);

    // The volume was set aside under a name that says so, and the administrator told once.
    const QString aside = data + '/' + QFileInfo(volume).completeBaseName() + "_DETERIORAT.DBF";
    QVERIFY(QFileInfo::exists(aside) || QFileInfo(aside).isDir());
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(notices.size(), 1);
    QVERIFY2(notices[0].contains(volume) && notices[0].contains("pus deoparte"), qPrintable(notices[0]));
    QCOMPARE(add("inca una").status, AddOutcome::Added);
    QCOMPARE(notices.size(), 1);
    QVERIFY(!QFileInfo::exists(path)); // the journal goes on where it went on, not begun again

    // The journal says it happened, right before the change that found it.
    const QList<journal::Entry> all = journal::Read(data);
    QCOMPARE(all.size(), volume == journal::kTableName ? 3 : 4);
    QCOMPARE(all[1].operation, QStringLiteral("adaugare"));
    QCOMPARE(all[2].operation, QStringLiteral("deteriorat"));
    QCOMPARE(all[2].idregis, 0);
    QCOMPARE(all[2].changes.value(0), (journal::Change{"VOLUM", volume, QFileInfo(aside).fileName()}));
    QCOMPARE(journal::Read(data, {outcome.idRegis, {}, {}}).size(), 1);
}

void TestJournalStore::longValuesCutOnABlank() {
    // The changes are kept as one text cut every 254 characters: a blank at either side of a cut,
    // a piece all of blanks, and blanks inside values all come back as they were.
    const QString data = m_dir.filePath("long-values");
    journaltest::MakeRegister(data);
    const std::shared_ptr<dbase::Table> regisTable = dbase::Table::Open(regis::TablePath(data));
    // The encoded text: "CONTINUT", 0x1F, the old value, 0x1F, the new value, 0x1E.
    const int head = 9; // "CONTINUT" and its separator
    QList<QString> values;
    for (const int blankAt : {253, 254, 507, 508}) {
        QString v = QString(600, u'x');
        v[blankAt - head] = u' ';
        values << v;
    }
    values << QString(100, u'a') + QString(400, u' ') + QStringLiteral("b");
    values << QStringLiteral("  doua  spatii ") + QString(300, u'c');
    qint64 id = 1;
    for (const QString& value : values) {
        const QString stored = value.trimmed() == value ? value : QString(value).remove(QRegularExpression(" +$"));
        const journal::Change change{"CONTINUT", stored, "nou"};
        {
            dbase::Table::WriteSection section(regisTable);
            journal::Record(regisTable, {"ANA", "STATIA-1", kStart}, id, journal::Operation::Modify, {change});
            regisTable->Append({{regis::IDREGIS, id}, {regis::CONTINUT, "nou"}});
        }
        const QList<journal::Entry> read = ColdRead(data, {id, {}, {}});
        QCOMPARE(read.size(), 1);
        QCOMPARE(read[0].changes, QList<journal::Change>{change});
        ++id;
    }
}

void TestJournalStore::contentOfSeveralLines() {
    // A content of several lines is journalled whole and shown on one line; a journal written
    // when line breaks were kept as "?" still counts its last change.
    const QString data = m_dir.filePath("lines");
    journaltest::MakeRegister(data);
    const QString lines = QStringLiteral("Cerere\r\nprivind\r\n  avizul");
    journaltest::Change(data, 1, "una", kStart);
    journaltest::Change(data, 1, lines, kStart.addDays(1));
    const QList<journal::Entry> read = ColdRead(data, {1, {}, {}});
    QCOMPARE(read.size(), 2);
    QCOMPARE(read[0].changes.value(0), (journal::Change{"CONTINUT", "una", lines}));
    QCOMPARE(journal::ChangesText(read[0]), QStringLiteral("Continut: una -> Cerere \u00B6 privind \u00B6 avizul"));

    const std::shared_ptr<dbase::Table> regisTable = dbase::Table::Open(regis::TablePath(data));
    {
        dbase::Table::WriteSection section(regisTable);
        journal::Record(regisTable, {"ANA", "STATIA-1", kStart.addDays(2)}, 1, journal::Operation::Modify,
                        {{"CONTINUT", "Cerere??privind??  avizul", "Alta??cerere"}});
        regisTable->Update(0, {{regis::CONTINUT, QStringLiteral("Alta\r\ncerere")}});
    }
    QCOMPARE(ColdRead(data, {1, {}, {}}).size(), 3);
}

void TestJournalStore::workbookOverSeveralSheets() {
    // More lines than one sheet holds go on further sheets; each day is a date cell.
    const QString data = m_dir.filePath("workbook");
    journaltest::MakeRegister(data);
    const std::shared_ptr<dbase::Table> regisTable = dbase::Table::Open(regis::TablePath(data));
    QList<journal::Change> changes;
    for (int c = 0; c < 20; ++c)
        changes.append({QStringLiteral("COL%1").arg(c), QString(), QStringLiteral("valoare %1").arg(c)});
    const int rows = 3400; // 68,000 lines
    {
        dbase::Table::WriteSection section(regisTable);
        for (int n = 0; n < rows; ++n) {
            journal::Record(regisTable, {"ANA", "STATIA-1", kStart.addSecs(n * 60)}, n + 1,
                            journal::Operation::MoveYear, changes);
        }
    }
    const QString out = m_dir.filePath("journal.xls");
    QCOMPARE(journal::WriteJournalWorkbook(data, {}, out), rows);

    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("xlrd")), "python3-xlrd");
    const witness::Result read = witness::RunPython(
        QStringLiteral("import sys, xlrd\n"
                       "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                       "lines = 0\n"
                       "for s in b.sheets():\n"
                       "    assert s.cell_value(0, 0) == 'Data', s.name\n"
                       "    for r in range(1, s.nrows):\n"
                       "        c = s.cell(r, 0)\n"
                       "        assert c.ctype == xlrd.XL_CELL_DATE, (s.name, r, c)\n"
                       "        lines += 1\n"
                       "    print(s.name, s.nrows - 1)\n"
                       "d = xlrd.xldate_as_datetime(b.sheet_by_index(1).cell_value(1, 0), b.datemode)\n"
                       "print(lines, d.strftime('%d.%m.%Y'), b.sheet_by_index(1).cell_value(1, 6))\n"),
        {out});
    QVERIFY2(read.exitCode == 0, read.err.constData());
    QCOMPARE(
        QString::fromUtf8(read.out).trimmed().split('\n'),
        (QStringList{"1-65000 65000", "65001-68000 3000",
                     QStringLiteral("68000 %1 COL0").arg(kStart.addSecs(3250 * 60).date().toString("dd.MM.yyyy"))}));
}

void TestJournalStore::toolAsAuthorAndItsFields() {
    // The companion's additions name it; its listing keeps every value whole, separators and all.
    const QString data = m_dir.filePath("tool");
    journaltest::MakeRegister(data);
    QVERIFY(WriteAll(journal::JournalPath(data), QByteArray(700, 'x')));
    const witness::Result added = witness::RunTool({"generate", data, "--rows", "2", "--append"});
    QVERIFY2(added.exitCode == 0, added.err.constData());
    QVERIFY2(added.err.contains("REGISJUR_DETERIORAT.DBF"), added.err.constData()); // told once
    QCOMPARE(added.err.count("REGISJUR_DETERIORAT.DBF"), 1);
    const QList<journal::Entry> entries = journal::Read(data, {1, {}, {}});
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].user, QStringLiteral("scriptorelia-tool"));

    const QString tricky = QStringLiteral("a | b; c -> d: e\r\nlinia\t2 \\ x");
    journaltest::Change(data, 1, tricky, kStart);
    QCOMPARE(journal::Read(data, {1, {}, {}}).value(0).changes.value(0).after, tricky);
    const witness::Result listed = witness::RunTool({"journal", data, "--id", "1"});
    QVERIFY2(listed.exitCode == 0, listed.err.constData());
    const QStringList lines = QString::fromUtf8(listed.out).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QStringList fields = lines[0].split('\t');
    QCOMPARE(fields.size(), 8);
    QCOMPARE(fields.mid(1, 2), (QStringList{"OPERATOR", "STATIA-1"}));
    QString before;
    for (const journal::Change& c : entries[0].changes)
        if (c.column == regis::CONTINUT)
            before = c.after;
    QCOMPARE(fields.mid(3), (QStringList{"1", "modificare", "CONTINUT", before,
                                         QStringLiteral("a | b; c -> d: e\\r\\nlinia\\t2 \\\\ x")}));
    QVERIFY(lines[1].split('\t').contains("scriptorelia-tool"));
}

QTEST_GUILESS_MAIN(TestJournalStore)
#include "test_journal_store.moc"
