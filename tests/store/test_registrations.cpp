// The registrations table: creation, upgrade of older tables, packing, the storing step of a new
// registration, the register filter's query, and the companion's table commands across
// processes.
#include "core/Folders.h"
#include "core/Settings.h"
#include "platform/base/Error.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "resources/ListingTemplate.h"
#include "store/AddRegistration.h"
#include "store/Journal.h"
#include "store/RegisterQuery.h"
#include "store/Registrations.h"
#include "tests/support/Witness.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// SC_SOURCE_DIR must be set in the environment. When it is unset the path starts at
// "/tests/fixtures", at the root of the file system.
QString Fixture(const QString& name) {
    return qEnvironmentVariable("SC_SOURCE_DIR") + QStringLiteral("/tests/fixtures/dbase/") + name;
}

// One directory serves as both program folder and data folder, so whatever the code under test
// creates lands inside the caller's temporary directory.
Folders FoldersIn(const QString& dir) {
    Folders f = Folders::ForProgramFolder(dir);
    f.data = dir;
    QDir().mkpath(dir);
    return f;
}

// A file that cannot be opened reads as an empty array, so comparing two results means something
// only when the file is known to exist.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Replaces the whole content. The bytes reach the disk when the local QFile is destroyed at the
// end of the function, so the caller can read them back at once.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

// Gives the names in the order the table stores them, since the tests compare positions as well as
// names. The local handle is dropped on return.
QStringList ColumnNames(const QString& path) {
    QStringList names;
    const auto table = dbase::Table::Open(path);
    for (const auto& f : table->Fields())
        names << f.name;
    return names;
}

// The 21 columns of a fresh table in stored order. An upgraded table can have the same columns in
// another order, because missing ones go to the end.
const QString kAllColumns = QStringLiteral("IDREGIS,NR,DINDATA,MODINR,FELINR,CUSCAD,DATASCAD,CURASP,DATARASP,SOLUT,"
                                           "DATASOLUT,PARTENER,TIPUL,NRPAG,COMPART,CONTINUT,LIN1,LIN2,DESTINATAR,"
                                           "EXTENSIE,LUCRARE");

// The blanks around the content are deliberate: addRegistrationChecks expects the stored text
// without them. The recipient is the same for each sample, which is why the recipient case of
// registerQuery matches every row of its year.
Registration Sample(qint64 nr, QDate date, int mode, const QString& issuer = QStringLiteral("PRIMĂRIA ARAD")) {
    Registration r;
    r.nr = nr;
    r.dinData = date;
    r.modInr = mode;
    r.partener = issuer;
    r.continut = QStringLiteral("  Cerere de informaţii  ");
    r.destinatar = QStringLiteral("SC BETA SRL");
    return r;
}

} // namespace

// A slot ending in _data fills the table of cases for the slot of the same name, which then runs
// once per row. The tests work in temporary directories of their own, except registerQuery, whose
// rows share one table.
class TestRegistrations : public QObject {
    Q_OBJECT

private slots:
    void createsFreshTable();
    void upgrade_data();
    void upgrade();
    void upgradeRefusedWhileInUse();
    void packRemovesDeleted();
    void addRegistrationChecks_data();
    void addRegistrationChecks();
    void identifierCounterThatWentBack();
    void findRegistrationInAnyOrder();
    void twoWritersWithTheSameNumber();
    void failedStoreMovesNoCounter();
    void registerQuery_data();
    void registerQuery();
    void toolInfoDumpAndQuery();
    void eightStationsAppendAtOnce();
    void killedWriterLeavesCommittedRows();
};

// Creates the table twice. The first call must give the full layout, and the second must find the
// renamed table and add just the missing journal beside it.
void TestRegistrations::createsFreshTable() {
    QTemporaryDir dir;
    const Folders f = FoldersIn(dir.path());
    regis::CreateRegistrationsTable(f);
    const QString path = regis::TablePath(f.data);
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("REGIS.DBF"));
    QCOMPARE(ColumnNames(path).join(','), kAllColumns);
    auto t = dbase::Table::Open(path);
    QCOMPARE(int(t->RecordCount()), 0);
    QCOMPARE(int(t->VersionByte()), 0x03);
    QCOMPARE(int(t->LanguageDriver()), 0xC8);
    const auto& fields = t->Fields();
    // Counted from the end: 21 columns minus 6 is index 15, the place of CONTINUT in kAllColumns.
    // A column added behind CONTINUT shifts this index.
    QCOMPARE(fields[regis::Columns().size() - 6].length, 254); // CONTINUT
    // The table is closed before its file is renamed, because some platforms refuse to rename an
    // open file.
    t.reset();
    // An existing table, whatever the case of its name, is left alone.
    QFile::rename(path, dir.filePath(QStringLiteral("Regis.dbf")));
    // Taken after the rename and before the second creation, so the comparison at the end shows
    // that not one byte of the existing table changed.
    const QByteArray before = ReadAll(dir.filePath(QStringLiteral("Regis.dbf")));
    // A register from before the journal gets an empty one.
    QVERIFY(QFile::remove(dir.filePath(QStringLiteral("REGISJUR.DBF"))));
    // If the search for an existing table minded the case of the name, this call would leave a new
    // REGIS.DBF next to Regis.dbf on a case-sensitive file system, and the directory listing below
    // would show three files.
    regis::CreateRegistrationsTable(f);
    QCOMPARE(int(dbase::Table::Open(dir.filePath(QStringLiteral("REGISJUR.DBF")))->RecordCount()), 0);
    // Beside it, the empty journal of changes.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase),
             (QStringList{QStringLiteral("Regis.dbf"), QStringLiteral("REGISJUR.DBF")}));
    QCOMPARE(ReadAll(dir.filePath(QStringLiteral("Regis.dbf"))), before);
}

