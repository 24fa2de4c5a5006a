/*
 * Turns the Workbook stream of an .xls file into a model that can be edited, and back. Reading
 * takes the globals first, since they give the shared texts and the sheets' positions, then splits
 * a worksheet into the records before its cells, the cells by row, and the records after them.
 * Edits go through Sheet handles into that model, and moving rows also moves merges, page breaks
 * and followed names. Records the model does not interpret are kept byte for byte. Saving
 * renumbers the texts in use, writes globals and sheets in order, and fills in positions once they
 * are known.
 */
#include "platform/xls/Workbook.h"

#include "platform/base/Error.h"
#include "platform/xls/Bytes.h"
#include "platform/xls/CompoundFile.h"
#include "platform/base/SystemError.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cmath>

namespace xls {

namespace {

// Record types of BIFF8.
enum : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kExternSheet = 0x0017,
    kName = 0x0018,
    kHorizontalPageBreaks = 0x001B,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kDefColWidth = 0x0055,
    kColInfo = 0x007D,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kMulBlank = 0x00BE,
    kRString = 0x00D6,
    kDbCell = 0x00D7,
    kMergeCells = 0x00E5,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kExtSst = 0x00FF,
    kSupBook = 0x01AE,
    kDimensions = 0x0200,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRow = 0x0208,
    kIndex = 0x020B,
    kArray = 0x0221,
    kDefaultRowHeight = 0x0225,
    kTable = 0x0236,
    kRk = 0x027E,
    kShrFmla = 0x04BC,
    kBof = 0x0809,
};

// The most data that a BIFF8 record may carry. The string table goes on in CONTINUE records beyond
// it, and EXTERNSHEET and TABID are left as they are when one more entry would exceed it.
constexpr int kMaxRecordData = 8224;

[[noreturn]] void Damaged(const QString& why) {
    throw sc::Error(QStringLiteral("Fisierul .xls este deteriorat: %1").arg(why));
}

// The records that carry cells themselves, starting with a row and a first column; MULRK and
// MULBLANK hold several cells of one row.
bool IsCellRecord(quint16 t) {
    switch (t) {
    case kFormula:
    case kMulRk:
    case kMulBlank:
    case kRString:
    case kLabelSst:
    case kBlank:
    case kNumber:
    case kLabel:
    case kBoolErr:
    case kRk:
        return true;
    default:
        return false;
    }
}

// Adds what lies between the cells: rows, block offsets and the records that follow a formula.
// ParseSheet takes the first of these as the start of the cell table, and WriteSheet builds that
// table anew, so they do not go to head or tail.
bool IsCellTableRecord(quint16 t) {
    return IsCellRecord(t) || t == kRow || t == kDbCell || t == kString || t == kShrFmla || t == kArray || t == kTable;
}

// Bit 1 tells a signed 30-bit integer from the upper 30 bits of a double, and bit 0 asks for a
// division by 100. For 123.45 the word is (12345 << 2) | 3 = 49383: the shift gives 12345, the
// division 123.45. The shift is done on a signed value to keep negative numbers negative.
double DecodeRk(quint32 rk) {
    double v;
    if (rk & 2) {
        v = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFC) << 32;
        std::memcpy(&v, &bits, 8);
    }
    return (rk & 1) ? v / 100 : v;
}

// A record as it lies in a buffer: its type, its data (referring into the buffer, not copied)
// and where its header starts.
struct RecordView {
    quint16 type = 0;
    QByteArray data;
    qsizetype at = 0;
    qsizetype End() const { return at + 4 + data.size(); }
};

// The records of a buffer between two record boundaries, as checked by SubstreamEnd or as
// written by RecordStore.
class RecordRange {
public:
    // Steps from header to header without checking bounds. The range must end exactly on a record
    // boundary, because the loop ends when the positions are equal; an end inside a record would
    // be stepped over.
    class Iterator {
    public:
        Iterator(const char* base, qsizetype pos) : m_base(base), m_pos(pos) {}
        RecordView operator*() const {
            return RecordView{Get16(m_base + m_pos),
                              QByteArray::fromRawData(m_base + m_pos + 4, Get16(m_base + m_pos + 2)), m_pos};
        }
        Iterator& operator++() {
            m_pos += 4 + Get16(m_base + m_pos + 2);
            return *this;
        }
        bool operator!=(const Iterator& o) const { return m_pos != o.m_pos; }

    private:
        const char* m_base;
        qsizetype m_pos;
    };
    RecordRange(const char* base, qsizetype begin, qsizetype end) : m_base(base), m_begin(begin), m_end(end) {}
    Iterator begin() const { return Iterator(m_base, m_begin); }
    Iterator end() const { return Iterator(m_base, m_end); }
    qsizetype Bytes() const { return m_end - m_begin; }
    const char* Raw() const { return m_base + m_begin; }

private:
    const char* m_base;
    qsizetype m_begin, m_end;
};

// Checks the records of one substream, from its BOF to the EOF that closes it (embedded chart
// substreams nest their own BOF/EOF), and gives the position after it; with no closing EOF
// what is there is taken.
qsizetype SubstreamEnd(const QByteArray& stream, qint64 offset) {
    if (offset < 0 || offset + 4 > stream.size())
        Damaged(QStringLiteral("pozitia unei foi este in afara fluxului"));
    if (Get16(stream.constData() + offset) != kBof)
        Damaged(QStringLiteral("foaia nu incepe cu BOF"));
    // The sheet's own BOF brings the depth to 1 and an embedded chart's to 2, so the chart's EOF
    // goes back to 1 and the walk continues until the sheet's own EOF brings it to 0.
    int depth = 0;
    qint64 pos = offset;
    while (pos + 4 <= stream.size()) {
        const quint16 type = Get16(stream.constData() + pos);
        const quint16 len = Get16(stream.constData() + pos + 2);
        // Iterators over the stream rely on this check. One to three bytes left at the end, too
        // few for a header, are not counted in.
        if (pos + 4 + len > stream.size())
            Damaged(QStringLiteral("o inregistrare depaseste sfarsitul fluxului"));
        pos += 4 + len;
        if (type == kBof)
            ++depth;
        else if (type == kEof && --depth == 0)
            break;
    }
    return pos;
}

// Walks a string split over a record and its CONTINUE records (the shared string table): a
// string's characters may cross into the next record, which then starts with a new flags byte.
class PieceReader {
public:
    explicit PieceReader(std::vector<QByteArray> pieces) : m_pieces(std::move(pieces)) {}
    // Not a plain test: it also moves on to the next piece that has bytes left. The readers below
    // call it first and may then take a byte from the current piece.
    bool AtEnd() {
        while (m_piece < m_pieces.size() && m_pos >= m_pieces[m_piece].size()) {
            ++m_piece;
            m_pos = 0;
        }
        return m_piece >= m_pieces.size();
    }
    qsizetype LeftInPiece() const { return m_pieces[m_piece].size() - m_pos; }
    quint8 U8() {
        if (AtEnd())
            Damaged(QStringLiteral("tabela de texte este trunchiata"));
        return quint8(m_pieces[m_piece].at(m_pos++));
    }
    quint16 U16() {
        const quint8 a = U8();
        return quint16(a | (U8() << 8));
    }
    quint32 U32() {
        const quint16 a = U16();
        return quint32(a) | (quint32(U16()) << 16);
    }
    // Formatting runs and extension data cross into the next record without a flags byte, unlike
    // characters, so the pieces are simply joined.
    QByteArray Raw(quint32 n) {
        QByteArray out;
        while (n > 0) {
            if (AtEnd())
                Damaged(QStringLiteral("tabela de texte este trunchiata"));
            const quint32 take = quint32(std::min<qsizetype>(n, LeftInPiece()));
            out.append(m_pieces[m_piece].constData() + m_pos, take);
            m_pos += take;
            n -= take;
        }
        return out;
    }
    QString Chars(quint32 count, bool wide) {
        QString s;
        // The reservation is limited whatever count is asked for; the string still grows as
        // characters arrive.
        s.reserve(int(std::min<quint32>(count, 65535)));
        while (count > 0) {
            // AtEnd is not used here, because a piece boundary inside the characters brings a
            // flags byte that must be read. If "abc" is split after "ab", the next piece is a
            // flags byte and then "c", perhaps now in 16 bits, so the width is taken again.
            if (m_pos >= m_pieces[m_piece].size()) {
                // continuation: the next record starts with the flags of the rest
                if (++m_piece >= m_pieces.size())
                    Damaged(QStringLiteral("tabela de texte este trunchiata"));
                m_pos = 0;
                wide = (U8() & 1) != 0;
                continue;
            }
            if (wide) {
                // A 16-bit character has to lie whole in one record, so a single byte left over is
                // an error and is not joined with the next piece.
                if (LeftInPiece() < 2)
                    Damaged(QStringLiteral("caracter rupt in tabela de texte"));
                s.append(QChar(Get16(m_pieces[m_piece].constData() + m_pos)));
                m_pos += 2;
            } else {
                s.append(QChar(quint8(m_pieces[m_piece].at(m_pos))));
                m_pos += 1;
            }
            --count;
        }
        return s;
    }

private:
    std::vector<QByteArray> m_pieces; // views into the stream
    size_t m_piece = 0;
    qsizetype m_pos = 0;
};

// Bounds-checked reader over one record's data.
class DataReader {
public:
    // Holds a reference, so the record's data must outlive the reader.
    explicit DataReader(const QByteArray& d) : m_d(d) {}
    void Need(qsizetype n) const {
        if (m_pos + n > m_d.size())
            Damaged(QStringLiteral("inregistrare prea scurta"));
    }
    quint8 U8() {
        Need(1);
        return quint8(m_d[m_pos++]);
    }
    quint16 U16() {
        Need(2);
        const quint16 v = Get16(m_d.constData() + m_pos);
        m_pos += 2;
        return v;
    }
    quint32 U32() {
        Need(4);
        const quint32 v = Get32(m_d.constData() + m_pos);
        m_pos += 4;
        return v;
    }
    QString Chars(quint32 n, bool wide) {
        // The length is checked for the whole string at once, before memory is reserved and before
        // the unchecked reads in the loop.
        Need(qsizetype(n) * (wide ? 2 : 1));
        QString s;
        s.reserve(int(n));
        for (quint32 i = 0; i < n; ++i) {
            if (wide) {
                s.append(QChar(Get16(m_d.constData() + m_pos)));
                m_pos += 2;
            } else {
                s.append(QChar(quint8(m_d[m_pos++])));
            }
        }
        return s;
    }
    QByteArray Raw(qsizetype n) {
        Need(n);
        QByteArray r = m_d.mid(m_pos, n);
        m_pos += n;
        return r;
    }
    qsizetype Pos() const { return m_pos; }

private:
    const QByteArray& m_d;
    qsizetype m_pos = 0;
};

