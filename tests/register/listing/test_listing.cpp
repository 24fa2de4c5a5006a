/*
 * Checks the spreadsheet listing of the register from template to saved file: TExportXLSModel
 * opens a template, ReplaceTag fills the header markers, FillRows turns the marked data row into
 * one line per source row, and SaveAs or SaveAndOpen writes and closes the workbook. The rows come
 * from ListingSource classes in memory, either with given values or counted up on request. Results
 * are read back through xls::Workbook and in several tests through xlrd, LibreOffice or Gnumeric,
 * so that writer and reader do not merely share one mistake. The calculated texts and the
 * command-line tool are tested as well.
 */
#include "core/Settings.h"
#include "platform/base/CodePage.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/dbase/Table.h"
#include "platform/xls/Workbook.h"
#include "register/ExportXLSModelU.h"
#include "register/RegisterTexts.h"
#include "resources/ListingTemplate.h"
#include "tests/support/Files.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/Witness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using files::ReadBytes;

namespace {

using FieldType = ListingSource::FieldType;

// Rows held in memory, as a browser's result set would give them.
class VectorSource : public ListingSource {
public:
    // The three lists run in parallel: field f has its name at names[f], its type at types[f] and
    // its value at index f of each row. A row shorter than names breaks Value().
    QStringList names;
    std::vector<FieldType> types;
    std::vector<QVariantList> rows;
    qint64 position = 0;
    // When false, RemainingRows() gives -1, and the listing has to find out the count by itself.
    bool knowsCount = true;

    bool IsOpen() const override { return true; }
    int FieldCount() const override { return int(names.size()); }
    QString FieldName(int f) const override { return names.at(f); }
    FieldType Type(int f) const override { return types.at(size_t(f)); }
    // Needs a current row: at() refuses a position past the end, so AtEnd() has to be asked first.
    QVariant Value(int f) const override { return rows.at(size_t(position)).at(f); }
    bool AtEnd() const override { return position >= qint64(rows.size()); }
    void Next() override { ++position; }
    qint64 Position() const override { return position; }
    void SetPosition(qint64 p) override { position = p; }
    // Counts from the current row, not from the start: three rows with position 1 leave 2.
    qint64 RemainingRows() const override { return knowsCount ? qint64(rows.size()) - position : -1; }
};

// Any number of rows, made up when asked.
class CountingSource : public ListingSource {
public:
    // Serves the numbers 1 to count without storing them, so a listing of 200,000 rows costs no
    // memory in the source. With knowsCount false, the count is withheld as -1.
    explicit CountingSource(qint64 count, bool knowsCount) : m_count(count), m_knows(knowsCount) {}
    bool IsOpen() const override { return true; }
    int FieldCount() const override { return 1; }
    QString FieldName(int) const override { return QStringLiteral("NR"); }
    FieldType Type(int) const override { return FieldType::Number; }
    // The value is the row's ordinal, the same for whatever field is asked, so a cell read back
    // tells which source row it came from.
    QVariant Value(int) const override { return m_position + 1; }
    bool AtEnd() const override { return m_position >= m_count; }
    void Next() override { ++m_position; }
    qint64 Position() const override { return m_position; }
    void SetPosition(qint64 p) override { m_position = p; }
    qint64 RemainingRows() const override { return m_knows ? m_count - m_position : -1; }

private:
    qint64 m_count, m_position = 0;
    bool m_knows;
};

// The values that differ between test rows; the other columns get fixed values in RegisterRows.
struct Registration {
    qint64 nr;
    QDate dindata;
    int modinr, felinr;
    QString cuscad;
    QDate datascad;
    int tipul, nrpag;
    QString partener, continut, extensie;
};

// A type code counts from 1 in this list: 1 is "Cerere", 3 is "Factură". Codes past the end, such
// as 7, have no name and come out as "[7]".
const QStringList kTypes{QStringLiteral("Cerere"), QStringLiteral("Adresă"), QStringLiteral("Factură")};

// The browser's fields: stored columns, then the calculated texts.
VectorSource RegisterRows(const QList<Registration>& regs) {
    // Builds the 21 stored columns and then one text column for each calculated name, in that
    // order. Names, types and each row's values are matched by position alone.
    VectorSource s;
    const QList<QPair<QString, FieldType>> fields{
        {QStringLiteral("IDREGIS"), FieldType::Number},  {QStringLiteral("NR"), FieldType::Number},
        {QStringLiteral("DINDATA"), FieldType::Date},    {QStringLiteral("MODINR"), FieldType::Number},
        {QStringLiteral("FELINR"), FieldType::Number},   {QStringLiteral("CUSCAD"), FieldType::Text},
        {QStringLiteral("DATASCAD"), FieldType::Date},   {QStringLiteral("CURASP"), FieldType::Text},
        {QStringLiteral("DATARASP"), FieldType::Date},   {QStringLiteral("SOLUT"), FieldType::Text},
        {QStringLiteral("DATASOLUT"), FieldType::Date},  {QStringLiteral("PARTENER"), FieldType::Text},
        {QStringLiteral("TIPUL"), FieldType::Number},    {QStringLiteral("NRPAG"), FieldType::Number},
        {QStringLiteral("COMPART"), FieldType::Text},    {QStringLiteral("CONTINUT"), FieldType::Text},
        {QStringLiteral("LIN1"), FieldType::Text},       {QStringLiteral("LIN2"), FieldType::Text},
        {QStringLiteral("DESTINATAR"), FieldType::Text}, {QStringLiteral("EXTENSIE"), FieldType::Text},
        {QStringLiteral("LUCRARE"), FieldType::Text}};
    for (const auto& f : fields) {
        s.names << f.first;
        s.types.push_back(f.second);
    }
    // Names and values of the calculated columns come from the same list, so a column added there
    // needs no change here.
    for (const QString& n : registertexts::CalculatedFieldNames()) {
        s.names << n;
        s.types.push_back(FieldType::Text);
    }
    qint64 id = 1;
    for (const Registration& r : regs) {
        // The calculated texts are computed from the same values that go into the row, with CURASP
        // and SOLUT fixed at "N".
        registertexts::StoredValues v;
        v.modinr = r.modinr;
        v.felinr = r.felinr;
        v.tipul = r.tipul;
        v.cuscad = r.cuscad;
        v.curasp = QStringLiteral("N");
        v.solut = QStringLiteral("N");
        v.datascad = r.datascad;
        v.continut = r.continut;
        v.extensie = r.extensie;
        const registertexts::Texts t = registertexts::Compute(v, kTypes);
        // Positional: the 21 values must follow the field list above, so "Ion", "12/A" and "Firma"
        // land in LIN1, LIN2 and DESTINATAR. An inserted column has to be added in both places.
        QVariantList row{id++,      r.nr,       r.dindata, r.modinr, r.felinr,   r.cuscad,   r.datascad,
                         "N",       QDate(),    "N",       QDate(),  r.partener, r.tipul,    r.nrpag,
                         QString(), r.continut, "Ion",     "12/A",   "Firma",    r.extensie, QString()};
        for (const QString& n : registertexts::CalculatedFieldNames())
            row << t.ByName(n);
        s.rows.push_back(row);
    }
    return s;
}

// Each row brings its own case: the first has a deadline flag and 2 pages; the second has flag "N"
// although a date is set, and no pages; the third has a type code without a name.
QList<Registration> ThreeRegistrations() {
    return {
        {101, QDate(2026, 3, 2), 1, 1, QStringLiteral("D"), QDate(2026, 3, 20), 1, 2, "Primaria", "Cerere aviz", ""},
        {102, QDate(2026, 3, 5), 1, 3, QStringLiteral("N"), QDate(2026, 4, 1), 2, 0, "SC Alfa", "Adresa", ".pdf"},
        {103, QDate(2026, 4, 9), 1, 4, QStringLiteral("D"), QDate(2026, 5, 1), 7, 5, "Ion Ionescu", "Plangere", ""}};
}

// The variable SC_SOURCE_DIR must point to the source tree; unset, it reads as empty and the path
// starts at /tests.
QString Fixture(const QString& name) {
    return qEnvironmentVariable("SC_SOURCE_DIR") + QStringLiteral("/tests/fixtures/xls/") + name;
}

QJsonObject Dump(const QString& path) {
    // A failed reader is only logged. Output that is no JSON becomes an empty object, so the
    // callers' comparisons fail on missing values.
    const witness::Result r = witness::Run(witness::Python(), {Fixture(QStringLiteral("dump_xls.py")), path});
    if (r.exitCode != 0)
        qWarning("xlrd failed on %s: %s", qPrintable(path), r.err.constData());
    return QJsonDocument::fromJson(r.out).object();
}

QJsonObject Sheet1(const QJsonObject& dump) {
    return dump.value(QStringLiteral("sheets")).toArray().at(0).toObject();
}

// Rows and columns count from zero here and from one in xls::Sheet: the "#DBF" cell is 7,16 in the
// dump and Read(8, 17) there. A cell not in the dump gives an empty object.
QJsonObject CellOf(const QJsonObject& sheet, int row, int col) {
    return sheet.value(QStringLiteral("cells")).toObject().value(QStringLiteral("%1,%2").arg(row).arg(col)).toObject();
}

QJsonValue ValueOf(const QJsonObject& sheet, int row, int col) {
    return CellOf(sheet, row, col).value(QStringLiteral("value"));
}

// Opening for writing alone cuts an existing file to nothing first. The file is closed when f goes
// out of scope, so the caller can open it at once.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A profile of its own keeps a LibreOffice already running under the user's profile from taking
// over the conversion, and goes away with the temporary folder.
QString SofficeProfile(const QTemporaryDir& dir) {
    return QStringLiteral("-env:UserInstallation=file://") + dir.path() + QStringLiteral("/profile");
}

// The template with a line-number column added (R8 "%NRCRT"), as saved again by LibreOffice
// or Gnumeric.
QString ConvertTemplate(const QString& kind, const QTemporaryDir& dir) {
    const QString ours = dir.filePath(QStringLiteral("ModelR.xls"));
    xls::Workbook wb = xls::Workbook::FromBytes(resources::ListingTemplateBytes());
    // Column 18 is the first one right of the "#DBF" marker in column 17, so that marker stays in
    // place.
    wb.SheetAt(1).WriteText(8, 18, QStringLiteral("%NRCRT"));
    wb.Save(ours);
    if (kind == QLatin1String("ours"))
        return ours;
    if (kind == QLatin1String("libreoffice")) {
        // The converter's exit code is not looked at; the caller sees a failure by the missing
        // file. The result goes to a folder of its own because LibreOffice keeps the name
        // ModelR.xls and would write over its source.
        witness::Run(QStringLiteral("soffice"), {SofficeProfile(dir), QStringLiteral("--headless"),
                                                 QStringLiteral("--convert-to"), QStringLiteral("xls:MS Excel 97"),
                                                 QStringLiteral("--outdir"), dir.filePath(QStringLiteral("lo")), ours});
        return dir.filePath(QStringLiteral("lo/ModelR.xls"));
    }
    // Every kind other than the two above is taken as Gnumeric.
    const QString out = dir.filePath(QStringLiteral("gnumeric.xls"));
    witness::Run(QStringLiteral("ssconvert"),
                 {QStringLiteral("-T"), QStringLiteral("Gnumeric_Excel:excel_biff8"), ours, out});
    return out;
}

// The built-in template written to a fresh folder and opened.
struct OpenedTemplate {
    // Declaration order matters: x is built from desktop and dir, so both have to exist before it
    // and outlive it. A constructor cannot return a test failure, so the outcome is kept in opened
    // for the test to check.
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    TExportXLSModel x{desktop, dir.path()};
    bool opened = false;
    OpenedTemplate() {
        const QString model = dir.filePath(QStringLiteral("ModelR.xls"));
        WriteFile(model, resources::ListingTemplateBytes());
        opened = x.OpenModel(model);
    }
};

// Header markers are replaced before the rows are filled, so the sheets added for a long listing
// carry the finished header too. The mode picks the title: 0 incoming and outgoing, 1 incoming, 2
// outgoing.
void Fill(TExportXLSModel& x, ListingSource& rows, int mode) {
    x.ReplaceTag(QStringLiteral("#PERIOADA"), listing::ListingPeriod(QDate(2026, 1, 1), QDate(2026, 12, 31)));
    x.ReplaceTag(QStringLiteral("#UNITATE"), QStringLiteral("Primăria Comunei Ştefăneşti"));
    x.ReplaceTag(QStringLiteral("#Detalii"), QStringLiteral("CUI 123; str. Mare 1"));
    x.ReplaceTag(QStringLiteral("#REGISTRU"), listing::ListingTitle(mode));
    x.FillRows(rows);
}

} // namespace