// Two things cause the listing template to be rewritten: a stored version other than the current
// one, or a column that had to be added. Either is enough, as the fixture rows show with a current
// version.
void TestRegistrations::upgrade_data() {
    QTest::addColumn<QString>("fixture"); // "" for a fresh table
    QTest::addColumn<QString>("verOld");  // "-" for none
    QTest::addColumn<bool>("templateRewritten");
    // The names are in the order the upgrade appends them, which is not the order of kAllColumns:
    // EXTENSIE comes before NRPAG here and after it there.
    QTest::addColumn<QString>("added");
    // The one row in which nothing is out of date, so the user's edited template must survive.
    QTest::newRow("current table, current version") << ""
                                                    << "1.42" << false << "";
    QTest::newRow("current table, version 1.3") << ""
                                                << "1.3" << true << "";
    QTest::newRow("current table, no version") << ""
                                               << "-" << true << "";
    // A version that is not a number counts as an old one and must not stop the upgrade.
    QTest::newRow("current table, unreadable version") << ""
                                                       << "x.y" << true << "";
    QTest::newRow("python3-dbf table without EXTENSIE, NRPAG") << "db3_old_regis.dbf"
                                                               << "1.42" << true << "EXTENSIE,NRPAG";
    QTest::newRow("GDAL table without four columns") << "gdal_regis.dbf"
                                                     << "1.42" << true << "EXTENSIE,NRPAG,LUCRARE,COMPART";
}

// Records columns and rows before the upgrade, runs it, then checks version, template, column
// order, old values and defaults. A second run must leave the table file as it is.
void TestRegistrations::upgrade() {
    QFETCH(QString, fixture);
    QFETCH(QString, verOld);
    QFETCH(bool, templateRewritten);
    QFETCH(QString, added);
    QTemporaryDir dir;
    const Folders f = FoldersIn(dir.path());
    const SettingsFiles settings(f.data, f.data);
    if (fixture.isEmpty())
        regis::CreateRegistrationsTable(f);
    else
        QFile::copy(Fixture(fixture), dir.filePath(QStringLiteral("Regis.dbf")));
    // QFile::copy carries the permissions of the fixture over, and a read-only source would give a
    // table that the upgrade cannot write.
    QFile::setPermissions(regis::TablePath(f.data), QFile::ReadOwner | QFile::WriteOwner);
    // With "-" the counter is never written, which stands for a settings file that knows no
    // version.
    if (verOld != QLatin1String("-"))
        settings.SetCounter(QStringLiteral("VerOld"), verOld);
    const QString templatePath = dir.filePath(QStringLiteral("MODELR.XLS"));
    // Any text different from the built-in template will do. It is the mark by which the test
    // tells a kept file from a rewritten one.
    WriteAll(templatePath, "edited by the user");
    const QString path = regis::TablePath(f.data);
    const QStringList before = ColumnNames(path);
    // The values are kept in memory and the handle is closed at the end of the block, so this test
    // does not hold the table open while the upgrade runs.
    QList<QVariantList> rowsBefore;
    {
        auto t = dbase::Table::Open(path);
        for (quint32 r : dbase::Query().Run(*t))
            rowsBefore << t->ReadRecord(r);
    }

    regis::UpgradeRegistrationsTable(f, settings);

    QCOMPARE(settings.ReadCounter(QStringLiteral("VerOld")), QStringLiteral("1.42"));
    const QString nowTemplate = regis::kTemplateName;
    // The upgrade may leave the template under the old name or under kTemplateName. The old name
    // is looked at first, and if it is gone the bytes come from the new one.
    const QByteArray bytes = ReadAll(QFileInfo::exists(templatePath) ? templatePath : dir.filePath(nowTemplate));
    QCOMPARE(bytes == resources::ListingTemplateBytes(), templateRewritten);
    const QStringList after = ColumnNames(path);
    // Old columns must keep their positions: cutting off the first before.size() names has to
    // leave exactly the added ones. With nothing added both sides are empty.
    QCOMPARE(after.mid(before.size()).join(','), added);
    // SkipEmptyParts matters for an empty list, which would otherwise split into one empty name
    // and raise the expected count by one.
    QCOMPARE(after.size(), before.size() + added.split(',', Qt::SkipEmptyParts).size());
    auto t = dbase::Table::Open(path);
    // Old and new rows are paired by their place among the query's results, not by record number,
    // so the comparison still holds if the upgrade renumbers records.
    const std::vector<quint32> live = dbase::Query().Run(*t);
    QCOMPARE(int(live.size()), rowsBefore.size());
    for (int i = 0; i < rowsBefore.size(); ++i) {
        const QVariantList v = t->ReadRecord(live[size_t(i)]);
        // Cuts the new row to the old width first, as the appended columns have no earlier value
        // to compare with.
        QCOMPARE(v.mid(0, before.size()), rowsBefore[i]);
        // Rows that existed before a column did get a fixed default: ".pdf" for EXTENSIE, 1 for
        // NRPAG and blank for LUCRARE. A registration added later stores an empty EXTENSIE
        // instead, see addRegistrationChecks.
        if (added.contains(QLatin1String("EXTENSIE")))
            QCOMPARE(v[t->FieldIndex(regis::EXTENSIE)].toString(), QStringLiteral(".pdf"));
        if (added.contains(QLatin1String("NRPAG")))
            QCOMPARE(v[t->FieldIndex(regis::NRPAG)].toLongLong(), 1);
        if (added.contains(QLatin1String("LUCRARE")))
            QCOMPARE(v[t->FieldIndex(regis::LUCRARE)].toString(), QString());
    }
    // Released before the second upgrade, so that run does not meet a handle left open by this
    // test.
    t.reset();
    // A second start finds every column: nothing more changes in the table.
    const QByteArray table = ReadAll(path);
    regis::UpgradeRegistrationsTable(f, settings);
    QCOMPARE(ReadAll(path), table);

    // A second opinion from a separate dBASE reader, for the fixture tables alone. Without the
    // Python module this part is passed over and the checks above still count.
    if (!fixture.isEmpty() && witness::HasPythonModule(QStringLiteral("dbfread"))) {
        const auto r =
            witness::RunPython(QStringLiteral("import sys,dbfread\nt=dbfread.DBF(sys.argv[1],encoding='cp1250')\n"
                                              "print(len(t.field_names), [ (r['EXTENSIE'], r['NRPAG']) for r in t])"),
                               {path});
        // For a table upgraded to 21 columns the output has to begin with "21 [('.pdf', 1),
        // ('.pdf', 1)]", so the fixtures must keep exactly two live rows.
        QVERIFY2(r.out.startsWith(QByteArray::number(after.size()) + " [('.pdf', 1), ('.pdf', 1)]"), r.out.constData());
    }
}