// MERGECELLS: count, then first row, last row, first column, last column of each area.
void ReadMerges(const QByteArray& data, std::vector<Area>& out) {
    if (data.isEmpty())
        return;
    DataReader dr(data);
    const int n = dr.U16();
    for (int k = 0; k < n; ++k) {
        Area a;
        a.firstRow = dr.U16();
        a.lastRow = dr.U16();
        a.firstCol = dr.U16();
        a.lastCol = dr.U16();
        // Areas that are upside down or reach past the last column are left out, and reading goes
        // on with the next.
        if (a.lastRow < a.firstRow || a.lastCol < a.firstCol || a.lastCol >= Sheet::kMaxColumns)
            continue;
        out.push_back(a);
    }
}

void AppendRecord(QByteArray& out, quint16 type, const QByteArray& data) {
    char h[4];
    Put16(h, type);
    Put16(h + 2, quint16(data.size()));
    out.append(h, 4);
    out.append(data);
}

// Records kept as they are in the stream, each header and data back to back: a kept record
// costs its own bytes and nothing more, however many and however small the records are.
class RecordStore {
public:
    void Append(quint16 type, const QByteArray& data) { AppendRecord(m_bytes, type, data); }
    void Append(const RecordView& r) { Append(r.type, r.data); }
    void AppendRange(const RecordRange& r) { m_bytes.append(r.Raw(), r.Bytes()); }
    // Room for what is to come, given back by Squeeze; untouched room costs no memory.
    void Reserve(qsizetype n) { m_bytes.reserve(n); }
    void Squeeze() { m_bytes.squeeze(); }
    qsizetype Bytes() const { return m_bytes.size(); }
    bool IsEmpty() const { return m_bytes.isEmpty(); }
    const QByteArray& Raw() const { return m_bytes; }
    RecordRange All() const { return RecordRange(m_bytes.constData(), 0, m_bytes.size()); }
    RecordRange::Iterator begin() const { return All().begin(); }
    RecordRange::Iterator end() const { return All().end(); }
    RecordView At(qsizetype at) const { return *RecordRange::Iterator(m_bytes.constData(), at); }
    // For changing a record in place. The pointer holds until the store is next appended to, and
    // the length in the header must stay right.
    char* DataAt(qsizetype at) { return m_bytes.data() + at + 4; }
    // Header position of the last record; -1 when there is none.
    qsizetype LastAt() const {
        // Records carry lengths that lead forward only, so the last one is found by walking them
        // from the start.
        qsizetype last = -1;
        for (const RecordView& r : *this)
            last = r.at;
        return last;
    }
    // Moves the records from the one whose header is at `at` on into a store of their own.
    RecordStore TakeFrom(qsizetype at) {
        // The position must be a record boundary or the end of the store; the end gives an empty
        // store.
        RecordStore rest;
        rest.m_bytes = m_bytes.mid(at);
        m_bytes.truncate(at);
        return rest;
    }

private:
    QByteArray m_bytes;
};

// The workbook's texts. Those of the string table, read once, lie back to back in one buffer:
// a text costs its characters and one offset, however many there are (a table may hold millions
// of short or empty ones). Texts given later (cells read as LABEL, texts written) are each their
// own string, shared with the index that finds them again.
class StringPool {
public:
    // While the string table is read, before any Add.
    quint32 AddPacked(QStringView s) {
        // Added texts are numbered after the packed ones. A packed text that came after them would
        // shift their numbers, so from then on it is added like the others.
        if (!m_added.empty())
            return Add(s.toString());
        m_starts.push_back(quint32(m_chars.size()));
        m_chars.append(s);
        return quint32(m_starts.size() - 1);
    }
    // Makes a new entry even for a text that is already there; Intern is the way to share one.
    quint32 Add(const QString& s) {
        m_added.push_back(s);
        return Size() - 1;
    }
    QStringView At(quint32 i) const {
        // A packed text ends where the next begins. With starts 0, 3, 3 and characters "abcde",
        // text 0 is "abc", text 1 is empty and text 2 is "de". The view holds until the pool
        // changes.
        if (i >= m_starts.size())
            return m_added[i - m_starts.size()];
        const qsizetype from = m_starts[i];
        const qsizetype to = i + 1 < m_starts.size() ? qsizetype(m_starts[i + 1]) : m_chars.size();
        return QStringView(m_chars).mid(from, to - from);
    }
    quint32 Size() const { return quint32(m_starts.size() + m_added.size()); }
    // Room for the table, given back by Squeeze; untouched room costs no memory.
    void Reserve(qsizetype texts, qsizetype chars) {
        m_starts.reserve(m_starts.size() + size_t(texts));
        m_chars.reserve(m_chars.size() + chars);
    }
    void Squeeze() {
        m_chars.squeeze();
        m_starts.shrink_to_fit();
    }

private:
    QString m_chars;
    std::vector<quint32> m_starts;
    std::vector<QString> m_added;
};

enum CellKind : quint8 { KBlank, KNumber, KString, KBool, KError, KFormula };

// 16 bytes: a listing holds a million of them.
struct Cell {
    // Columns are zero-based. The format 15 is the default cell format, which ColumnXf also gives
    // where no column setting applies.
    quint16 col = 0;
    quint16 xf = 15;
    quint8 kind = KBlank;
    quint8 code = 0; // boolean or error value
    // kind tells which member counts; blank, boolean and error cells use neither.
    union {
        double number = 0; // KNumber
        quint32 ref;       // KString: string pool index; KFormula: formula index
    };
};
static_assert(sizeof(Cell) == 16);

// rec holds the data of the ROW record and counts only with hasRecord. The cells are kept in
// ascending column order with one per column, which the binary searches in SheetData need.
struct Row {
    bool hasRecord = false;
    std::array<char, 16> rec{};
    std::vector<Cell> cells;
};

// Several cells may name one formula, as when rows are copied. The records stay as they were read,
// and WriteSheet corrects the row for each cell from the difference to `row`.
struct Formula {
    QByteArray records; // FORMULA and the records that belong to it, with their headers
    int row = 0;        // the row it was read at, for moving its own references along
    CellValue cached;
};

struct HorzBreak {
    int row, colStart, colEnd;
};

// A place in a defined name where a row number can be changed without parsing the name again.
// SpliceGlobals keeps the header position right when records before it grow.
struct NameRef {
    qsizetype record; // header position in the globals
    int offset;       // of the token within the record's data
    bool area;
};

struct Xti {
    int supBook, first, last;
};

} // namespace

// Rows and columns are zero-based here, while the public Sheet methods count cells from 1. When
// modelled is false, head holds the whole substream and the other parts stay empty.
struct SheetData {
    WorkbookData* wb = nullptr;
    int index = 0;
    QString name;
    bool modelled = false;
    RecordStore head, tail; // around the cell table; placeholders for rebuilt records
    std::vector<Row> rows;
    std::vector<Formula> formulas;
    std::vector<Area> merges;
    std::vector<HorzBreak> breaks;
    struct ColInfo {
        int first, last, xf;
    };
    std::vector<ColInfo> cols;
    int defaultRowHeight = 255;

    // Gives null for a missing cell or row. The pointer holds until cells are added to that row or
    // rows are moved.
    Cell* Find(int r, int c) {
        if (r < 0 || r >= int(rows.size()))
            return nullptr;
        auto& cells = rows[r].cells;
        auto it = std::lower_bound(cells.begin(), cells.end(), c, [](const Cell& x, int col) { return x.col < col; });
        return it != cells.end() && it->col == c ? &*it : nullptr;
    }
    Cell& FindOrCreate(int r, int c) {
        if (r < 0 || r >= Sheet::kMaxRows || c < 0 || c >= Sheet::kMaxColumns)
            throw sc::Error(QStringLiteral("Celula (%1, %2) este in afara foii de calcul").arg(r + 1).arg(c + 1));
        if (r >= int(rows.size()))
            rows.resize(r + 1);
        auto& cells = rows[r].cells;
        // Listings are filled from left to right, so a cell beyond the last one is simply appended
        // without a search. A new cell takes its column's format, as an empty cell of that column
        // would show.
        if (cells.empty() || cells.back().col < c) {
            cells.push_back(Cell{quint16(c), quint16(ColumnXf(c))});
            return cells.back();
        }
        auto it = std::lower_bound(cells.begin(), cells.end(), c, [](const Cell& x, int col) { return x.col < col; });
        if (it != cells.end() && it->col == c)
            return *it;
        return *cells.insert(it, Cell{quint16(c), quint16(ColumnXf(c))});
    }
    int ColumnXf(int c) const {
        for (const ColInfo& ci : cols)
            if (c >= ci.first && c <= ci.last)
                return ci.xf;
        return 15;
    }
    // Replaces the whole cell, its format included, unlike the Write methods of Sheet, which keep
    // the format.
    void Put(int r, int c, const Cell& cell) { FindOrCreate(r, c) = cell; }
};

struct WorkbookData {
    CompoundFile container;
    RecordStore globals; // SST and EXTSST are placeholders, rebuilt on save
    std::vector<std::unique_ptr<SheetData>> sheets;
    // In the order of the sheets, so boundSheet[i] describes sheets[i]. The numbers are offsets
    // into globals, so a change in a record's length must go through SpliceGlobals.
    std::vector<qsizetype> boundSheet; // header position of each sheet's BOUNDSHEET in globals
    StringPool strings;
    QHash<QString, quint32> stringIndex; // the texts that cells were given, to share them
    struct Rich {
        QByteArray runs, ext;
    };
    // Formatting runs and extension data by string index. A text that has them cannot be shared
    // with a plain text of the same characters.
    QHash<quint32, Rich> rich;
    std::vector<NameRef> nameRefs;
    std::vector<Xti> xti;
    int internalSupBook = -1;

    // Looks only among texts that cells were given, not in the file's own table, which is not
    // indexed. A text may therefore be in the pool twice until Serialize brings the two together.
    quint32 Intern(const QString& s) {
        auto it = stringIndex.constFind(s);
        if (it != stringIndex.constEnd())
            return it.value();
        const quint32 i = strings.Add(s);
        stringIndex.insert(s, i);
        return i;
    }

    void ParseGlobals(const RecordRange& records);
    void ParseSheet(SheetData& sheet, const RecordRange& records);
    void ShiftNames(int sheet, int at, int count, bool insert);
    void CheckSheetName(const QString& name, const SheetData* self) const;
    void SpliceGlobals(qsizetype at, qsizetype removed, quint16 type, const QByteArray& data);
    void CopySheetNames(int source, int copy);
    QByteArray Serialize() const;
};

// ---- reading ----

