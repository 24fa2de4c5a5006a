// Reading a workbook stream into the model: the globals (string table, sheets, names) and each
// sheet's cell table.
#include "platform/xls/WorkbookData.h"

#include <QCoreApplication>

#include <cmath>
#include <cstring>

namespace xls {

namespace {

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

bool IsCellTableRecord(quint16 t) {
    return IsCellRecord(t) || t == kRow || t == kDbCell || t == kString || t == kShrFmla || t == kArray || t == kTable;
}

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

// Walks a string split over a record and its CONTINUE records (the shared string table): a
// string's characters may cross into the next record, which then starts with a new flags byte.
class PieceReader {
public:
    explicit PieceReader(std::vector<QByteArray> pieces) : m_pieces(std::move(pieces)) {}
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
            Damaged(QCoreApplication::translate("xls", "tabela de texte este trunchiata"));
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
    QByteArray Raw(quint32 n) {
        QByteArray out;
        while (n > 0) {
            if (AtEnd())
                Damaged(QCoreApplication::translate("xls", "tabela de texte este trunchiata"));
            const quint32 take = quint32(std::min<qsizetype>(n, LeftInPiece()));
            out.append(m_pieces[m_piece].constData() + m_pos, take);
            m_pos += take;
            n -= take;
        }
        return out;
    }
    QString Chars(quint32 count, bool wide) {
        QString s;
        s.reserve(int(std::min<quint32>(count, 65535)));
        while (count > 0) {
            if (m_pos >= m_pieces[m_piece].size()) {
                // continuation: the next record starts with the flags of the rest
                if (++m_piece >= m_pieces.size())
                    Damaged(QCoreApplication::translate("xls", "tabela de texte este trunchiata"));
                m_pos = 0;
                wide = (U8() & 1) != 0;
                continue;
            }
            if (wide) {
                if (LeftInPiece() < 2)
                    Damaged(QCoreApplication::translate("xls", "caracter rupt in tabela de texte"));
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
        if (a.lastRow < a.firstRow || a.lastCol < a.firstCol || a.lastCol >= Sheet::kMaxColumns)
            continue;
        out.push_back(a);
    }
}

// SST: total count, unique count, then the strings: count (2), flags (1), run count (2, when
// rich), extension size (4, when flagged), characters, runs, extension. `pieces` are the SST's
// data and that of the CONTINUE records after it, `bytes` their size.
void ReadStringTable(std::vector<QByteArray> pieces, qsizetype bytes, WorkbookData& wb) {
    PieceReader pr(std::move(pieces));
    pr.U32();
    const quint32 unique = pr.U32();
    wb.strings.Reserve(std::min<qsizetype>(unique, bytes / 3), bytes);
    for (quint32 k = 0; k < unique && !pr.AtEnd(); ++k) {
        const quint16 cch = pr.U16();
        const quint8 flags = pr.U8();
        const quint16 runs = (flags & 8) ? pr.U16() : 0;
        const quint32 ext = (flags & 4) ? pr.U32() : 0;
        const quint32 index = wb.strings.AddPacked(pr.Chars(cch, flags & 1));
        if (runs || ext) {
            WorkbookData::Rich rc;
            rc.runs = pr.Raw(quint32(runs) * 4);
            rc.ext = pr.Raw(ext);
            wb.rich.insert(index, rc);
        }
    }
    wb.strings.Squeeze();
}

// NAME: flags (2), shortcut (1), name length (1), formula size (2), 2 reserved, sheet (2),
// 4 text lengths, then the name (flags byte and characters) and the formula tokens. Only
// names made of 3-D references, their unions and memory functions are followed: true with the
// places of the name's references in `refs` when the name is one of those.
bool FollowedName(const RecordView& r, std::vector<NameRef>& refs) {
    const char* d = r.data.constData();
    const int cch = quint8(d[3]);
    const int cce = Get16(d + 4);
    const bool wide = d[14] & 1;
    int pos = 15 + cch * (wide ? 2 : 1);
    const int end = pos + cce;
    if (end > r.data.size())
        return false;
    bool ok = true;
    while (pos < end && ok) {
        const quint8 ptg = quint8(d[pos]);
        switch (ptg) {
        case 0x3A:
        case 0x5A:
        case 0x7A:
            if (pos + 7 > end)
                ok = false;
            else
                refs.push_back(NameRef{r.at, pos, false});
            pos += 7;
            break;
        case 0x3B:
        case 0x5B:
        case 0x7B:
            if (pos + 11 > end)
                ok = false;
            else
                refs.push_back(NameRef{r.at, pos, true});
            pos += 11;
            break;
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
    return ok;
}

} // namespace

void WorkbookData::ParseGlobals(const RecordRange& records) {
    const RecordView bof = *records.begin();
    if (bof.type != kBof || bof.data.size() < 4 || Get16(bof.data.constData()) != 0x0600)
        throw sc::Error(QCoreApplication::translate("xls", "Fisierul nu este un registru Excel 97-2003 (BIFF8)"));
    globals.Reserve(records.Bytes() + 8);
    bool sst = false;
    for (auto it = records.begin(); it != records.end(); ++it) {
        const RecordView r = *it;
        if (r.type == kFilePass)
            throw sc::Error(
                QCoreApplication::translate("xls", "Fisierul .xls este protejat cu parola si nu poate fi citit"));
        if (r.type == kSst) {
            std::vector<QByteArray> pieces{r.data};
            qsizetype bytes = r.data.size();
            for (auto next = it; ++next != records.end() && (*next).type == kContinue; it = next)
                if (!(*next).data.isEmpty()) { // an empty one continues nothing
                    pieces.push_back((*next).data);
                    bytes += (*next).data.size();
                }
            ReadStringTable(std::move(pieces), bytes, *this);
            sst = true;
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
        RecordStore eof = globals.At(last).type == kEof ? globals.TakeFrom(last) : RecordStore();
        globals.Append(kSst, {});
        globals.Append(kExtSst, {});
        for (const RecordView& r : eof)
            globals.Append(r);
    }
    globals.Squeeze();
    ReadSheetsAndLinks();
    for (const RecordView& r : globals) {
        if (r.type != kName || r.data.size() < 15)
            continue;
        std::vector<NameRef> refs;
        if (FollowedName(r, refs))
            nameRefs.insert(nameRefs.end(), refs.begin(), refs.end());
    }
}

// The sheets' BOUNDSHEET records, and the links that names refer to sheets through: which
// SUPBOOK is this workbook's own, and the EXTERNSHEET entries.
void WorkbookData::ReadSheetsAndLinks() {
    int supBooks = 0;
    for (const RecordView& r : globals) {
        if (r.type == kBoundSheet)
            boundSheet.push_back(r.at);
        else if (r.type == kSupBook) {
            if (r.data.size() == 4 && Get16(r.data.constData() + 2) == 0x0401 && internalSupBook < 0)
                internalSupBook = supBooks;
            ++supBooks;
        } else if (r.type == kExternSheet && r.data.size() >= 2) {
            const int n = Get16(r.data.constData());
            for (int k = 0; k < n && 2 + 6 * k + 6 <= r.data.size(); ++k) {
                const char* p = r.data.constData() + 2 + 6 * k;
                xti.push_back(Xti{Get16(p), Get16(p + 2), Get16(p + 4)});
            }
        }
    }
}

namespace {

// Reads one worksheet substream into the model: the cell table becomes rows and cells, the
// records before and after it are kept as they are, with one placeholder for the merged areas.
class SheetParser {
public:
    SheetParser(WorkbookData& wb, SheetData& sheet, const RecordRange& records)
        : m_wb(wb), m_s(sheet), m_records(records),
          // The model may take at most twice the sheet's records (and a little more for a small
          // sheet): a sheet made of formatted empty cells, two bytes each in a MULBLANK, would
          // otherwise cost sixteen bytes a cell. No real sheet comes near.
          m_budget(2 * qint64(records.Bytes()) + (qint64(4) << 20)) {}

    void Run();

private:
    void Read(const RecordView& r);
    void ReadCellTableRecord(const RecordView& r);
    void AttachToFormula(const RecordView& r);
    void ReadCell(const RecordView& r);
    void ReadText(const RecordView& r, DataReader& dr, Cell& cell);
    void ReadFormula(const RecordView& r, DataReader& dr, int row, Cell& cell);
    void Place(int row, int col, const Cell& cell);
    void GrowRows(int row);
    void Spend(qint64 bytes);
    void KeepInTail(const RecordView& r);
    void SplitWithoutCellTable();
    void Close();
    void ReadLayout();

    WorkbookData& m_wb;
    SheetData& m_s;
    const RecordRange& m_records;
    const qint64 m_budget;
    qint64 m_spent = 0;
    int m_depth = 0;
    bool m_inCells = false;
    bool m_seenCells = false;
    // Records after the cell table; every MERGECELLS is read, one placeholder kept for them all.
    bool m_mergesPlaced = false;
    Formula* m_lastFormula = nullptr;
};

void SheetParser::Run() {
    const RecordView bof = *m_records.begin();
    m_s.modelled = bof.data.size() >= 4 && Get16(bof.data.constData() + 2) == 0x0010;
    if (!m_s.modelled) {
        m_s.head.AppendRange(m_records);
        return;
    }
    m_s.head.Reserve(m_records.Bytes());
    m_s.tail.Reserve(m_records.Bytes() + 4);
    for (const RecordView& r : m_records)
        Read(r);
    if (!m_seenCells)
        SplitWithoutCellTable();
    Close();
    ReadLayout();
}

void SheetParser::Read(const RecordView& r) {
    const bool nested = m_depth > 1 || (m_depth == 1 && r.type == kBof);
    if (r.type == kBof)
        ++m_depth;
    else if (r.type == kEof)
        --m_depth;
    if (nested || (m_depth == 0 && r.type == kEof)) {
        (m_seenCells ? m_s.tail : m_s.head).Append(r);
        return;
    }
    if (IsCellTableRecord(r.type)) {
        m_inCells = m_seenCells = true;
        ReadCellTableRecord(r);
        return;
    }
    m_lastFormula = nullptr;
    if (m_inCells || m_seenCells) {
        m_inCells = false;
        KeepInTail(r);
        return;
    }
    m_s.head.Append(r);
}

void SheetParser::ReadCellTableRecord(const RecordView& r) {
    if (r.type == kRow) {
        DataReader(r.data).Need(16);
        const int row = Get16(r.data.constData());
        GrowRows(row);
        m_s.rows[row].hasRecord = true;
        std::memcpy(m_s.rows[row].rec.data(), r.data.constData(), 16);
        return;
    }
    if (r.type == kDbCell)
        return;
    if (r.type == kString || r.type == kShrFmla || r.type == kArray || r.type == kTable) {
        AttachToFormula(r);
        return;
    }
    m_lastFormula = nullptr;
    ReadCell(r);
}

// STRING (the text a formula gave), SHRFMLA, ARRAY and TABLE belong to the FORMULA before them.
void SheetParser::AttachToFormula(const RecordView& r) {
    if (!m_lastFormula)
        return; // stray: nothing to attach it to
    AppendRecord(m_lastFormula->records, r.type, r.data);
    if (r.type == kString && r.data.size() >= 3) {
        DataReader sr(r.data);
        const quint16 cch = sr.U16();
        const quint8 flags = sr.U8();
        m_lastFormula->cached.kind = CellValue::Text;
        m_lastFormula->cached.text = sr.Chars(cch, flags & 1);
    }
}

// A cell record: row, column, then XF and value by its type.
void SheetParser::ReadCell(const RecordView& r) {
    DataReader dr(r.data);
    const int row = dr.U16();
    const int col = dr.U16();
    Cell cell;
    cell.col = quint16(col);
    switch (r.type) {
    case kBlank:
        cell.xf = dr.U16();
        Place(row, col, cell);
        break;
    case kNumber:
        cell.xf = dr.U16();
        dr.Need(8);
        cell.kind = KNumber;
        cell.number = GetDouble(r.data.constData() + 6);
        Place(row, col, cell);
        break;
    case kRk:
        cell.xf = dr.U16();
        cell.kind = KNumber;
        cell.number = DecodeRk(dr.U32());
        Place(row, col, cell);
        break;
    case kMulRk:
    case kMulBlank: {
        const int unit = r.type == kMulRk ? 6 : 2;
        const int n = int((r.data.size() - 6) / unit);
        for (int k = 0; k < n; ++k) {
            Cell c;
            c.col = quint16(col + k);
            c.xf = dr.U16();
            if (r.type == kMulRk) {
                c.kind = KNumber;
                c.number = DecodeRk(dr.U32());
            }
            Place(row, col + k, c);
        }
        break;
    }
    case kLabelSst: {
        cell.xf = dr.U16();
        const quint32 isst = dr.U32();
        if (isst >= m_wb.strings.Size())
            Damaged(QCoreApplication::translate("xls", "o celula numeste un text inexistent"));
        cell.kind = KString;
        cell.ref = isst;
        Place(row, col, cell);
        break;
    }
    case kLabel:
    case kRString:
        ReadText(r, dr, cell);
        Place(row, col, cell);
        break;
    case kBoolErr:
        cell.xf = dr.U16();
        cell.code = dr.U8();
        cell.kind = dr.U8() ? KError : KBool;
        Place(row, col, cell);
        break;
    case kFormula:
        ReadFormula(r, dr, row, cell);
        Place(row, col, cell);
        m_lastFormula = &m_s.formulas.back();
        break;
    }
}

// LABEL and RSTRING: XF, character count, flags, characters; RSTRING then its formatting runs.
void SheetParser::ReadText(const RecordView& r, DataReader& dr, Cell& cell) {
    cell.xf = dr.U16();
    const quint16 cch = dr.U16();
    const quint8 flags = dr.U8();
    const QString text = dr.Chars(cch, flags & 1);
    cell.kind = KString;
    if (r.type == kRString && dr.Pos() + 2 <= r.data.size()) {
        const quint16 runs = dr.U16();
        cell.ref = m_wb.strings.Add(text);
        m_wb.rich.insert(cell.ref, WorkbookData::Rich{dr.Raw(qsizetype(runs) * 4), {}});
    } else {
        cell.ref = m_wb.Intern(text);
    }
}

// FORMULA: row, column, XF, cached value (8), flags (2), chn (4), tokens.
void SheetParser::ReadFormula(const RecordView& r, DataReader& dr, int row, Cell& cell) {
    cell.xf = dr.U16();
    dr.Need(8);
    Formula f;
    f.row = row;
    AppendRecord(f.records, r.type, r.data);
    const char* v = r.data.constData() + 6;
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
    cell.ref = quint32(m_s.formulas.size());
    m_s.formulas.push_back(std::move(f));
}

void SheetParser::Place(int row, int col, const Cell& cell) {
    if (col >= Sheet::kMaxColumns)
        Damaged(QCoreApplication::translate("xls", "coloana %1 este in afara foii").arg(col + 1));
    GrowRows(row);
    Spend(sizeof(Cell));
    m_s.Put(row, col, cell);
}

void SheetParser::GrowRows(int row) {
    if (row >= int(m_s.rows.size())) {
        Spend(qint64(row + 1 - int(m_s.rows.size())) * qint64(sizeof(Row)));
        m_s.rows.resize(row + 1);
    }
}

void SheetParser::Spend(qint64 bytes) {
    m_spent += bytes;
    if (m_spent > m_budget)
        throw sc::Error(QCoreApplication::translate(
                            "xls", "Foaia \"%1\" are prea multe celule goale pentru un registru de listare; "
                                   "salvati sablonul fara randurile si coloanele formatate in plus")
                            .arg(m_s.name));
}

void SheetParser::KeepInTail(const RecordView& r) {
    if (r.type != kMergeCells) {
        m_s.tail.Append(r);
        return;
    }
    ReadMerges(r.data, m_s.merges);
    if (!m_mergesPlaced)
        m_s.tail.Append(kMergeCells, {});
    m_mergesPlaced = true;
}

// No cell table: the cells go after DIMENSIONS, else before WINDOW2, else before EOF.
void SheetParser::SplitWithoutCellTable() {
    qsizetype split = -1;
    for (const RecordView& r : m_s.head)
        if (r.type == kDimensions) {
            split = r.End();
            break;
        }
    if (split < 0)
        for (const RecordView& r : m_s.head)
            if (r.type == 0x023E || (r.End() == m_s.head.Bytes() && r.type == kEof)) {
                split = r.at;
                break;
            }
    const RecordStore rest = m_s.head.TakeFrom(split < 0 ? m_s.head.Bytes() : split);
    for (const RecordView& r : rest)
        KeepInTail(r);
}

void SheetParser::Close() {
    const qsizetype last = m_s.tail.LastAt();
    if (last < 0 || m_s.tail.At(last).type != kEof)
        m_s.tail.Append(kEof, {});
    m_s.head.Squeeze();
    m_s.tail.Squeeze();
    m_s.rows.shrink_to_fit();
    for (Row& row : m_s.rows)
        row.cells.shrink_to_fit();
}

// Page breaks, column formats and the default row height, read from the records before the cells.
void SheetParser::ReadLayout() {
    for (const RecordView& r : m_s.head) {
        if (r.type == kHorizontalPageBreaks && r.data.size() >= 2) {
            DataReader dr(r.data);
            const int n = dr.U16();
            for (int k = 0; k < n; ++k) {
                HorzBreak b;
                b.row = dr.U16();
                b.colStart = dr.U16();
                b.colEnd = dr.U16();
                m_s.breaks.push_back(b);
            }
        } else if (r.type == kColInfo && r.data.size() >= 10) {
            const char* d = r.data.constData();
            m_s.cols.push_back(SheetData::ColInfo{Get16(d), Get16(d + 2), Get16(d + 6)});
        } else if (r.type == kDefaultRowHeight && r.data.size() >= 4) {
            m_s.defaultRowHeight = Get16(r.data.constData() + 2);
        }
    }
}

} // namespace

void WorkbookData::ParseSheet(SheetData& s, const RecordRange& records) {
    SheetParser(*this, s, records).Run();
}

} // namespace xls
