#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace xls {

// One BIFF8 record: its type and its data, without the 4-byte header.
struct Record {
    quint16 type = 0;
    QByteArray data;
};

// What a cell holds, as read.
struct CellValue {
    enum Kind { Empty, Text, Number, Boolean, ErrorCode };
    Kind kind = Empty;
    QString text;
    double number = 0;
    // The value as text: numbers without trailing zeros, booleans as TRUE/FALSE.
    QString ToText() const;
};

// A rectangle of cells, 0-based and inclusive.
struct Area {
    int firstRow = 0, lastRow = 0, firstCol = 0, lastCol = 0;
    bool operator==(const Area& o) const = default;
};

struct WorkbookData;
struct SheetData;

// A worksheet of a workbook. Rows and columns are 1-based, as the filler counts them.
class Sheet {
public:
    static constexpr int kMaxRows = 65536;
    static constexpr int kMaxColumns = 256;

    QString Name() const;
    // Renames the sheet (its BOUNDSHEET in the globals). Throws sc::Error for a name Excel
    // refuses: empty, over 31 characters, holding one of : \ / ? * [ ], or taken by another sheet.
    void Rename(const QString& name);
    // Last row and column that hold a value (0 for an empty sheet).
    int LastUsedRow() const;
    int LastUsedColumn() const;
    // Rows up to the last one with a cell or a row record of its own (formatted rows count).
    int RowCount() const;
    static QString RowLimitMessage();

    // The cells that hold a value, row by row, left to right (1-based row and column). Scans
    // visit these instead of every position of the used range.
    std::vector<std::pair<int, int>> ValueCells() const;
    CellValue Read(int row, int col) const;
    // The XF index (cell format) of the cell; -1 when there is no cell record.
    int Format(int row, int col) const;

    // Writers keep the cell's format; a new cell takes its column's default format. An empty
    // text leaves a blank cell.
    void WriteText(int row, int col, const QString& text);
    void WriteInteger(int row, int col, qint64 value);
    void WriteNumber(int row, int col, double value);
    void WriteBlank(int row, int col);
    void SetFormat(int row, int col, int xf); // creates a blank cell when missing

    // Row height in twips, or -1 when the row has no record of its own (default height).
    int RowHeight(int row) const;
    void SetRowHeight(int row, int twips);

    // Inserts `count` copies of row `source` before row `at`: the rows from `at` on move down,
    // taking merged areas, page breaks and defined names (print titles) along. A copy keeps the
    // texts, formats and height of the source, and its merged areas that lie within that row.
    // Throws sc::Error (Romanian) when the sheet would pass 65,536 rows; nothing changes then.
    void InsertRowCopies(int source, int at, int count);
    void DeleteRows(int at, int count);

    std::vector<Area> MergedAreas() const;
    void AddMergedArea(const Area& area);
    std::vector<int> HorizontalPageBreaks() const; // 0-based first rows after each break

private:
    friend class Workbook;
    friend struct WorkbookData;
    explicit Sheet(SheetData* d) : m_d(d) {}
    SheetData* m_d;
};

// An Excel 97-2003 workbook: the compound file with its "Workbook" stream of BIFF8 records.
// Records the model does not interpret are written back byte for byte; cells, rows, merged
// areas, dimensions, row blocks with DBCELL and INDEX, the shared string table and the sheet
// offsets are rebuilt on save.
class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    // Throw sc::Error with a clear text on a missing, damaged, encrypted or older-format file.
    static Workbook Open(const QString& path);
    static Workbook FromBytes(const QByteArray& file);
    // From record lists: globals (with one BOUNDSHEET per sheet, in order) and each sheet's
    // substream from its BOF to its EOF. Used to build workbooks from scratch.
    static Workbook FromRecords(std::vector<Record> globals, std::vector<std::vector<Record>> sheets);

    int SheetCount() const;
    Sheet SheetAt(int number); // 1-based
    // Adds, after the last sheet, a worksheet that is a copy of sheet `number` as it is now:
    // its records (formats, column widths, page setup, panes), cells, rows, merged areas and page
    // breaks, under `name` (checked as by Rename). The copy is not selected. Defined names of the
    // source (print titles) stay with the source.
    Sheet CopySheet(int number, const QString& name);

    QByteArray WorkbookStream() const;
    QByteArray ToBytes() const;
    // Writes the whole file beside the target and renames it over, so a failure leaves no
    // partial file.
    void Save(const QString& path) const;

    // The largest file Open reads.
    static constexpr qint64 kMaxFileBytes = qint64(128) * 1024 * 1024;

private:
    static Workbook FromFile(QByteArray file);
    static Workbook FromStream(const QByteArray& stream);

    std::unique_ptr<WorkbookData> m_d;
};

} // namespace xls