void WorkbookData::ParseGlobals(const RecordRange& records) {
    const RecordView bof = *records.begin();
    if (bof.type != kBof || bof.data.size() < 4 || Get16(bof.data.constData()) != 0x0600)
        throw sc::Error(QStringLiteral("Fisierul nu este un registru Excel 97-2003 (BIFF8)"));
    // The 8 extra bytes are for the two empty placeholders of 4 bytes that a workbook without
    // strings receives.
    globals.Reserve(records.Bytes() + 8);
    bool sst = false;
    for (auto it = records.begin(); it != records.end(); ++it) {
        const RecordView r = *it;
        if (r.type == kFilePass)
            throw sc::Error(QStringLiteral("Fisierul .xls este protejat cu parola si nu poate fi citit"));
        if (r.type == kSst) {
            std::vector<QByteArray> pieces{r.data};
            qsizetype bytes = r.data.size();
            // Moving `it` along makes the outer loop go on after the last CONTINUE of the table.
            // Without that, the pieces would also be kept as records of their own, behind the
            // placeholder.
            for (auto next = it; ++next != records.end() && (*next).type == kContinue; it = next)
                if (!(*next).data.isEmpty()) { // an empty one continues nothing
                    pieces.push_back((*next).data);
                    bytes += (*next).data.size();
                }
            // SST: total count, unique count, then the strings: count (2), flags (1), run count
            // (2, when rich), extension size (4, when flagged), characters, runs, extension.
            PieceReader pr(std::move(pieces));
            pr.U32();
            const quint32 unique = pr.U32();
            // A string takes at least 3 bytes, two for the count and one for the flags, so bytes /
            // 3 limits the number of texts whatever the header declares. A record of 300 bytes can
            // hold at most 100.
            strings.Reserve(std::min<qsizetype>(unique, bytes / 3), bytes);
            // A table that ends early between two strings is accepted with what it has; one that
            // ends inside a string throws.
            for (quint32 k = 0; k < unique && !pr.AtEnd(); ++k) {
                const quint16 cch = pr.U16();
                const quint8 flags = pr.U8();
                const quint16 runs = (flags & 8) ? pr.U16() : 0;
                const quint32 ext = (flags & 4) ? pr.U32() : 0;
                const quint32 index = strings.AddPacked(pr.Chars(cch, flags & 1));
                if (runs || ext) {
                    Rich rc;
                    rc.runs = pr.Raw(quint32(runs) * 4);
                    rc.ext = pr.Raw(ext);
                    rich.insert(index, rc);
                }
            }
            strings.Squeeze();
            sst = true;
            // The empty record marks the place of the table in the globals. Serialize puts the new
            // one there.
            globals.Append(kSst, {});
            continue;
        }
        if (r.type == kExtSst) {
            globals.Append(kExtSst, {});
            continue;
        }
        globals.Append(r);
    }
    if (!sst) {
        // a workbook without strings gets its table before the closing EOF
        const qsizetype last = globals.LastAt();
        // EOF must stay last, so it is taken out, the two placeholders are added and it is put
        // back.
        RecordStore eof = globals.At(last).type == kEof ? globals.TakeFrom(last) : RecordStore();
        globals.Append(kSst, {});
        globals.Append(kExtSst, {});
        for (const RecordView& r : eof)
            globals.Append(r);
    }
    globals.Squeeze();

    // Positions are noted in a second pass, when the placeholders are in place; offsets taken
    // earlier could be wrong by what was inserted.
    int supBooks = 0;
    for (const RecordView& r : globals) {
        if (r.type == kBoundSheet)
            boundSheet.push_back(r.at);
        else if (r.type == kSupBook) {
            // A SUPBOOK of this form stands for the workbook itself. Its number among the SUPBOOK
            // records is kept, because EXTERNSHEET entries name their book by that number.
            if (r.data.size() == 4 && Get16(r.data.constData() + 2) == 0x0401 && internalSupBook < 0)
                internalSupBook = supBooks;
            ++supBooks;
        } else if (r.type == kExternSheet && r.data.size() >= 2) {
            const int n = Get16(r.data.constData());
            // Both the declared count and the bytes present limit the loop, so a short record
            // gives the entries that it really holds.
            for (int k = 0; k < n && 2 + 6 * k + 6 <= r.data.size(); ++k) {
                const char* p = r.data.constData() + 2 + 6 * k;
                xti.push_back(Xti{Get16(p), Get16(p + 2), Get16(p + 4)});
            }
        }
    }
    // NAME: flags (2), shortcut (1), name length (1), formula size (2), 2 reserved, sheet (2),
    // 4 text lengths, then the name (flags byte and characters) and the formula tokens. Only
    // names made of 3-D references, their unions and memory functions are followed.
    for (const RecordView& r : globals) {
        if (r.type != kName || r.data.size() < 15)
            continue;
        const char* d = r.data.constData();
        const int cch = quint8(d[3]);
        const int cce = Get16(d + 4);
        const bool wide = d[14] & 1;
        int pos = 15 + cch * (wide ? 2 : 1);
        const int end = pos + cce;
        if (end > r.data.size())
            continue;
        // References are gathered apart and taken over when the whole formula was understood.
        // After an unknown token the start of the next is not known, so a later match could be
        // chance and a shift would then damage the name.
        std::vector<NameRef> refs;
        bool ok = true;
        while (pos < end && ok) {
            const quint8 ptg = quint8(d[pos]);
            switch (ptg) {
            // One token in its three operand classes, 7 bytes long: the token, the EXTERNSHEET
            // index, the row and the column, two bytes each.
            case 0x3A:
            case 0x5A:
            case 0x7A:
                if (pos + 7 > end)
                    ok = false;
                else
                    refs.push_back(NameRef{r.at, pos, false});
                pos += 7;
                break;
            // The same for an area, 11 bytes long: after the index come first and last row, then
            // first and last column.
            case 0x3B:
            case 0x5B:
            case 0x7B:
                if (pos + 11 > end)
                    ok = false;
                else
                    refs.push_back(NameRef{r.at, pos, true});
                pos += 11;
                break;
            // References that are already lost keep no row to move, so this token and the area
            // form below are stepped over.
            case 0x3C:
            case 0x5C:
            case 0x7C:
                pos += 7;
                break;
            case 0x3D:
            case 0x5D:
            case 0x7D:
                pos += 11;
                break;
            case 0x29:
            case 0x49:
            case 0x69:
                pos += 3;
                break;
            case 0x10:
            case 0x0F:
            case 0x11:
                pos += 1;
                break;
            default:
                ok = false;
            }
        }
        if (ok)
            nameRefs.insert(nameRefs.end(), refs.begin(), refs.end());
    }
}