// Rows whose count, asked in advance, is off by `error`.
class MiscountingSource : public CountingSource {
public:
    // With 5 rows, an error of 4 announces 9 and an error of -2 announces 3, while AtEnd() still
    // follows the real 5. The base class is told that it knows the count, since an offset on -1
    // would mean nothing.
    MiscountingSource(qint64 count, qint64 error) : CountingSource(count, true), m_error(error) {}
    qint64 RemainingRows() const override { return CountingSource::RemainingRows() + m_error; }

private:
    qint64 m_error;
};

class TestListing : public QObject {
    Q_OBJECT

private slots:
    void templateResource();
    void templateAsReadByOthers();
    void fillThreeRegistrations_data();
    void fillThreeRegistrations();
    void editedTemplateMarkers();
    void emptyResultRemovesDataRow();
    void largeNumbers();
    void positionComesBack();
    void reportNames();
    void listingHeldOpen_data();
    void listingHeldOpen();
    void missingTemplate();
    void rowLimit();
    void continuesOnFurtherSheets();
    void countGivenWrongly_data();
    void countGivenWrongly();
    void registerTexts_data();
    void registerTexts();
    void toolCommands();
};

void TestListing::templateResource() {
    // Linked from the static resources library, the template is registered without any call.
    const QByteArray bytes = resources::ListingTemplateBytes();
    QVERIFY(bytes.size() > 4096);
    xls::Workbook wb = xls::Workbook::FromBytes(bytes);
    QCOMPARE(wb.SheetCount(), 1);
    QCOMPARE(wb.SheetAt(1).Name(), QStringLiteral("ModelR"));
    // This marker is what makes row 8 the data row.
    QCOMPARE(wb.SheetAt(1).Read(8, 17).text, QStringLiteral("#DBF"));
}