// Upgrading and packing must refuse a table that another process has open, name the file in the
// error and change nothing. The fixture lacks two columns, so there is real work to refuse.
void TestRegistrations::upgradeRefusedWhileInUse() {
    QTemporaryDir dir;
    const Folders f = FoldersIn(dir.path());
    const SettingsFiles settings(f.data, f.data);
    QFile::copy(Fixture(QStringLiteral("db3_old_regis.dbf")), dir.filePath(QStringLiteral("REGIS.DBF")));
    QFile::setPermissions(regis::TablePath(f.data), QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray before = ReadAll(regis::TablePath(f.data));
    QProcess other;
    other.start(QStringLiteral(DBASE_CHILD), {QStringLiteral("hold"), regis::TablePath(f.data)});
    // The child's first output is the signal that it has started and holds the table. Going on
    // earlier could let the upgrade get in before it.
    QVERIFY(other.waitForReadyRead(30000));
    try {
        regis::UpgradeRegistrationsTable(f, settings);
        // Reached when no exception came. QFAIL records the failure and leaves the test function.
        QFAIL("upgraded a table in use");
    } catch (const sc::Error& e) {
        QVERIFY2(e.Message().contains(QStringLiteral("REGIS.DBF")), qPrintable(e.Message()));
    }
    QVERIFY_THROWS_EXCEPTION(sc::Error, regis::PackTable(regis::TablePath(f.data)));
    // The end of its input tells the child to finish. Waiting for its exit makes sure the table is
    // free before the upgrade further down, which must succeed.
    other.closeWriteChannel();
    other.waitForFinished();
    // Compared after two refusals, so neither the upgrade nor the pack may have written anything
    // before it gave up.
    QCOMPARE(ReadAll(regis::TablePath(f.data)), before);
    regis::UpgradeRegistrationsTable(f, settings); // later starts succeed
    QCOMPARE(ColumnNames(regis::TablePath(f.data)).size(), 21);
}

void TestRegistrations::packRemovesDeleted() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Regis.dbf"));
    QFile::copy(Fixture(QStringLiteral("db3_old_regis.dbf")), path);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    // The name passed differs in case from the file on disk, so packing has to find Regis.dbf by
    // itself on a case-sensitive file system.
    regis::PackTable(dir.filePath(QStringLiteral("REGIS.dbf")));
    auto t = dbase::Table::Open(path);
    // The record count of a dBASE file includes records marked as deleted, so 2 shows that the
    // deleted ones are physically gone and not merely hidden.
    QCOMPARE(int(t->RecordCount()), 2);
    QCOMPARE(t->ReadValue(1, t->FieldIndex(regis::PARTENER)).toString(), QStringLiteral("SC ALFA SRL"));
}

// Each row offers one new registration to the same three stored ones. The mode decides which of
// them it is compared with, for the number and for the date separately.
void TestRegistrations::addRegistrationChecks_data() {
    QTest::addColumn<int>("mode"); // NumberingMode
    QTest::addColumn<qint64>("nr");
    QTest::addColumn<int>("modInr");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("status");
    // Present: nr 5 incoming 10.03.2025, nr 6 outgoing 12.03.2025, nr 5 incoming 02.01.2024.
    const int single = int(NumberingMode::Single), cumul = int(NumberingMode::SingleCumulative),
              separate = int(NumberingMode::Separate);
    // Number 6 belongs to an outgoing registration, but Single shares one number range per year
    // between both directions, so an incoming 6 is refused.
    QTest::newRow("single: number used this year")
        << single << qint64(6) << 1 << QDate(2025, 3, 12) << int(AddOutcome::DuplicateNumber);
    // The same input as the row above. In this mode a number clashes only within its own
    // direction, and incoming 6 is free. The date equals the newest one, 12.03.2025, which is
    // allowed.
    QTest::newRow("cumulative: other mode's number")
        << cumul << qint64(6) << 1 << QDate(2025, 3, 12) << int(AddOutcome::Added);
    QTest::newRow("cumulative: same mode's number")
        << cumul << qint64(5) << 1 << QDate(2025, 3, 12) << int(AddOutcome::DuplicateNumber);
    // Number 5 is taken in 2024 and in 2025, yet free in 2026, because numbers are compared within
    // the year of the date.
    QTest::newRow("number of another year") << single << qint64(5) << 2 << QDate(2026, 1, 2) << int(AddOutcome::Added);
    QTest::newRow("single: dated before the newest")
        << single << qint64(9) << 1 << QDate(2025, 3, 11) << int(AddOutcome::LaterDate);
    // Incoming registrations end at 10.03.2025, so 11.03.2025 is in order for them. The outgoing
    // one of 12.03.2025 does not matter here, though it does under Single in the row above.
    QTest::newRow("separate: other register's later date")
        << separate << qint64(9) << 1 << QDate(2025, 3, 11) << int(AddOutcome::Added);
    QTest::newRow("separate: own register's later date")
        << separate << qint64(9) << 2 << QDate(2025, 3, 11) << int(AddOutcome::LaterDate);
}