void WorkbookData::ParseSheet(SheetData& s, const RecordRange& records) {
    const RecordView bof = *records.begin();
    // Only a worksheet substream is taken apart; a chart or macro sheet goes whole into head and
    // is written back unchanged.
    s.modelled = bof.data.size() >= 4 && Get16(bof.data.constData() + 2) == 0x0010;
    if (!s.modelled) {
        s.head.AppendRange(records);
        return;
    }
    s.head.Reserve(records.Bytes());
    s.tail.Reserve(records.Bytes() + 4);
    int depth = 0;
    bool inCells = false, seenCells = false;
    // Records after the cell table; every MERGECELLS is read, one placeholder kept for them all.
    bool mergesPlaced = false;
    const auto keepInTail = [&](const RecordView& r) {
        if (r.type != kMergeCells) {
            s.tail.Append(r);
            return;
        }
        ReadMerges(r.data, s.merges);
        if (!mergesPlaced)
            s.tail.Append(kMergeCells, {});
        mergesPlaced = true;
    };
    // The model may take at most twice the sheet's records (and a little more for a small sheet):
    // a sheet made of formatted empty cells, two bytes each in a MULBLANK, would otherwise cost
    // sixteen bytes a cell. No real sheet comes near.
    const qint64 budget = 2 * qint64(records.Bytes()) + (qint64(4) << 20);
    qint64 spent = 0;
    const auto spend = [&](qint64 bytes) {
        spent += bytes;
        if (spent > budget)
            throw sc::Error(QStringLiteral("Foaia \"%1\" are prea multe celule goale pentru un registru de listare; "
                                           "salvati sablonul fara randurile si coloanele formatate in plus")
                                .arg(s.name));
    };
    // A row number brings into being the rows above it too, so the whole growth is charged, before
    // the memory is taken.
    const auto growRows = [&](int row) {
        if (row >= int(s.rows.size())) {
            spend(qint64(row + 1 - int(s.rows.size())) * qint64(sizeof(Row)));
            s.rows.resize(row + 1);
        }
    };
    Formula* lastFormula = nullptr;
    for (const RecordView& r : records) {
        // The depth is the one before this record. The sheet's own BOF comes at depth 0 and is not
        // nested; a chart's BOF at depth 1, what follows it at depth 2, and its closing EOF are.
        // They are kept unread, so number cells inside a chart are not taken for cells of the
        // sheet.
        const bool nested = depth > 1 || (depth == 1 && r.type == kBof);
        if (r.type == kBof)
            ++depth;
        else if (r.type == kEof)
            --depth;
        if (nested || (depth == 0 && r.type == kEof)) {
            (seenCells ? s.tail : s.head).Append(r);
            continue;
        }
        if (IsCellTableRecord(r.type)) {
            inCells = seenCells = true;
            DataReader dr(r.data);
            if (r.type == kRow) {
                dr.Need(16);
                const int row = Get16(r.data.constData());
                growRows(row);
                // The ROW data is kept whole for its height and format; its row number and column
                // span are set anew on writing.
                s.rows[row].hasRecord = true;
                std::memcpy(s.rows[row].rec.data(), r.data.constData(), 16);
                continue;
            }
            // Block offsets would be wrong after an edit, so they are dropped and WriteSheet works
            // out new ones.
            if (r.type == kDbCell)
                continue;
            if (r.type == kString || r.type == kShrFmla || r.type == kArray || r.type == kTable) {
                if (!lastFormula)
                    continue; // stray: nothing to attach it to
                // These records belong to the formula before them and travel with it, so copying
                // or moving the cell takes them along.
                AppendRecord(lastFormula->records, r.type, r.data);
                if (r.type == kString && r.data.size() >= 3) {
                    DataReader sr(r.data);
                    const quint16 cch = sr.U16();
                    const quint8 flags = sr.U8();
                    lastFormula->cached.kind = CellValue::Text;
                    lastFormula->cached.text = sr.Chars(cch, flags & 1);
                }
                continue;
            }
            // A further cell ends the group of the previous formula. It also ensures that the
            // pointer is not used after formulas grows and may have moved.
            lastFormula = nullptr;
            const int row = dr.U16();
            const int col = dr.U16();
            // The column is checked and the budget charged before the cell is stored. MULRK and
            // MULBLANK can run past the last column even when their first column is good.
            auto place = [&](int c, const Cell& cell) {
                if (c >= Sheet::kMaxColumns)
                    Damaged(QStringLiteral("coloana %1 este in afara foii").arg(c + 1));
                growRows(row);
                spend(sizeof(Cell));
                s.Put(row, c, cell);
            };
            Cell cell;
            cell.col = quint16(col);
            switch (r.type) {
            case kBlank:
                cell.xf = dr.U16();
                place(col, cell);
                break;
            case kNumber:
                cell.xf = dr.U16();
                dr.Need(8);
                cell.kind = KNumber;
                // The value lies at offset 6, after row, column and format of two bytes each.
                cell.number = GetDouble(r.data.constData() + 6);
                place(col, cell);
                break;
            case kRk:
                cell.xf = dr.U16();
                cell.kind = KNumber;
                cell.number = DecodeRk(dr.U32());
                place(col, cell);
                break;
            case kMulRk:
            case kMulBlank: {
                const int unit = r.type == kMulRk ? 6 : 2;
                // The 6 bytes are the row, the first column and the last column at the end. The
                // number of cells follows from the length: a MULBLANK of 10 bytes holds (10 - 6) /
                // 2 = 2 cells, side by side from the first column.
                const int n = int((r.data.size() - 6) / unit);
                for (int k = 0; k < n; ++k) {
                    Cell c;
                    c.col = quint16(col + k);
                    c.xf = dr.U16();
                    if (r.type == kMulRk) {
                        c.kind = KNumber;
                        c.number = DecodeRk(dr.U32());
                    }
                    place(col + k, c);
                }
                break;
            }
            case kLabelSst: {
                cell.xf = dr.U16();
                const quint32 isst = dr.U32();
                // Needs the string table from the globals, which is why these are parsed before
                // the sheets. Serialize uses the number as an index without a further check.
                if (isst >= strings.Size())
                    Damaged(QStringLiteral("o celula numeste un text inexistent"));
                cell.kind = KString;
                cell.ref = isst;
                place(col, cell);
                break;
            }
            case kLabel:
            case kRString: {
                cell.xf = dr.U16();
                const quint16 cch = dr.U16();
                const quint8 flags = dr.U8();
                const QString text = dr.Chars(cch, flags & 1);
                cell.kind = KString;
                // A text with formatting runs gets a pool entry of its own, because the runs are
                // kept by index and would otherwise apply to plain cells with the same text.
                if (r.type == kRString && dr.Pos() + 2 <= r.data.size()) {
                    const quint16 runs = dr.U16();
                    cell.ref = strings.Add(text);
                    rich.insert(cell.ref, Rich{dr.Raw(qsizetype(runs) * 4), {}});
                } else {
                    cell.ref = Intern(text);
                }
                place(col, cell);
                break;
            }
            case kBoolErr:
                cell.xf = dr.U16();
                cell.code = dr.U8();
                // The value comes first, then a byte that tells an error code from a boolean.
                cell.kind = dr.U8() ? KError : KBool;
                place(col, cell);
                break;
            case kFormula: {
                // FORMULA: row, column, XF, cached value (8), flags (2), chn (4), tokens.
                cell.xf = dr.U16();
                dr.Need(8);
                Formula f;
                f.row = row;
                AppendRecord(f.records, r.type, r.data);
                const char* v = r.data.constData() + 6;
                // With the upper two bytes at 0xFFFF the eight bytes are not a number: byte 0
                // gives the kind of result and byte 2 its value. A text result comes in the STRING
                // record that follows and is filled in there.
                if (Get16(v + 6) == 0xFFFF) {
                    switch (quint8(v[0])) {
                    case 1:
                        f.cached.kind = CellValue::Boolean;
                        f.cached.number = quint8(v[2]);
                        break;
                    case 2:
                        f.cached.kind = CellValue::ErrorCode;
                        f.cached.number = quint8(v[2]);
                        break;
                    case 3:
                        f.cached.kind = CellValue::Text;
                        break;
                    default:
                        f.cached.kind = CellValue::Text; // the STRING record that follows
                    }
                } else {
                    f.cached.kind = CellValue::Number;
                    f.cached.number = GetDouble(v);
                }
                cell.kind = KFormula;
                cell.ref = quint32(s.formulas.size());
                s.formulas.push_back(std::move(f));
                place(col, cell);
                // Taken after the formula is in its final place in the vector, so that the STRING,
                // SHRFMLA, ARRAY or TABLE records that follow can be attached to it.
                lastFormula = &s.formulas.back();
                break;
            }
            }
            continue;
        }
        lastFormula = nullptr;
        if (inCells || seenCells) {
            inCells = false;
            keepInTail(r);
            continue;
        }
        s.head.Append(r);
    }
    // The closing EOF is still in head in this case; the split brings it, and the records between,
    // over to tail.
    if (!seenCells) {
        // No cell table: the cells go after DIMENSIONS, else before WINDOW2, else before EOF.
        qsizetype split = -1;
        for (const RecordView& r : s.head)
            if (r.type == kDimensions) {
                split = r.End();
                break;
            }
        if (split < 0)
            for (const RecordView& r : s.head)
                if (r.type == 0x023E || (r.End() == s.head.Bytes() && r.type == kEof)) {
                    split = r.at;
                    break;
                }
        const RecordStore rest = s.head.TakeFrom(split < 0 ? s.head.Bytes() : split);
        // Going through keepInTail reads the merged areas of a sheet without cells in the same way
        // as after a cell table.
        for (const RecordView& r : rest)
            keepInTail(r);
    }
    const qsizetype last = s.tail.LastAt();
    // tail must end with EOF: WriteSheet puts merged areas before the last record of tail when
    // there is no placeholder.
    if (last < 0 || s.tail.At(last).type != kEof)
        s.tail.Append(kEof, {});
    s.head.Squeeze();
    s.tail.Squeeze();
    s.rows.shrink_to_fit();
    for (Row& row : s.rows)
        row.cells.shrink_to_fit();
    // These settings are read for use by the model. Column and height records are still written
    // from head as they are, while the page breaks are written from the list.
    for (const RecordView& r : s.head) {
        if (r.type == kHorizontalPageBreaks && r.data.size() >= 2) {
            DataReader dr(r.data);
            const int n = dr.U16();
            for (int k = 0; k < n; ++k) {
                HorzBreak b;
                b.row = dr.U16();
                b.colStart = dr.U16();
                b.colEnd = dr.U16();
                s.breaks.push_back(b);
            }
        } else if (r.type == kColInfo && r.data.size() >= 10) {
            const char* d = r.data.constData();
            s.cols.push_back(SheetData::ColInfo{Get16(d), Get16(d + 2), Get16(d + 6)});
        } else if (r.type == kDefaultRowHeight && r.data.size() >= 4) {
            s.defaultRowHeight = Get16(r.data.constData() + 2);
        }
    }
}

// ---- names ----

void WorkbookData::ShiftNames(int sheet, int at, int count, bool insert) {
    // Where a row number goes. Deleting 3 rows at 10 takes row 11 to 10, the first row after the
    // gap, and row 15 to 12. An insertion is held at the last row of a sheet, so the 16-bit field
    // does not run over.
    auto moved = [&](int row) {
        if (insert)
            return row >= at ? std::min(row + count, Sheet::kMaxRows - 1) : row;
        if (row < at)
            return row;
        return row < at + count ? at : row - count;
    };
    for (const NameRef& ref : nameRefs) {
        char* p = globals.DataAt(ref.record) + ref.offset + 1;
        const int ixti = Get16(p);
        // Follows references that lead into this workbook and to this one sheet. A span of several
        // sheets or another workbook's sheet is not affected by the edit.
        if (ixti >= int(xti.size()) || xti[ixti].supBook != internalSupBook || xti[ixti].first != sheet ||
            xti[ixti].last != sheet)
            continue;
        if (!ref.area) {
            // Bit 15 of the column word marks a relative row. It is an offset and not a place in
            // the sheet, so it is left alone.
            if (!(Get16(p + 4) & 0x8000))
                Put16(p + 2, quint16(moved(Get16(p + 2))));
            continue;
        }
        const int first = Get16(p + 2), last = Get16(p + 4);
        if (first == 0 && last == Sheet::kMaxRows - 1)
            continue; // whole columns stay whole
        int nf = first, nl = last;
        if (!(Get16(p + 6) & 0x8000))
            nf = moved(first);
        if (!(Get16(p + 8) & 0x8000)) {
            // In a deletion the end of an area moves up to the row before the gap, where its start
            // would move down to the row after. Rows 10 to 20 with 5 rows deleted at 18 become 10
            // to 17. Rows 10 to 12 deleted whole would give 10 to 9 and are left unchanged below.
            nl = insert ? moved(last) : (last < at ? last : (last < at + count ? at - 1 : last - count));
        }
        if (nl < nf)
            continue; // the rows were deleted: leave the name as it was
        Put16(p + 2, quint16(nf));
        Put16(p + 4, quint16(nl));
    }
}

// ---- sheets ----

void WorkbookData::CheckSheetName(const QString& name, const SheetData* self) const {
    if (name.trimmed().isEmpty() || name.size() > 31)
        throw sc::Error(QStringLiteral("Numele foii \"%1\" nu este bun: o foaie .xls are un nume de 1 pana la 31 de "
                                       "caractere")
                            .arg(name));
    for (QChar c : QStringLiteral(":\\/?*[]"))
        if (name.contains(c))
            throw sc::Error(QStringLiteral("Numele foii \"%1\" nu poate contine caracterul \"%2\"").arg(name, c));
    // `self` lets a sheet be renamed to its own name in other letter case; a null pointer compares
    // with all sheets.
    for (const auto& s : sheets)
        if (s.get() != self && s->name.compare(name, Qt::CaseInsensitive) == 0)
            throw sc::Error(QStringLiteral("Registrul de calcul are deja o foaie numita \"%1\"").arg(name));
}

// Puts a record in place of the `removed` bytes at `at` in the globals, keeping the positions of
// the BOUNDSHEET records and of the followed names that lie after it.
void WorkbookData::SpliceGlobals(qsizetype at, qsizetype removed, quint16 type, const QByteArray& data) {
    // `data` must own its bytes: a view into the globals would be lost when they are cut and
    // appended to. With removed = 0 the record is inserted before the one at `at`.
    RecordStore rest = globals.TakeFrom(at);
    globals.Append(type, data);
    globals.AppendRange(RecordRange(rest.Raw().constData(), removed, rest.Bytes()));
    // A record of 20 bytes replaced by one with 22 bytes of data gives 4 + 22 - 20 = 6, so
    // positions behind it move by 6. The replaced record keeps its position.
    const qsizetype delta = 4 + data.size() - removed;
    for (qsizetype& pos : boundSheet)
        if (pos >= at + removed)
            pos += delta;
    for (NameRef& ref : nameRefs)
        if (ref.record >= at + removed)
            ref.record += delta;
}

