// The model of a workbook between reading and writing: the sheets' cells, rows, merged areas
// and breaks, the string table and the names, beside the records kept as they were read.
#pragma once

#include "platform/xls/CompoundFile.h"
#include "platform/xls/Workbook.h"
#include "platform/xls/WorkbookRecords.h"

#include "platform/base/Error.h"

#include <QCoreApplication>
#include <QHash>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace xls {

// The workbook's texts. Those of the string table, read once, lie back to back in one buffer:
// a text costs its characters and one offset, however many there are (a table may hold millions
// of short or empty ones). Texts given later (cells read as LABEL, texts written) are each their
// own string, shared with the index that finds them again.
class StringPool {
public:
    // While the string table is read, before any Add.
    quint32 AddPacked(QStringView s) {
        if (!m_added.empty())
            return Add(s.toString());
        m_starts.push_back(quint32(m_chars.size()));
        m_chars.append(s);
        return quint32(m_starts.size() - 1);
    }
    quint32 Add(const QString& s) {
        m_added.push_back(s);
        return Size() - 1;
    }
    QStringView At(quint32 i) const {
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
    quint16 col = 0;
    quint16 xf = 15;
    quint8 kind = KBlank;
    quint8 code = 0; // boolean or error value
    union {
        double number = 0; // KNumber
        quint32 ref;       // KString: string pool index; KFormula: formula index
    };
};
static_assert(sizeof(Cell) == 16);

struct Row {
    bool hasRecord = false;
    std::array<char, 16> rec{};
    std::vector<Cell> cells;
};

struct Formula {
    QByteArray records; // FORMULA and the records that belong to it, with their headers
    int row = 0;        // the row it was read at, for moving its own references along
    CellValue cached;
};

struct HorzBreak {
    int row, colStart, colEnd;
};

struct NameRef {
    qsizetype record; // header position in the globals
    int offset;       // of the token within the record's data
    bool area;
};

struct Xti {
    int supBook, first, last;
};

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

    // Defined here so that they inline: every cell read or written goes through them.
    Cell* Find(int r, int c) {
        if (r < 0 || r >= int(rows.size()))
            return nullptr;
        auto& cells = rows[r].cells;
        auto it = std::lower_bound(cells.begin(), cells.end(), c, [](const Cell& x, int col) { return x.col < col; });
        return it != cells.end() && it->col == c ? &*it : nullptr;
    }
    Cell& FindOrCreate(int r, int c) {
        if (r < 0 || r >= Sheet::kMaxRows || c < 0 || c >= Sheet::kMaxColumns)
            throw sc::Error(QCoreApplication::translate("xls", "Celula (%1, %2) este in afara foii de calcul")
                                .arg(r + 1)
                                .arg(c + 1));
        if (r >= int(rows.size()))
            rows.resize(r + 1);
        auto& cells = rows[r].cells;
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
    void Put(int r, int c, const Cell& cell) { FindOrCreate(r, c) = cell; }
};

struct WorkbookData {
    CompoundFile container;
    RecordStore globals; // SST and EXTSST are placeholders, rebuilt on save
    std::vector<std::unique_ptr<SheetData>> sheets;
    std::vector<qsizetype> boundSheet; // header position of each sheet's BOUNDSHEET in globals
    StringPool strings;
    QHash<QString, quint32> stringIndex; // the texts that cells were given, to share them
    struct Rich {
        QByteArray runs, ext;
    };
    QHash<quint32, Rich> rich;
    std::vector<NameRef> nameRefs;
    std::vector<Xti> xti;
    int internalSupBook = -1;

    quint32 Intern(const QString& s) {
        auto it = stringIndex.constFind(s);
        if (it != stringIndex.constEnd())
            return it.value();
        const quint32 i = strings.Add(s);
        stringIndex.insert(s, i);
        return i;
    }

    void ParseGlobals(const RecordRange& records);
    void ReadSheetsAndLinks();
    void ParseSheet(SheetData& sheet, const RecordRange& records);
    void ShiftNames(int sheet, int at, int count, bool insert);
    void CheckSheetName(const QString& name, const SheetData* self) const;
    void SpliceGlobals(qsizetype at, qsizetype removed, quint16 type, const QByteArray& data);
    void CopySheetNames(int source, int copy);
    QByteArray Serialize() const;
};

} // namespace xls
