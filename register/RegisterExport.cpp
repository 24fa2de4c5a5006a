#include "register/RegisterExport.h"

#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/base/NativeFile.h"
#include "platform/base/SystemError.h"
#include "register/ExportXLSModelU.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include <xlsxwriter.h>

#include <cmath>
#include <memory>
#include <vector>

namespace registerexport {

namespace {

enum class CellType { Text, Number, Date };

// A column of the export: its title, the field it shows and, for a deadline, the flag column
// whose "N" means "no such date".
struct Column {
    const char* title;
    const char* field;
    CellType type;
    const char* flag;
    double width; // characters, in the workbook
};

// The listing's columns, in the listing's order.
const Column kColumns[] = {
    {QT_TRANSLATE_NOOP("registerexport", "Numar"), "NR", CellType::Number, nullptr, 9},
    {QT_TRANSLATE_NOOP("registerexport", "Data"), "DINDATA", CellType::Date, nullptr, 11},
    {QT_TRANSLATE_NOOP("registerexport", "Modul"), "MODINRS", CellType::Text, nullptr, 9},
    {QT_TRANSLATE_NOOP("registerexport", "Felul"), "FELINRS", CellType::Text, nullptr, 10},
    {QT_TRANSLATE_NOOP("registerexport", "Scadenta"), "DATASCAD", CellType::Date, "CUSCAD", 11},
    {QT_TRANSLATE_NOOP("registerexport", "Raspuns"), "DATARASP", CellType::Date, "CURASP", 11},
    {QT_TRANSLATE_NOOP("registerexport", "Solutionare"), "DATASOLUT", CellType::Date, "SOLUT", 11},
    {QT_TRANSLATE_NOOP("registerexport", "Emitent"), "PARTENER", CellType::Text, nullptr, 30},
    {QT_TRANSLATE_NOOP("registerexport", "Tipul"), "TIPULS", CellType::Text, nullptr, 14},
    {QT_TRANSLATE_NOOP("registerexport", "Destinatar"), "DESTINATAR", CellType::Text, nullptr, 24},
    {QT_TRANSLATE_NOOP("registerexport", "Continut"), "CONTINUT", CellType::Text, nullptr, 40},
    {QT_TRANSLATE_NOOP("registerexport", "Repartizat"), "LIN1", CellType::Text, nullptr, 20},
    {QT_TRANSLATE_NOOP("registerexport", "Compartiment"), "COMPART", CellType::Text, nullptr, 16},
    {QT_TRANSLATE_NOOP("registerexport", "Nr. inreg. emitent"), "LIN2", CellType::Text, nullptr, 14},
    {QT_TRANSLATE_NOOP("registerexport", "Nr. pagini"), "NRPAG", CellType::Number, nullptr, 9},
    {QT_TRANSLATE_NOOP("registerexport", "Mod de rezolvare"), "LUCRARE", CellType::Text, nullptr, 24},
};
constexpr int kColumnCount = int(std::size(kColumns));

// The data rows a sheet holds under its title row.
constexpr qint64 kXlsxRows = LXW_ROW_MAX - 1;

QString WriteFailure(const QString& path, const QString& reason) {
    return QCoreApplication::translate("registerexport", "Fisierul \"%1\" nu poate fi scris: %2").arg(path, reason);
}

// Where each column's field and flag sit among the source's fields (-1: missing, left empty).
struct FieldMap {
    int field[kColumnCount];
    int flag[kColumnCount];
};

FieldMap MapFields(const ListingSource& rows) {
    FieldMap map;
    auto find = [&](const char* name) {
        if (!name)
            return -1;
        for (int f = 0; f < rows.FieldCount(); ++f)
            if (rows.FieldName(f).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return f;
        return -1;
    };
    for (int c = 0; c < kColumnCount; ++c) {
        map.field[c] = find(kColumns[c].field);
        map.flag[c] = find(kColumns[c].flag);
    }
    return map;
}

// The cell of column c for the current row: a text, a whole number, a date or nothing.
QVariant Cell(const ListingSource& rows, const FieldMap& map, int c) {
    if (map.field[c] < 0)
        return {};
    if (map.flag[c] >= 0 && rows.Value(map.flag[c]).toString().trimmed() == QLatin1String("N"))
        return {};
    const QVariant v = rows.Value(map.field[c]);
    switch (kColumns[c].type) {
    case CellType::Text:
        return v.toString();
    case CellType::Date: {
        const QDate d = v.toDate();
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case CellType::Number: {
        bool ok = false;
        const double n = v.toDouble(&ok);
        // A zero page count or number is an empty field, as in the listing.
        if (!ok || n == 0)
            return {};
        return n;
    }
    }
    return {};
}

// The writer of one kind of file, on the scratch path.
class Writer {
public:
    virtual ~Writer() = default;
    virtual void Row(const QVariantList& cells) = 0;
    virtual void Finish() = 0;
};

// RFC 4180 with the separator of the Romanian regional settings: there the decimal separator is
// the comma, so spreadsheets split CSV lines at ";". UTF-8 with a byte-order mark, which is how
// they recognise UTF-8; lines end in CR LF; dates as dd.MM.yyyy, which they read as dates.
class CsvWriter : public Writer {
public:
    CsvWriter(const QString& scratch, const QString& path) : m_file(scratch), m_path(path) {
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw sc::Error(WriteFailure(m_path, sc::FileErrorText(m_file)));
        m_buffer = QByteArrayLiteral("\xEF\xBB\xBF");
    }
    void Row(const QVariantList& cells) override {
        for (int c = 0; c < cells.size(); ++c) {
            if (c > 0)
                m_buffer += ';';
            m_buffer += Field(cells.at(c)).toUtf8();
        }
        m_buffer += "\r\n";
        if (m_buffer.size() >= (1 << 16))
            Flush();
    }
    void Finish() override {
        Flush();
        if (!m_file.flush())
            throw sc::Error(WriteFailure(m_path, sc::FileErrorText(m_file)));
        m_file.close();
    }

private:
    static QString Field(const QVariant& v) {
        QString text;
        if (v.typeId() == QMetaType::QDate)
            text = dates::Format(v.toDate());
        else if (v.typeId() == QMetaType::Double)
            text = Number(v.toDouble());
        else
            text = v.toString();
        if (!text.contains(QLatin1Char(';')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\r')) &&
            !text.contains(QLatin1Char('\n')))
            return text;
        text.replace(QLatin1Char('"'), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    static QString Number(double n) {
        if (std::floor(n) == n && std::fabs(n) < 1e15)
            return QString::number(qint64(n));
        return QString::number(n, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    }
    void Flush() {
        if (!sc::WriteAll(m_file, m_buffer.constData(), m_buffer.size()))
            throw sc::Error(WriteFailure(m_path, sc::FileErrorText(m_file)));
        m_buffer.clear();
    }

    QFile m_file;
    QString m_path;
    QByteArray m_buffer;
};

// One sheet "Registru": bold titles frozen above an autofilter, numbers as numbers, dates as date
// cells; rows go to the file as they are written (constant memory), so the size of the register
// does not matter.
class XlsxWriter : public Writer {
public:
    XlsxWriter(const QString& scratch, const QString& path) : m_path(path) {
        // Created here first, so that a folder that cannot take the file is told in the system's
        // words; the library then writes over it.
        QFile probe(scratch);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw sc::Error(WriteFailure(m_path, sc::FileErrorText(probe)));
        probe.close();
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        options.use_zip64 = LXW_TRUE;
        // The library takes file names in UTF-8 on every system (wide names on Windows).
        m_workbook = workbook_new_opt(scratch.toUtf8().constData(), &options);
        if (!m_workbook)
            throw sc::Error(
                WriteFailure(m_path, QCoreApplication::translate("registerexport", "memorie insuficienta")));
        m_sheet = workbook_add_worksheet(m_workbook, "Registru");
        m_title = workbook_add_format(m_workbook);
        format_set_bold(m_title);
        format_set_text_wrap(m_title);
        format_set_align(m_title, LXW_ALIGN_CENTER);
        format_set_align(m_title, LXW_ALIGN_VERTICAL_CENTER);
        m_date = workbook_add_format(m_workbook);
        format_set_num_format(m_date, "dd.mm.yyyy");
        format_set_align(m_date, LXW_ALIGN_CENTER);
        m_text = workbook_add_format(m_workbook);
        format_set_text_wrap(m_text);
        format_set_align(m_text, LXW_ALIGN_VERTICAL_TOP);
        for (int c = 0; c < kColumnCount; ++c)
            worksheet_set_column(m_sheet, lxw_col_t(c), lxw_col_t(c), kColumns[c].width, nullptr);
        worksheet_freeze_panes(m_sheet, 1, 0);
    }
    ~XlsxWriter() override {
        if (m_workbook)
            workbook_close(m_workbook); // only after a failure: its file is the scratch, removed
    }
    void Row(const QVariantList& cells) override {
        if (m_row > kXlsxRows)
            throw sc::Error(TooMany());
        for (int c = 0; c < cells.size(); ++c) {
            const QVariant& v = cells.at(c);
            const auto col = lxw_col_t(c);
            lxw_error error = LXW_NO_ERROR;
            if (m_row == 0) {
                error = worksheet_write_string(m_sheet, 0, col, v.toString().toUtf8().constData(), m_title);
            } else if (v.isNull()) {
                continue;
            } else if (v.typeId() == QMetaType::QDate) {
                const QDate d = v.toDate();
                lxw_datetime when = {d.year(), d.month(), d.day(), 0, 0, 0};
                error = worksheet_write_datetime(m_sheet, m_row, col, &when, m_date);
            } else if (v.typeId() == QMetaType::Double) {
                error = worksheet_write_number(m_sheet, m_row, col, v.toDouble(), nullptr);
            } else {
                // A line break in a cell is LF; stored texts may carry CR LF.
                QString text = v.toString();
                text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
                if (text.isEmpty())
                    continue;
                error = worksheet_write_string(m_sheet, m_row, col, text.toUtf8().constData(), m_text);
            }
            if (error != LXW_NO_ERROR)
                throw sc::Error(WriteFailure(m_path, QString::fromUtf8(lxw_strerror(error))));
        }
        ++m_row;
    }
    void Finish() override {
        if (m_row > 1)
            worksheet_autofilter(m_sheet, 0, 0, m_row - 1, lxw_col_t(kColumnCount - 1));
        const lxw_error error = workbook_close(m_workbook);
        m_workbook = nullptr;
        if (error != LXW_NO_ERROR)
            throw sc::Error(WriteFailure(m_path, QString::fromUtf8(lxw_strerror(error))));
    }
    static QString TooMany() {
        return QCoreApplication::translate("registerexport",
                                           "O foaie .xlsx primeste cel mult %1 de inregistrari; alegeti o perioada "
                                           "mai scurta sau exportati in .csv.")
            .arg(QString::number(kXlsxRows));
    }

private:
    QString m_path;
    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_title = nullptr;
    lxw_format* m_date = nullptr;
    lxw_format* m_text = nullptr;
    lxw_row_t m_row = 0;
};

// The scratch file beside the target, removed unless it was put in place.
class Scratch {
public:
    explicit Scratch(const QString& path)
        : m_path(QStringLiteral("%1.%2.part").arg(path, QString::number(QCoreApplication::applicationPid()))) {}
    ~Scratch() {
        if (!m_placed)
            QFile::remove(m_path);
    }
    const QString& Path() const { return m_path; }
    void Place(const QString& target) {
        QString error;
        if (!sc::SyncFile(m_path) || !sc::ReplaceFile(m_path, target, &error))
            throw sc::Error(WriteFailure(target, error.isEmpty() ? sc::LastSystemErrorText() : error));
        m_placed = true;
        sc::SyncFolder(QFileInfo(target).absolutePath());
    }

private:
    QString m_path;
    bool m_placed = false;
};

} // namespace

bool KindOf(const QString& path, Kind* kind) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        *kind = Kind::Csv;
    else if (suffix == QLatin1String("xlsx"))
        *kind = Kind::Xlsx;
    else
        return false;
    return true;
}

QStringList Titles() {
    QStringList titles;
    for (const Column& c : kColumns)
        titles << QCoreApplication::translate("registerexport", c.title);
    return titles;
}

Outcome Export(ListingSource& rows, const QString& path, const RowDone& rowDone) {
    Kind kind;
    if (!KindOf(path, &kind))
        throw sc::Error(
            QCoreApplication::translate("registerexport", "Fisierul \"%1\" nu este .csv sau .xlsx.").arg(path));
    if (kind == Kind::Xlsx && rows.RemainingRows() > kXlsxRows)
        throw sc::Error(XlsxWriter::TooMany());
    const FieldMap map = MapFields(rows);
    Outcome outcome;
    Scratch scratch(path);
    {
        std::unique_ptr<Writer> writer;
        if (kind == Kind::Csv)
            writer = std::make_unique<CsvWriter>(scratch.Path(), path);
        else
            writer = std::make_unique<XlsxWriter>(scratch.Path(), path);
        QVariantList cells;
        for (const QString& t : Titles())
            cells << t;
        writer->Row(cells);
        const qint64 start = rows.Position();
        try {
            for (; !rows.AtEnd(); rows.Next()) {
                cells.clear();
                for (int c = 0; c < kColumnCount; ++c)
                    cells << Cell(rows, map, c);
                writer->Row(cells);
                ++outcome.rows;
                if (rowDone && !rowDone(outcome.rows)) {
                    outcome.cancelled = true;
                    break;
                }
            }
        } catch (...) {
            rows.SetPosition(start);
            throw;
        }
        rows.SetPosition(start);
        if (outcome.cancelled)
            return outcome;
        writer->Finish();
    }
    scratch.Place(path);
    return outcome;
}

} // namespace registerexport