// Gives the copy of a sheet its own copies of the source's sheet-local names that refer to the
// source alone (print titles, print area), through a new EXTERNSHEET entry for the copy. Names
// of any other form stay with the source.
void WorkbookData::CopySheetNames(int source, int copy) {
    if (internalSupBook < 0)
        return;
    const auto onSource = [&](int ixti) {
        return ixti < int(xti.size()) && xti[ixti].supBook == internalSupBook && xti[ixti].first == source &&
               xti[ixti].last == source;
    };
    // NAME: the sheet it belongs to (1-based, 0 for the workbook) at offset 8.
    std::vector<qsizetype> names;
    qsizetype externSheet = -1, lastName = -1;
    for (const RecordView& r : globals) {
        // Distinguishes none (-1), one (its position) and several (-2); the entry numbers run over
        // all of them, so adding to one of several would not append at the end.
        if (r.type == kExternSheet)
            externSheet = externSheet == -1 ? r.at : -2; // more than one: not ours to extend
        if (r.type != kName)
            continue;
        lastName = r.at;
        if (r.data.size() < 15 || Get16(r.data.constData() + 8) != source + 1)
            continue;
        bool any = false, all = true;
        // The name is taken if it has followed references and they all lead to the source sheet.
        // One to another sheet would need a different entry than the copy's.
        for (const NameRef& ref : nameRefs)
            if (ref.record == r.at) {
                any = true;
                all = all && onSource(Get16(r.data.constData() + ref.offset + 1));
            }
        if (any && all)
            names.push_back(r.at);
    }
    if (names.empty() || externSheet < 0)
        return;
    const RecordView ext = globals.At(externSheet);
    // The new entry needs 6 more bytes in this one record. If it would be too long, or goes on in
    // a CONTINUE, the copy is left without names.
    if (ext.data.size() < 2 || ext.data.size() + 6 > kMaxRecordData ||
        (ext.End() < globals.Bytes() && globals.At(ext.End()).type == kContinue))
        return;
    // EXTERNSHEET: entry count (2), then per entry SUPBOOK, first and last sheet (2 each).
    QByteArray entries = ext.data;
    // The data is a view into the globals, which SpliceGlobals is about to change, so it must have
    // bytes of its own first.
    entries.detach();
    // The new entry comes last, so its index is the number of entries so far and existing
    // references keep theirs.
    const int ixti = int(xti.size());
    xti.push_back(Xti{internalSupBook, copy, copy});
    Put16(entries.data(), quint16(xti.size()));
    ByteWriter w(&entries);
    w.U16(quint16(internalSupBook));
    w.U16(quint16(copy));
    w.U16(quint16(copy));
    SpliceGlobals(externSheet, ext.End() - ext.at, kExternSheet, entries);
    // the names lie after EXTERNSHEET, which grew by one entry
    for (qsizetype& at : names)
        if (at > externSheet)
            at += 6;
    if (lastName > externSheet)
        lastName += 6;

    for (const qsizetype at : names) {
        QByteArray data = globals.At(at).data;
        data.detach();
        Put16(data.data() + 8, quint16(copy + 1));
        // Copies are put after the last name, so existing names keep their order, by which
        // formulas refer to them, and the positions still to be visited in this loop do not move.
        const qsizetype place = globals.At(lastName).End();
        std::vector<NameRef> refs;
        for (const NameRef& ref : nameRefs)
            if (ref.record == at)
                refs.push_back(NameRef{place, ref.offset, ref.area});
        for (const NameRef& ref : refs)
            Put16(data.data() + ref.offset + 1, quint16(ixti));
        SpliceGlobals(place, 0, kName, data);
        // The references of the copy are added after the splice. Earlier, their position would
        // count as lying behind the insertion and be moved once too often.
        nameRefs.insert(nameRefs.end(), refs.begin(), refs.end());
        lastName = place;
    }
}

namespace {

// BOUNDSHEET: substream position (4), visibility (1), type (1), name length (1), flags (1),
// characters (8-bit or UTF-16 by the flags' bit 0).
QByteArray BoundSheetData(const QByteArray& old, const QString& name) {
    // Position, visibility and type are taken over from the old record. The position is out of
    // date here, but Serialize writes it anew.
    QByteArray d = old.left(6);
    if (d.size() < 6)
        d.append(6 - d.size(), '\0');
    ByteWriter w(&d);
    const bool wide = !FitsCompressed(name);
    w.U8(quint8(name.size()));
    w.U8(wide ? 1 : 0);
    w.StringChars(name, wide);
    return d;
}

} // namespace

// ---- writing ----

namespace {

// Appends the shared string table as SST and CONTINUE records, keeping each string's header
// (count, flags, run count, extension size) and first character in one record, and starting
// every continued run of characters with its flags byte. Notes, every `bucket` strings, the
// stream position and in-record offset of the string for EXTSST.
struct SstWriter {
    QByteArray& out;
    qsizetype recordStart = -1;
    std::vector<std::pair<quint32, quint16>> marks;