void TestListing::templateAsReadByOthers() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("xlrd")), "python3-xlrd");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ModelR.xls"));
    WriteFile(path, resources::ListingTemplateBytes());
    const QJsonObject d = Dump(path);
    const QJsonObject s = Sheet1(d);
    QCOMPARE(s.value(QStringLiteral("name")).toString(), QStringLiteral("ModelR"));
    struct Expect {
        int row, col;
        const char* text;
        const char* font;
        double size;
        bool bold;
        int halign;
        int wrap;
    };
    // Positions count from zero. The last two numbers are the file format's alignment code, 0
    // general, 1 left, 2 centred, and the wrap flag.
    const Expect expected[] = {{0, 0, "#UNITATE", "Arial", 9, true, 0, 0},
                               {1, 0, "#Detalii", "Arial", 9, false, 0, 0},
                               {2, 7, "#REGISTRU", "Arial", 14, true, 2, 0},
                               {3, 7, "#perioada", "Arial", 10, true, 2, 0},
                               {5, 0, "Inregistrare", "Arial Narrow", 10, true, 2, 0},
                               {5, 4, "Data", "Arial Narrow", 10, true, 2, 0},
                               {5, 7, "Emitent", "Arial Narrow", 8, true, 2, 0},
                               {5, 13, "Nr. inreg. emitent", "Arial Narrow", 8, true, 2, 1},
                               {5, 15, "Mod de rezolvare", "Arial Narrow", 8, true, 2, 1},
                               {6, 5, "Rspuns", "Arial Narrow", 8, true, 2, 0},
                               {7, 0, "#NR", "Arial Narrow", 8, false, 2, 1},
                               {7, 4, "#DATASCADS", "Arial Narrow", 8, false, 2, 0},
                               {7, 7, "#PARTENER", "Arial Narrow", 8, false, 1, 1},
                               {7, 16, "#DBF", "Arial", 8, false, 0, 0}};
    for (const Expect& e : expected) {
        const QJsonObject c = CellOf(s, e.row, e.col);
        QCOMPARE(c.value(QStringLiteral("value")).toString(), QString::fromUtf8(e.text));
        QCOMPARE(c.value(QStringLiteral("font")).toArray(), (QJsonArray{e.font, e.size, e.bold}));
        QCOMPARE(c.value(QStringLiteral("halign")).toInt(), e.halign);
        QCOMPARE(c.value(QStringLiteral("wrap")).toInt(), e.wrap);
    }
    QCOMPARE(CellOf(s, 7, 1).value(QStringLiteral("format")).toString(), QStringLiteral("m/d/yy"));
    // Each range is first row, row after the last, first column, column after the last, counted
    // from zero: {5, 6, 0, 4} covers columns 0 to 3 of row 5. The loop adds columns 7 to 15, each
    // joined over rows 5 and 6.
    QJsonArray merged{QJsonArray{5, 6, 0, 4}, QJsonArray{5, 6, 4, 7}};
    for (int c = 7; c <= 15; ++c)
        merged.append(QJsonArray{5, 7, c, c + 1});
    QJsonArray got = s.value(QStringLiteral("merged")).toArray();
    // With equal sizes and every expected range found, the order of the ranges in the file does
    // not matter.
    QCOMPARE(got.size(), merged.size());
    for (const QJsonValue& m : merged)
        QVERIFY(got.contains(m));
    // Widths in characters; 0 marks a column for which the dump must have no width.
    const double widths[16] = {7.33,  10,   10.33, 0,     11.66, 10.83, 11.5, 21.5,
                               10.33, 20.5, 20.33, 17.83, 13.66, 10.5,  7.33, 16};
    const QJsonObject w = s.value(QStringLiteral("widths")).toObject();
    // The dump counts in 1/256 of a character, so dividing by 2.56 gives hundredths: a width of 10
    // is 2560, then 1000. Rounding both sides absorbs the format's coarser steps.
    for (int c = 0; c < 16; ++c) {
        if (widths[c] == 0)
            QVERIFY(!w.contains(QString::number(c)));
        else
            QCOMPARE(qRound(w.value(QString::number(c)).toDouble() / 2.56), qRound(widths[c] * 100));
    }
    // In twentieths of a point: 255 is 12.75 points.
    const int heights[8] = {240, 255, 360, 255, 270, 255, 255, 255};
    for (int r = 0; r < 8; ++r)
        QCOMPARE(s.value(QStringLiteral("heights")).toObject().value(QString::number(r)).toInt(), heights[r]);
    QCOMPARE(s.value(QStringLiteral("frozen")).toArray(), (QJsonArray{1, 7}));
    const QJsonObject name = d.value(QStringLiteral("names")).toArray().at(0).toObject();
    QCOMPARE(name.value(QStringLiteral("name")).toString(), QStringLiteral("Print_Titles"));
    // Rows 6 and 7, the column headings, repeat on every printed page; IV is the last of the
    // format's 256 columns.
    QCOMPARE(name.value(QStringLiteral("text")).toString(), QStringLiteral("ModelR!$A$6:$IV$7"));

    // Page setup as LibreOffice reads it, through its Office Open XML export.
    SC_REQUIRE_WITNESS(witness::HasProgram(QStringLiteral("soffice")), "libreoffice-calc-nogui");
    const witness::Result conv =
        witness::Run(QStringLiteral("soffice"),
                     {SofficeProfile(dir), QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("xlsx"), QStringLiteral("--outdir"), dir.filePath(QStringLiteral("x")), path});
    QCOMPARE(conv.exitCode, 0);
    // An xlsx file is a zip archive, so the page setup can be checked as plain text in the sheet's
    // XML.
    const witness::Result xml = witness::RunPython(
        QStringLiteral(
            "import sys,zipfile; print(zipfile.ZipFile(sys.argv[1]).read('xl/worksheets/sheet1.xml').decode())"),
        {dir.filePath(QStringLiteral("x/ModelR.xlsx"))});
    const QString sheetXml = QString::fromUtf8(xml.out);
    // Paper size 9 is A4. In the footer &R starts the right-hand part, &P is the page and &N the
    // number of pages; the ampersands are escaped because the text stands in XML.
    for (const char* part : {"paperSize=\"9\"", "scale=\"83\"", "orientation=\"landscape\"",
                             "<oddFooter>&amp;Rpag.&amp;P / &amp;N</oddFooter>"})
        QVERIFY2(sheetXml.contains(QString::fromUtf8(part)), part);
    // LibreOffice keeps margins in its own units: compare to within a hundredth of an inch.
    const QRegularExpressionMatch m =
        QRegularExpression(
            QStringLiteral(
                "<pageMargins left=\"([0-9.]+)\" right=\"([0-9.]+)\" top=\"([0-9.]+)\" bottom=\"([0-9.]+)\""))
            .match(sheetXml);
    // Without a match the captured texts are empty and would convert to 0.
    QVERIFY(m.hasMatch());
    const double margins[4] = {0.3, 0.27, 0.3, 0.41};
    for (int i = 0; i < 4; ++i)
        QVERIFY2(qAbs(m.captured(i + 1).toDouble() - margins[i]) < 0.01, qPrintable(m.captured(0)));
    QVERIFY(!sheetXml.contains(QStringLiteral("<oddHeader>&amp;")));
}

void TestListing::fillThreeRegistrations_data() {
    QTest::addColumn<QString>("maker");
    QTest::newRow("ours") << "ours";
    QTest::newRow("saved by libreoffice") << "libreoffice";
    QTest::newRow("saved by gnumeric") << "gnumeric";
}

