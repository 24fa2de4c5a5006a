// The statistics workbook: a sheet per table (and further sheets for a table past a sheet's
// rows), under a head with the organisation, the table's title and the period. Built from its own
// records rather than the listing template, whose columns and print titles fit the register.
#include "store/Statistics.h"

#include "platform/base/Error.h"
#include "platform/xls/Bytes.h"
#include "platform/xls/RecordBuilders.h"
#include "platform/xls/Workbook.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

using xls::ByteWriter;
using xls::Record;
using namespace xls::build;

namespace {

// Rows 1-3 name the organisation, the table and the period; row 5 holds the column heads, which
// stay in view and are printed on every page; the figures start on row 6.
constexpr int kHeadRow = 5;
constexpr int kRowsPerSheet = xls::Sheet::kMaxRows - kHeadRow;

// Cell formats (XF indexes) after the 15 style XFs and the default cell format 15.
constexpr int kXfBold = 16;
constexpr int kXfHead = 17;

struct Part {
    const StatisticsTable* table;
    qsizetype first; // first row of the table on this sheet
    qsizetype count;
    QString name;
};

std::vector<Record> Globals(const std::vector<Part>& parts) {
    std::vector<Record> g;
    g.push_back(Bof(0x0005));
    g.push_back(Word(0x0042, 1200)); // CODEPAGE: UTF-16
    g.push_back(Window1());
    g.push_back(Word(0x0022, 0)); // DATE1904 off
    g.push_back(Word(0x000E, 1)); // PRECISION: full
    // Fonts 0-3 are the defaults and number 4 is never stored, so the bold font is number 5.
    const QString arial = QStringLiteral("Arial");
    for (int i = 0; i < 4; ++i)
        g.push_back(Font(arial, 10, false));
    g.push_back(Font(arial, 10, true));
    for (int i = 0; i < 15; ++i)
        g.push_back(Xf(0, 0, true));
    g.push_back(Xf(0, 0, false));
    g.push_back(Xf(5, 0, false));                              // kXfBold
    g.push_back(Xf(5, 0, false, XfAlign::Centre, true, true)); // kXfHead
    g.push_back({0x0293, Bytes([](ByteWriter& w) {             // STYLE: built-in "Normal"
                     w.U16(0x8000);
                     w.U8(0);
                     w.U8(0xFF);
                 })});
    for (const Part& p : parts)
        g.push_back({0x0085, Bytes([&](ByteWriter& w) { // BOUNDSHEET (position set when laid out)
                         w.U32(0);
                         w.U8(0);
                         w.U8(0);
                         w.String8(p.name);
                     })});
    g.push_back({0x008C, Bytes([](ByteWriter& w) { // COUNTRY
                     w.U16(40);
                     w.U16(40);
                 })});
    g.push_back({0x01AE, Bytes([&](ByteWriter& w) { // SUPBOOK: this workbook
                     w.U16(quint16(parts.size()));
                     w.U16(0x0401);
                 })});
    g.push_back({0x0017, Bytes([&](ByteWriter& w) { // EXTERNSHEET: reference n is sheet n
                     w.U16(quint16(parts.size()));
                     for (size_t n = 0; n < parts.size(); ++n) {
                         w.U16(0);
                         w.U16(quint16(n));
                         w.U16(quint16(n));
                     }
                 })});
    // NAME: the built-in Print_Titles (code 7) of each sheet, its head row across all columns, as
    // a 3-D area (tArea3d 0x3B: reference, first and last row, first and last column).
    for (size_t n = 0; n < parts.size(); ++n)
        g.push_back({0x0018, Bytes([&](ByteWriter& w) {
                         w.U16(0x0020);
                         w.U8(0);
                         w.U8(1);
                         w.U16(11);
                         w.U16(0);
                         w.U16(quint16(n + 1));
                         w.U32(0);
                         w.U8(0);
                         w.U8(0x07);
                         w.U8(0x3B);
                         w.U16(quint16(n));
                         w.U16(kHeadRow - 1);
                         w.U16(kHeadRow - 1);
                         w.U16(0);
                         w.U16(0xFF);
                     })});
    g.push_back({0x000A, {}});
    return g;
}

// The width a column needs for its longest text, in characters.
QList<int> Widths(const StatisticsTable& t) {
    QList<int> widths;
    for (const QString& head : t.heads)
        widths.append(int(head.size()));
    for (const QVariantList& row : t.rows)
        for (qsizetype c = 0; c < row.size(); ++c) {
            if (c >= widths.size())
                widths.append(0);
            if (!row[c].isNull())
                widths[c] = std::max(widths[c], int(row[c].toString().size()));
        }
    return widths;
}

std::vector<Record> SheetRecords(const QList<int>& widths, bool first) {
    std::vector<Record> s;
    s.push_back(Bof(0x0010));
    s.push_back({0x020B, {}}); // INDEX, rebuilt on save
    for (Record& r : SheetOptions())
        s.push_back(std::move(r));
    s.push_back({0x0225, Bytes([](ByteWriter& w) { // DEFAULTROWHEIGHT 12.75 pt
                     w.U16(0);
                     w.U16(255);
                 })});
    s.push_back(Word(0x0081, 0x04C1));
    s.push_back({0x0014, {}});
    s.push_back({0x0015, Bytes([](ByteWriter& w) { // FOOTER
                     //: page footer: &R right-aligned, &P page number, &N number of pages
                     w.String16(QCoreApplication::translate("statistics", "&Rpag.&P / &N"));
                 })});
    s.push_back(Word(0x0083, 0));
    s.push_back(Word(0x0084, 0));
    // SETUP: A4, 100 %, first page 1, fit 1 wide, portrait with valid printer settings.
    s.push_back({0x00A1, Bytes([](ByteWriter& w) {
                     w.U16(9);
                     w.U16(100);
                     w.U16(1);
                     w.U16(1);
                     w.U16(0);
                     w.U16(0x0002);
                     w.U16(600);
                     w.U16(600);
                     w.F64(0.3);
                     w.F64(0.3);
                     w.U16(1);
                 })});
    s.push_back(Word(0x0055, 8)); // DEFCOLWIDTH
    for (qsizetype c = 0; c < widths.size(); ++c)
        s.push_back({0x007D, Bytes([&](ByteWriter& w) { // COLINFO: width in 1/256 of a character
                         const int chars = std::clamp(widths[c] + 2, 10, 255);
                         w.U16(quint16(c));
                         w.U16(quint16(c));
                         w.U16(quint16(chars * 256));
                         w.U16(15);
                         w.U16(0x0002);
                         w.U16(0);
                     })});
    s.push_back({0x0200, QByteArray(14, '\0')}); // DIMENSIONS, rebuilt on save
    // The head down to the column heads stays in view.
    for (Record& r : FrozenRows(kHeadRow, first))
        s.push_back(std::move(r));
    s.push_back({0x00E5, {}}); // MERGECELLS, written from the model
    s.push_back({0x000A, {}});
    return s;
}

} // namespace