    // What the current record can still take. The 4 bytes are its header, which does not count
    // towards the limit.
    qsizetype Left() const { return kMaxRecordData - (out.size() - recordStart - 4); }
    void Begin(quint16 type) {
        // The length is left at zero until End knows it, so a Begin must be followed by End or
        // Continue.
        recordStart = out.size();
        out.append(4, '\0');
        Put16(out.data() + recordStart, type);
    }
    void End() { Put16(out.data() + recordStart + 2, quint16(out.size() - recordStart - 4)); }
    void Continue() {
        End();
        Begin(kContinue);
    }
};

void WriteSst(QByteArray& out, const WorkbookData& wb, const std::vector<quint32>& order, quint32 total,
              QByteArray* extSst) {
    SstWriter w{out, -1, {}};
    w.Begin(kSst);
    ByteWriter bw(&out);
    bw.U32(total);
    bw.U32(quint32(order.size()));
    // At most about 128 index entries, with no fewer than 8 strings to an entry. A table of 5000
    // strings gives (5000 + 127) / 128 = 40 to a bucket and 125 entries; one of 100 gives 8 and 13
    // entries.
    const quint32 bucket = std::max<quint32>(8, quint32((order.size() + 127) / 128));
    for (size_t k = 0; k < order.size(); ++k) {
        const quint32 index = order[k];
        const QString text = wb.strings.At(index).left(32767).toString();
        const auto rich = wb.rich.constFind(index);
        const bool hasRich = rich != wb.rich.constEnd();
        const int runs = hasRich ? int(rich->runs.size() / 4) : 0;
        const QByteArray ext = hasRich ? rich->ext : QByteArray();
        const bool wide = !FitsCompressed(text);
        // The header and one character must fit together, since a string may be continued inside
        // its characters but not inside its header.
        const int headerSize = 3 + (runs ? 2 : 0) + (ext.isEmpty() ? 0 : 4) + (wide ? 2 : 1);
        if (w.Left() < headerSize)
            w.Continue();
        // Noted after a possible Continue, so the position is where the string really starts.
        if (k % bucket == 0)
            w.marks.emplace_back(quint32(out.size()), quint16(out.size() - w.recordStart));
        bw.U16(quint16(text.size()));
        bw.U8(quint8((wide ? 1 : 0) | (runs ? 8 : 0) | (ext.isEmpty() ? 0 : 4)));
        if (runs)
            bw.U16(quint16(runs));
        if (!ext.isEmpty())
            bw.U32(quint32(ext.size()));
        const int unit = wide ? 2 : 1;
        int done = 0;
        while (done < text.size()) {
            // The number of whole characters that fit. With 5 bytes left a 16-bit text writes 2
            // characters and leaves one byte unused; the next round finds no room, starts a
            // CONTINUE and repeats the flags byte, which PieceReader::Chars reads back.
            int fit = int(w.Left() / unit);
            if (fit == 0) {
                w.Continue();
                bw.U8(wide ? 1 : 0);
                continue;
            }
            fit = std::min<int>(fit, int(text.size()) - done);
            bw.StringChars(text.mid(done, fit), wide);
            done += fit;
        }
        for (int r = 0; r < runs; ++r) {
            // A run stays whole within a record, while extension data below may be cut anywhere.
            // Neither gets a flags byte.
            if (w.Left() < 4)
                w.Continue();
            out.append(rich->runs.constData() + 4 * r, 4);
        }
        qsizetype e = 0;
        while (e < ext.size()) {
            if (w.Left() == 0)
                w.Continue();
            const qsizetype take = std::min<qsizetype>(w.Left(), ext.size() - e);
            out.append(ext.constData() + e, take);
            e += take;
        }
    }
    w.End();
    // EXTSST: strings per bucket, then per bucket its stream position, in-record offset and 0.
    extSst->clear();
    ByteWriter ew(extSst);
    ew.U16(quint16(bucket));
    for (const auto& m : w.marks) {
        ew.U32(m.first);
        ew.U16(m.second);
        ew.U16(0);
    }
}

// Uses just the integer form, for whole numbers of 30 bits with sign. 5 becomes (5 << 2) | 2 = 22,
// and -1 becomes 0xFFFFFFFE, which DecodeRk shifts back to -1. For other values ok is false and
// the caller writes a full NUMBER.
quint32 EncodeRk(double v, bool* ok) {
    *ok = false;
    if (v == std::floor(v) && v >= -536870912.0 && v <= 536870911.0) {
        *ok = true;
        return (quint32(qint32(v)) << 2) | 2;
    }
    return 0;
}

// Cell records are written straight into the stream through this small helper.
inline char* Grow(QByteArray& out, int n) {
    // The new bytes are not set to anything, so callers must fill them all. The pointer holds
    // until `out` grows again.
    const qsizetype at = out.size();
    out.resize(at + n);
    return out.data() + at;
}

void WriteSheet(QByteArray& out, const SheetData& s, const std::vector<quint32>& remap) {
    if (!s.modelled) {
        out.append(s.head.Raw());
        return;
    }
    // Rows that are written: those with a record of their own or with cells.
    std::vector<int> present;
    int firstCellRow = -1, lastCellRow = -1, firstCol = 256, lastCol = -1;
    for (int r = 0; r < int(s.rows.size()); ++r) {
        const Row& row = s.rows[r];
        if (!row.hasRecord && row.cells.empty())
            continue;
        present.push_back(r);
        if (!row.cells.empty()) {
            if (firstCellRow < 0)
                firstCellRow = r;
            lastCellRow = r;
            firstCol = std::min<int>(firstCol, row.cells.front().col);
            lastCol = std::max<int>(lastCol, row.cells.back().col);
        }
    }
    // A block is the rows that share row / 32. Rows 3, 31, 32 and 70 fall into blocks 0, 0, 1 and
    // 2, which makes three. The number is needed now to give INDEX its size.
    int blocks = 0;
    for (size_t i = 0; i < present.size(); ++i)
        if (i == 0 || (present[i] >> 5) != (present[i - 1] >> 5))
            ++blocks;

    qsizetype indexPos = -1, defColPos = 0;
    // Written as zeros to hold the place, because the positions it lists are known when the whole
    // sheet is out.
    auto writeIndex = [&]() {
        indexPos = out.size();
        AppendRecord(out, kIndex, QByteArray(16 + 4 * blocks, '\0'));
    };
    auto writeDimensions = [&]() {
        QByteArray d;
        ByteWriter w(&d);
        // Spans the rows and columns with cells, the ends one past the last; rows that have just a
        // height do not count. A sheet without cells gets zeros.
        const bool any = lastCellRow >= 0;
        w.U32(any ? quint32(firstCellRow) : 0);
        w.U32(any ? quint32(lastCellRow + 1) : 0);
        w.U16(any ? quint16(firstCol) : 0);
        w.U16(any ? quint16(lastCol + 1) : 0);
        w.U16(0);
        AppendRecord(out, kDimensions, d);
    };
    // Looked up first, so that an INDEX or DIMENSIONS missing in head can be added: INDEX right
    // after BOF, DIMENSIONS at the end of head, just before the cells.
    bool hasIndex = false, hasDimensions = false;
    for (const RecordView& r : s.head) {
        hasIndex |= r.type == kIndex;
        hasDimensions |= r.type == kDimensions;
    }
    for (const RecordView& r : s.head) {
        switch (r.type) {
        case kIndex:
            writeIndex();
            break;
        case kDimensions:
            writeDimensions();
            break;
        case kDefColWidth:
            defColPos = out.size();
            AppendRecord(out, r.type, r.data);
            break;
        // Rebuilt from the model, since inserted and deleted rows move the breaks.
        case kHorizontalPageBreaks: {
            QByteArray d;
            ByteWriter w(&d);
            w.U16(quint16(s.breaks.size()));
            for (const HorzBreak& b : s.breaks) {
                w.U16(quint16(b.row));
                w.U16(quint16(b.colStart));
                w.U16(quint16(b.colEnd));
            }
            AppendRecord(out, r.type, d);
            break;
        }
        default:
            AppendRecord(out, r.type, r.data);
        }
        if (r.at == 0 && !hasIndex)
            writeIndex();
    }
    if (!hasDimensions)
        writeDimensions();

    std::vector<quint32> dbCells;
    // A block is written as its ROW records, then its cells row by row, then one DBCELL with the
    // offsets.
    for (size_t b = 0; b < present.size();) {
        size_t e = b;
        while (e < present.size() && (present[e] >> 5) == (present[b] >> 5))
            ++e;
        const qsizetype rowStart = out.size();
        for (size_t i = b; i < e; ++i) {
            const int r = present[i];
            const Row& row = s.rows[r];
            char* p = Grow(out, 20);
            Put16(p, kRow);
            Put16(p + 2, 16);
            if (row.hasRecord) {
                std::memcpy(p + 4, row.rec.data(), 16);
            } else {
                // A row with cells but no record of its own gets the sheet's default height and
                // the same last two words that SetRowHeight gives a new record.
                std::memset(p + 4, 0, 16);
                Put16(p + 10, quint16(s.defaultRowHeight));
                Put16(p + 16, 0x0100);
                Put16(p + 18, 0x000F);
            }
            // Set even over a kept record: the row may have been moved or copied, and its cells
            // changed, since it was read.
            Put16(p + 4, quint16(r));
            Put16(p + 6, row.cells.empty() ? 0 : row.cells.front().col);
            Put16(p + 8, row.cells.empty() ? 0 : quint16(row.cells.back().col + 1));
        }
        std::vector<qsizetype> cellPos;
        for (size_t i = b; i < e; ++i) {
            const int r = present[i];
            // One entry per row, also for a row without cells, as DBCELL must have as many offsets
            // as the block has rows.
            cellPos.push_back(out.size());
            for (const Cell& c : s.rows[r].cells) {
                switch (c.kind) {
                case KBlank: {
                    char* p = Grow(out, 10);
                    Put16(p, kBlank);
                    Put16(p + 2, 6);
                    Put16(p + 4, quint16(r));
                    Put16(p + 6, c.col);
                    Put16(p + 8, c.xf);
                    break;
                }
                // A whole number within range takes 14 bytes as RK instead of 18. Serialize
                // estimates with the same sizes.
                case KNumber: {
                    bool ok;
                    const quint32 rk = EncodeRk(c.number, &ok);
                    if (ok) {
                        char* p = Grow(out, 14);
                        Put16(p, kRk);
                        Put16(p + 2, 10);
                        Put16(p + 4, quint16(r));
                        Put16(p + 6, c.col);
                        Put16(p + 8, c.xf);
                        Put32(p + 10, rk);
                    } else {
                        char* p = Grow(out, 18);
                        Put16(p, kNumber);
                        Put16(p + 2, 14);
                        Put16(p + 4, quint16(r));
                        Put16(p + 6, c.col);
                        Put16(p + 8, c.xf);
                        std::memcpy(p + 10, &c.number, 8);
                    }
                    break;
                }
                case KString: {
                    char* p = Grow(out, 14);
                    Put16(p, kLabelSst);
                    Put16(p + 2, 10);
                    Put16(p + 4, quint16(r));
                    Put16(p + 6, c.col);
                    Put16(p + 8, c.xf);
                    // remap turns the pool's number into the text's place in the table that is
                    // written. A cell's own number would name another text, since the table is
                    // reordered.
                    Put32(p + 10, remap[c.ref]);
                    break;
                }
                case KBool:
                case KError: {
                    char* p = Grow(out, 12);
                    Put16(p, kBoolErr);
                    Put16(p + 2, 8);
                    Put16(p + 4, quint16(r));
                    Put16(p + 6, c.col);
                    Put16(p + 8, c.xf);
                    p[10] = char(c.code);
                    p[11] = char(c.kind == KError ? 1 : 0);
                    break;
                }
                case KFormula: {
                    // The formula moves with its cell; a shared or array formula's own range
                    // and a reference to it move by the same number of rows.
                    const Formula& f = s.formulas[c.ref];
                    // A formula read at row 4 and written at row 9 gives delta = 5, and a shared
                    // range of rows 4 to 8 becomes 9 to 13.
                    const int delta = r - f.row;
                    const qsizetype at = out.size();
                    out.append(f.records);
                    char* p = out.data() + at;
                    Put16(p + 4, quint16(r));
                    Put16(p + 6, c.col);
                    Put16(p + 8, c.xf);
                    // FORMULA data: cached value at 6, flags at 14, chn at 16, cce at 20, then the
                    // tokens; a PtgExp (0x01) first names the row of its shared formula.
                    const int len = Get16(p + 2);
                    const int cce = len >= 22 ? Get16(p + 4 + 20) : 0;
                    // The fixed part takes 22 bytes and this token 5, so 27 bytes must be there
                    // before its row at offset 23 is changed.
                    if (cce >= 5 && len >= 27 && quint8(p[4 + 22]) == 0x01)
                        Put16(p + 4 + 23, quint16(Get16(p + 4 + 23) + delta));
                    qsizetype q = at + 4 + Get16(p + 2);
                    // Goes through the records attached to the formula. Shared, array and table
                    // records start with first and last row; a STRING has no row and passes
                    // unchanged.
                    while (q < out.size()) {
                        char* h = out.data() + q;
                        const quint16 type = Get16(h), len = Get16(h + 2);
                        if ((type == kShrFmla || type == kArray || type == kTable) && len >= 4) {
                            Put16(h + 4, quint16(Get16(h + 4) + delta));
                            Put16(h + 6, quint16(Get16(h + 6) + delta));
                        }
                        q += 4 + len;
                    }
                    break;
                }
                }
            }
        }
        // DBCELL: offset back to the block's first ROW, then for each row the offset of its
        // first cell (from the end of the first ROW, then from the previous row's first cell).
        const qsizetype db = out.size();
        dbCells.push_back(quint32(db));
        char* p = Grow(out, 8 + 2 * int(cellPos.size()));
        Put16(p, kDbCell);
        Put16(p + 2, quint16(4 + 2 * cellPos.size()));
        Put32(p + 4, quint32(db - rowStart));
        // Two rows at 1000 with two 14-byte cells each: the ROW records end at 1040, so the first
        // offset is 1040 - 1020 = 20 and the second 1068 - 1040 = 28. DBCELL at 1096 points back
        // 96 bytes.
        qsizetype prev = rowStart + 20;
        for (size_t i = 0; i < cellPos.size(); ++i) {
            Put16(p + 8 + 2 * i, quint16(cellPos[i] - prev));
            prev = cellPos[i];
        }
        b = e;
    }

    auto writeMerges = [&]() {
        // Lists of 1026 areas take 2 + 1026 * 8 = 8210 bytes and stay within one record; 2000
        // areas give two records, of 1026 and 974. With no areas nothing is written and the
        // placeholder vanishes.
        for (size_t m = 0; m < s.merges.size(); m += 1026) {
            const size_t n = std::min<size_t>(1026, s.merges.size() - m);
            QByteArray d;
            ByteWriter w(&d);
            w.U16(quint16(n));
            for (size_t k = m; k < m + n; ++k) {
                w.U16(quint16(s.merges[k].firstRow));
                w.U16(quint16(s.merges[k].lastRow));
                w.U16(quint16(s.merges[k].firstCol));
                w.U16(quint16(s.merges[k].lastCol));
            }
            AppendRecord(out, kMergeCells, d);
        }
    };
    bool mergesWritten = false;
    for (const RecordView& r : s.tail) {
        if (r.type == kMergeCells) {
            writeMerges();
            mergesWritten = true;
            continue;
        }
        // Without a placeholder, as when areas were added to a sheet that had none, they go before
        // the closing EOF.
        if (r.End() == s.tail.Bytes() && !mergesWritten)
            writeMerges();
        AppendRecord(out, r.type, r.data);
    }

    // INDEX: reserved, first row, last row + 1, position of DEFCOLWIDTH, DBCELL positions.
    char* ix = out.data() + indexPos + 4;
    Put32(ix + 4, present.empty() ? 0 : quint32(present.front()));
    Put32(ix + 8, present.empty() ? 0 : quint32(present.back() + 1));
    Put32(ix + 12, quint32(defColPos));
    // writeIndex left one slot per block, and the loop above noted one DBCELL per block, so the
    // list fits exactly.
    for (size_t i = 0; i < dbCells.size(); ++i)
        Put32(ix + 16 + 4 * i, dbCells[i]);
}

} // namespace