// A settings file that lost its counters (restored without the register, or unreadable) never makes
// two registrations share an identifier.
void TestRegistrations::identifierCounterThatWentBack() {
    QTemporaryDir dir;
    const Folders f = FoldersIn(dir.path());
    const SettingsFiles settings(f.data, f.data);
    regis::CreateRegistrationsTable(f);
    auto t = dbase::Table::Open(regis::TablePath(f.data));
    // Number and day rise together, here and in the later adds, so neither the duplicate check nor
    // the date check can refuse one and the test looks at identifiers alone. These three take 1, 2
    // and 3.
    for (int nr = 1; nr <= 3; ++nr)
        QCOMPARE(regis::AddRegistration(t, settings, NumberingMode::Single, Sample(nr, QDate(2025, 3, nr), 1)).status,
                 AddOutcome::Added);
    // Identifier 2 is already in the table. The next add must therefore skip to one past the
    // largest, 3 + 1 = 4, and leave the counter at 5.
    settings.SetCounter(QStringLiteral("IDREGIS"), QStringLiteral("2"));
    const AddOutcome out = regis::AddRegistration(t, settings, NumberingMode::Single, Sample(4, QDate(2025, 3, 4), 1));
    QCOMPARE(out.status, AddOutcome::Added);
    QCOMPARE(out.idRegis, qint64(4));
    QCOMPARE(settings.ReadCounter(QStringLiteral("IDREGIS")), QStringLiteral("5"));
    // A counter in the table's gaps is still taken as it is.
    settings.SetCounter(QStringLiteral("IDREGIS"), QStringLiteral("9"));
    // 9 is unused, so it is taken although it leaves 5 to 8 free.
    QCOMPARE(regis::AddRegistration(t, settings, NumberingMode::Single, Sample(5, QDate(2025, 3, 5), 1)).idRegis,
             qint64(9));
    // 6 is below the largest identifier, 9, but nobody has it. A free counter value is used as it
    // stands, and the jump past the largest happens only on a clash.
    settings.SetCounter(QStringLiteral("IDREGIS"), QStringLiteral("6"));
    QCOMPARE(regis::AddRegistration(t, settings, NumberingMode::Single, Sample(6, QDate(2025, 3, 6), 1)).idRegis,
             qint64(6));
    // Gone back again: past the largest identifier of a live registration (9), which is not the
    // last record's; a deleted record's (11) does not count, as before.
    settings.SetCounter(QStringLiteral("IDREGIS"), QStringLiteral("11"));
    QCOMPARE(regis::AddRegistration(t, settings, NumberingMode::Single, Sample(7, QDate(2025, 3, 7), 1)).idRegis,
             qint64(11));
    // FindRegistration returns a zero-based record number, or -1 when nothing matches. The cast
    // relies on 11 having just been added.
    t->MarkDeleted(quint32(regis::FindRegistration(*t, 11)));
    settings.SetCounter(QStringLiteral("IDREGIS"), QStringLiteral("2"));
    // Counter 2 clashes. The live identifiers are 1, 2, 3, 4, 9 and 6 in record order, so the
    // largest is 9 and the new one is 10. Looking at the last live record alone would give 7, and
    // counting the deleted 11 would give 12.
    QCOMPARE(regis::AddRegistration(t, settings, NumberingMode::Single, Sample(8, QDate(2025, 3, 8), 1)).idRegis,
             qint64(10));
    QCOMPARE(settings.ReadCounter(QStringLiteral("IDREGIS")), QStringLiteral("11"));
}

// Stores the three base rows, tries the row under test, then checks either the stored record or
// that a refusal left both table and counter untouched.
void TestRegistrations::addRegistrationChecks() {
    QFETCH(int, mode);
    QFETCH(qint64, nr);
    QFETCH(int, modInr);
    QFETCH(QDate, date);
    QFETCH(int, status);
    QTemporaryDir dir;
    const Folders f = FoldersIn(dir.path());
    const SettingsFiles settings(f.data, f.data);
    regis::CreateRegistrationsTable(f);
    auto t = dbase::Table::Open(regis::TablePath(f.data));
    // The base rows are in date order, so each of them is accepted. They use up identifiers 1 to
    // 3, which leaves the counter at 4.
    for (const Registration& r :
         {Sample(5, QDate(2024, 1, 2), 1), Sample(5, QDate(2025, 3, 10), 1), Sample(6, QDate(2025, 3, 12), 2)})
        QCOMPARE(regis::AddRegistration(t, settings, NumberingMode::Separate, r).status, AddOutcome::Added);
    QCOMPARE(settings.ReadCounter(QStringLiteral("IDREGIS")), QStringLiteral("4"));

    // The numbering mode is an argument of the call and not a property of the table, so rows
    // stored under Separate can be checked under another mode.
    const AddOutcome out = regis::AddRegistration(t, settings, NumberingMode(mode), Sample(nr, date, modInr));
    QCOMPARE(int(out.status), status);
    if (status == AddOutcome::Added) {
        QCOMPARE(out.idRegis, qint64(4));
        // Refresh returns the current number of records. The new one is the fourth and has record
        // number 3, since numbering starts at zero.
        QCOMPARE(int(t->Refresh()), 4);
        const QVariantList row = t->ReadRecord(3);
        // Sample put two blanks on either side of this text, and storing must drop them.
        QCOMPARE(row[t->FieldIndex(regis::CONTINUT)].toString(), QStringLiteral("Cerere de informaţii"));
        QCOMPARE(row[t->FieldIndex(regis::EXTENSIE)].toString(), QString());
        QCOMPARE(row[t->FieldIndex(regis::CUSCAD)].toString(), QStringLiteral("N"));
    } else {
        // A refused registration must leave no trace: three records as before, and the counter
        // still at 4 so that the next add gets that identifier.
        QCOMPARE(int(t->Refresh()), 3);
        QCOMPARE(settings.ReadCounter(QStringLiteral("IDREGIS")), QStringLiteral("4")); // no identifier used
        // The outcome carries the newest date among the registrations compared with. That is
        // 12.03.2025 whenever the outgoing one counts, and 10.03.2025 for an incoming one under
        // Separate. Both LaterDate rows above expect 12.03.2025.
        if (status == AddOutcome::LaterDate)
            QCOMPARE(out.conflictDate,
                     modInr == 2 || mode != int(NumberingMode::Separate) ? QDate(2025, 3, 12) : QDate(2025, 3, 10));
    }
}

// Identifiers follow the order of the add calls in registerQuery: 1 is the row of 2024, and 2 to 5
// are those of 2025.
void TestRegistrations::registerQuery_data() {
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected"); // IDREGIS in order DINDATA, NR
    // Rows 3 and 4 share the date 01.02.2025, so the number decides: row 4 has number 3 and comes
    // before row 3 with number 12.
    QTest::newRow("this year only") << ""
                                    << ""
                                    << "2,4,3,5";
    // Matches at the start of the name: ABUR and AB% are found, XABC is not. ABC would match too,
    // but its row dates from 2024.
    QTest::newRow("issuer prefix") << "issuer"
                                   << "AB"
                                   << "2,4";
    QTest::newRow("issuer prefix ignores case") << "issuer"
                                                << "ab"
                                                << "2,4";
    QTest::newRow("issuer blank is no criterion") << "issuer"
                                                  << "   "
                                                  << "2,4,3,5";
    // A typed percent sign is an ordinary character. As a wildcard it would find rows 2 and 4, but
    // no issuer of the year begins with "A%".
    QTest::newRow("issuer wildcard typed") << "issuer"
                                           << "A%"
                                           << "";
    QTest::newRow("content any case") << "content"
                                      << "informaţii"
                                      << "4,3";
    QTest::newRow("number") << "number"
                            << "12"
                            << "3";
    QTest::newRow("answer deadline") << "answerBy"
                                     << "10.06.2025"
                                     << "5";
    QTest::newRow("not solved") << "solved"
                                << "N"
                                << "2,4,5";
    QTest::newRow("recipient") << "recipient"
                               << "SC BETA SRL"
                               << "2,4,3,5";
    // Row 5 was given "Clasat " with a trailing blank and must match all the same.
    QTest::newRow("resolution, trailing blanks aside") << "resolution"
                                                       << "Clasat"
                                                       << "3,5";
    QTest::newRow("mode") << "mode"
                          << "2"
                          << "4";
}