void TestListing::fillThreeRegistrations() {
    QFETCH(QString, maker);
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("xlrd")), "python3-xlrd");
    if (maker == QLatin1String("libreoffice"))
        SC_REQUIRE_WITNESS(witness::HasProgram(QStringLiteral("soffice")), "libreoffice-calc-nogui");
    if (maker == QLatin1String("gnumeric"))
        SC_REQUIRE_WITNESS(witness::HasProgram(QStringLiteral("ssconvert")), "gnumeric");
    QTemporaryDir dir;
    // The template may come from our writer or from another program's save, so this also shows
    // that the listing reads files written by others and keeps their layout.
    const QString model = ConvertTemplate(maker, dir);
    QVERIFY(QFileInfo::exists(model));

    ScriptedDesktop desktop;
    TExportXLSModel x(desktop, dir.path());
    QVERIFY(x.OpenModel(model));
    VectorSource rows = RegisterRows(ThreeRegistrations());
    Fill(x, rows, 1);
    const QString out = dir.filePath(QStringLiteral("out.xls"));
    x.SaveAs(out);
    // SaveAs also closes the workbook; another listing needs OpenModel again.
    QVERIFY(!x.IsOpened());

    const QJsonObject s = Sheet1(Dump(out));
    QCOMPARE(s.value(QStringLiteral("nrows")).toInt(), 10); // data lines at rows 8 to 10
    QCOMPARE(ValueOf(s, 0, 0).toString(), QStringLiteral("Primăria Comunei Ştefăneşti"));
    QCOMPARE(ValueOf(s, 1, 0).toString(), QStringLiteral("CUI 123; str. Mare 1"));
    QCOMPARE(ValueOf(s, 2, 7).toString(), QStringLiteral("REGISTRU INTRARI"));
    QCOMPARE(ValueOf(s, 3, 7).toString(), QStringLiteral("01.01.2026 - 31.12.2026"));
    const QList<Registration> regs = ThreeRegistrations();
    for (int i = 0; i < 3; ++i) {
        // Seven header rows come first, so the lines start at zero-based row 7.
        const int r = 7 + i;
        QCOMPARE(ValueOf(s, r, 0).toDouble(), double(regs[i].nr));
        QVERIFY(CellOf(s, r, 1).value(QStringLiteral("date")).toBool()); // a real date cell
        QCOMPARE(qint64(ValueOf(s, r, 1).toDouble()), dates::DayNumber(regs[i].dindata));
        QCOMPARE(ValueOf(s, r, 2).toString(), QStringLiteral("intrare"));
        QCOMPARE(ValueOf(s, r, 7).toString(), regs[i].partener);
        QCOMPARE(ValueOf(s, r, 16).toString(), QString());     // "#DBF" column empty
        QCOMPARE(ValueOf(s, r, 17).toDouble(), double(i + 1)); // "%NRCRT"
        // Each line keeps the font and height of the template's data row, not only the first,
        // which took its place.
        QCOMPARE(CellOf(s, r, 0).value(QStringLiteral("font")).toArray(), (QJsonArray{"Arial Narrow", 8, false}));
        QCOMPARE(s.value(QStringLiteral("heights")).toObject().value(QString::number(r)).toInt(), 255);
    }
    QCOMPARE(ValueOf(s, 7, 3).toString(), QStringLiteral("direct"));
    QCOMPARE(ValueOf(s, 7, 4).toString(), QStringLiteral("20.03.2026"));
    QCOMPARE(ValueOf(s, 8, 4).toString(), QStringLiteral("-")); // no deadline flag
    // A zero page count is an empty cell, neither the number 0 nor a text.
    QVERIFY2(QList<int>({0, 6}).contains(CellOf(s, 8, 14).value(QStringLiteral("type")).toInt()),
             qPrintable(QJsonDocument(CellOf(s, 8, 14)).toJson(QJsonDocument::Compact)));
    QCOMPARE(ValueOf(s, 7, 14).toDouble(), 2.0);
    QCOMPARE(ValueOf(s, 8, 8).toString(), QStringLiteral("Adresă"));
    QCOMPARE(ValueOf(s, 9, 8).toString(), QStringLiteral("[7]"));
    // After filling, no text starting with the marker sign may be left in the 10 rows and 18
    // columns in use.
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 18; ++c)
            QVERIFY(!ValueOf(s, r, c).toString().startsWith(QLatin1Char('#')));

    // How other programs read the result is checked once, for the template of our own making.
    if (maker != QLatin1String("ours"))
        return;
    // The filled file opens in LibreOffice and Gnumeric too.
    SC_REQUIRE_WITNESS(witness::HasProgram(QStringLiteral("soffice")) &&
                           witness::HasProgram(QStringLiteral("ssconvert")),
                       "libreoffice-calc-nogui, gnumeric");
    const witness::Result lo =
        witness::Run(QStringLiteral("soffice"),
                     {SofficeProfile(dir), QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv"), QStringLiteral("--outdir"), dir.filePath(QStringLiteral("csv")), out});
    QCOMPARE(lo.exitCode, 0);
    QFile csv(dir.filePath(QStringLiteral("csv/out.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // The CSV has the sheet's lines in order, so index 7 is the first registration.
    const QList<QByteArray> lines = csv.readAll().split('\n');
    QVERIFY(lines.size() >= 10);
    // the date cell shows as a date in LibreOffice's short form, whatever its locale's order
    QVERIFY2(lines[7].startsWith("101,") && lines[7].contains("2026,intrare,direct,20.03.2026,-,-,Primaria,"),
             lines[7].constData());
    const witness::Result gn = witness::Run(QStringLiteral("ssconvert"), {out, dir.filePath(QStringLiteral("g.csv"))});
    QCOMPARE(gn.exitCode, 0);
    QFile g(dir.filePath(QStringLiteral("g.csv")));
    QVERIFY(g.open(QIODevice::ReadOnly));
    QVERIFY(g.readAll().contains("103,"));
}

void TestListing::editedTemplateMarkers() {
    // Markers are compared trimmed and ignoring case; the last row holding "#DBF" is the data
    // row, the marker of an earlier one is only emptied; "%NRCRT" numbers the lines.
    xls::Workbook wb = xls::Workbook::FromBytes(resources::ListingTemplateBytes());
    xls::Sheet sh = wb.SheetAt(1);
    // Blanks around the marker and small letters must not matter, and each cell holding it is
    // replaced: both 1,1 and 1,5 get the name.
    sh.WriteText(1, 1, QStringLiteral("  #unitate "));
    sh.WriteText(1, 5, QStringLiteral("#UNITATE"));
    // Row 5 comes before the template's own "#DBF" in row 8, so row 8 stays the data row and this
    // cell ends up empty.
    sh.WriteText(5, 17, QStringLiteral(" #dbf"));
    sh.WriteText(8, 18, QStringLiteral("%nrcrt "));
    sh.WriteText(8, 19, QStringLiteral(" #continut"));
    sh.WriteText(8, 20, QStringLiteral("#NOFIELD"));
    QTemporaryDir dir;
    const QString model = dir.filePath(QStringLiteral("edited.xls"));
    wb.Save(model);

    ScriptedDesktop desktop;
    TExportXLSModel x(desktop, dir.path());
    QVERIFY(x.OpenModel(model));
    VectorSource rows = RegisterRows(ThreeRegistrations());
    Fill(x, rows, 0);
    const QString out = dir.filePath(QStringLiteral("out.xls"));
    x.SaveAs(out);

    xls::Workbook back = xls::Workbook::Open(out);
    xls::Sheet s = back.SheetAt(1);
    QCOMPARE(s.Read(1, 1).text, QStringLiteral("Primăria Comunei Ştefăneşti"));
    QCOMPARE(s.Read(1, 5).text, QStringLiteral("Primăria Comunei Ştefăneşti"));
    QCOMPARE(s.Read(3, 8).text, QStringLiteral("REGISTRU INTRARI - IESIRI"));
    QCOMPARE(s.Read(5, 17).kind, xls::CellValue::Empty);
    // 10 is the 7 header rows and 3 lines: the extra markers did not change which row was
    // repeated.
    QCOMPARE(s.LastUsedRow(), 10);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(s.Read(8 + i, 18).number, double(i + 1));
        QCOMPARE(s.Read(8 + i, 19).text, ThreeRegistrations()[i].continut);
        QCOMPARE(s.Read(8 + i, 20).text, QStringLiteral("#NOFIELD")); // matches nothing: kept
    }
}

void TestListing::emptyResultRemovesDataRow() {
    QTemporaryDir dir;
    const QString model = dir.filePath(QStringLiteral("ModelR.xls"));
    WriteFile(model, resources::ListingTemplateBytes());
    ScriptedDesktop desktop;
    TExportXLSModel x(desktop, dir.path());
    QVERIFY(x.OpenModel(model));
    // No rows, but all the fields are there, as from a filter that matched nothing.
    VectorSource rows = RegisterRows({});
    Fill(x, rows, 2);
    x.SaveAs(dir.filePath(QStringLiteral("out.xls")));
    xls::Workbook back = xls::Workbook::Open(dir.filePath(QStringLiteral("out.xls")));
    // The marked row goes away as a whole, which leaves the 7 header rows.
    QCOMPARE(back.SheetAt(1).LastUsedRow(), 7);
    QCOMPARE(back.SheetAt(1).Read(3, 8).text, QStringLiteral("REGISTRU IESIRI"));
}

void TestListing::largeNumbers() {
    // Whole numbers of any size list as themselves, on both sides of the compact 30-bit form.
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("xlrd")), "python3-xlrd");
    // The compact form holds a signed 30-bit whole number, -536870912 to 536870911, so the list
    // has both limits and their next neighbours. 2147483647 and 4294967296 probe the 32-bit
    // limits, and 123456789012345 is below 2^53 and therefore exact as a double.
    const QList<double> numbers{536870911,  536870912,  1073741824,       2147483647, 4294967296,
                                -536870912, -536870913, 123456789012345., 2.5,        -0.25};
    VectorSource rows;
    rows.names << QStringLiteral("NR");
    rows.types.push_back(FieldType::Number);
    for (double n : numbers)
        rows.rows.push_back({n});
    OpenedTemplate t;
    QVERIFY(t.opened);
    t.x.FillRows(rows);
    const QString out = t.dir.filePath(QStringLiteral("out.xls"));
    t.x.SaveAs(out);
    const QJsonObject s = Sheet1(Dump(out));
    for (int i = 0; i < numbers.size(); ++i) {
        QCOMPARE(CellOf(s, 7 + i, 0).value(QStringLiteral("type")).toInt(), 2); // a number
        QCOMPARE(ValueOf(s, 7 + i, 0).toDouble(), numbers[i]);
    }
}

void TestListing::positionComesBack() {
    // The fill starts at the current row and gives the position back, also when it fails.
    QTemporaryDir dir;
    const QString model = dir.filePath(QStringLiteral("ModelR.xls"));
    WriteFile(model, resources::ListingTemplateBytes());
    ScriptedDesktop desktop;
    TExportXLSModel x(desktop, dir.path());
    QVERIFY(x.OpenModel(model));
    VectorSource rows = RegisterRows(ThreeRegistrations());
    // Starting at the second of three rows leaves two lines, at rows 8 and 9, the first with
    // number 102. Afterwards the position must be 1 again, neither 0 nor the end.
    rows.position = 1;
    x.FillRows(rows);
    QCOMPARE(rows.position, 1);
    x.SaveAs(dir.filePath(QStringLiteral("out.xls")));
    xls::Workbook back = xls::Workbook::Open(dir.filePath(QStringLiteral("out.xls")));
    QCOMPARE(back.SheetAt(1).LastUsedRow(), 9);
    QCOMPARE(back.SheetAt(1).Read(8, 1).number, 102.0);
}

void TestListing::reportNames() {
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    TExportXLSModel x(desktop, dir.path());
    const QString rap0 = dir.filePath(QStringLiteral("Rap0.xls"));
    WriteFile(rap0, "old listing");
    // Asking for the name has an effect: the old Rap0.xls is deleted at once, and its path is
    // returned for the new listing.
    QCOMPARE(x.NextReportName(dir.path()), rap0); // an old listing that can be deleted is
    QVERIFY(!QFileInfo::exists(rap0));
    // A listing still open elsewhere cannot be deleted; a folder of that name stands for it.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Rap0.xls")));
    const QString model = dir.filePath(QStringLiteral("ModelR.xls"));
    WriteFile(model, resources::ListingTemplateBytes());
    QVERIFY(x.OpenModel(model));
    VectorSource rows = RegisterRows(ThreeRegistrations());
    Fill(x, rows, 1);
    x.SaveAndOpen();
    const QString rap1 = dir.filePath(QStringLiteral("Rap1.xls"));
    // Rap0.xls cannot be removed, so the saved listing takes the next number.
    QCOMPARE(desktop.OpenedDocuments(), QStringList{rap1});
    QCOMPARE(x.FileName(), rap1);
    QCOMPARE(xls::Workbook::Open(rap1).SheetAt(1).LastUsedRow(), 10);

    // All 101 names taken: nothing is saved, nothing is said, the workbook is closed.
    for (int n = 1; n <= 100; ++n)
        QFile::remove(dir.filePath(QStringLiteral("Rap%1.xls").arg(n))),
            QDir(dir.path()).mkdir(QStringLiteral("Rap%1.xls").arg(n));
    // Rap0.xls is still a folder from above, and with 1 to 100 every name is refused; an empty
    // text then says that there is none left.
    QCOMPARE(x.NextReportName(dir.path()), QString());
    QVERIFY(x.OpenModel(model));
    x.SaveAndOpen();
    QVERIFY(!x.IsOpened());
    // Still 1 from the first listing, so the second SaveAndOpen opened nothing.
    QCOMPARE(desktop.OpenedDocuments().size(), 1);
    QVERIFY(desktop.Messages().isEmpty());
}

void TestListing::listingHeldOpen_data() {
    QTest::addColumn<QString>("owner");   // owner file beside Rap0.xls, if any
    QTest::addColumn<bool>("appOpensIt"); // whether the desktop has a program for .xls
    QTest::addColumn<QString>("expected");
    // LibreOffice names its owner file .~lock.NAME#, Microsoft Office ~$NAME; either one beside
    // Rap0.xls moves the listing to Rap1.xls.
    QTest::newRow("open in LibreOffice") << ".~lock.Rap0.xls#" << true << "Rap1.xls";
    QTest::newRow("open in Microsoft Office, no program here") << "~$Rap0.xls" << false << "Rap1.xls";
    // Without an owner file the old Rap0.xls is deleted and its name used again.
    QTest::newRow("not open, no program here") << "" << false << "Rap0.xls";
}

void TestListing::listingHeldOpen() {
    // A spreadsheet program that does not lock the listing it shows leaves an owner file
    // beside it: that listing is left alone and the next number taken. When nothing can open
    // the saved listing, the user is told as for an attached document.
    QFETCH(QString, owner);
    QFETCH(bool, appOpensIt);
    QFETCH(QString, expected);
    OpenedTemplate t;
    QVERIFY(t.opened);
    const QTemporaryDir& dir = t.dir;
    ScriptedDesktop& desktop = t.desktop;
    const QString rap0 = dir.filePath(QStringLiteral("Rap0.xls"));
    WriteFile(rap0, "listing on screen");
    if (!owner.isEmpty())
        WriteFile(dir.filePath(owner), "owner");
    desktop.SetOpenDocumentResult(appOpensIt);
    // The error message is expected only when opening fails; an answer has to be queued for it
    // beforehand.
    if (!appOpensIt)
        desktop.AnswerMessage(MessageResult::Ok);
    VectorSource rows = RegisterRows(ThreeRegistrations());
    Fill(t.x, rows, 0);
    t.x.SaveAndOpen();

    // The desktop records the attempt even when it reports failure, so the document is listed in
    // every case.
    QCOMPARE(desktop.OpenedDocuments(), QStringList{dir.filePath(expected)});
    QCOMPARE(xls::Workbook::Open(dir.filePath(expected)).SheetAt(1).LastUsedRow(), 10);
    if (expected != QLatin1String("Rap0.xls"))
        QCOMPARE(ReadBytes(rap0), QByteArray("listing on screen"));
    if (appOpensIt) {
        QVERIFY(desktop.Messages().isEmpty());
    } else {
        QCOMPARE(desktop.Messages().size(), 1);
        const auto& m = desktop.Messages().at(0);
        QCOMPARE(m.text, QStringLiteral("\rFisierul nu a putut fi deschis!\rVerificati ca exista un program pentru "
                                        "fisierele de acest tip."));
        QCOMPARE(m.kind, MessageKind::Error);
        QCOMPARE(m.buttons, MessageButtons(MessageButton::Ok));
    }
}

void TestListing::missingTemplate() {
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    TExportXLSModel x(desktop, dir.path());
    const QString model = dir.filePath(QStringLiteral("ModelR.xls"));
    // A missing file is an ordinary false, so the caller can react to it; an oversized or damaged
    // one further down throws instead.
    QVERIFY(!x.OpenModel(model));
    QVERIFY(!x.IsOpened());
    try {
        x.ReplaceTag(QStringLiteral("#PERIOADA"), QStringLiteral("x"));
        QFAIL("no error without a template");
    } catch (const sc::Error& e) {
        QVERIFY(e.Message().contains(QStringLiteral("ModelR.xls")));
        QVERIFY(e.Message().contains(QStringLiteral("Nu este deschis")));
    }
    VectorSource rows = RegisterRows(ThreeRegistrations());
    QVERIFY_THROWS_EXCEPTION(sc::Error, x.FillRows(rows));
    // Without an open workbook SaveAndOpen does nothing, in silence: no document is opened and the
    // folder stays empty.
    x.SaveAndOpen();
    QVERIFY(desktop.OpenedDocuments().isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList());

    // A file far larger than any template is refused before it is read, and named as it is, also
    // in a folder whose name holds a percent sign.
    const QString oddModel = dir.filePath(QStringLiteral("%2 arhiva/ModelR.xls"));
    QVERIFY(QDir().mkpath(QFileInfo(oddModel).path()));
    // A path holding "%2" would be changed if it were put into a text whose placeholders are still
    // being filled in, so the message must show it unaltered.
    for (const QString& path : {model, oddModel}) {
        {
            // resize() gives the file its length without writing 33 MB, and the block closes it
            // before OpenModel looks at it.
            QFile big(path);
            QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(qint64(33) * 1024 * 1024));
        }
        try {
            x.OpenModel(path);
            QFAIL("a 33 MB template was read");
        } catch (const sc::Error& e) {
            QVERIFY2(e.Message().startsWith(QStringLiteral("Modelul de listare \"") + QDir::toNativeSeparators(path) +
                                            QStringLiteral("\" are 33 MB")),
                     qPrintable(e.Message()));
        }
        QVERIFY(!x.IsOpened());
    }

    // A damaged template is an error of its own, not a silent empty listing.
    WriteFile(model, resources::ListingTemplateBytes().left(2000));
    QVERIFY_THROWS_EXCEPTION(sc::Error, x.OpenModel(model));
    QVERIFY(!x.IsOpened());
}

