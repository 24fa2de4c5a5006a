/*
 * Reads an .xls workbook into a model, lets callers get and set its cells, and writes it back. A
 * path, bytes or record lists all end in FromStream, which parses the globals first, since they
 * list the sheets and their offsets, and then each sheet's substream. Sheet is a light handle on
 * data the workbook owns, so it must not outlive the workbook; its cell methods turn 1-based rows
 * and columns into the model's 0-based ones. Saving puts the serialised model into a copy of the
 * container.
 */
#include "platform/xls/WorkbookData.h"

#include "platform/base/Error.h"
#include "platform/xls/Bytes.h"
#include "platform/xls/CompoundFile.h"
#include "platform/base/SystemError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>

namespace xls {

QString CellValue::ToText() const {
    switch (kind) {
    case Empty:
        return QString();
    case Text:
        return text;
    case Boolean:
        return number ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case ErrorCode:
        return QStringLiteral("#ERR");
    case Number:
        // Below 1e15 the cast to qint64 is in range and exact, so 1200 gives 1200. Fractions and
        // larger values take 15 significant digits, which hides binary rounding: 0.1 + 0.2 gives
        // 0.3. NaN fails the first test and infinity the second, so neither reaches the cast.
        if (number == std::floor(number) && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 15);
    }
    return QString();
}

QString Sheet::Name() const {
    return m_d->name;
}

int Sheet::LastUsedRow() const {
    // Scans from the bottom, so the first value found settles it. Blank cells, which carry just a
    // format, do not count here, while RowCount does count them.
    for (int r = int(m_d->rows.size()) - 1; r >= 0; --r)
        for (const Cell& c : m_d->rows[r].cells)
            if (c.kind != KBlank)
                return r + 1;
    return 0;
}

int Sheet::RowCount() const {
    int last = int(m_d->rows.size());
    while (last > 0 && !m_d->rows[last - 1].hasRecord && m_d->rows[last - 1].cells.empty())
        --last;
    return last;
}

QString Sheet::RowLimitMessage() {
    return QCoreApplication::translate("xls", "Listarea depaseste 65.536 de randuri, cat incape intr-o foaie .xls. "
                                              "Restrangeti filtrul si listati din nou.");
}

int Sheet::LastUsedColumn() const {
    int last = 0;
    for (const Row& row : m_d->rows)
        for (auto it = row.cells.rbegin(); it != row.cells.rend(); ++it)
            if (it->kind != KBlank) {
                last = std::max(last, it->col + 1);
                break;
            }
    return last;
}

std::vector<std::pair<int, int>> Sheet::ValueCells() const {
    std::vector<std::pair<int, int>> out;
    for (int r = 0; r < int(m_d->rows.size()); ++r)
        for (const Cell& c : m_d->rows[r].cells)
            if (c.kind != KBlank)
                out.emplace_back(r + 1, c.col + 1);
    return out;
}

CellValue Sheet::Read(int row, int col) const {
    CellValue v;
    const Cell* c = m_d->Find(row - 1, col - 1);
    // A position without a cell, even one outside the sheet, reads as Empty; the writers throw
    // there instead.
    if (!c)
        return v;
    switch (c->kind) {
    case KBlank:
        break;
    case KNumber:
        v.kind = CellValue::Number;
        v.number = c->number;
        break;
    case KString:
        v.kind = CellValue::Text;
        v.text = m_d->wb->strings.At(c->ref).toString();
        break;
    case KBool:
        v.kind = CellValue::Boolean;
        v.number = c->code;
        break;
    case KError:
        v.kind = CellValue::ErrorCode;
        v.number = c->code;
        break;
    case KFormula:
        v = m_d->formulas[c->ref].cached;
        break;
    }
    return v;
}

int Sheet::Format(int row, int col) const {
    const Cell* c = m_d->Find(row - 1, col - 1);
    return c ? c->xf : -1;
}

void Sheet::WriteText(int row, int col, const QString& text) {
    // Stored as a string, an empty text would count as a value in LastUsedRow and ValueCells.
    if (text.isEmpty()) {
        WriteBlank(row, col);
        return;
    }
    Cell& c = m_d->FindOrCreate(row - 1, col - 1);
    c.kind = KString;
    // A cell holds at most 32,767 characters in Excel, so the rest is cut. Intern returns the same
    // index for a text already given, so repeated texts cost one pool entry.
    c.ref = m_d->wb->Intern(text.size() > 32767 ? text.left(32767) : text);
}

void Sheet::WriteInteger(int row, int col, qint64 value) {
    WriteNumber(row, col, double(value));
}

void Sheet::WriteNumber(int row, int col, double value) {
    Cell& c = m_d->FindOrCreate(row - 1, col - 1);
    c.kind = KNumber;
    c.number = value;
}

void Sheet::WriteBlank(int row, int col) {
    Cell& c = m_d->FindOrCreate(row - 1, col - 1);
    c.kind = KBlank;
}

void Sheet::SetFormat(int row, int col, int xf) {
    m_d->FindOrCreate(row - 1, col - 1).xf = quint16(xf);
}

int Sheet::RowHeight(int row) const {
    const int r = row - 1;
    if (r < 0 || r >= int(m_d->rows.size()) || !m_d->rows[r].hasRecord)
        return -1;
    return Get16(m_d->rows[r].rec.data() + 6);
}

void Sheet::SetRowHeight(int row, int twips) {
    const int r = row - 1;
    if (r < 0 || r >= kMaxRows)
        throw sc::Error(QCoreApplication::translate("xls", "Randul %1 este in afara foii de calcul").arg(row));
    if (r >= int(m_d->rows.size()))
        m_d->rows.resize(r + 1);
    Row& x = m_d->rows[r];
    if (!x.hasRecord) {
        x.hasRecord = true;
        x.rec.fill(0);
        Put16(x.rec.data() + 12, 0x0100);
        Put16(x.rec.data() + 14, 0x000F);
    }
    Put16(x.rec.data() + 6, quint16(twips));
    // The OR keeps the other option bits: a fresh record goes from 0x0100 to 0x0140.
    Put16(x.rec.data() + 12, quint16(Get16(x.rec.data() + 12) | 0x0040)); // height set by hand
}

std::vector<Area> Sheet::MergedAreas() const {
    return m_d->merges;
}

void Sheet::AddMergedArea(const Area& area) {
    m_d->merges.push_back(area);
}

std::vector<int> Sheet::HorizontalPageBreaks() const {
    std::vector<int> out;
    for (const HorzBreak& b : m_d->breaks)
        out.push_back(b.row);
    return out;
}

Workbook::Workbook() : m_d(std::make_unique<WorkbookData>()) {}
// The destructor and the moves are defaulted here, where WorkbookData is a complete type, as
// unique_ptr needs.
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

Workbook Workbook::Open(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw sc::Error(QCoreApplication::translate("xls", "Fisierul \"%1\" nu poate fi deschis: %2")
                            .arg(path, sc::FileErrorText(file)));
    // A full listing stays far below this; a larger file is not one of ours.
    if (file.size() > kMaxFileBytes)
        throw sc::Error(QCoreApplication::translate(
                            "xls", "Fisierul \"%1\" are %2 MB, prea mult pentru un registru .xls (cel mult %3 MB)")
                            .arg(path, QString::number(file.size() / (1024 * 1024)),
                                 QString::number(kMaxFileBytes / (1024 * 1024))));
    QByteArray bytes = file.readAll();
    file.close();
    return FromFile(std::move(bytes));
}

Workbook Workbook::FromBytes(const QByteArray& bytes) {
    return FromFile(bytes);
}

Workbook Workbook::FromFile(QByteArray bytes) {
    CompoundFile container = CompoundFile::Parse(bytes);
    bytes = QByteArray(); // the container holds every stream now; the file's bytes can go
    const QByteArray stream = container.TakeStream(QStringLiteral("Workbook"));
    if (stream.isEmpty()) {
        if (container.FindStream(QStringLiteral("Book")))
            throw sc::Error(
                QCoreApplication::translate("xls", "Fisierul este in formatul Excel 5/95; salvati-l ca Excel 97-2003"));
        throw sc::Error(QCoreApplication::translate("xls", "Fisierul nu contine un registru de calcul Excel"));
    }
    Workbook out = FromStream(stream);
    // Set last, because FromStream builds its own model with an empty container. Streams other
    // than the workbook's live on here and go back out on save.
    out.m_d->container = std::move(container);
    return out;
}

Workbook Workbook::FromStream(const QByteArray& stream) {
    Workbook wb;
    WorkbookData& d = *wb.m_d;
    const qsizetype globalsEnd = SubstreamEnd(stream, 0);
    d.ParseGlobals(RecordRange(stream.constData(), 0, globalsEnd));
    // Substreams may not overlap: sheets sharing bytes would be read (and held) again and again.
    std::vector<std::pair<qint64, qint64>> taken{{0, globalsEnd}};
    for (size_t i = 0; i < d.boundSheet.size(); ++i) {
        const RecordView b = d.globals.At(d.boundSheet[i]);
        if (b.data.size() < 8)
            Damaged(QCoreApplication::translate("xls", "descriere de foaie prea scurta"));
        if (i >= 4096)
            Damaged(QCoreApplication::translate("xls", "prea multe foi"));
        // BOUNDSHEET: substream position (4), visibility (1), type (1), name (8-bit count).
        const qint64 start = Get32(b.data.constData());
        // Rejects a start inside a used range before the substream is scanned. With 0 to 1000 and
        // 3000 to 4000 taken, 500 fails here; 2000 passes, and if its substream ends at 3500 the
        // second loop refuses it. Ranges exclude their end, so a sheet may start exactly where
        // another stops.
        for (const auto& t : taken)
            if (start >= t.first && start < t.second)
                Damaged(QCoreApplication::translate("xls", "doua foi folosesc aceiasi octeti"));
        const qsizetype end = SubstreamEnd(stream, start);
        for (const auto& t : taken)
            if (start < t.second && t.first < end)
                Damaged(QCoreApplication::translate("xls", "doua foi folosesc aceiasi octeti"));
        taken.emplace_back(start, end);

        auto s = std::make_unique<SheetData>();
        // The model sits on the heap behind a unique_ptr, so this pointer holds when the Workbook
        // is moved.
        s->wb = &d;
        s->index = int(i);
        DataReader dr(b.data);
        dr.Raw(8);
        // The count goes through quint8 because a plain char may be signed and turn lengths above
        // 127 negative; bit 0 of byte 7 selects 16-bit characters.
        s->name = dr.Chars(quint8(b.data[6]), b.data[7] & 1);
        const RecordRange records(stream.constData(), start, end);
        // Sheets of another type keep modelled false, so SheetAt refuses them, yet they count in
        // SheetCount and keep their number.
        if (quint8(b.data[5]) != 0)
            s->head.AppendRange(records); // not a worksheet: kept as it is
        else
            d.ParseSheet(*s, records);
        d.sheets.push_back(std::move(s));
    }
    return wb;
}

Workbook Workbook::FromRecords(std::vector<Record> globals, std::vector<std::vector<Record>> sheets) {
    // Laid out as a stream, each BOUNDSHEET pointing at its sheet, and read as one.
    qsizetype next = 0;
    size_t bound = 0;
    for (const Record& r : globals) {
        // The 4 is the record header. After the loop next is the length of the globals, which is
        // where the first sheet begins: with globals of 500 bytes and sheets of 200 and 300, the
        // BOUNDSHEETs get 500 and 700.
        next += 4 + r.data.size();
        bound += r.type == kBoundSheet;
    }
    // The loop below takes one sheet per BOUNDSHEET, so a mismatch would run past the list or
    // leave a sheet without an entry.
    if (bound != sheets.size())
        Damaged(QCoreApplication::translate("xls", "numarul foilor nu corespunde"));
    QByteArray stream;
    size_t k = 0;
    for (Record& r : globals) {
        if (r.type == kBoundSheet) {
            // Overwrites the position in place, so record sizes and the offsets worked out from
            // them stay right. A shorter record is left alone; FromStream refuses it.
            if (r.data.size() >= 4)
                Put32(r.data.data(), quint32(next));
            for (const Record& x : sheets[k++])
                next += 4 + x.data.size();
        }
        AppendRecord(stream, r.type, r.data);
    }
    for (const auto& sheet : sheets)
        for (const Record& r : sheet)
            AppendRecord(stream, r.type, r.data);
    return FromStream(stream);
}

int Workbook::SheetCount() const {
    return int(m_d->sheets.size());
}

Sheet Workbook::SheetAt(int number) {
    if (number < 1 || number > SheetCount())
        throw sc::Error(QCoreApplication::translate("xls", "Foaia %1 nu exista in registrul de calcul").arg(number));
    SheetData* s = m_d->sheets[number - 1].get();
    if (!s->modelled)
        throw sc::Error(QCoreApplication::translate("xls", "Foaia %1 nu este o foaie de calcul").arg(number));
    // Each SheetData has its own allocation, so the handle stays valid when more sheets join the
    // vector.
    return Sheet(s);
}

QByteArray Workbook::WorkbookStream() const {
    return m_d->Serialize();
}

QByteArray Workbook::ToBytes() const {
    CompoundFile cf = m_d->container;
    cf.SetStream(QStringLiteral("Workbook"), m_d->Serialize());
    return cf.ToBytes();
}

void Workbook::Save(const QString& path) const {
    CompoundFile cf = m_d->container;
    if (cf.Entries().size() == 1) {
        // a new file: mark the root as an Excel workbook
        static const char kExcelClsid[16] = {0x20, 0x08, 0x02, 0, 0, 0, 0, 0, char(0xC0), 0, 0, 0, 0, 0, 0, 0x46};
        cf.SetRootClsid(QByteArray(kExcelClsid, 16));
    }
    // Serialised before the target is opened, so an exception here leaves no trace on disk.
    cf.SetStream(QStringLiteral("Workbook"), m_d->Serialize());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw sc::Error(QCoreApplication::translate("xls", "Fisierul \"%1\" nu poate fi creat: %2")
                            .arg(path, sc::FileErrorText(file)));
    // If this throws, commit is not reached and QSaveFile drops its temporary file, leaving an
    // existing target as it was.
    cf.Write(file);
    if (!file.commit())
        throw sc::Error(QCoreApplication::translate("xls", "Fisierul \"%1\" nu poate fi scris: %2")
                            .arg(path, sc::FileErrorText(file)));
}

} // namespace xls
