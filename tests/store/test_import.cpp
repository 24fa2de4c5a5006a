// The import of a register kept in a spreadsheet: files written by LibreOffice and openpyxl read
// back from the table by dbfread, a second import, the dry run's refusals, the counters, and a
// write stopped half way.
#include "core/Folders.h"
#include "core/Settings.h"
#include "platform/base/Error.h"
#include "platform/base/NativeFile.h"
#include "platform/dbase/Engine.h"
#include "platform/dbase/Table.h"
#include "store/ImportRegister.h"
#include "store/Journal.h"
#include "store/Registrations.h"
#include "tests/support/DataFolder.h"
#include "tests/support/Files.h"
#include "tests/support/Witness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One registration as the tests know it, the common source of the files written and of the values
// expected back. Mode 1 is written as "intrare" and 2 as "iesire".
struct SourceRow {
    qint64 nr;
    QDate date;
    int mode;
    QString issuer;
    QString content;
};

// Numbers start again each year, as a register's do; two years, both modes.
QList<SourceRow> MakeRows(int n) {
    // The names carry what a spreadsheet or CSV can spoil: letters outside ASCII, the separator
    // ';' and double quotes.
    static const QStringList issuers{QStringLiteral("PRIMĂRIA BRAŞOV"), QStringLiteral("SC ALFA; SRL"),
                                     QStringLiteral("POPESCU \"ION\""), QStringLiteral("ŞCOALA ŢĂRII")};
    QList<SourceRow> rows;
    for (int i = 0; i < n; ++i) {
        // The first half falls in 2025 and the rest in 2026: 20,000 rows give the numbers 1 to
        // 10,000 in each year.
        const int year = i < n / 2 ? 2025 : 2026;
        const int inYear = i < n / 2 ? i : i - n / 2;
        // Spreads the dates over the year in the order of the numbers. With 20,000 rows the last
        // one falls 9999 * 300 / 10001 = 299 days after 1 January, so no date leaves its year. The
        // + 1 keeps the divisor above zero even for a single row.
        rows.append({inYear + 1, QDate(year, 1, 1).addDays(inYear * 300 / (n / 2 + 1)), 1 + i % 2,
                     issuers[i % issuers.size()] + QString::number(i % 97),
                     QStringLiteral("Cerere nr. %1, privind \"actul\"; anexa").arg(i)});
    }
    return rows;
}

// Writes the rows as a ';' separated file with CR LF line ends. Issuer and content are quoted
// because they may contain the separator; the other three fields cannot.
QByteArray Csv(const QList<SourceRow>& rows) {
    // The UTF-8 byte order mark, which tells a reader the encoding.
    QByteArray out("\xEF\xBB\xBF");
    out += "Nr.;Data;Mod;Emitent;Continut\r\n";
    // Doubles the inner quotes, so POPESCU "ION" becomes "POPESCU ""ION""". The text is taken by
    // value because replace() changes it in place.
    auto quoted = [](QString t) {
        return QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    };
    for (const SourceRow& r : rows)
        out += (QString::number(r.nr) + QLatin1Char(';') + r.date.toString(QStringLiteral("dd.MM.yyyy")) +
                QLatin1Char(';') + (r.mode == 1 ? QStringLiteral("intrare") : QStringLiteral("iesire")) +
                QLatin1Char(';') + quoted(r.issuer) + QLatin1Char(';') + quoted(r.content) + QStringLiteral("\r\n"))
                   .toUtf8();
    return out;
}

// Leads from the fields of the register to the column heads that Csv() writes. Tests with more
// columns add to a copy of it.
importing::Mapping FileMapping() {
    return {{regis::NR, QStringLiteral("Nr.")},
            {regis::DINDATA, QStringLiteral("Data")},
            {regis::MODINR, QStringLiteral("Mod")},
            {regis::PARTENER, QStringLiteral("Emitent")},
            {regis::CONTINUT, QStringLiteral("Continut")}};
}

// The live rows of the register as dbfread reads them, by NR/year order of the file.
QJsonArray ReadWithDbfread(const QString& table) {
    // An independent reader checks the table, so an error shared by this program's own writing and
    // reading cannot hide. It opens the table as code page 1250 and hands the rows over as JSON.
    const auto r = witness::RunPython(
        QStringLiteral("import sys, json, dbfread\n"
                       "rows = [dict(NR=int(x['NR']), DINDATA=x['DINDATA'].isoformat(), MODINR=int(x['MODINR']),\n"
                       "             PARTENER=x['PARTENER'], CONTINUT=x['CONTINUT'], IDREGIS=int(x['IDREGIS']))\n"
                       "        for x in dbfread.DBF(sys.argv[1], encoding='cp1250')]\n"
                       "print(json.dumps(rows))\n"),
        {table});
    // A failed script only warns here. It prints nothing before its last line, so the result is
    // then an empty array and the callers' comparison of the size fails.
    if (r.exitCode != 0)
        qWarning("%s", r.err.constData());
    return QJsonDocument::fromJson(r.out).array();
}