void TestListing::rowLimit() {
    // The template has 8 rows; one data line takes the marked row's place, so 65,529 lines
    // fill the sheet exactly and one more continues on a second sheet, whether the count is
    // known in advance or found by walking the rows.
    QTemporaryDir dir;
    const QString model = dir.filePath(QStringLiteral("ModelR.xls"));
    WriteFile(model, resources::ListingTemplateBytes());
    ScriptedDesktop desktop;
    TExportXLSModel x(desktop, dir.path());
    for (bool knows : {true, false}) {
        QVERIFY(x.OpenModel(model));
        // 7 header rows leave 65536 - 7 = 65529 lines. At 65530 the listing is split, and then
        // into parts of 65000, not of 65529: the second sheet gets the remaining 530.
        CountingSource rows(65530, knows);
        x.FillRows(rows);
        QCOMPARE(rows.Position(), 0);
        QCOMPARE(x.FilledSheets(), 2);
        const QString out = dir.filePath(QStringLiteral("two%1.xls").arg(knows));
        x.SaveAs(out);
        xls::Workbook back = xls::Workbook::Open(out);
        QCOMPARE(back.SheetCount(), 2);
        // The sheet's name tells the lines it holds; the template's name stays only when one sheet
        // is enough.
        QCOMPARE(back.SheetAt(1).Name(), QStringLiteral("1-65000"));
        QCOMPARE(back.SheetAt(2).Name(), QStringLiteral("65001-65530"));
        QCOMPARE(back.SheetAt(1).LastUsedRow(), 7 + 65000);
        QCOMPARE(back.SheetAt(1).Read(7 + 65000, 1).number, 65000.0);
        QCOMPARE(back.SheetAt(2).LastUsedRow(), 7 + 530);
        QCOMPARE(back.SheetAt(2).Read(8, 1).number, 65001.0);
        QCOMPARE(back.SheetAt(2).Read(7 + 530, 1).number, 65530.0);
    }
    // A template formatted down to the sheet's last row leaves room for one line only: the
    // message names the template, not the filter.
    {
        xls::Workbook wb = xls::Workbook::FromBytes(resources::ListingTemplateBytes());
        // A height set on row 65536 makes the template reach the end of the sheet, so copies of
        // the data row have nowhere to go.
        wb.SheetAt(1).SetRowHeight(xls::Sheet::kMaxRows, 300);
        wb.Save(dir.filePath(QStringLiteral("Full.xls")));
    }
    for (bool knows : {true, false}) {
        QVERIFY(x.OpenModel(dir.filePath(QStringLiteral("Full.xls"))));
        // Two lines need one added row, which is one more than the full sheet can take.
        CountingSource rows(2, knows);
        try {
            x.FillRows(rows);
            QFAIL("the lines were filled into a template that fills the sheet");
        } catch (const sc::Error& e) {
            QVERIFY2(e.Message().contains(QStringLiteral("Modelul de listare \"") +
                                          QDir::toNativeSeparators(dir.filePath(QStringLiteral("Full.xls")))),
                     qPrintable(e.Message()));
            QVERIFY(e.Message().contains(QStringLiteral("65.536")));
            QVERIFY(!e.Message().contains(QStringLiteral("filtrul")));
        }
        x.Close();
    }
    QVERIFY(x.OpenModel(dir.filePath(QStringLiteral("Full.xls"))));
    // A single line takes the marked row's own place and needs no new row, so even the full
    // template accepts it.
    CountingSource one(1, true);
    x.FillRows(one);
    x.Close();

    QVERIFY(x.OpenModel(model));
    // The largest listing that stays on one sheet, with the count withheld: row 65536 is used and
    // the template's sheet name remains.
    CountingSource rows(65529, false);
    x.FillRows(rows);
    const QString out = dir.filePath(QStringLiteral("full.xls"));
    x.SaveAs(out);
    xls::Workbook back = xls::Workbook::Open(out);
    QCOMPARE(back.SheetCount(), 1);
    QCOMPARE(back.SheetAt(1).Name(), QStringLiteral("ModelR"));
    QCOMPARE(back.SheetAt(1).LastUsedRow(), 65536);
    QCOMPARE(back.SheetAt(1).Read(65536, 1).number, 65529.0);
}

