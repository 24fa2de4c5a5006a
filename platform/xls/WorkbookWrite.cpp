// Writing the model back to a workbook stream: the shared string table, each sheet's cell table
// with its row blocks and index, and the records kept as they were read.
#include "platform/xls/WorkbookData.h"

#include <cmath>
#include <cstring>

namespace xls {

namespace {

// Appends the shared string table as SST and CONTINUE records, keeping each string's header
// (count, flags, run count, extension size) and first character in one record, and starting
// every continued run of characters with its flags byte. Notes, every `bucket` strings, the
// stream position and in-record offset of the string for EXTSST.
struct SstWriter {
    QByteArray& out;
    qsizetype recordStart = -1;
    std::vector<std::pair<quint32, quint16>> marks;

    qsizetype Left() const { return kMaxRecordData - (out.size() - recordStart - 4); }
    void Begin(quint16 type) {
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
    const quint32 bucket = std::max<quint32>(8, quint32((order.size() + 127) / 128));
    for (size_t k = 0; k < order.size(); ++k) {
        const quint32 index = order[k];
        const QString text = wb.strings.At(index).left(32767).toString();
        const auto rich = wb.rich.constFind(index);
        const bool hasRich = rich != wb.rich.constEnd();
        const int runs = hasRich ? int(rich->runs.size() / 4) : 0;
        const QByteArray ext = hasRich ? rich->ext : QByteArray();
        const bool wide = !FitsCompressed(text);
        const int headerSize = 3 + (runs ? 2 : 0) + (ext.isEmpty() ? 0 : 4) + (wide ? 2 : 1);
        if (w.Left() < headerSize)
            w.Continue();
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
    const qsizetype at = out.size();
    out.resize(at + n);
    return out.data() + at;
}

// Writes one worksheet substream from the model: the records before the cell table as they were
// read (with INDEX, DIMENSIONS and the page breaks rebuilt), the cell table in row blocks of 32
// rows each closed by its DBCELL, the records after it with the merged areas rebuilt, and last
// the INDEX filled with the blocks' positions.
class SheetWriter {
public:
    SheetWriter(QByteArray& out, const SheetData& s, const std::vector<quint32>& remap)
        : m_out(out), m_s(s), m_remap(remap) {}

    void Run();

private:
    void Survey();
    void WriteHead();
    void WriteIndex();
    void WriteDimensions();
    void WritePageBreaks(const RecordView& r);
    void WriteRowBlock(size_t b, size_t e);
    void WriteRows(size_t b, size_t e);
    void WriteCell(int r, const Cell& c);
    void WriteFormula(int r, const Cell& c);
    void WriteDbCell(qsizetype rowStart, const std::vector<qsizetype>& cellPos);
    void WriteTail();
    void WriteMerges();
    void FillIndex();

    QByteArray& m_out;
    const SheetData& m_s;
    const std::vector<quint32>& m_remap;
    // Rows that are written: those with a record of their own or with cells.
    std::vector<int> m_present;
    int m_firstCellRow = -1, m_lastCellRow = -1, m_firstCol = 256, m_lastCol = -1;
    int m_blocks = 0;
    qsizetype m_indexPos = -1, m_defColPos = 0;
    std::vector<quint32> m_dbCells;
};

void SheetWriter::Run() {
    if (!m_s.modelled) {
        m_out.append(m_s.head.Raw());
        return;
    }
    Survey();
    WriteHead();
    for (size_t b = 0; b < m_present.size();) {
        size_t e = b;
        while (e < m_present.size() && (m_present[e] >> 5) == (m_present[b] >> 5))
            ++e;
        WriteRowBlock(b, e);
        b = e;
    }
    WriteTail();
    FillIndex();
}

void SheetWriter::Survey() {
    for (int r = 0; r < int(m_s.rows.size()); ++r) {
        const Row& row = m_s.rows[r];
        if (!row.hasRecord && row.cells.empty())
            continue;
        m_present.push_back(r);
        if (!row.cells.empty()) {
            if (m_firstCellRow < 0)
                m_firstCellRow = r;
            m_lastCellRow = r;
            m_firstCol = std::min<int>(m_firstCol, row.cells.front().col);
            m_lastCol = std::max<int>(m_lastCol, row.cells.back().col);
        }
    }
    for (size_t i = 0; i < m_present.size(); ++i)
        if (i == 0 || (m_present[i] >> 5) != (m_present[i - 1] >> 5))
            ++m_blocks;
}

// The records before the cell table pass through; INDEX goes right after BOF when the sheet had
// none, DIMENSIONS at the end of them when it had none.
void SheetWriter::WriteHead() {
    bool hasIndex = false, hasDimensions = false;
    for (const RecordView& r : m_s.head) {
        hasIndex |= r.type == kIndex;
        hasDimensions |= r.type == kDimensions;
    }
    for (const RecordView& r : m_s.head) {
        switch (r.type) {
        case kIndex:
            WriteIndex();
            break;
        case kDimensions:
            WriteDimensions();
            break;
        case kDefColWidth:
            m_defColPos = m_out.size();
            AppendRecord(m_out, r.type, r.data);
            break;
        case kHorizontalPageBreaks:
            WritePageBreaks(r);
            break;
        default:
            AppendRecord(m_out, r.type, r.data);
        }
        if (r.at == 0 && !hasIndex)
            WriteIndex();
    }
    if (!hasDimensions)
        WriteDimensions();
}

// Its room only; FillIndex writes it once the blocks are placed.
void SheetWriter::WriteIndex() {
    m_indexPos = m_out.size();
    AppendRecord(m_out, kIndex, QByteArray(16 + 4 * m_blocks, '\0'));
}

void SheetWriter::WriteDimensions() {
    QByteArray d;
    ByteWriter w(&d);
    const bool any = m_lastCellRow >= 0;
    w.U32(any ? quint32(m_firstCellRow) : 0);
    w.U32(any ? quint32(m_lastCellRow + 1) : 0);
    w.U16(any ? quint16(m_firstCol) : 0);
    w.U16(any ? quint16(m_lastCol + 1) : 0);
    w.U16(0);
    AppendRecord(m_out, kDimensions, d);
}

void SheetWriter::WritePageBreaks(const RecordView& r) {
    QByteArray d;
    ByteWriter w(&d);
    w.U16(quint16(m_s.breaks.size()));
    for (const HorzBreak& b : m_s.breaks) {
        w.U16(quint16(b.row));
        w.U16(quint16(b.colStart));
        w.U16(quint16(b.colEnd));
    }
    AppendRecord(m_out, r.type, d);
}

// The rows present[b, e), all in one block of 32: their ROW records, their cells, their DBCELL.
void SheetWriter::WriteRowBlock(size_t b, size_t e) {
    const qsizetype rowStart = m_out.size();
    WriteRows(b, e);
    std::vector<qsizetype> cellPos;
    for (size_t i = b; i < e; ++i) {
        const int r = m_present[i];
        cellPos.push_back(m_out.size());
        for (const Cell& c : m_s.rows[r].cells)
            WriteCell(r, c);
    }
    WriteDbCell(rowStart, cellPos);
}

void SheetWriter::WriteRows(size_t b, size_t e) {
    for (size_t i = b; i < e; ++i) {
        const int r = m_present[i];
        const Row& row = m_s.rows[r];
        char* p = Grow(m_out, 20);
        Put16(p, kRow);
        Put16(p + 2, 16);
        if (row.hasRecord) {
            std::memcpy(p + 4, row.rec.data(), 16);
        } else {
            std::memset(p + 4, 0, 16);
            Put16(p + 10, quint16(m_s.defaultRowHeight));
            Put16(p + 16, 0x0100);
            Put16(p + 18, 0x000F);
        }
        Put16(p + 4, quint16(r));
        Put16(p + 6, row.cells.empty() ? 0 : row.cells.front().col);
        Put16(p + 8, row.cells.empty() ? 0 : quint16(row.cells.back().col + 1));
    }
}

// A cell record's first ten bytes: type, length of the data, row, column, XF. Returns where the
// cell's value goes.
char* CellRecord(QByteArray& out, quint16 type, quint16 valueBytes, int r, const Cell& c) {
    char* p = Grow(out, 10 + valueBytes);
    Put16(p, type);
    Put16(p + 2, quint16(6 + valueBytes));
    Put16(p + 4, quint16(r));
    Put16(p + 6, c.col);
    Put16(p + 8, c.xf);
    return p + 10;
}

// One cell record: header, row, column, XF, then the value by the cell's kind.
void SheetWriter::WriteCell(int r, const Cell& c) {
    switch (c.kind) {
    case KBlank:
        CellRecord(m_out, kBlank, 0, r, c);
        break;
    case KNumber: {
        bool ok;
        const quint32 rk = EncodeRk(c.number, &ok);
        if (ok)
            Put32(CellRecord(m_out, kRk, 4, r, c), rk);
        else
            std::memcpy(CellRecord(m_out, kNumber, 8, r, c), &c.number, 8);
        break;
    }
    case KString:
        Put32(CellRecord(m_out, kLabelSst, 4, r, c), m_remap[c.ref]);
        break;
    case KBool:
    case KError: {
        char* v = CellRecord(m_out, kBoolErr, 2, r, c);
        v[0] = char(c.code);
        v[1] = char(c.kind == KError ? 1 : 0);
        break;
    }
    case KFormula:
        WriteFormula(r, c);
        break;
    }
}

// The formula moves with its cell; a shared or array formula's own range and a reference to it
// move by the same number of rows.
void SheetWriter::WriteFormula(int r, const Cell& c) {
    const Formula& f = m_s.formulas[c.ref];
    const int delta = r - f.row;
    const qsizetype at = m_out.size();
    m_out.append(f.records);
    char* p = m_out.data() + at;
    Put16(p + 4, quint16(r));
    Put16(p + 6, c.col);
    Put16(p + 8, c.xf);
    // FORMULA data: cached value at 6, flags at 14, chn at 16, cce at 20, then the tokens; a
    // PtgExp (0x01) first names the row of its shared formula.
    const int len = Get16(p + 2);
    const int cce = len >= 22 ? Get16(p + 4 + 20) : 0;
    if (cce >= 5 && len >= 27 && quint8(p[4 + 22]) == 0x01)
        Put16(p + 4 + 23, quint16(Get16(p + 4 + 23) + delta));
    qsizetype q = at + 4 + Get16(p + 2);
    while (q < m_out.size()) {
        char* h = m_out.data() + q;
        const quint16 type = Get16(h), len = Get16(h + 2);
        if ((type == kShrFmla || type == kArray || type == kTable) && len >= 4) {
            Put16(h + 4, quint16(Get16(h + 4) + delta));
            Put16(h + 6, quint16(Get16(h + 6) + delta));
        }
        q += 4 + len;
    }
}

// DBCELL: offset back to the block's first ROW, then for each row the offset of its first cell
// (from the end of the first ROW, then from the previous row's first cell).
void SheetWriter::WriteDbCell(qsizetype rowStart, const std::vector<qsizetype>& cellPos) {
    const qsizetype db = m_out.size();
    m_dbCells.push_back(quint32(db));
    char* p = Grow(m_out, 8 + 2 * int(cellPos.size()));
    Put16(p, kDbCell);
    Put16(p + 2, quint16(4 + 2 * cellPos.size()));
    Put32(p + 4, quint32(db - rowStart));
    qsizetype prev = rowStart + 20;
    for (size_t i = 0; i < cellPos.size(); ++i) {
        Put16(p + 8 + 2 * i, quint16(cellPos[i] - prev));
        prev = cellPos[i];
    }
}

// The records after the cell table pass through; the merged areas go in place of their
// placeholder, or before the closing EOF when the sheet had none.
void SheetWriter::WriteTail() {
    bool mergesWritten = false;
    for (const RecordView& r : m_s.tail) {
        if (r.type == kMergeCells) {
            WriteMerges();
            mergesWritten = true;
            continue;
        }
        if (r.End() == m_s.tail.Bytes() && !mergesWritten)
            WriteMerges();
        AppendRecord(m_out, r.type, r.data);
    }
}

void SheetWriter::WriteMerges() {
    for (size_t m = 0; m < m_s.merges.size(); m += 1026) {
        const size_t n = std::min<size_t>(1026, m_s.merges.size() - m);
        QByteArray d;
        ByteWriter w(&d);
        w.U16(quint16(n));
        for (size_t k = m; k < m + n; ++k) {
            w.U16(quint16(m_s.merges[k].firstRow));
            w.U16(quint16(m_s.merges[k].lastRow));
            w.U16(quint16(m_s.merges[k].firstCol));
            w.U16(quint16(m_s.merges[k].lastCol));
        }
        AppendRecord(m_out, kMergeCells, d);
    }
}

// INDEX: reserved, first row, last row + 1, position of DEFCOLWIDTH, DBCELL positions.
void SheetWriter::FillIndex() {
    char* ix = m_out.data() + m_indexPos + 4;
    Put32(ix + 4, m_present.empty() ? 0 : quint32(m_present.front()));
    Put32(ix + 8, m_present.empty() ? 0 : quint32(m_present.back() + 1));
    Put32(ix + 12, quint32(m_defColPos));
    for (size_t i = 0; i < m_dbCells.size(); ++i)
        Put32(ix + 16 + 4 * i, m_dbCells[i]);
}

void WriteSheet(QByteArray& out, const SheetData& s, const std::vector<quint32>& remap) {
    SheetWriter(out, s, remap).Run();
}

} // namespace

QByteArray WorkbookData::Serialize() const {
    for (const auto& s : sheets)
        if (s->rows.size() > size_t(Sheet::kMaxRows) && Sheet(s.get()).RowCount() > Sheet::kMaxRows)
            throw sc::Error(Sheet::RowLimitMessage());
    // Strings in the order the cells first use them; unused ones are dropped, and a text of the
    // table that cells were also given as a new text is written once.
    std::vector<quint32> remap(strings.Size(), 0xFFFFFFFF);
    std::vector<quint32> order;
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
    estimate += globals.Bytes();
    for (const auto& s : sheets) {
        estimate += s->head.Bytes() + s->tail.Bytes();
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
        if (i < boundPos.size() && globals.At(boundSheet[i]).data.size() >= 4)
            Put32(out.data() + boundPos[i], quint32(out.size()));
        WriteSheet(out, *sheets[i], remap);
    }
    return out;
}

} // namespace xls