// The stored form of a text: code page 1250 has the cedilla letters only.
QString Stored(QString t) {
    return t.replace(QChar(0x0219), QChar(0x015F)).replace(QChar(0x021B), QChar(0x0163));
}

// A file layer for dbase::Engine that breaks off long writes and lets short ones through, to
// imitate a write that stops inside the block of new records.
class FailingWrites : public dbase::FileLayer {
public:
    qint64 limit = 0; // writes longer than this stop half way
    // How often a write was broken off; a test can see from it that the failure really happened,
    // and that it happened once.
    int stopped = 0;
    bool WriteRecords(sc::NativeFile& file, qint64 at, const char* data, qint64 length) override {
        if (length <= limit)
            return FileLayer::WriteRecords(file, at, data, length);
        ++stopped;
        // Half of the data really reaches the file before the failure is reported, so the caller
        // has something to undo and not merely an error to pass on.
        FileLayer::WriteRecords(file, at, data, length / 2);
        return false;
    }
};

// Gives up at the `cancelAt`-th question, or, with cancelAt 0, once the write has begun.
class CancellingProgress : public importing::ImportProgress {
public:
    explicit CancellingProgress(int cancelAt) : m_cancelAt(cancelAt) {}
    // Progress must rise with each report and stay within the total. A QVERIFY that fails here
    // leaves only this method, but Qt Test still marks the running test as failed.
    void Checked(qint64 done, qint64 total) override {
        QVERIFY(done > lastDone && done <= total);
        lastDone = done;
    }
    // Counts every question, also those answered with no, so a test can tell whether anything was
    // asked after the yes. With cancelAt 0 the answer turns to yes only after Writing().
    bool Cancelled() override {
        ++asked;
        return m_cancelAt == 0 ? writing : asked >= m_cancelAt;
    }
    void Writing() override { writing = true; }

    // Starts at 0, so the first report must be at least 1. The value is not reset, hence a new
    // object for each run.
    qint64 lastDone = 0;
    int asked = 0;
    bool writing = false;

private:
    int m_cancelAt;
};

} // namespace

class TestImport : public QObject {
    Q_OBJECT

private:
    // One folder serves all tests of the class, unlike a folder per test, so each test and each
    // data row needs its own names inside it.
    QTemporaryDir m_dir;