// Runs one criterion per row, together with the date range of 2025, and compares the identifiers
// found, order included.
void TestRegistrations::registerQuery() {
    QFETCH(QString, criterion);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    // Built by the first row and reused by the others, which only read it. The table is
    // constructed after the directory and so destroyed before it, which closes the file before the
    // directory is removed.
    static QTemporaryDir dir;
    static std::shared_ptr<dbase::Table> table;
    if (!table) {
        const Folders f = FoldersIn(dir.path());
        const SettingsFiles settings(f.data, f.data);
        regis::CreateRegistrationsTable(f);
        table = dbase::Table::Open(regis::TablePath(f.data));
        auto add = [&](qint64 nr, QDate d, int mode, QString issuer, QString content, bool solved,
                       QString resolution = {}, bool cuRasp = false, QDate rasp = {}) {
            Registration r = Sample(nr, d, mode, issuer);
            r.continut = content;
            r.solut = solved;
            r.lucrare = resolution;
            r.cuRasp = cuRasp;
            r.dataRasp = rasp;
            QCOMPARE(regis::AddRegistration(table, settings, NumberingMode::Single, r).status, AddOutcome::Added);
        };
        // This row fits the issuer prefix and the content case, but its date is one day before the
        // range, so its absence from every expected list shows that the date filter works
        // alongside the other criteria.
        add(99, QDate(2024, 12, 31), 1, "ABC", "informaţii", false);
        add(1, QDate(2025, 1, 1), 1, "ABUR", "nimic", false);
        // The dates never go back from one call to the next, because AddRegistration under Single
        // refuses a date before the newest. Put a further row where its date fits, and mind that
        // the identifiers in the expected lists follow this order.
        add(12, QDate(2025, 2, 1), 1, "XABC", "Cerere de INFORMAŢII", true, "Clasat", true, QDate(2025, 7, 1));
        add(3, QDate(2025, 2, 1), 2, "AB%", "alte Informaţii utile", false);
        add(4, QDate(2025, 6, 1), 1, "Z", "-", false, "Clasat ", true, QDate(2025, 6, 10));
    }
    // Fields left at their defaults do not filter, so each case narrows the year by the one
    // criterion it sets.
    RegisterCriteria c;
    c.from = QDate(2025, 1, 1);
    c.to = QDate(2025, 12, 31);
    if (criterion == QLatin1String("issuer"))
        c.issuer = value;
    else if (criterion == QLatin1String("content"))
        c.content = value;
    else if (criterion == QLatin1String("number"))
        c.number = value.toLongLong();
    else if (criterion == QLatin1String("answerBy"))
        c.answerBy = true, c.answerDate = QDate::fromString(value, QStringLiteral("dd.MM.yyyy"));
    else if (criterion == QLatin1String("solved"))
        c.solved = value;
    else if (criterion == QLatin1String("recipient"))
        c.recipient = value;
    else if (criterion == QLatin1String("resolution"))
        c.resolution = value;
    else if (criterion == QLatin1String("mode"))
        c.mode = value.toInt();
    const dbase::ResultSet rows = regis::RunRegisterQuery(table, c);
    QStringList ids;
    // The result set keeps the order of the query, so the joined text tests sorting as well as
    // selection.
    for (qsizetype i = 0; i < rows.Count(); ++i)
        ids << rows.Value(i, regis::IDREGIS).toString();
    QCOMPARE(ids.join(','), expected);
}

// Runs the companion tool as a separate process and holds its output against a Python reader that
// shares no code with it, so a mistake common to our reading and writing would still show.
void TestRegistrations::toolInfoDumpAndQuery() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("dbfread")), "python3-dbfread");
    QTemporaryDir a, b;
    // Two directories with the same arguments, so the dumps can be compared to show that the
    // generator depends on its seed and not on time or place.
    for (const QString& d : {a.path(), b.path()}) {
        const auto r = witness::RunTool({QStringLiteral("generate"), d, QStringLiteral("--rows"), QStringLiteral("300"),
                                         QStringLiteral("--seed"), QStringLiteral("7"), QStringLiteral("--years"),
                                         QStringLiteral("2")});
        QVERIFY2(r.exitCode == 0, r.err.constData());
    }
    const QString table = a.filePath(QStringLiteral("REGIS.DBF"));
    const auto dumpA = witness::RunTool({QStringLiteral("table"), QStringLiteral("dump"), table});
    const auto dumpB = witness::RunTool({QStringLiteral("table"), QStringLiteral("dump"), b.filePath("REGIS.DBF")});
    QVERIFY(dumpA.exitCode == 0);
    QCOMPARE(dumpA.out, dumpB.out); // the same seed gives the same rows
    // The dump is the table as an independent reader sees it.
    const char* script = R"(
import csv, io, sys, dbfread
rows = list(csv.reader(io.StringIO(sys.stdin.read(), newline='')))
t = list(dbfread.DBF(sys.argv[1], encoding='cp1250'))
assert rows[0] == list(t[0].keys()), rows[0]
def text(v):
    if v is None: return ''
    if hasattr(v, 'strftime'): return v.strftime('%d.%m.%Y')
    return str(v).rstrip()