QByteArray WorkbookData::Serialize() const {
    // The stored rows may include empty ones at the end, so the count without them is made when
    // the quick size test fails.
    for (const auto& s : sheets)
        if (s->rows.size() > size_t(Sheet::kMaxRows) && Sheet(s.get()).RowCount() > Sheet::kMaxRows)
            throw sc::Error(Sheet::RowLimitMessage());
    // Strings in the order the cells first use them; unused ones are dropped, and a text of the
    // table that cells were also given as a new text is written once.
    std::vector<quint32> remap(strings.Size(), 0xFFFFFFFF);
    std::vector<quint32> order;
    // Counts cells with text, repeats included; the table's header wants this next to the number
    // of different texts.
    quint32 total = 0;
    const auto place = [&](quint32 ref) {
        if (remap[ref] == 0xFFFFFFFF) {
            remap[ref] = quint32(order.size());
            order.push_back(ref);
        }
    };
    for (const auto& s : sheets)
        for (const Row& row : s->rows)
            for (const Cell& c : row.cells)
                if (c.kind == KString) {
                    ++total;
                    if (remap[c.ref] != 0xFFFFFFFF)
                        continue;
                    // A formatted text is not looked up, since it must keep its runs. Otherwise,
                    // if the table has "Total" as 7 and a cell was given "Total" as 120, cells
                    // naming 7 and 120 both end up at the place of 120.
                    const auto same = rich.contains(c.ref) ? stringIndex.constEnd()
                                                           : stringIndex.constFind(strings.At(c.ref).toString());
                    if (same != stringIndex.constEnd() && same.value() != c.ref) {
                        place(same.value());
                        remap[c.ref] = remap[same.value()];
                    } else {
                        place(c.ref);
                    }
                }

    // Reserve what the stream will take (a close upper bound), so that it is never copied while
    // growing: the listing's memory stays near the file's size.
    qsizetype estimate = 65536;
    // The sizes repeat what WriteSheet and WriteSst put out. If they fall short, the result is
    // still right, but growing the buffer copies it.
    estimate += globals.Bytes();
    for (const auto& s : sheets) {
        estimate += s->head.Bytes() + s->tail.Bytes();
        // 20 bytes for the INDEX header and fixed fields, then per block 8 of DBCELL and 4 of
        // INDEX, and 8 per merged area.
        estimate += 20 + 12 * qsizetype(s->rows.size() / 32 + 1) + 8 * qsizetype(s->merges.size());
        for (const Row& row : s->rows) {
            if (!row.hasRecord && row.cells.empty())
                continue;
            estimate += 20 + 2; // ROW, and its entry in DBCELL
            for (const Cell& c : row.cells) {
                bool rk = false;
                switch (c.kind) {
                case KBlank:
                    estimate += 10;
                    break;
                case KNumber:
                    EncodeRk(c.number, &rk);
                    estimate += rk ? 14 : 18;
                    break;
                case KString:
                    estimate += 14;
                    break;
                case KBool:
                case KError:
                    estimate += 12;
                    break;
                case KFormula:
                    estimate += s->formulas[c.ref].records.size();
                    break;
                }
            }
        }
    }
    for (quint32 i : order) {
        estimate += 9 + strings.At(i).size() * (FitsCompressed(strings.At(i)) ? 1 : 2) + 5;
        const auto rich = this->rich.constFind(i);
        if (rich != this->rich.constEnd())
            estimate += rich->runs.size() + rich->ext.size();
    }
    QByteArray out;
    out.reserve(estimate);

    std::vector<qsizetype> boundPos;
    QByteArray extSst;
    for (const RecordView& r : globals) {
        if (r.type == kSst) {
            // Also fills extSst, so the EXTSST placeholder has to come after that of SST in the
            // globals.
            WriteSst(out, *this, order, total, &extSst);
            continue;
        }
        if (r.type == kExtSst) {
            AppendRecord(out, kExtSst, extSst);
            continue;
        }
        if (r.type == kBoundSheet)
            boundPos.push_back(out.size() + 4);
        AppendRecord(out, r.type, r.data);
    }
    for (size_t i = 0; i < sheets.size(); ++i) {
        // The sheet starts at the present end of the stream, and that is written back into its
        // BOUNDSHEET before the sheet is added.
        if (i < boundPos.size() && globals.At(boundSheet[i]).data.size() >= 4)
            Put32(out.data() + boundPos[i], quint32(out.size()));
        WriteSheet(out, *sheets[i], remap);
    }
    return out;
}

// ---- public ----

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
        // Whole numbers are written out in full, without an exponent. From 1e15 on, and for
        // fractions, the general form with 15 digits applies: 0.1 gives "0.1" and 1e15 gives
        // "1e+15".
        if (number == std::floor(number) && std::fabs(number) < 1e15)
            return QString::number(qint64(number));
        return QString::number(number, 'g', 15);
    }
    return QString();
}

QString Sheet::Name() const {
    return m_d->name;
}

void Sheet::Rename(const QString& name) {
    WorkbookData& wb = *m_d->wb;
    // The check comes first, so a refused name leaves the workbook as it was.
    wb.CheckSheetName(name, m_d);
    if (size_t(m_d->index) < wb.boundSheet.size()) {
        const RecordView old = wb.globals.At(wb.boundSheet[m_d->index]);
        // BoundSheetData copies what it needs from the old record before the splice changes the
        // globals. The record's length may change with the name, which is why it is not edited in
        // place.
        wb.SpliceGlobals(old.at, old.End() - old.at, kBoundSheet, BoundSheetData(old.data, name));
    }
    m_d->name = name;
}

// Counted from 1, with 0 for a sheet without values. Formatted blank cells do not count, while
// RowCount also counts rows that have just a record or blanks.
int Sheet::LastUsedRow() const {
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
    return QStringLiteral("Listarea depaseste 65.536 de randuri, cat incape intr-o foaie .xls. "
                          "Restrangeti filtrul si listati din nou.");
}

int Sheet::LastUsedColumn() const {
    int last = 0;
    // Cells are in column order, so the first value met from the right is the last of the row.
    for (const Row& row : m_d->rows)
        for (auto it = row.cells.rbegin(); it != row.cells.rend(); ++it)
            if (it->kind != KBlank) {
                last = std::max(last, it->col + 1);
                break;
            }
    return last;
}

// Positions counted from 1, row by row and from left to right within a row.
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
        // The result stored in the file; formulas are not calculated here.
        v = m_d->formulas[c->ref].cached;
        break;
    }
    return v;
}

// Gives -1 for a missing cell, unlike a blank one, which has a format.
int Sheet::Format(int row, int col) const {
    const Cell* c = m_d->Find(row - 1, col - 1);
    return c ? c->xf : -1;
}

void Sheet::WriteText(int row, int col, const QString& text) {
    // An empty text becomes a blank cell, which keeps the format and needs no place in the string
    // table.
    if (text.isEmpty()) {
        WriteBlank(row, col);
        return;
    }
    Cell& c = m_d->FindOrCreate(row - 1, col - 1);
    c.kind = KString;
    // Texts are cut to 32767 characters, the same limit that WriteSst applies. Adding to the pool
    // does not touch the rows, so `c` is still good.
    c.ref = m_d->wb->Intern(text.size() > 32767 ? text.left(32767) : text);
}

void Sheet::WriteInteger(int row, int col, qint64 value) {
    WriteNumber(row, col, double(value));
}

void Sheet::WriteNumber(int row, int col, double value) {
    Cell& c = m_d->FindOrCreate(row - 1, col - 1);
    // The format is kept. If the cell held a formula, that formula is no longer named by this cell
    // and is not written for it.
    c.kind = KNumber;
    c.number = value;
}

void Sheet::WriteBlank(int row, int col) {
    Cell& c = m_d->FindOrCreate(row - 1, col - 1);
    c.kind = KBlank;
}

void Sheet::SetFormat(int row, int col, int xf) {
    // Creates a blank cell when there is none, so the format has something to hold it.
    m_d->FindOrCreate(row - 1, col - 1).xf = quint16(xf);
}

int Sheet::RowHeight(int row) const {
    const int r = row - 1;
    // The height in twips from the ROW data; -1 stands for a row without a record, which follows
    // the default height.
    if (r < 0 || r >= int(m_d->rows.size()) || !m_d->rows[r].hasRecord)
        return -1;
    return Get16(m_d->rows[r].rec.data() + 6);
}

void Sheet::SetRowHeight(int row, int twips) {
    const int r = row - 1;
    if (r < 0 || r >= kMaxRows)
        throw sc::Error(QStringLiteral("Randul %1 este in afara foii de calcul").arg(row));
    if (r >= int(m_d->rows.size()))
        m_d->rows.resize(r + 1);
    Row& x = m_d->rows[r];
    // A new record starts from zeros and the standard flag words; an existing one keeps its other
    // settings.
    if (!x.hasRecord) {
        x.hasRecord = true;
        x.rec.fill(0);
        Put16(x.rec.data() + 12, 0x0100);
        Put16(x.rec.data() + 14, 0x000F);
    }
    Put16(x.rec.data() + 6, quint16(twips));
    Put16(x.rec.data() + 12, quint16(Get16(x.rec.data() + 12) | 0x0040)); // height set by hand
}

void Sheet::InsertRowCopies(int source, int at, int count) {
    if (count <= 0)
        return;
    const int s = source - 1, a = at - 1;
    if (s < 0 || a < 0)
        throw sc::Error(QStringLiteral("Rand invalid"));
    auto& rows = m_d->rows;
    int last = int(rows.size()) - 1;
    while (last >= 0 && !rows[last].hasRecord && rows[last].cells.empty())
        --last;
    // With the last used row at index 9, 5 copies inserted at index 3 push it to 14; inserted at
    // index 20, beyond the end, they end at 24. Empty rows at the end do not count.
    const qint64 newLast = a <= last ? qint64(last) + count : qint64(a) + count - 1;
    // One row past the limit is allowed while a filler replaces its marked row; saving checks
    // the limit itself.
    if (newLast > kMaxRows)
        throw sc::Error(Sheet::RowLimitMessage());
    // Copied by value, because the insertion moves the rows. A source below the stored rows gives
    // empty copies, and copied formula cells share the formula with the source.
    const Row copy = s < int(rows.size()) ? rows[s] : Row{};
    std::vector<Area> rowMerges;
    // Merges that lie wholly in the source row are noted before the shift below changes their
    // numbers. Merges over several rows are not repeated in the copies.
    for (const Area& m : m_d->merges)
        if (m.firstRow == s && m.lastRow == s)
            rowMerges.push_back(m);
    if (a > int(rows.size()))
        rows.resize(a);
    rows.insert(rows.begin() + a, count, copy);

    for (Area& m : m_d->merges) {
        // A merge at or below the insertion moves down, and one that spans it grows: rows 5 to 8
        // with 2 rows inserted at 6 become 5 to 10.
        if (m.firstRow >= a) {
            m.firstRow += count;
            m.lastRow += count;
        } else if (m.lastRow >= a) {
            m.lastRow += count;
        }
    }
    for (int k = 0; k < count; ++k)
        for (Area m : rowMerges) {
            m.firstRow = m.lastRow = a + k;
            m_d->merges.push_back(m);
        }
    for (HorzBreak& b : m_d->breaks)
        if (b.row > a)
            b.row = std::min(b.row + count, kMaxRows - 1);
    m_d->wb->ShiftNames(m_d->index, a, count, true);
}