    // Makes a data folder with settings and an empty register and gives its path. The name must
    // not be in use yet. The second argument is the MODLUCRU setting; countersPastTheLargest()
    // passes "1" to get separate registers.
    QString FreshData(const QString& name, const QByteArray& modLucru = "0") {
        const QString data = m_dir.filePath(name);
        // The list of types holds Cerere and Adresa; the dry run relies on Decizie not being in
        // it.
        DataFolder(data).Set("MODLUCRU", modLucru).Set("CUMULAT", "NU").Types("Cerere\r\nAdresa\r\n").Write();
        Folders folders;
        // The three folders are one and the same here, so everything a test has to look at lies
        // under the path returned.
        folders.data = folders.localData = folders.program = data;
        regis::CreateRegistrationsTable(folders);
        return data;
    }

private slots:
    // 20,000 rows written by LibreOffice (.xls) and openpyxl (.xlsx) go in as they are, read back by
    // dbfread; the counters go past the largest number of the latest year; a second import adds
    // nothing.
    void spreadsheetsOfOtherPrograms_data() {
        QTest::addColumn<QString>("writer");
        QTest::newRow("libreoffice xls") << "libreoffice";
        QTest::newRow("openpyxl xlsx") << "openpyxl";
        QTest::newRow("csv") << "csv";
    }
    void spreadsheetsOfOtherPrograms() {
        QFETCH(QString, writer);
        // Needed for all three writers, since the stored table is read back with dbfread in each
        // case.
        SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("dbfread")), "python3-dbfread");
        const QList<SourceRow> source = MakeRows(20000);
        const QString csv = m_dir.filePath(writer + QStringLiteral(".csv"));
        // The CSV is the common source: LibreOffice and openpyxl turn it into their own formats,
        // and the third row imports it directly.
        files::WriteBytes(csv, Csv(source));
        QString in = csv;
        if (writer == QLatin1String("libreoffice")) {
            // ';' separated, '"' quoted, UTF-8, read as Romanian (1048): the dates become date cells.
            SC_REQUIRE_WITNESS(witness::HasProgram(QStringLiteral("soffice")), "libreoffice-calc-nogui");
            // A profile inside the temporary folder keeps this run apart from the user's own
            // LibreOffice profile and from an instance already open on it.
            const auto r = witness::Run(
                QStringLiteral("soffice"),
                {QStringLiteral("-env:UserInstallation=file://") + m_dir.path() + QStringLiteral("/profile"),
                 QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:59,34,76,1,,1048"),
                 QStringLiteral("--convert-to"), QStringLiteral("xls:MS Excel 97"), QStringLiteral("--outdir"),
                 m_dir.filePath(QStringLiteral("lo")), csv},
                {}, 300000);
            in = m_dir.filePath(QStringLiteral("lo/libreoffice.xls"));
            // The converted file itself is the proof of success; the error output is shown if it
            // is missing.
            QVERIFY2(QFileInfo::exists(in), r.err.constData());
        } else if (writer == QLatin1String("openpyxl")) {
            SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("openpyxl")), "python3-openpyxl");
            in = m_dir.filePath(QStringLiteral("openpyxl.xlsx"));
            // Numbers and dates are written as typed cells and the rest as text, so the import
            // meets real date cells here and not only texts. The encoding utf-8-sig takes off the
            // byte order mark, which would otherwise stick to the first head.
            const auto r = witness::RunPython(
                QStringLiteral(
                    "import sys, csv, datetime, openpyxl\n"
                    "wb = openpyxl.Workbook(); ws = wb.active\n"
                    "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))\n"
                    "ws.append(rows[0])\n"
                    "for r in rows[1:]:\n"
                    "    d, m, y = map(int, r[1].split('.'))\n"
                    "    ws.append([int(r[0]), datetime.date(y, m, d), r[2], r[3], r[4]])\n"
                    "wb.save(sys.argv[2])\n"),
                {csv, in});
            QVERIFY2(r.exitCode == 0, r.err.constData());
        }
        const QString data = FreshData(writer);
        const SettingsFiles settings(data, data);
        const importing::Sheet sheet = importing::ReadSheet(in);
        {
            // Read with the progress: the same rows when nobody gives up, none once someone does.
            CancellingProgress onlyWriting(0);
            // With cancelAt 0 the answer stays no while nothing is written. More than one question
            // shows that the reading asks as it goes and not just at its start.
            const importing::Sheet again = importing::ReadSheet(in, &onlyWriting);
            QVERIFY(!again.cancelled);
            QVERIFY(onlyWriting.asked > 1);
            QCOMPARE(again.heads, sheet.heads);
            QCOMPARE(again.rows, sheet.rows);
            CancellingProgress atOnce(1);
            const importing::Sheet stopped = importing::ReadSheet(in, &atOnce);
            QVERIFY(stopped.cancelled);
            // One question and no more: the reading stops at the first yes and gives no partial
            // sheet that could be imported by mistake.
            QCOMPARE(atOnce.asked, 1);
            QVERIFY(stopped.rows.isEmpty() && stopped.heads.isEmpty());
        }
        // The false asks for a real import and not a dry run; the last argument is the author
        // whose name the journal must show.
        const importing::Report report = importing::Import(data, settings, sheet, FileMapping(), false,
                                                           {QStringLiteral("ADMIN"), QStringLiteral("S1"), {}, {}});
        QVERIFY(report.refused.isEmpty());
        QCOMPARE(report.added, 20000);

        const QJsonArray stored = ReadWithDbfread(regis::TablePath(data));
        QCOMPARE(stored.size(), source.size());
        // The rows are compared by position, so the import must keep the order of the file as well
        // as the values.
        for (int i = 0; i < source.size(); ++i) {
            const QJsonObject o = stored[i].toObject();
            const SourceRow& s = source[i];
            QCOMPARE(o[QStringLiteral("NR")].toInteger(), s.nr);
            QCOMPARE(o[QStringLiteral("DINDATA")].toString(), s.date.toString(Qt::ISODate));
            QCOMPARE(o[QStringLiteral("MODINR")].toInt(), s.mode);
            QCOMPARE(o[QStringLiteral("PARTENER")].toString(), Stored(s.issuer));
            QCOMPARE(o[QStringLiteral("CONTINUT")].toString(), s.content);
            // The register was empty, so the identifiers run from 1 in the order of the rows.
            QCOMPARE(o[QStringLiteral("IDREGIS")].toInteger(), qint64(i + 1));
        }
        // The latest year, 2026, ends at number 10,000, so 10001 is next; the equal numbers of
        // 2025 add nothing. The identifiers run through both years, hence 20001.
        QCOMPARE(settings.ReadCounter(QStringLiteral("NRACT")), QStringLiteral("10001"));
        QCOMPARE(settings.ReadCounter(QStringLiteral("IDREGIS")), QStringLiteral("20001"));
        const QList<journal::Entry> journalled = journal::Read(data);
        QCOMPARE(journalled.size(), 20000);
        QCOMPARE(journalled.front().user, QStringLiteral("ADMIN"));
        QCOMPARE(journalled.front().operation, journal::OperationText(journal::Operation::Add));
        // The last change of an imported entry names the file it came from, so a registration can
        // be traced back to its spreadsheet.
        QCOMPARE(journalled.front().changes.back(),
                 (journal::Change{QStringLiteral("IMPORT"), QString(), QFileInfo(in).fileName()}));

        // The same sheet again: all rows are recognised as present, which is neither an addition
        // nor a refusal, and the counter does not move.
        const importing::Report again = importing::Import(data, settings, sheet, FileMapping(), false);
        QCOMPARE(again.added, 0);
        QCOMPARE(again.present, 20000);
        QVERIFY(again.refused.isEmpty());
        QCOMPARE(ReadWithDbfread(regis::TablePath(data)).size(), 20000);
        QCOMPARE(settings.ReadCounter(QStringLiteral("IDREGIS")), QStringLiteral("20001"));
    }

    // What the dry run refuses, one row at a time, over a register holding number 5 of 2026.
    void dryRunRefusals_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("reason"); // empty: the row passes
        QTest::addColumn<int>("present");
        QTest::newRow("in order") << QByteArray("6;11.03.2026;intrare;ANA;c;direct;Cerere;") << QString() << 0;
        // Matches the stored registration in number, date, mode, issuer and content, so it counts
        // as present instead of clashing over its number.
        QTest::newRow("already there") << QByteArray("5;10.03.2026;iesire;X;c;;;") << QString() << 1;
        QTest::newRow("not a date") << QByteArray("6;31.02.2026;intrare;ANA;c;;;")
                                    << QStringLiteral("data '31.02.2026' nu este o data") << 0;
        QTest::newRow("not a number") << QByteArray("6a;11.03.2026;intrare;ANA;c;;;")
                                      << QStringLiteral("numarul '6a' nu este un numar") << 0;
        // The same number and year as the stored row but another date, mode and issuer: a
        // different registration, so its number is refused as taken.
        QTest::newRow("number taken") << QByteArray("5;12.03.2026;intrare;ANA;c;;;")
                                      << QStringLiteral("numarul 5 exista deja in anul 2026") << 0;
        QTest::newRow("same number other year") << QByteArray("5;12.03.2025;intrare;ANA;c;;;") << QString() << 0;
        // An issuer of a single blank counts as missing.
        QTest::newRow("missing issuer") << QByteArray("6;11.03.2026;intrare; ;c;;;")
                                        << QStringLiteral("lipseste emitentul") << 0;
        QTest::newRow("unreadable mode") << QByteArray("6;11.03.2026;pe jos;ANA;c;;;")
                                         << QStringLiteral("modul 'pe jos' nu poate fi citit") << 0;
        QTest::newRow("mode by letter") << QByteArray("6;11.03.2026;E;ANA;c;;;") << QString() << 0;
        QTest::newRow("unreadable kind") << QByteArray("6;11.03.2026;intrare;ANA;c;porumbel;;")
                                         << QStringLiteral("felul 'porumbel' nu poate fi citit") << 0;
        QTest::newRow("type not listed") << QByteArray("6;11.03.2026;intrare;ANA;c;;Decizie;")
                                         << QStringLiteral("tipul 'Decizie' nu este in lista tipurilor") << 0;
        QTest::newRow("deadline not a date") << QByteArray("6;11.03.2026;intrare;ANA;c;;;maine")
                                             << QStringLiteral("Scadenta 'maine' nu este o data") << 0;
        // 255 characters, one more than the field takes. The row is refused and the text is not
        // cut short.
        QTest::newRow("content too long")
            << QByteArray("6;11.03.2026;intrare;ANA;") + QByteArray(255, 'x') + QByteArray(";;;")
            << QStringLiteral("Continut are mai mult de 254 de caractere") << 0;
    }
    void dryRunRefusals() {
        QFETCH(QByteArray, line);
        QFETCH(QString, reason);
        QFETCH(int, present);
        // The name of the data row goes into the folder name, so each case starts from its own
        // register.
        const QString data = FreshData(QStringLiteral("dry_") + QString::fromLatin1(QTest::currentDataTag()));
        {
            auto table = dbase::Table::Open(regis::TablePath(data));
            // Number 5 of 2026, the registration the rows "already there" and "number taken" are
            // measured against.
            table->Append({{regis::IDREGIS, 1},
                           {regis::NR, 5},
                           {regis::DINDATA, QDate(2026, 3, 10)},
                           {regis::MODINR, 2},
                           {regis::PARTENER, QStringLiteral("X")},
                           {regis::CONTINUT, QStringLiteral("c")}});
        }
        const SettingsFiles settings(data, data);
        settings.SetCounter(QStringLiteral("NRACT"), QStringLiteral("6"));
        // Taken after the setup row was appended, for the comparison at the end.
        const QByteArray before = files::ReadBytes(regis::TablePath(data));
        importing::Mapping mapping = FileMapping();
        mapping.insert(regis::FELINR, QStringLiteral("Felul"));
        mapping.insert(regis::TIPUL, QStringLiteral("Tipul"));
        mapping.insert(regis::DATASCAD, QStringLiteral("Scadenta"));
        const importing::Sheet sheet =
            importing::ParseCsv("Nr.;Data;Mod;Emitent;Continut;Felul;Tipul;Scadenta\n" + line + "\n");
        const importing::Report report = importing::Import(data, settings, sheet, mapping, true);
        QCOMPARE(report.present, present);
        if (reason.isEmpty()) {
            QVERIFY(report.refused.isEmpty());
            // A row that passes is counted as added even though nothing is written; one already
            // present gives 1 - 1 = 0.
            QCOMPARE(report.added, 1 - present);
        } else {
            QCOMPARE(report.refused.size(), 1);
            // Rows are counted as in the spreadsheet, with the heads as row 1, so the first line
            // of data is row 2.
            QCOMPARE(report.refused.front().row, 2);
            QCOMPARE(report.refused.front().reason, reason);
            QCOMPARE(report.added, 0);
        }
        // Holds for the rows that pass as well: a dry run reports what would be added and leaves
        // the table and the counter alone.
        QCOMPARE(files::ReadBytes(regis::TablePath(data)), before);
        QCOMPARE(settings.ReadCounter(QStringLiteral("NRACT")), QStringLiteral("6"));
    }

    // A second row of the file with a number an earlier row has in that year is refused, naming it.
    void repeatedNumberInTheFile() {
        const QString data = FreshData(QStringLiteral("repeat"));
        // Separated by commas this time, with a comma inside a quoted issuer; the parser must tell
        // the separator from the text.
        const importing::Sheet sheet = importing::ParseCsv("Nr.,Data,Mod,Emitent,Continut\n"
                                                           "1,02.01.2026,intrare,ANA,a\n"
                                                           "1,03.01.2026,intrare,\"DAN, ION\",b\n");
        const importing::Report report = importing::Import(data, SettingsFiles(data, data), sheet, FileMapping(), true);
        QCOMPARE(report.added, 1);
        QCOMPARE(report.refused.size(), 1);
        // The reason names row 2, where the number first occurs, not the refused row, so the user
        // can find both.
        QCOMPARE(report.refused.front().reason, QStringLiteral("numarul 1 din anul 2026 apare si in randul 2"));
    }

    // Separate registers: each counter goes past the largest number of its register in the latest
    // year imported, and one already numbering a later year stays.
    void countersPastTheLargest() {
        // MODLUCRU "1" gives incoming and outgoing registrations their own numbers, counted by
        // NRACT and NRACTOUT.
        const QString data = FreshData(QStringLiteral("counters"), "1");
        const SettingsFiles settings(data, data);
        settings.SetCounter(QStringLiteral("NRACT"), QStringLiteral("3"));
        settings.SetCounter(QStringLiteral("NRACTOUT"), QStringLiteral("40"));
        {
            // An outgoing registration of 2027, later than anything in the file, with an
            // identifier ahead of the counter set below.
            auto table = dbase::Table::Open(regis::TablePath(data));
            table->Append({{regis::IDREGIS, 7},
                           {regis::NR, 2},
                           {regis::DINDATA, QDate(2027, 1, 2)},
                           {regis::MODINR, 2},
                           {regis::PARTENER, QStringLiteral("X")}});
        }
        settings.SetCounter(QStringLiteral("IDREGIS"), QStringLiteral("5")); // behind the table
        // The modes are given as the digits 1 and 2 here, not as words. Number 90 is the largest
        // of all but belongs to the older year.
        const importing::Sheet sheet = importing::ParseCsv("Nr.;Data;Mod;Emitent;Continut\n"
                                                           "11;02.01.2026;1;A;a\n"
                                                           "12;02.01.2026;1;A;a\n"
                                                           "90;30.12.2025;1;A;a\n"
                                                           "30;02.01.2026;2;A;a\n");
        const importing::Report report = importing::Import(data, settings, sheet, FileMapping(), false);
        QCOMPARE(report.added, 4);
        // The largest incoming number of 2026 is 12, so 13 comes next; the 90 of 2025 does not
        // count.
        QCOMPARE(settings.ReadCounter(QStringLiteral("NRACT")), QStringLiteral("13"));
        // The outgoing register already numbers 2027, so number 30 of 2026 must not move its
        // counter.
        QCOMPARE(settings.ReadCounter(QStringLiteral("NRACTOUT")), QStringLiteral("40"));
        // The table holds identifier 7, so the four rows take 8 to 11 and 12 is next. Starting
        // from the stale counter of 5 would have given identifier 7 a second time.
        QCOMPARE(settings.ReadCounter(QStringLiteral("IDREGIS")), QStringLiteral("12"));
    }

    // The append stopped half way leaves the register and the counters as they were, and the
    // journal lists none of the rows; the next import goes in whole.
    void stoppedHalfWay() {
        const QString data = FreshData(QStringLiteral("stopped"));
        {
            auto table = dbase::Table::Open(regis::TablePath(data));
            table->Append({{regis::IDREGIS, 1},
                           {regis::NR, 1},
                           {regis::DINDATA, QDate(2026, 1, 2)},
                           {regis::MODINR, 1},
                           {regis::PARTENER, QStringLiteral("X")}});
        }
        const SettingsFiles settings(data, data);
        settings.SetCounter(QStringLiteral("IDREGIS"), QStringLiteral("2"));
        settings.SetCounter(QStringLiteral("NRACT"), QStringLiteral("2"));
        QList<SourceRow> rows = MakeRows(400);
        // The register already holds number 1 of 2026, so the numbers are moved up to 2 to 201 in
        // each year and no row is refused.
        for (SourceRow& r : rows)
            r.nr += 1;
        const QString csv = m_dir.filePath(QStringLiteral("stopped.csv"));
        files::WriteBytes(csv, Csv(rows));
        const importing::Sheet sheet = importing::ReadSheet(csv);
        const QByteArray settingsBefore = files::ReadBytes(settings.SettingsPath());
        {
            FailingWrites layer;
            // Writes of up to 4096 bytes pass; the block of 400 new records is longer and is the
            // one that breaks.
            layer.limit = 4096;
            dbase::Engine engine({}, &layer);
            const journal::Author admin{QStringLiteral("ADMIN"), {}, {}, {}};
            auto run = [&] { importing::Import(data, settings, sheet, FileMapping(), false, admin, &engine); };
            QVERIFY_THROWS_EXCEPTION(sc::Error, run());
            // Exactly one long write was tried and broken off, so the error came from the append
            // and was not followed by another attempt.
            QCOMPARE(layer.stopped, 1);
        }
        auto table = dbase::Table::Open(regis::TablePath(data));
        // Refresh() gives the number of records: the half-written block must not count, and the
        // old row must still be readable.
        QCOMPARE(table->Refresh(), 1u);
        QCOMPARE(table->ReadValue(0, table->FieldIndex(regis::PARTENER)).toString(), QStringLiteral("X"));
        QCOMPARE(files::ReadBytes(settings.SettingsPath()), settingsBefore);
        // The journal's rows were written before the stop: none of them counts.
        for (const journal::Entry& e : journal::Read(data))
            QVERIFY2(e.idregis <= 1, qPrintable(QString::number(e.idregis)));
        int imported = 0;
        // Walks the journal in the other direction. The sum is never negative, so the callback
        // keeps answering true and the walk goes through to the end.
        journal::Each(data, {}, false, [&](const journal::Entry& e) { return (imported += e.idregis > 1) >= 0; });
        QCOMPARE(imported, 0);
        journal::Filter first;
        // 2 is the first identifier the stopped import would have used, so a search by
        // registration must not bring it up either.
        first.idregis = 2;
        QVERIFY(journal::Read(data, first).isEmpty());
        // Closes this test's own handle on the table before the next import writes to it.
        table.reset();

        const importing::Report report = importing::Import(data, settings, sheet, FileMapping(), false);
        QCOMPARE(report.added, 400);
        // The 400 rows and the one that was there before.
        QCOMPARE(ReadWithDbfread(regis::TablePath(data)).size(), 401);
        // Every row counts, newest or oldest first, and by its registration.
        QCOMPARE(journal::Read(data).size(), 400);
        int oldestFirst = 0;
        journal::Each(data, {}, false, [&](const journal::Entry&) { return ++oldestFirst > 0; });
        QCOMPARE(oldestFirst, 400);
        journal::Filter one;
        // The counter had stayed at 2, so the second import used this identifier again; one entry
        // shows that the one from the stopped run is still left out.
        one.idregis = 2;
        QCOMPARE(journal::Read(data, one).size(), 1);
    }

    // Cancel while the register is read, while the rows are checked, or at the last question before
    // the write leaves every file of the data folder as it was; the write, once begun, is not
    // stopped.
    void cancelBeforeTheWrite_data() {
        // An added of -1 marks the runs that must end as cancelled.
        QTest::addColumn<bool>("dryRun");
        QTest::addColumn<int>("cancelAt");
        QTest::addColumn<int>("added");
        // 150 registrations and 400 rows: asked at every hundredth and the last, then before the write.
        QTest::newRow("dry run, reading the register") << true << 1 << -1;
        // The register is asked about at 100 and 150, questions 1 and 2, and the rows at 100, 200,
        // 300 and 400, questions 3 to 6. A dry run has no write to ask about, so 6 is its last
        // question.
        QTest::newRow("dry run, at the last row") << true << 6 << -1;
        QTest::newRow("import, reading the register") << false << 1 << -1;
        // Question 4 comes at row 200, in the middle of the check.
        QTest::newRow("import, checking the rows") << false << 4 << -1;
        // Question 7 comes after all rows were checked, the last moment at which nothing has been
        // written.
        QTest::newRow("import, just before the write") << false << 7 << -1;
        // Here the answer turns to yes only after the write has begun, and all 400 rows must go in
        // all the same.
        QTest::newRow("import, once the write began") << false << 0 << 400;
    }
    void cancelBeforeTheWrite() {
        QFETCH(bool, dryRun);
        QFETCH(int, cancelAt);
        QFETCH(int, added);
        const QString data = FreshData(QStringLiteral("cancel %1 %2").arg(dryRun).arg(cancelAt));
        {
            // The registrations are of 2024 and the imported rows of 2025 and 2026, so no number
            // is taken and a refusal cannot blur the result.
            auto table = dbase::Table::Open(regis::TablePath(data));
            for (int i = 1; i <= 150; ++i)
                table->Append({{regis::IDREGIS, i},
                               {regis::NR, i},
                               {regis::DINDATA, QDate(2024, 3, 1)},
                               {regis::MODINR, 1},
                               {regis::PARTENER, QStringLiteral("X")}});
        }
        const SettingsFiles settings(data, data);
        settings.SetCounter(QStringLiteral("IDREGIS"), QStringLiteral("151"));
        settings.SetCounter(QStringLiteral("NRACT"), QStringLiteral("151"));
        const QString csv = m_dir.filePath(QStringLiteral("cancel.csv"));
        files::WriteBytes(csv, Csv(MakeRows(400)));
        const importing::Sheet sheet = importing::ReadSheet(csv);
        // Taken after all the setup, so any difference later comes from the import. The CSV lies
        // outside this folder.
        const QMap<QString, QByteArray> before = files::FolderBytes(data);

        CancellingProgress progress(cancelAt);
        const journal::Author admin{QStringLiteral("ADMIN"), {}, {}, {}};
        const importing::Report report =
            importing::Import(data, settings, sheet, FileMapping(), dryRun, admin, nullptr, &progress);
        if (added < 0) {
            QVERIFY(report.cancelled);
            QCOMPARE(progress.asked, cancelAt); // stopped at once
            QVERIFY(!progress.writing);
            QCOMPARE(report.added, 0);
            QVERIFY(report.refused.isEmpty());
            const QMap<QString, QByteArray> after = files::FolderBytes(data);
            // The names come first, so a file left behind or removed is noticed; then the contents
            // one by one, so a failure names the file.
            QCOMPARE(after.keys(), before.keys());
            for (auto it = before.begin(); it != before.end(); ++it)
                QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
        } else {
            QVERIFY(!report.cancelled);
            QVERIFY(progress.writing);
            // One progress count runs over both stages: 150 registrations read and 400 rows
            // checked.
            QCOMPARE(progress.lastDone, 550);
            QCOMPARE(report.added, added);
            QCOMPARE(dbase::Table::Open(regis::TablePath(data))->Refresh(), 550u);
            QCOMPARE(journal::Read(data).size(), 400);
        }
    }

    // The companion tool runs the same import: the dry run writes nothing, and exits 2 while rows are
    // refused.
    void companionTool() {
        const QString data = FreshData(QStringLiteral("tool"));
        const QString csv = m_dir.filePath(QStringLiteral("tool.csv"));
        // The second line of data has no issuer, so one row is good and one is refused.
        files::WriteBytes(csv, "Nr.;Data;Mod;Emitent;Continut\n1;02.01.2026;intrare;ANA;a\n2;03.01.2026;iesire;;b\n");
        const QString map = m_dir.filePath(QStringLiteral("tool.map"));
        importing::WriteMapping(map, FileMapping());
        const QStringList args{QStringLiteral("import"), data, csv, QStringLiteral("--map"), map};
        auto dry = witness::RunTool(QStringList(args) << QStringLiteral("--dry-run"));
        QCOMPARE(dry.exitCode, 2);
        QCOMPARE(QString::fromUtf8(dry.out),
                 QStringLiteral("randul 3: lipseste emitentul\ns-ar adauga 1, exista deja 0, refuzate 1\n"));
        QCOMPARE(dbase::Table::Open(regis::TablePath(data))->Refresh(), 0u);
        // Without --dry-run the good row is added although the other is refused, and the exit code
        // is still 2 to point at the refusal.
        auto real = witness::RunTool(args);
        QCOMPARE(real.exitCode, 2);
        QVERIFY(real.out.endsWith("adaugate 1, exista deja 0, refuzate 1\n"));
        QCOMPARE(dbase::Table::Open(regis::TablePath(data))->Refresh(), 1u);
    }

    void mappingFile() {
        const QString path = m_dir.filePath(QStringLiteral("m.map"));
        importing::Mapping mapping = FileMapping();
        // A head with an equals sign and a letter outside ASCII must survive being written as
        // NAME=head and read back.
        mapping.insert(regis::CONTINUT, QStringLiteral("Conţinut = obiect"));
        importing::WriteMapping(path, mapping);
        QCOMPARE(importing::ReadMapping(path), mapping);
        // NUMELE is not a field of the register. The file is refused as a whole, though its first
        // line is good.
        files::WriteBytes(path, "NR=Nr.\nNUMELE=x\n");
        auto read = [&] { importing::ReadMapping(path); };
        QVERIFY_THROWS_EXCEPTION(sc::Error, read());
        const QStringList heads{QStringLiteral("Nr."), QStringLiteral("EMITENT"), QStringLiteral("Conţinut")};
        // Heads are matched without regard to case or diacritics, but the mapping keeps them as
        // the file spells them. Fields with no matching head, such as the date, are left out and
        // not guessed.
        QCOMPARE(importing::GuessMapping(heads), (importing::Mapping{{regis::NR, QStringLiteral("Nr.")},
                                                                     {regis::PARTENER, QStringLiteral("EMITENT")},
                                                                     {regis::CONTINUT, QStringLiteral("Conţinut")}}));
    }

    // Files that are not what their names say fail with the file's name, reading nothing.
    void unreadableFiles_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        // Begins with the signature of a zip archive, which an .xlsx is, but no archive follows.
        QTest::newRow("xlsx") << "rau.xlsx" << QByteArray("PK\x03\x04 nu este o arhiva")
                              << "fisierul nu este un registru de calcul .xlsx";
        // The signature of a zip's closing record, followed by 18 bytes of 0xFF, so the sizes and
        // positions read from it lie far beyond the end of these 22 bytes.
        QByteArray truncated("PK\x05\x06", 4);
        truncated += QByteArray(18, '\xFF');
        QTest::newRow("xlsx directory past the end")
            << "rau2.xlsx" << truncated << "fisierul nu este un registru de calcul .xlsx";
        // Refused for its extension, although the content would pass as a CSV.
        QTest::newRow("other kind") << "registru.txt" << QByteArray("1;2")
                                    << "se pot importa doar fisiere .xls, .xlsx si .csv";
    }
    void unreadableFiles() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const QString path = m_dir.filePath(name);
        files::WriteBytes(path, bytes);
        // Caught by hand because the message matters too: it must be the native form of the path,
        // a colon and the reason. QFAIL marks the case where no error comes.
        try {
            importing::ReadSheet(path);
            QFAIL("read");
        } catch (const sc::Error& e) {
            QCOMPARE(e.Message(), QDir::toNativeSeparators(path) + QStringLiteral(": ") + error);
        }
    }

    // A .csv of an older program: code page 1250, ',' separators, a quoted line break.
    void csvOfCodePage1250() {
        // The byte C3 followed by a plain letter is not valid UTF-8, which leaves code page 1250,
        // where C3, AA and DE are Ă, Ş and Ţ. The A after DE is written as \x41 because the
        // compiler would otherwise take it as another digit of the escape.
        const importing::Sheet sheet =
            importing::ParseCsv("Nr.,Emitent\r\n1,\"PRIM\xC3RIA \xAA\"\"A\"\"\r\nJUD\"\r\n2,\xDE\x41RA\r\n");
        QCOMPARE(sheet.heads, (QStringList{QStringLiteral("Nr."), QStringLiteral("Emitent")}));
        // Three line ends but two rows: the one inside the quotes belongs to the field and is kept
        // as CR LF.
        QCOMPARE(sheet.rows.size(), 2);
        QCOMPARE(sheet.rows[0][1], QStringLiteral("PRIMĂRIA Ş\"A\"\r\nJUD"));
        QCOMPARE(sheet.rows[1][1], QStringLiteral("ŢARA"));
    }
};

// A main without a GUI application; the .moc is included below because the class with Q_OBJECT is
// declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestImport)
#include "test_import.moc"