bad = [i for i, r in enumerate(t) if [text(v) for v in r.values()] != rows[i + 1]]
print(len(rows) - 1, len(t), bad[:3])
)";
    // The script gets the table as its argument and the dump on standard input. It prints the
    // dumped rows without the heading, the rows it read itself and the first three that differ, so
    // "300 300 []" means complete agreement.
    const auto check = witness::RunPython(QString::fromLatin1(script), {table}, dumpA.out);
    QVERIFY2(check.out.trimmed() == "300 300 []", check.out + check.err);

    const auto info = witness::RunTool({QStringLiteral("table"), QStringLiteral("info"), table});
    // The header length follows from the dBASE III layout: 32 bytes, 32 more for each of the 21
    // columns and one closing byte, 32 + 672 + 1 = 705. An added column changes it, and the record
    // length too.
    QVERIFY(info.out.startsWith("version 0x03\nlevel 3\ncode page 1250\nrecords 300\nheader length 705\n"
                                "record length 642\nIDREGIS N 10 0\nNR N 12 0\nDINDATA D 8 0\n"));
    const SettingsFiles settings(a.path(), a.path());
    // The counter holds the next identifier to hand out, one past the 300 used.
    QCOMPARE(settings.ReadCounter(QStringLiteral("IDREGIS")), QStringLiteral("301"));

    // Wide enough for any date the generator writes here, so a query without further criteria
    // returns all 300 rows.
    const QString from = QStringLiteral("01.01.2000"), to = QStringLiteral("31.12.2100");
    auto ids = [&](QStringList extra) {
        const auto r = witness::RunTool(
            QStringList{QStringLiteral("query"), a.path(), "--from", from, "--to", to, "--ids"} + extra);
        return QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
    };
    const QStringList all = ids({});
    QCOMPARE(all.size(), 300);
    QCOMPARE(all.first(), QStringLiteral("1")); // generated in date order
    // The rows were generated in date order, so identifiers and dates rise together. Descending
    // identifiers turned round must therefore equal the default order.
    QStringList desc = ids({"--order", "IDREGIS", "--desc"});
    std::reverse(desc.begin(), desc.end());
    QCOMPARE(desc, all);
    const auto count = witness::RunTool({QStringLiteral("query"), a.path(), "--from", from, "--to", to, "--content",
                                         QStringLiteral("AUTORIZAŢIA"), "--count"});
    // Both bounds matter: 0 would mean that the text is never found, and 300 that the criterion is
    // ignored.
    QVERIFY(count.out.trimmed().toInt() > 0 && count.out.trimmed().toInt() < 300);
    // January has no 32nd day. The tool must exit with 1 and name the option at fault instead of
    // running with another date.
    const auto bad = witness::RunTool({QStringLiteral("query"), a.path(), "--from", "32.01.2020"});
    QCOMPARE(bad.exitCode, 1);
    QVERIFY(bad.err.contains("--from"));
    const auto missing = witness::RunTool({QStringLiteral("table"), QStringLiteral("info"), a.filePath("nu.dbf")});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.contains("nu.dbf"));

    // Overdue registrations and a content typed without diacritics, as an independent reader
    // finds them: Wednesday 15.07.2026 with no holidays list, so deadlines up to Tuesday passed.
    const QStringList overdue = ids({"--overdue", "--today", "15.07.2026"});
    const QStringList folded = ids({"--content", "autorizatia"});
    // States the rules a second time, apart from the C++ code. Overdue means not solved, and a
    // deadline whose flag is "D" and whose day is 14.07.2026 or earlier. For the content, both
    // spellings of Ş and Ţ, with cedilla and with comma, fold to the plain letter.
    const char* rules = R"(
import sys, dbfread, datetime
t = list(dbfread.DBF(sys.argv[1], encoding='cp1250'))
passed = datetime.date(2026, 7, 14)
def late(flag, day): return flag == 'D' and day is not None and day <= passed
over = [r['IDREGIS'] for r in t if r['SOLUT'] != 'D' and (late(r['CUSCAD'], r['DATASCAD']) or late(r['CURASP'], r['DATARASP']))]
fold = str.maketrans('ĂÂÎŞȘŢȚ', 'AAISSTT')
found = [r['IDREGIS'] for r in t if 'AUTORIZATIA' in (r['CONTINUT'] or '').upper().translate(fold)]
print(' '.join(map(str, over)))
print(' '.join(map(str, found)))
)";
    const auto expected = witness::RunPython(QString::fromUtf8(rules), {table});
    QVERIFY2(expected.exitCode == 0, expected.err.constData());
    const QList<QByteArray> lines = expected.out.split('\n');
    // Without this check two empty lists would compare as equal and prove nothing.
    QVERIFY(!overdue.isEmpty());
    // Python lists the rows in file order and the tool in date order. The two texts can be
    // compared directly because the table was generated in date order.
    QCOMPARE(overdue.join(' ').toUtf8(), lines.value(0).trimmed());
    QVERIFY(folded.size() > 0);
    QCOMPARE(folded.join(' ').toUtf8(), lines.value(1).trimmed());
}

void TestRegistrations::findRegistrationInAnyOrder() {
    // Found by halving while the identifiers ascend; an identifier changed in place (by another
    // program) or appended out of order must still be found, and a deleted one never.
    QTemporaryDir dir;
    const Folders f = FoldersIn(dir.path());
    regis::CreateRegistrationsTable(f);
    auto t = dbase::Table::Open(regis::TablePath(f.data));
    // Appends straight to the table and bypasses AddRegistration, which would not give out
    // identifiers as this test needs them. Identifier n ends up in record n - 1.
    for (qint64 id = 1; id <= 50; ++id)
        t->Append({{regis::IDREGIS, id}, {regis::NR, id}});
    for (qint64 id = 1; id <= 50; ++id)
        QCOMPARE(regis::FindRegistration(*t, id), id - 1);
    QCOMPARE(regis::FindRegistration(*t, 51), qint64(-1));
    // Record 9 held identifier 10. The identifiers now run 9, 70, 11, so halving for 70 goes to
    // the upper part and misses it. A search that trusted the order alone would report it as
    // absent.
    t->Update(9, {{regis::IDREGIS, qint64(70)}});
    QCOMPARE(regis::FindRegistration(*t, 70), qint64(9));
    QCOMPARE(regis::FindRegistration(*t, 10), qint64(-1));
    t->Update(9, {{regis::IDREGIS, qint64(10)}});
    // Identifier 5 now stands twice, in record 4 and in the new record 50, and then record 4 is
    // deleted. Halving leads to the deleted one, and the search has to go on to the live copy.
    t->Append({{regis::IDREGIS, qint64(5)}, {regis::NR, qint64(99)}});
    t->MarkDeleted(4);
    QCOMPARE(regis::FindRegistration(*t, 5), qint64(50));
    t->Append({{regis::IDREGIS, qint64(60)}});
    t->MarkDeleted(50);
    // Both records with identifier 5 are deleted now, so the answer must be -1 and not a deleted
    // record.
    QCOMPARE(regis::FindRegistration(*t, 5), qint64(-1));
    QCOMPARE(regis::FindRegistration(*t, 60), qint64(51));
    // Identifier 10 is back in its place, and the entries out of order behind it must not hide it.
    QCOMPARE(regis::FindRegistration(*t, 10), qint64(9));
}

