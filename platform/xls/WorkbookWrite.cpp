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
    int blocks = 0;
    for (size_t i = 0; i < present.size(); ++i)
        if (i == 0 || (present[i] >> 5) != (present[i - 1] >> 5))
            ++blocks;

    qsizetype indexPos = -1, defColPos = 0;
    auto writeIndex = [&]() {
        indexPos = out.size();
        AppendRecord(out, kIndex, QByteArray(16 + 4 * blocks, '\0'));
    };
    auto writeDimensions = [&]() {
        QByteArray d;
        ByteWriter w(&d);
        const bool any = lastCellRow >= 0;
        w.U32(any ? quint32(firstCellRow) : 0);
        w.U32(any ? quint32(lastCellRow + 1) : 0);
        w.U16(any ? quint16(firstCol) : 0);
        w.U16(any ? quint16(lastCol + 1) : 0);
        w.U16(0);
        AppendRecord(out, kDimensions, d);
    };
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
                std::memset(p + 4, 0, 16);
                Put16(p + 10, quint16(s.defaultRowHeight));
                Put16(p + 16, 0x0100);
                Put16(p + 18, 0x000F);
            }
            Put16(p + 4, quint16(r));
            Put16(p + 6, row.cells.empty() ? 0 : row.cells.front().col);
            Put16(p + 8, row.cells.empty() ? 0 : quint16(row.cells.back().col + 1));
        }
        std::vector<qsizetype> cellPos;
        for (size_t i = b; i < e; ++i) {
            const int r = present[i];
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
                    if (cce >= 5 && len >= 27 && quint8(p[4 + 22]) == 0x01)
                        Put16(p + 4 + 23, quint16(Get16(p + 4 + 23) + delta));
                    qsizetype q = at + 4 + Get16(p + 2);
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
        qsizetype prev = rowStart + 20;
        for (size_t i = 0; i < cellPos.size(); ++i) {
            Put16(p + 8 + 2 * i, quint16(cellPos[i] - prev));
            prev = cellPos[i];
        }
        b = e;
    }

    auto writeMerges = [&]() {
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
        if (r.End() == s.tail.Bytes() && !mergesWritten)
            writeMerges();
        AppendRecord(out, r.type, r.data);
    }

    // INDEX: reserved, first row, last row + 1, position of DEFCOLWIDTH, DBCELL positions.
    char* ix = out.data() + indexPos + 4;
    Put32(ix + 4, present.empty() ? 0 : quint32(present.front()));
    Put32(ix + 8, present.empty() ? 0 : quint32(present.back() + 1));
    Put32(ix + 12, quint32(defColPos));
    for (size_t i = 0; i < dbCells.size(); ++i)
        Put32(ix + 16 + 4 * i, dbCells[i]);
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