namespace statistics {

void WriteStatisticsWorkbook(const QList<StatisticsTable>& tables, const QString& organisation, const QString& period,
                             const QString& path) {
    // A table longer than a sheet goes on over further sheets, "Pe luni (2)" and on.
    std::vector<Part> parts;
    for (const StatisticsTable& t : tables) {
        const qsizetype sheets = std::max<qsizetype>(1, (t.rows.size() + kRowsPerSheet - 1) / kRowsPerSheet);
        for (qsizetype k = 0; k < sheets; ++k) {
            const QString suffix = k == 0 ? QString() : QStringLiteral(" (%1)").arg(k + 1);
            parts.push_back({&t, k * kRowsPerSheet,
                             std::min<qsizetype>(kRowsPerSheet, t.rows.size() - k * kRowsPerSheet),
                             t.title.left(31 - suffix.size()) + suffix});
        }
    }
    if (parts.size() > 0xFFFF)
        throw sc::Error(QCoreApplication::translate(
            "statistics", "Statisticile au prea multe randuri pentru un registru de calcul .xls."));
    std::vector<std::vector<Record>> sheets;
    for (size_t n = 0; n < parts.size(); ++n)
        sheets.push_back(SheetRecords(Widths(*parts[n].table), n == 0));
    xls::Workbook book = xls::Workbook::FromRecords(Globals(parts), std::move(sheets));
    for (size_t n = 0; n < parts.size(); ++n) {
        const Part& p = parts[n];
        const StatisticsTable& t = *p.table;
        xls::Sheet out = book.SheetAt(int(n) + 1);
        out.WriteText(1, 1, organisation);
        out.SetFormat(1, 1, kXfBold);
        //: the title of a table continued on a further sheet
        out.WriteText(
            2, 1, p.first == 0 ? t.title : QCoreApplication::translate("statistics", "%1 (continuare)").arg(t.title));
        out.SetFormat(2, 1, kXfBold);
        out.WriteText(3, 1, period);
        for (int c = 0; c < t.heads.size(); ++c) {
            out.WriteText(kHeadRow, c + 1, t.heads[c]);
            out.SetFormat(kHeadRow, c + 1, kXfHead);
        }
        int row = kHeadRow + 1;
        for (qsizetype r = p.first; r < p.first + p.count; ++r, ++row) {
            const QVariantList& values = t.rows[r];
            for (int c = 0; c < values.size(); ++c) {
                const QVariant& v = values[c];
                if (v.isNull())
                    continue; // nothing to show: the cell stays empty
                if (v.typeId() == QMetaType::QString)
                    out.WriteText(row, c + 1, v.toString());
                else
                    out.WriteInteger(row, c + 1, v.toLongLong());
            }
        }
    }
    book.Save(path);
}

} // namespace statistics
