#pragma once

#include "platform/xls/Bytes.h"
#include "platform/xls/Workbook.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

// BIFF8 records for workbooks built from scratch (Workbook::FromRecords): the built-in listing
// template and the statistics workbook.
namespace xls::build {

QByteArray Bytes(const std::function<void(ByteWriter&)>& fill);
Record Word(quint16 type, quint16 value);
Record Double(quint16 type, double value);
// BOF of BIFF8: kind 0x0005 the workbook globals, 0x0010 a worksheet.
Record Bof(quint16 kind);
// WINDOW1 of the globals: position, size, tabs shown, the first sheet active.
Record Window1();
// FONT of the East European character set (0xEE), automatic colour.
Record Font(const QString& name, int points, bool bold);
// XF (20 bytes): font, number format, a style (parent of cells) or a cell of style 0, horizontal
// alignment, wrap, thin borders on all four sides; vertical alignment bottom.
enum class XfAlign { General = 0, Left = 1, Centre = 2 };
Record Xf(int font, int format, bool style, XfAlign align = XfAlign::General, bool wrap = false, bool borders = false);
// A worksheet's calculation and print options as Excel writes them: CALCCOUNT, CALCMODE,
// REFMODE, ITERATION, DELTA, SAVERECALC, PRINTHEADERS, PRINTGRIDLINES, GRIDSET, GUTS.
std::vector<Record> SheetOptions();
// WINDOW2, PANE and SELECTION: the grid shown with the first `rows` rows frozen (no split line),
// the selection in the lower pane; `selected` for the sheet that opens first.
std::vector<Record> FrozenRows(int rows, bool selected);

} // namespace xls::build