void TestListing::continuesOnFurtherSheets() {
    // 200,000 lines: four sheets of at most 65,000, each a copy of the template's sheet with its
    // header rows, as two independent readers see them. The data row keeps only "#NR" (the
    // line's number), so the file stays small.
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("xlrd")), "python3-xlrd");
    OpenedTemplate t;
    QVERIFY(t.opened);
    {
        xls::Workbook wb = xls::Workbook::FromBytes(resources::ListingTemplateBytes());
        for (int c = 2; c <= 16; ++c)
            wb.SheetAt(1).WriteBlank(8, c);
        wb.Save(t.dir.filePath(QStringLiteral("ModelR.xls")));
    }
    // The fixture has already opened the built-in template; opening the edited file replaces it.
    QVERIFY(t.x.OpenModel(t.dir.filePath(QStringLiteral("ModelR.xls"))));
    CountingSource rows(200000, true);
    Fill(t.x, rows, 0);
    const QString out = t.dir.filePath(QStringLiteral("big.xls"));
    t.x.SaveAs(out);

    const QStringList names{QStringLiteral("1-65000"), QStringLiteral("65001-130000"), QStringLiteral("130001-195000"),
                            QStringLiteral("195001-200000")};
    // With formats set, the merged cells, widths and frozen panes of each sheet must equal those
    // of the first; this is asked of the file itself, not of LibreOffice's conversion.
    const auto check = [&](const QJsonArray& sheets, bool formats) {
        QCOMPARE(sheets.size(), names.size());
        const QJsonObject first = sheets.at(0).toObject();
        for (int k = 0; k < names.size(); ++k) {
            const QJsonObject s = sheets.at(k).toObject();
            QCOMPARE(s.value(QStringLiteral("name")).toString(), names[k]);
            const QJsonArray header = s.value(QStringLiteral("header")).toArray();
            QCOMPARE(header.size(), 7);
            QCOMPARE(header.at(0).toArray().at(0).toString(), QStringLiteral("Primăria Comunei Ştefăneşti"));
            QCOMPARE(header.at(2).toArray().at(7).toString(), QStringLiteral("REGISTRU INTRARI - IESIRI"));
            QCOMPARE(header.at(5).toArray().at(0).toString(), QStringLiteral("Inregistrare"));
            // Empty because this heading is merged with the cell above, and a merged range keeps
            // its text in the first cell.
            QCOMPARE(header.at(6).toArray().at(15).toString(), QString());
            QCOMPARE(header.at(6).toArray().at(6).toString(), QStringLiteral("Solutionare"));
            // For the fourth sheet k is 3: from is 195001, and to is the smaller of 200000 and
            // 260000.
            const qint64 from = qint64(k) * 65000 + 1, to = std::min<qint64>(200000, (k + 1) * 65000);
            // One single run of numbers is expected on each sheet, from its first line to its
            // last.
            QCOMPARE(s.value(QStringLiteral("runs")).toArray(), (QJsonArray{QJsonValue(QJsonArray{from, to})}));
            QCOMPARE(s.value(QStringLiteral("odd")).toInt(), 0);
            if (formats)
                for (const char* key : {"merged", "widths", "frozen"})
                    QCOMPARE(s.value(QLatin1String(key)), first.value(QLatin1String(key)));
        }
        // The same 11 ranges as in the template: 2 in the first columns and 9 headings joined over
        // two rows.
        if (formats)
            QCOMPARE(first.value(QStringLiteral("merged")).toArray().size(), 11);
    };
    const QString script =
        qEnvironmentVariable("SC_SOURCE_DIR") + QStringLiteral("/tests/register/listing/read_sheets.py");
    const witness::Result byXlrd =
        witness::Run(witness::Python(), {script, QStringLiteral("xlrd"), out, QStringLiteral("7")});
    QVERIFY2(byXlrd.exitCode == 0, byXlrd.err.constData());
    check(QJsonDocument::fromJson(byXlrd.out).array(), true);

    SC_REQUIRE_WITNESS(witness::HasProgram(QStringLiteral("soffice")), "libreoffice-calc-nogui");
    const witness::Result conv =
        witness::Run(QStringLiteral("soffice"),
                     {SofficeProfile(t.dir), QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                      QStringLiteral("xlsx"), QStringLiteral("--outdir"), t.dir.filePath(QStringLiteral("lo")), out},
                     {}, 300000);
    QCOMPARE(conv.exitCode, 0);
    const witness::Result byLo =
        witness::Run(witness::Python(), {script, QStringLiteral("xlsx"), t.dir.filePath(QStringLiteral("lo/big.xlsx")),
                                         QStringLiteral("7")});
    QVERIFY2(byLo.exitCode == 0, byLo.err.constData());
    check(QJsonDocument::fromJson(byLo.out).array(), false);
}