void Sheet::DeleteRows(int at, int count) {
    if (count <= 0)
        return;
    const int a = at - 1;
    if (a < 0)
        throw sc::Error(QStringLiteral("Rand invalid"));
    auto& rows = m_d->rows;
    // Deleting below the stored rows removes nothing there, but merges, breaks and names may still
    // reach that far and are treated below.
    if (a < int(rows.size()))
        rows.erase(rows.begin() + a, rows.begin() + std::min<int>(a + count, int(rows.size())));
    std::vector<Area> merges;
    for (Area m : m_d->merges) {
        // The start moves to the row after the gap and the end to the row before it. Rows 5 to 8
        // with 2 deleted at 7 become 5 to 6. An area wholly deleted ends before it starts and is
        // dropped, as is one that shrinks to a single cell.
        const int f = m.firstRow < a ? m.firstRow : (m.firstRow < a + count ? a : m.firstRow - count);
        const int l = m.lastRow < a ? m.lastRow : (m.lastRow < a + count ? a - 1 : m.lastRow - count);
        if (l < f || (l == f && m.firstCol == m.lastCol))
            continue;
        m.firstRow = f;
        m.lastRow = l;
        merges.push_back(m);
    }
    m_d->merges = std::move(merges);
    std::vector<HorzBreak> breaks;
    for (HorzBreak b : m_d->breaks) {
        // With 3 rows deleted at 10, breaks 11 and 12 lie inside the gap and go, while 13 becomes
        // 10. If there was a break at 10 already, the test below keeps one of them, and it also
        // drops a break above the first row.
        if (b.row > a && b.row < a + count)
            continue;
        if (b.row >= a + count)
            b.row -= count;
        if (b.row > 0 && (breaks.empty() || breaks.back().row != b.row))
            breaks.push_back(b);
    }
    m_d->breaks = std::move(breaks);
    m_d->wb->ShiftNames(m_d->index, a, count, false);
}

std::vector<Area> Sheet::MergedAreas() const {
    // Areas are zero-based as in the file, unlike the row and column arguments of the cell
    // methods; AddMergedArea takes them in the same form.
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

// The model is held by pointer, so moving a Workbook leaves it at its address and the `wb`
// pointers in its sheets stay right. The destructor is here because it needs the full
// WorkbookData.
Workbook::Workbook() : m_d(std::make_unique<WorkbookData>()) {}
Workbook::~Workbook() = default;
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

Workbook Workbook::Open(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw sc::Error(QStringLiteral("Fisierul \"%1\" nu poate fi deschis: %2").arg(path, sc::FileErrorText(file)));
    // A full listing stays far below this; a larger file is not one of ours.
    if (file.size() > kMaxFileBytes)
        throw sc::Error(QStringLiteral("Fisierul \"%1\" are %2 MB, prea mult pentru un registru .xls (cel mult %3 MB)")
                            .arg(path)
                            .arg(file.size() / (1024 * 1024))
                            .arg(kMaxFileBytes / (1024 * 1024)));
    // Handed over by move, so that FromFile can let the file's bytes go while it builds the model.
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
    // Taken out rather than copied, to hold the stream once. The emptied entry stays in the
    // container, and saving fills it again beside the file's other streams.
    const QByteArray stream = container.TakeStream(QStringLiteral("Workbook"));
    if (stream.isEmpty()) {
        if (container.FindStream(QStringLiteral("Book")))
            throw sc::Error(QStringLiteral("Fisierul este in formatul Excel 5/95; salvati-l ca Excel 97-2003"));
        throw sc::Error(QStringLiteral("Fisierul nu contine un registru de calcul Excel"));
    }
    Workbook out = FromStream(stream);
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
            Damaged(QStringLiteral("descriere de foaie prea scurta"));
        if (i >= 4096)
            Damaged(QStringLiteral("prea multe foi"));
        // BOUNDSHEET: substream position (4), visibility (1), type (1), name (8-bit count).
        const qint64 start = Get32(b.data.constData());
        for (const auto& t : taken)
            if (start >= t.first && start < t.second)
                Damaged(QStringLiteral("doua foi folosesc aceiasi octeti"));
        const qsizetype end = SubstreamEnd(stream, start);
        for (const auto& t : taken)
            if (start < t.second && t.first < end)
                Damaged(QStringLiteral("doua foi folosesc aceiasi octeti"));
        taken.emplace_back(start, end);

        auto s = std::make_unique<SheetData>();
        s->wb = &d;
        s->index = int(i);
        DataReader dr(b.data);
        // Steps over the position, visibility, type, name length and flags, so the name's
        // characters come next.
        dr.Raw(8);
        s->name = dr.Chars(quint8(b.data[6]), b.data[7] & 1);
        const RecordRange records(stream.constData(), start, end);
        // modelled stays false for such a sheet, so SheetAt refuses it.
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
        next += 4 + r.data.size();
        bound += r.type == kBoundSheet;
    }
    // Must hold before the loop below, which takes one sheet for each BOUNDSHEET without a further
    // check.
    if (bound != sheets.size())
        Damaged(QStringLiteral("numarul foilor nu corespunde"));
    QByteArray stream;
    size_t k = 0;
    for (Record& r : globals) {
        if (r.type == kBoundSheet) {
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
    // Sheets are numbered from 1. The handle points at the workbook's own data, which stays put
    // when sheets are added, but must not be used after the workbook is gone.
    if (number < 1 || number > SheetCount())
        throw sc::Error(QStringLiteral("Foaia %1 nu exista in registrul de calcul").arg(number));
    SheetData* s = m_d->sheets[number - 1].get();
    if (!s->modelled)
        throw sc::Error(QStringLiteral("Foaia %1 nu este o foaie de calcul").arg(number));
    return Sheet(s);
}

Sheet Workbook::CopySheet(int number, const QString& name) {
    const Sheet source = SheetAt(number);
    WorkbookData& d = *m_d;
    d.CheckSheetName(name, nullptr);
    // The copy's record goes after the last BOUNDSHEET and is made from the source's, so each
    // sheet must have one.
    if (d.boundSheet.size() != d.sheets.size())
        throw sc::Error(QStringLiteral("Foile registrului de calcul nu pot fi copiate: lipsesc descrierile lor"));
    // Copies rows, formulas, merges and breaks. Text cells keep their numbers, since both sheets
    // use the same string pool.
    auto copy = std::make_unique<SheetData>(*source.m_d);
    copy->index = int(d.sheets.size());
    copy->name = name;
    // WINDOW2 options: bit 9 selected, bit 10 shown; only the source stays so.
    for (RecordStore* store : {&copy->head, &copy->tail}) {
        // Positions are gathered first, because the store's bytes are still shared with the source
        // and the first change gives the copy new ones, which would leave the loop reading from
        // the old buffer.
        std::vector<qsizetype> windows;
        for (const RecordView& r : *store)
            if (r.type == 0x023E && r.data.size() >= 2)
                windows.push_back(r.at);
        for (qsizetype at : windows) {
            char* p = store->DataAt(at); // the copy's own bytes from here on
            Put16(p, quint16(Get16(p) & ~0x0600));
        }
    }
    const qsizetype at = d.globals.At(d.boundSheet.back()).End();
    d.SpliceGlobals(at, 0, kBoundSheet, BoundSheetData(d.globals.At(d.boundSheet[size_t(number - 1)]).data, name));
    // Added after the splice, which would otherwise count this position as lying behind the
    // insertion and move it.
    d.boundSheet.push_back(at);
    d.sheets.push_back(std::move(copy));
    // TABID (as Excel writes it): one identifier per sheet, in order; the copy takes a new one.
    for (const RecordView& r : d.globals)
        if (r.type == 0x013D && r.data.size() % 2 == 0 && r.data.size() + 2 <= kMaxRecordData) {
            QByteArray ids = r.data;
            // One more than the largest identifier in use: 1, 2 and 5 give 6.
            quint16 next = 1;
            for (qsizetype k = 0; k < ids.size(); k += 2)
                next = std::max<quint16>(next, quint16(Get16(ids.constData() + k) + 1));
            ByteWriter(&ids).U16(next);
            d.SpliceGlobals(r.at, r.End() - r.at, r.type, ids);
            // The splice has replaced the bytes this loop walks over, so it must end here.
            break;
        }
    // Comes after the copy is in the list, as the names refer to it by its index there.
    d.CopySheetNames(number - 1, int(d.sheets.size()) - 1);
    return Sheet(d.sheets.back().get());
}

QByteArray Workbook::WorkbookStream() const {
    return m_d->Serialize();
}

QByteArray Workbook::ToBytes() const {
    // The work is done on a copy of the container, so the workbook itself stays unchanged and can
    // be saved again.
    CompoundFile cf = m_d->container;
    cf.SetStream(QStringLiteral("Workbook"), m_d->Serialize());
    return cf.ToBytes();
}

void Workbook::Save(const QString& path) const {
    CompoundFile cf = m_d->container;
    // Just the root is there, so the workbook was not read from a container.
    if (cf.Entries().size() == 1) {
        // a new file: mark the root as an Excel workbook
        static const char kExcelClsid[16] = {0x20, 0x08, 0x02, 0, 0, 0, 0, 0, char(0xC0), 0, 0, 0, 0, 0, 0, 0x46};
        cf.SetRootClsid(QByteArray(kExcelClsid, 16));
    }
    cf.SetStream(QStringLiteral("Workbook"), m_d->Serialize());
    // QSaveFile writes to a temporary file and replaces the target on commit, so an exception on
    // the way leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw sc::Error(QStringLiteral("Fisierul \"%1\" nu poate fi creat: %2").arg(path, sc::FileErrorText(file)));
    cf.Write(file);
    if (!file.commit())
        throw sc::Error(QStringLiteral("Fisierul \"%1\" nu poate fi scris: %2").arg(path, sc::FileErrorText(file)));
}

} // namespace xls
