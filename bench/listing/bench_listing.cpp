// Benchmark of the register listing: fills the built-in template with N generated
// registrations (the browser's fields and calculated texts, made up row by row so that the
// source itself holds no memory) and saves the workbook; or writes a REGIS.DBF of N rows for
// the companion's "list" command. Prints one line of figures.
#include "core/Desktop.h"
#include "platform/base/Error.h"
#include "platform/dbase/Table.h"
#include "platform/xls/Bytes.h"
#include "platform/xls/CompoundFile.h"
#include "register/ExportXLSModelU.h"
#include "register/RegisterTexts.h"
#include "resources/ListingTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <sys/resource.h>

namespace {

using FieldType = ListingSource::FieldType;

// Takes the second figure of statm, the resident pages, and multiplies by 4, which gives KB for
// pages of 4 KiB: 2,500 pages are 10,000 KB. A file that can't be opened gives 0.
long RssKb() {
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

// Linux gives ru_maxrss in KB. It is the highest value since the process started and never falls,
// so each reading also covers whatever ran before it.
long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The generated registration i; the peer script makes the same values.
struct Gen {
    // 200 registrations fall on each day: rows 0 to 199 on 1 January 2026, row 200 on the 2nd.
    static QDate Date(qint64 i) { return QDate(2026, 1, 1).addDays(i / 200); }
    // The values depend on i alone, so a row can be made again at any time and in any order.
    // Identifiers count from 1: row 0 is IDREGIS 1. The keys must match kColumns, which
    // GeneratedSource reads them by and Table declares its columns from.
    static QVariantMap Stored(qint64 i) {
        const QDate d = Date(i);
        return {{"IDREGIS", i + 1},
                {"NR", i + 1},
                {"DINDATA", d},
                {"MODINR", 1 + i % 2},
                {"FELINR", 1 + i % 4},
                {"CUSCAD", i % 3 ? "D" : "N"},
                {"DATASCAD", d.addDays(10)},
                {"CURASP", "N"},
                {"DATARASP", d.addDays(30)},
                {"SOLUT", i % 2 ? "D" : "N"},
                {"DATASOLUT", d.addDays(5)},
                {"PARTENER", QStringLiteral("Partener %1").arg(i % 500)},
                {"TIPUL", 1 + i % 6},
                {"NRPAG", i % 5},
                {"COMPART", QStringLiteral("Compartiment %1").arg(i % 20)},
                {"CONTINUT", QStringLiteral("Continutul inregistrarii %1, privind cererea de aviz").arg(i)},
                {"LIN1", QStringLiteral("Persoana %1").arg(i % 50)},
                {"LIN2", QStringLiteral("%1/A").arg(i * 7 % 10000)},
                {"DESTINATAR", QStringLiteral("Destinatar %1").arg(i % 300)},
                {"EXTENSIE", i % 4 ? "" : ".pdf"},
                {"LUCRARE", i % 2 ? "Rezolvat" : ""}};
    }
};

// Six names, as many as the values TIPUL takes in Gen::Stored (1 to 6).
const QStringList kTypes{"Cerere", "Adresa", "Factura", "Contract", "Notificare", "Sesizare"};
// The order here is the field order of GeneratedSource and the column order of the REGIS.DBF that
// Table creates. A name added here needs a value in Gen::Stored as well, or the field reads as an
// invalid QVariant.
const char* const kColumns[] = {"IDREGIS", "NR",       "DINDATA", "MODINR",    "FELINR",     "CUSCAD",   "DATASCAD",
                                "CURASP",  "DATARASP", "SOLUT",   "DATASOLUT", "PARTENER",   "TIPUL",    "NRPAG",
                                "COMPART", "CONTINUT", "LIN1",    "LIN2",      "DESTINATAR", "EXTENSIE", "LUCRARE"};

// Hands the listing N rows while holding one. A field's index means the same in m_names, m_types
// and m_values: the stored columns come first, in the order of kColumns, then the calculated
// texts.
class GeneratedSource : public ListingSource {
public:
    explicit GeneratedSource(qint64 count) : m_count(count) {
        for (const char* c : kColumns) {
            m_names << QString::fromLatin1(c);
            const QByteArray n(c);
            // The prefix catches DATASCAD, DATARASP and DATASOLUT; DINDATA has to be named. What
            // is neither a date nor one of the six numbers is text. Table splits the columns by
            // the same rule, so a change here belongs there too.
            m_types.push_back(
                n.startsWith("DATA") || n == "DINDATA" ? FieldType::Date
                : (n == "IDREGIS" || n == "NR" || n == "MODINR" || n == "FELINR" || n == "TIPUL" || n == "NRPAG")
                    ? FieldType::Number
                    : FieldType::Text);
        }
        // Value appends the calculated texts by walking this same list, which keeps names and
        // values in step.
        for (const QString& n : registertexts::CalculatedFieldNames()) {
            m_names << n;
            m_types.push_back(FieldType::Text);
        }
    }
    bool IsOpen() const override { return true; }
    int FieldCount() const override { return int(m_names.size()); }
    QString FieldName(int f) const override { return m_names.at(f); }
    FieldType Type(int f) const override { return m_types.at(size_t(f)); }
    QVariant Value(int f) const override {
        // The row is made on the first read of a field after a move, and further fields of that
        // row come from m_values. Rows that are passed over without a read cost nothing.
        if (m_loaded != m_position) {
            const QVariantMap stored = Gen::Stored(m_position);
            m_values.clear();
            for (const char* c : kColumns)
                m_values << stored.value(QString::fromLatin1(c));
            const auto t = registertexts::Compute(registertexts::FromRecord(stored), kTypes);
            for (const QString& n : registertexts::CalculatedFieldNames())
                m_values << t.ByName(n);
            m_loaded = m_position;
        }
        return m_values.at(f);
    }
    // A source of 0 rows is at its end from the start.
    bool AtEnd() const override { return m_position >= m_count; }
    void Next() override { ++m_position; }
    qint64 Position() const override { return m_position; }
    // Moving back needs no stored rows: the next Value sees that m_loaded differs and makes the
    // row again.
    void SetPosition(qint64 p) override { m_position = p; }
    qint64 RemainingRows() const override { return m_count - m_position; }

private:
    qint64 m_count, m_position = 0;
    QStringList m_names;
    std::vector<FieldType> m_types;
    // -1 is no row's position, so the first read at position 0 makes its row. Mutable, as is
    // m_values, because the const Value fills them.
    mutable qint64 m_loaded = -1;
    mutable QVariantList m_values;
};

int Fill(qint64 n, const QString& out) {
    const QString model = out + QStringLiteral(".model.xls");
    {
        // OpenModel takes a path, so the built-in template is first written beside the output. The
        // inner scope closes the file, and so flushes it, before it is opened as the model.
        QFile f(model);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        f.write(resources::ListingTemplateBytes());
    }
    SilentDesktop desktop;
    GeneratedSource rows(n);
    const long base = RssKb();
    QElapsedTimer t;
    t.start();
    TExportXLSModel x(desktop, QFileInfo(out).absolutePath());
    x.OpenModel(model);
    x.ReplaceTag(QStringLiteral("#PERIOADA"), listing::ListingPeriod(QDate(2026, 1, 1), QDate(2026, 12, 31)));
    x.ReplaceTag(QStringLiteral("#UNITATE"), QStringLiteral("Primaria"));
    x.ReplaceTag(QStringLiteral("#Detalii"), QStringLiteral("Detalii"));
    x.ReplaceTag(QStringLiteral("#REGISTRU"), listing::ListingTitle(0));
    x.FillRows(rows);
    // The clock has run since before the model was opened, so "fill" covers opening and the tags
    // as well as the rows; "seconds" adds the save.
    const double fillSeconds = t.elapsed() / 1000.0;
    x.SaveAs(out);
    const double seconds = t.elapsed() / 1000.0;
    QFile::remove(model);
    // The peak is printed whole, with the base beside it; the listing's own share is the
    // difference of the two.
    std::printf("rows %lld seconds %.3f fill %.3f file_bytes %lld peak_rss_kb %ld base_rss_kb %ld\n", n, seconds,
                fillSeconds, QFileInfo(out).size(), PeakKb(), base);
    return 0;
}

int Table(qint64 n, const QString& dir) {
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/REGIS.DBF");
    // Each run starts from an empty table instead of adding to the rows of the run before.
    QFile::remove(path);
    QList<dbase::ColumnDef> cols;
    for (const char* c : kColumns) {
        const QByteArray name(c);
        dbase::ColumnDef d;
        d.name = QString::fromLatin1(c);
        if (name.startsWith("DATA") || name == "DINDATA") {
            d.type = 'D';
            d.length = 8;
        } else if (name == "IDREGIS" || name == "NR" || name == "MODINR" || name == "FELINR" || name == "TIPUL" ||
                   name == "NRPAG") {
            d.type = 'N';
            d.length = name == "NR" ? 12 : name == "IDREGIS" ? 10 : 6;
        } else {
            // Besides CONTINUT, names of up to six letters are the one-character flags CUSCAD,
            // CURASP and SOLUT; LIN1 and LIN2 are as short but hold texts, so they get 50 like the
            // longer names. EXTENSIE first gets 50 too and is then cut to 6.
            d.length = name == "CONTINUT" ? 254 : name.size() <= 6 && name != "LIN1" && name != "LIN2" ? 1 : 50;
            if (name == "EXTENSIE")
                d.length = 6;
        }
        cols << d;
    }
    dbase::Table::Create(path, cols);
    auto table = dbase::Table::Open(path);
    QList<QVariantMap> batch;
    for (qint64 i = 0; i < n; ++i) {
        batch << Gen::Stored(i);
        // Full batches go out at 5,000 rows and the remainder with the last row: 12,000 rows make
        // appends of 5,000, 5,000 and 2,000. With n = 0 nothing is appended.
        if (batch.size() == 5000 || i + 1 == n) {
            table->AppendMany(batch);
            batch.clear();
        }
    }
    QFile types(dir + QStringLiteral("/Tip.txt"));
    types.open(QIODevice::WriteOnly);
    types.write(kTypes.join(QStringLiteral("\r\n")).toLatin1());
    std::printf("table %s rows %lld\n", qPrintable(path), n);
    return 0;
}

// A template padded to about `mb` MB, as a damaged or hostile template can be: "empty" adds
// records with no data (of a type no reader interprets) after the sheet's BOF and before its
// EOF; "blank" adds rows of 256 formatted blank cells (MULBLANK) below the template's rows;
// "strings" adds one-letter texts to the string table.
int MakePaddedTemplate(qint64 mb, const QString& kind, const QString& out) {
    xls::CompoundFile cf = xls::CompoundFile::Parse(resources::ListingTemplateBytes());
    QByteArray stream = cf.TakeStream(QStringLiteral("Workbook"));
    const qsizetype bound = stream.indexOf(QByteArray("\x85\x00", 2));
    // A record starts with two bytes of type and two of length, so bound + 4 is the first field of
    // the sheet's entry: the offset in the stream where the sheet's BOF stands.
    const qsizetype sheetStart = xls::Get32(stream.constData() + bound + 4);
    const qsizetype afterBof = sheetStart + 4 + xls::Get16(stream.constData() + sheetStart + 2);
    const qsizetype bytes = mb * 1024 * 1024;
    if (kind == QLatin1String("blank")) {
        // MULBLANK: row, first column, 256 XF indexes, last column; placed after the last
        // cell record of the template, so inside its cell table.
        QByteArray padding;
        // A record of 522 bytes is 4 of header, 2 of row, 2 of first column, 512 of indexes and 2
        // of last column. 1 MB gives 2,008 rows. Rows end at 65,535, so the padding stops growing
        // at 65,436 records, about 32.6 MB, whatever size is asked for.
        for (int row = 100; row < 65536 && padding.size() + 522 <= bytes; ++row) {
            QByteArray rec(522, '\0');
            xls::Put16(rec.data(), 0x00BE);
            xls::Put16(rec.data() + 2, 518);
            xls::Put16(rec.data() + 4, quint16(row));
            for (int c = 0; c < 256; ++c)
                xls::Put16(rec.data() + 8 + 2 * c, 15);
            xls::Put16(rec.data() + 520, 255);
            padding.append(rec);
        }
        const qsizetype dbcell = stream.lastIndexOf(QByteArray("\xD7\x00", 2));
        stream.insert(dbcell, padding);
    } else if (kind == QLatin1String("strings")) {
        // The string table grows by one-letter texts no cell uses, 2,056 to a CONTINUE record;
        // the sheet moves down by as much.
        qsizetype sst = 0;
        // Goes from record to record by their lengths, so it stops only at a real record start,
        // not at the same two bytes inside some record's data.
        while (xls::Get16(stream.constData() + sst) != 0x00FC)
            sst += 4 + xls::Get16(stream.constData() + sst + 2);
        const qsizetype sstEnd = sst + 4 + xls::Get16(stream.constData() + sst + 2);
        QByteArray more;
        quint32 added = 0;
        // 2,056 texts of 4 bytes fill the 8,224 bytes of data, and the header makes 8,228. 1 MB
        // gives 127 records, 261,112 texts.
        while (more.size() + 8228 <= bytes) {
            QByteArray rec(4, '\0');
            xls::Put16(rec.data(), 0x003C);
            xls::Put16(rec.data() + 2, 8224);
            for (int k = 0; k < 2056; ++k, ++added)
                rec.append("\x01\x00\x00x", 4); // count 1, flags 0, the letter
            more.append(rec);
        }
        // The second count of the table, that of distinct texts, must include the added ones. The
        // first, at sst + 8 less 4, counts uses by cells and stays as it is.
        xls::Put32(stream.data() + sst + 8, xls::Get32(stream.constData() + sst + 8) + added);
        stream.insert(sstEnd, more);
        // The sheet's entry must point to the BOF's new place. The other two kinds insert after
        // the sheet's start, so their offset stays valid.
        xls::Put32(stream.data() + bound + 4, quint32(sheetStart + more.size()));
    } else {
        // Any kind other than "blank" and "strings" ends up here. Half the size goes to each
        // place, rounded down to whole records of 4 bytes so that the records after them stay
        // aligned.
        const QByteArray empty(bytes / 2 / 4 * 4, '\0'); // records of type 0, 4 bytes each
        stream.insert(stream.size() - 4, empty);         // the sheet's EOF ends the stream
        stream.insert(afterBof, empty);
    }
    cf.SetStream(QStringLiteral("Workbook"), stream);
    QFile f(out);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    cf.Write(f);
    return 0;
}

// Opens a template as the listing does, fills it with `n` rows and saves; prints the file's
// size and the peak memory above the start.
int FillTemplate(const QString& model, qint64 n, const QString& out) {
    SilentDesktop desktop;
    GeneratedSource rows(n);
    const long base = RssKb();
    TExportXLSModel x(desktop, QFileInfo(out).absolutePath());
    x.OpenModel(model);
    // The peak, not the present use, so memory that opening took and gave back counts too.
    const long opened = PeakKb();
    x.FillRows(rows);
    x.SaveAs(out);
    const double size = double(QFileInfo(model).size());
    // The ratios are memory over the template's size: 20,480 KB above the start for a template of
    // 2 MiB is 20.0 / 2, printed as 10.00. The save's peak includes the opening's, so save_x is
    // never below open_x.
    std::printf("template_bytes %.0f open_peak_kb %ld open_x %.2f save_peak_kb %ld save_x %.2f\n", size, opened - base,
                (opened - base) * 1024.0 / size, PeakKb() - base, (PeakKb() - base) * 1024.0 / size);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    try {
        // The number of arguments must match exactly; otherwise control falls through to the usage
        // text and exit code 1.
        if (a.size() == 4 && a[1] == QLatin1String("fill"))
            return Fill(a[2].toLongLong(), a[3]);
        if (a.size() == 4 && a[1] == QLatin1String("table"))
            return Table(a[2].toLongLong(), a[3]);
        if (a.size() == 5 && a[1] == QLatin1String("padded-template"))
            return MakePaddedTemplate(a[2].toLongLong(), a[3], a[4]);
        if (a.size() == 5 && a[1] == QLatin1String("fill-template"))
            return FillTemplate(a[2], a[3].toLongLong(), a[4]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_listing: %s\n", e.what());
        return 1;
    }
    std::fputs(
        "usage: bench_listing fill N OUT.xls | table N DATA_DIR | padded-template MB empty|blank|strings OUT.xls |\n"
        "       fill-template MODEL.xls N OUT.xls\n",
        stderr);
    return 1;
}