void TestListing::countGivenWrongly_data() {
    QTest::addColumn<qint64>("error");
    QTest::newRow("more than there are") << qint64(4);
    QTest::newRow("fewer than there are") << qint64(-2);
}

void TestListing::countGivenWrongly() {
    // Lines are only ever the rows themselves: copies made for rows that never came are taken out
    // again, and rows past the count stop the listing rather than go missing.
    QFETCH(qint64, error);
    OpenedTemplate t;
    QVERIFY(t.opened);
    MiscountingSource rows(5, error);
    // Announced 3, found 5: FillRows must throw rather than leave two rows out, and put the
    // position back even so.
    if (error < 0) {
        QVERIFY_THROWS_EXCEPTION(sc::Error, t.x.FillRows(rows));
        QCOMPARE(rows.Position(), 0);
        return;
    }
    t.x.FillRows(rows);
    const QString out = t.dir.filePath(QStringLiteral("out.xls"));
    t.x.SaveAs(out);
    xls::Workbook back = xls::Workbook::Open(out);
    xls::Sheet s = back.SheetAt(1);
    // 7 header rows and 5 lines: of the 9 rows made ready, the 4 without a source row are gone
    // again.
    QCOMPARE(s.RowCount(), 12);
    QCOMPARE(s.Read(12, 1).number, 5.0);
    QCOMPARE(s.Read(12, 2).ToText(), QStringLiteral("#DINDATA")); // no field of that name here
}

void TestListing::registerTexts_data() {
    QTest::addColumn<qint64>("modinr");
    QTest::addColumn<qint64>("felinr");
    QTest::addColumn<qint64>("tipul");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QString>("extensie");
    QTest::addColumn<QStringList>("expected"); // MODINRS FELINRS TIPULS DATASCADS SCANARE
    // Mode 1 is incoming, kind 4 a letter, type 3 the third name; an extension gives the mark "G".
    QTest::newRow("known codes") << 1LL << 4LL << 3LL << "D"
                                 << ".pdf" << QStringList{"intrare", "scrisoare", "Factură", "15.12.2026", "G"};
    // Flag "N" hides the deadline although the test sets 15.12.2026 for all rows.
    QTest::newRow("no deadline") << 2LL << 1LL << 1LL << "N"
                                 << "" << QStringList{"iesire", "direct", "Cerere", "-", ""};
    // Codes with no text show as the number in brackets. An empty flag, unlike "N", still shows
    // the date, and an extension of blanks counts as none.
    QTest::newRow("codes without text") << 7LL << 0LL << 4LL << ""
                                        << "   " << QStringList{"[7]", "[0]", "[4]", "15.12.2026", ""};
}

void TestListing::registerTexts() {
    QFETCH(qint64, modinr);
    QFETCH(qint64, felinr);
    QFETCH(qint64, tipul);
    QFETCH(QString, flag);
    QFETCH(QString, extensie);
    QFETCH(QStringList, expected);
    registertexts::StoredValues v;
    v.modinr = modinr;
    v.felinr = felinr;
    v.tipul = tipul;
    v.cuscad = flag;
    // "N" makes the answer date a dash, while "D" with an invalid date must give an empty text,
    // not a dash.
    v.curasp = QStringLiteral("N");
    v.solut = QStringLiteral("D");
    v.datascad = QDate(2026, 12, 15);
    v.datasolut = QDate();
    v.continut = QStringLiteral("Cerere de aviz");
    v.extensie = extensie;
    const registertexts::Texts t = registertexts::Compute(v, kTypes);
    QCOMPARE((QStringList{t.MODINRS, t.FELINRS, t.TIPULS, t.DATASCADS, t.SCANARE}), expected);
    QCOMPARE(t.DATARASPS, QStringLiteral("-"));
    QCOMPARE(t.DATASOLUTS, QString()); // flag set, no date stored
    QCOMPARE(t.HINT, QStringLiteral("Continut:\r   Cerere de aviz"));
}