namespace {

// Reads the writer's lines until one of `wanted` arrives; empty when it ends first.
QString WaitForLine(QProcess& p, const QStringList& wanted, QString* all) {
    for (;;) {
        // Lines already buffered are used up before any waiting, since waitForReadyRead waits for
        // new data and would sit out its time with the wanted line at hand.
        while (p.canReadLine()) {
            const QString line = QString::fromUtf8(p.readLine()).trimmed();
            *all += line + u'\n';
            // Compares beginnings, so "error" also matches a line that goes on with a message. The
            // lines passed over stay in *all for later checks and failure texts.
            for (const QString& w : wanted)
                if (line.startsWith(w))
                    return line;
        }
        // The limit of 60 seconds applies to each wait and not to the whole call, so a writer that
        // keeps printing can hold it longer.
        if (p.state() == QProcess::NotRunning || !p.waitForReadyRead(60000)) {
            // The last output may arrive together with the end of the process. Looking once more
            // keeps a final line from being lost.
            if (p.canReadLine())
                continue;
            return QString();
        }
    }
}

} // namespace

void TestRegistrations::twoWritersWithTheSameNumber() {
#ifndef __linux__
    QSKIP("the writer takes over pwrite and fcntl, on Linux");
#endif
    // The companion tool stores through AddRegistration alone. Station A stops inside it, at its
    // journal row, after its checks; station B then stores the same number. Only once B is seen
    // waiting for a lock does A go on: B must find the number taken, whichever lock it waited for.
    QTemporaryDir dir;
    const Folders f = FoldersIn(dir.path());
    regis::CreateRegistrationsTable(f);
    QProcess a, b;
    QString outA, outB;
    a.start(QStringLiteral(ADD_WRITER), {f.data, QStringLiteral("7"), QStringLiteral("pause")});
    // From here on A has passed its checks and stands before its journal row, so B starts at the
    // moment when number 7 still looks free in the table.
    QCOMPARE(WaitForLine(a, {"paused"}, &outA), QStringLiteral("paused"));
    b.start(QStringLiteral(ADD_WRITER), {f.data, QStringLiteral("7"), QStringLiteral("pause")});
    // Either word is accepted: "waiting" when B is held up by a lock, "paused" when it reached its
    // own stopping place. Both show that B is under way before A goes on.
    const QString seen = WaitForLine(b, {"waiting", "paused"}, &outB);
    QVERIFY2(!seen.isEmpty(), qPrintable(outB));
    // The line on its input is what a paused writer waits for.
    a.write("\n");
    QVERIFY(a.waitForFinished(60000));
    // "added" may be among the lines WaitForLine has already taken or in what is left to read, so
    // both are searched.
    QVERIFY2(QString::fromUtf8(a.readAll()).contains("added") || outA.contains("added"), qPrintable(outA));
    // Once A has finished, B gets its lock and moves on. It may stop at its own pause, so its next
    // line is awaited before the newline below releases it.
    if (seen == QLatin1String("waiting"))
        WaitForLine(b, {"paused", "added", "duplicate", "later", "error"}, &outB);
    b.write("\n");
    QVERIFY(b.waitForFinished(60000));
    outB += QString::fromUtf8(b.readAll());
    QVERIFY2(outB.contains("duplicate"), qPrintable(outB));

    auto t = dbase::Table::Open(regis::TablePath(f.data));
    t->Refresh();
    // The table itself has to agree with what the writers printed: one record with number 7, and a
    // counter that went from 1 to 2 just once.
    QCOMPARE(dbase::Query().Equals(regis::NR, qint64(7)).Run(*t).size(), size_t(1));
    const SettingsFiles settings(f.data, f.data);
    QCOMPARE(settings.ReadCounter(QStringLiteral("IDREGIS")), QStringLiteral("2"));
}

void TestRegistrations::failedStoreMovesNoCounter() {
#ifndef __linux__
    QSKIP("the writer takes over pwrite, on Linux");
#endif
    // A registration the register could not take (a full disk at its row) uses up neither an
    // identifier nor its number, and its journal row never counts.
    QTemporaryDir dir;
    const Folders f = FoldersIn(dir.path());
    regis::CreateRegistrationsTable(f);
    const SettingsFiles settings(f.data, f.data);
    // Two counters are watched. IDREGIS must stay at 5, whereas NRACT stands one past the number
    // already handed out and must come back from 8 to 7.
    settings.SetCounter(QStringLiteral("IDREGIS"), QStringLiteral("5"));
    settings.SetCounter(QStringLiteral("NRACT"), QStringLiteral("8")); // 7 handed out by the editor
    QProcess p;
    p.start(QStringLiteral(ADD_WRITER), {f.data, QStringLiteral("7"), QStringLiteral("full")});
    QVERIFY(p.waitForFinished(60000));
    const QString out = QString::fromUtf8(p.readAll());
    QCOMPARE(p.exitCode(), 1);
    // The message has to name the register's own file, which shows that the failure came at its
    // row and not at the journal.
    QVERIFY2(out.startsWith("error: ") && out.contains("REGIS.DBF"), qPrintable(out));
    QCOMPARE(settings.ReadCounter(QStringLiteral("IDREGIS")), QStringLiteral("5"));
    QCOMPARE(settings.ReadCounter(QStringLiteral("NRACT")), QStringLiteral("7"));
    // Opened anew, so the count comes from the file and not from a handle that was open during the
    // failure.
    QCOMPARE(dbase::Table::Open(regis::TablePath(f.data))->Refresh(), 0u);
    QCOMPARE(journal::Read(f.data).size(), 0);
    // The next add takes that identifier and number.
    Registration r = Sample(regis::CounterNumber(settings.NextCounter(QStringLiteral("NRACT"))), QDate(2026, 3, 2), 1);
    // NextCounter hands out the number that was given back, so the numbering has no gap after a
    // failed store.
    QCOMPARE(r.nr, qint64(7));
    const AddOutcome next =
        regis::AddRegistration(dbase::Table::Open(regis::TablePath(f.data)), settings, NumberingMode::Single, r);
    QCOMPARE(next.status, AddOutcome::Added);
    QCOMPARE(next.idRegis, qint64(5));
}