void TestListing::toolCommands() {
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("t.xls"));
    QCOMPARE(witness::RunTool({QStringLiteral("template"), QStringLiteral("write"), tpl}).exitCode, 0);
    QFile f(tpl);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), resources::ListingTemplateBytes());
    // The outcome line names the file as given, even when its name looks like a placeholder.
    const QString oddTpl = dir.filePath(QStringLiteral("t%2.xls"));
    // arg() applies to the literal alone, and the path is added in front unprocessed, so its "%2"
    // stays in the expected text.
    QCOMPARE(witness::RunTool({QStringLiteral("template"), QStringLiteral("write"), oddTpl}).out,
             (oddTpl + QStringLiteral(": %1 bytes\n").arg(resources::ListingTemplateBytes().size())).toUtf8());

    // A data folder: the table, the types list (code page 1250) and the organisation's name.
    const QString data = dir.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data));
    // These are the 21 columns of the field list in RegisterRows, here with the table's types and
    // lengths.
    const QList<dbase::ColumnDef> cols{{"IDREGIS", 'N', 10, 0},    {"NR", 'N', 12, 0},       {"DINDATA", 'D', 8, 0},
                                       {"MODINR", 'N', 6, 0},      {"FELINR", 'N', 6, 0},    {"CUSCAD", 'C', 1, 0},
                                       {"DATASCAD", 'D', 8, 0},    {"CURASP", 'C', 1, 0},    {"DATARASP", 'D', 8, 0},
                                       {"SOLUT", 'C', 1, 0},       {"DATASOLUT", 'D', 8, 0}, {"PARTENER", 'C', 50, 0},
                                       {"TIPUL", 'N', 6, 0},       {"NRPAG", 'N', 6, 0},     {"COMPART", 'C', 50, 0},
                                       {"CONTINUT", 'C', 254, 0},  {"LIN1", 'C', 50, 0},     {"LIN2", 'C', 50, 0},
                                       {"DESTINATAR", 'C', 50, 0}, {"EXTENSIE", 'C', 6, 0},  {"LUCRARE", 'C', 50, 0}};
    dbase::Table::Create(data + QStringLiteral("/REGIS.DBF"), cols);
    {
        // The block lets go of the table before the tool opens it.
        auto table = dbase::Table::Open(data + QStringLiteral("/REGIS.DBF"));
        // FELINR 2 is "fax" and CUSCAD "N" a dash in the listing, the same for every row; DATASCAD
        // is filled all the same, so the dash comes from the flag.
        auto row = [](int id, int nr, QDate d, int mode, const char* partener, int tip) {
            return QVariantMap{
                {"IDREGIS", id}, {"NR", nr},      {"DINDATA", d},       {"MODINR", mode}, {"FELINR", 2},
                {"CUSCAD", "N"}, {"DATASCAD", d}, {"CURASP", "N"},      {"SOLUT", "N"},   {"PARTENER", partener},
                {"TIPUL", tip},  {"NRPAG", 3},    {"CONTINUT", "Text"}, {"EXTENSIE", ""}};
        };
        // The rows are out of order: of the five, 3 is outgoing and 5 is of 2025, so 4, 2 and 1
        // remain, with the numbers 1 and 2 of 3 February before 5 of 10 February.
        table->AppendMany({row(1, 5, QDate(2026, 2, 10), 1, "Beta", 2), row(2, 2, QDate(2026, 2, 3), 1, "Alfa", 1),
                           row(3, 3, QDate(2026, 2, 3), 2, "Iesire", 1), row(4, 1, QDate(2026, 2, 3), 1, "Gama", 2),
                           row(5, 9, QDate(2025, 12, 30), 1, "Anul trecut", 1)});
    }
    // The line gives the type code: 1 is "Cerere", 2 "Adresă". The letter ă makes the test notice
    // a wrong code page.
    WriteFile(data + QStringLiteral("/Tip.txt"), codepage::Encode1250(QStringLiteral("Cerere\r\nAdresă\r\n")));
    profile::Write(data + QStringLiteral("/Scriptorelia.set"), QStringLiteral("CONST"), QStringLiteral("SocDenum"),
                   QStringLiteral("Primăria Ştefăneşti"));

    const QString out = dir.filePath(QStringLiteral("list.xls"));
    const witness::Result r = witness::RunTool(
        {QStringLiteral("list"), data, out, QStringLiteral("--from"), QStringLiteral("01.01.2026"),
         QStringLiteral("--to"), QStringLiteral("31.12.2026"), QStringLiteral("--mode"), QStringLiteral("1")});
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QVERIFY(QFileInfo::exists(data + QStringLiteral("/ModelR.xls"))); // written first when missing
    QCOMPARE(r.out, (out + QStringLiteral(": 3 registrations\n")).toUtf8());
    // "%1" in the file name must come out as it is, not be replaced by the count of registrations.
    const QString oddOut = dir.filePath(QStringLiteral("list%1.xls"));
    const witness::Result odd = witness::RunTool(
        {QStringLiteral("list"), data, oddOut, QStringLiteral("--from"), QStringLiteral("01.01.2026"),
         QStringLiteral("--to"), QStringLiteral("31.12.2026"), QStringLiteral("--mode"), QStringLiteral("1")});
    QCOMPARE(odd.out, (oddOut + QStringLiteral(": 3 registrations\n")).toUtf8());
    xls::Workbook wb = xls::Workbook::Open(out);
    xls::Sheet s = wb.SheetAt(1);
    QCOMPARE(s.Read(1, 1).text, QStringLiteral("Primăria Ştefăneşti"));
    QCOMPARE(s.Read(2, 1).kind, xls::CellValue::Empty); // no details set
    QCOMPARE(s.Read(3, 8).text, QStringLiteral("REGISTRU INTRARI"));
    QCOMPARE(s.Read(4, 8).text, QStringLiteral("01.01.2026 - 31.12.2026"));
    QCOMPARE(s.LastUsedRow(), 10); // three incoming registrations of 2026, by date and number
    const double nrs[3] = {1, 2, 5};
    const char* partners[3] = {"Gama", "Alfa", "Beta"};
    // Types 2, 1 and 2 of rows 4, 2 and 1, looked up in Tip.txt.
    const char* types[3] = {"Adresă", "Cerere", "Adresă"};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(s.Read(8 + i, 1).number, nrs[i]);
        QCOMPARE(s.Read(8 + i, 8).text, QString::fromLatin1(partners[i]));
        QCOMPARE(s.Read(8 + i, 9).text, QString::fromUtf8(types[i]));
        QCOMPARE(s.Read(8 + i, 4).text, QStringLiteral("fax"));
        QCOMPARE(s.Read(8 + i, 5).text, QStringLiteral("-"));
    }

    // Bad input: a clear error and no file.
    const witness::Result bad = witness::RunTool({QStringLiteral("list"), data, dir.filePath(QStringLiteral("bad.xls")),
                                                  QStringLiteral("--from"), QStringLiteral("2026-01-01")});
    // A year-first date is refused, the message shows the expected form, and no output file is
    // left behind.
    QVERIFY(bad.exitCode != 0);
    QVERIFY(bad.err.contains("zz.ll.aaaa"));
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("bad.xls"))));
}

QTEST_MAIN(TestListing)
#include "test_listing.moc"