// Eight processes add 25 rows each to the same register. The directory starts empty, so they also
// meet while the table is being created.
void TestRegistrations::eightStationsAppendAtOnce() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("dbfread")), "python3-dbfread");
    SC_REQUIRE_WITNESS(witness::HasProgram(QStringLiteral("ogrinfo")), "gdal-bin");
    QTemporaryDir dir;
    const int stations = 8, each = 25;
    std::vector<std::unique_ptr<QProcess>> procs;
    // All of them are started before the first is waited for. Waiting inside this loop would run
    // them one after another and test nothing.
    for (int i = 0; i < stations; ++i) {
        procs.push_back(std::make_unique<QProcess>());
        procs.back()->start(witness::ToolPath(),
                            {QStringLiteral("generate"), dir.path(), QStringLiteral("--rows"), QString::number(each),
                             QStringLiteral("--seed"), QString::number(i), QStringLiteral("--append")});
    }
    for (auto& p : procs) {
        QVERIFY(p->waitForFinished(120000));
        QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
    }
    const auto r =
        witness::RunPython(QStringLiteral("import sys,dbfread\nt=list(dbfread.DBF(sys.argv[1],encoding='cp1250'))\n"
                                          "print(len(t), len({r['IDREGIS'] for r in t}), len({r['NR'] for r in t}),"
                                          " min(r['IDREGIS'] for r in t), max(r['IDREGIS'] for r in t))"),
                           {dir.filePath(QStringLiteral("REGIS.DBF"))});
    // Rows, distinct identifiers, distinct numbers, smallest and largest identifier. 8 times 25 is
    // 200, and 200 distinct identifiers from 1 to 200 leave neither a gap nor a double.
    QCOMPARE(r.out.trimmed(), QByteArray("200 200 200 1 200"));
    const auto g =
        witness::Run(QStringLiteral("ogrinfo"), {QStringLiteral("-ro"), QStringLiteral("-so"), QStringLiteral("-al"),
                                                 dir.filePath(QStringLiteral("REGIS.DBF"))});
    // A third reader must arrive at the same count, so the file has to be in order for programs
    // other than ours as well.
    QVERIFY2(g.out.contains("Feature Count: 200"), g.out.constData());
    const SettingsFiles settings(dir.path(), dir.path());
    QCOMPARE(settings.ReadCounter(QStringLiteral("IDREGIS")), QStringLiteral("201"));
}

// Kills a writer in the middle of its work six times over on the same table. Each round starts
// from what the last kill left behind, so the damage of one round would show in the next.
void TestRegistrations::killedWriterLeavesCommittedRows() {
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    QVERIFY(witness::RunTool({QStringLiteral("table"), QStringLiteral("create"), dir.path()}).exitCode == 0);
    const QString path = dir.filePath(QStringLiteral("REGIS.DBF"));
    const qint64 recordLength = dbase::Table::Open(path)->RecordLength();
    size_t rowsBefore = 0;
    for (int round = 0; round < 6; ++round) {
        const qint64 sizeBefore = QFileInfo(path).size();
        QProcess p;
        p.start(witness::ToolPath(), {QStringLiteral("generate"), dir.path(), QStringLiteral("--rows"),
                                      QStringLiteral("100000"), QStringLiteral("--append")});
        // The process identifier and the running state are needed below, and they are reliable
        // only after the start.
        QVERIFY(p.waitForStarted());
        // The kill lands while the writer appends: once the table has grown by a few rows (more
        // each round), with the writer still running.
        const qint64 grown = sizeBefore + qint64(1 + 7 * round) * recordLength;
        // Stops waiting as soon as the writer ends too, so that an early failure shows up at once
        // with its error text in the next check and not after a minute.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(path).size() >= grown || p.state() != QProcess::Running, 60000);
        QVERIFY2(p.state() == QProcess::Running, p.readAllStandardError().constData());
        ::kill(pid_t(p.processId()), SIGKILL);
        QVERIFY(p.waitForFinished());
        // Confirms that the signal ended the writer. A normal exit would mean that the round
        // tested no interruption.
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        // Every committed row is there and whole; the identifiers stay distinct.
        auto t = dbase::Table::Open(path);
        t->Refresh();
        const std::vector<quint32> rows = dbase::Query().Run(*t);
        // The round was cut short after it had stored rows of its own.
        QVERIFY(rows.size() > rowsBefore);
        // The upper bound shows that the writer did not finish its 100000 rows, and the check
        // before it that it had stored some.
        QVERIFY(rows.size() < rowsBefore + 100000);
        rowsBefore = rows.size();
        // A set drops doubles, so its size equals the number of rows only if no identifier
        // repeats, including those given out after an earlier kill.
        QSet<qint64> ids;
        for (quint32 r : rows) {
            const QVariantList v = t->ReadRecord(r);
            ids.insert(v[0].toLongLong());
            // A row written in part would show as an invalid date or an empty content.
            QVERIFY(v[t->FieldIndex(regis::DINDATA)].toDate().isValid());
            QVERIFY(!v[t->FieldIndex(regis::CONTINUT)].toString().isEmpty());
        }
        QCOMPARE(ids.size(), int(rows.size()));
    }
    // After six kills the tool must still read the table from beginning to end without an error.
    const auto dump = witness::RunTool({QStringLiteral("table"), QStringLiteral("dump"), path});
    QCOMPARE(dump.exitCode, 0);
#else
    QSKIP("kills with SIGKILL");
#endif
}

// The GUI-less main gives the tests the application object of QtCore, so they run on machines
// without a display.
QTEST_GUILESS_MAIN(TestRegistrations)
#include "test_registrations.moc"
