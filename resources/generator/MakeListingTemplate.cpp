// Writes the built-in listing template "ModelR.xls" at build time: one sheet "ModelR" with the
// organisation markers, the register's column titles, the marked data row, its formats, A4
// landscape page setup and rows 6-7 as print titles.
#include "platform/base/Error.h"
#include "platform/xls/Bytes.h"
#include "platform/xls/RecordBuilders.h"
#include "platform/xls/Workbook.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <vector>

using xls::ByteWriter;
using xls::Record;
using namespace xls::build;

namespace {

using Align = XfAlign;
constexpr Align General = XfAlign::General, Left = XfAlign::Left, Centre = XfAlign::Centre;

// Numbers of cell formats, not the formats themselves: each is the position of an XF record among
// those pushed in main. Moving or inserting an XF there shifts the numbers after it.
struct Formats {
    int unitate, detalii, registru, perioada, group, head, headWrap, sub, dataWrap, dataDate, dataPlain, dataLeft, dbf;
};

} // namespace

// Builds the workbook in two stages. Raw records come first, for the workbook and then for its one
// sheet; the model made from them then takes row heights, cells and merged areas, and Save writes
// the result. The exit code is 0 only after Save returned; a wrong argument count or an exception
// gives 1, so a build step can stop on it.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: make-listing-template OUT.xls\n", stderr);
        return 1;
    }
    try {
        // Workbook-wide records, in file order: BOF opens the list and EOF (0x000A) closes it.
        // Fonts and XFs are referred to by position, so their order here is part of the data.
        std::vector<Record> g;
        g.push_back(Bof(0x0005));
        g.push_back(Word(0x0042, 1200)); // CODEPAGE: UTF-16
        g.push_back(Window1());
        g.push_back(Word(0x0022, 0)); // DATE1904: dates from 1899-12-30
        g.push_back(Word(0x000E, 1)); // PRECISION: as displayed off
        // Fonts 0-3 are the defaults; font number 4 is never stored, so ours count from 5.
        for (int i = 0; i < 4; ++i)
            g.push_back(Font(QStringLiteral("Arial"), 10, false));
        const QString arial = QStringLiteral("Arial"), narrow = QStringLiteral("Arial Narrow");
        g.push_back(Font(arial, 9, true));   // 5
        g.push_back(Font(arial, 9, false));  // 6
        g.push_back(Font(arial, 14, true));  // 7
        g.push_back(Font(arial, 10, true));  // 8
        g.push_back(Font(narrow, 10, true)); // 9
        g.push_back(Font(narrow, 8, true));  // 10
        g.push_back(Font(narrow, 8, false)); // 11
        g.push_back(Font(arial, 8, false));  // 12
        // 15 style XFs and the default cell XF, then the template's own cell formats.
        for (int i = 0; i < 15; ++i)
            g.push_back(Xf(0, 0, true));
        // This is XF 15, the sixteenth after style XFs 0-14. The column records below name it as
        // their default format.
        g.push_back(Xf(0, 0, false));
        Formats f;
        // Must equal the count of XFs already pushed, 15 + 1 = 16. Another default XF above would
        // need a higher start, or every cell would take its neighbour's format.
        int next = 16;
        // Pushes one XF and returns its number: the first call gives 16 (unitate) and the twelfth
        // 27 (dbf). Only XF records may go through it, since it steps the count for whatever it
        // pushes.
        auto add = [&](Record r) {
            g.push_back(r);
            return next++;
        };
        f.unitate = add(Xf(5, 0, false));
        f.detalii = add(Xf(6, 0, false));
        f.registru = add(Xf(7, 0, false, Centre));
        f.perioada = add(Xf(8, 0, false, Centre));
        f.group = add(Xf(9, 0, false, Centre, false, true));
        f.head = add(Xf(10, 0, false, Centre, false, true));
        f.headWrap = add(Xf(10, 0, false, Centre, true, true));
        // The sub-titles share the XF of the heads, number 21, so no record is pushed and the
        // count does not step.
        f.sub = f.head;
        f.dataWrap = add(Xf(11, 0, false, Centre, true, true));
        f.dataDate = add(Xf(11, 14, false, Centre, true, true)); // built-in short date
        f.dataPlain = add(Xf(11, 0, false, Centre, false, true));
        f.dataLeft = add(Xf(11, 0, false, Left, true, true));
        f.dbf = add(Xf(12, 0, false));
        g.push_back({0x0293, Bytes([](ByteWriter& w) { // STYLE: built-in "Normal"
                         // The top bit marks a built-in style; the remaining bits name its XF,
                         // number 0.
                         w.U16(0x8000);
                         w.U8(0);
                         w.U8(0xFF);
                     })});
        g.push_back({0x0085, Bytes([](ByteWriter& w) { // BOUNDSHEET (position set on save)
                         w.U32(0);
                         w.U8(0);
                         w.U8(0);
                         w.String8(QStringLiteral("ModelR"));
                     })});
        g.push_back({0x008C, Bytes([](ByteWriter& w) { // COUNTRY
                         w.U16(40);
                         w.U16(40);
                     })});
        // The print titles reach their sheet through a chain: the NAME formula uses reference 0,
        // which is the first EXTERNSHEET entry, and that entry points to this SUPBOOK and its
        // sheet 0. All three have to agree.
        g.push_back({0x01AE, Bytes([](ByteWriter& w) { // SUPBOOK: this workbook, one sheet
                         w.U16(1);
                         w.U16(0x0401);
                     })});
        g.push_back({0x0017, Bytes([](ByteWriter& w) { // EXTERNSHEET: reference 0 is sheet 0
                         w.U16(1);
                         w.U16(0);
                         w.U16(0);
                         w.U16(0);
                     })});
        // NAME: built-in Print_Titles (code 7) of sheet 1, rows 6-7 across all columns.
        g.push_back({0x0018, Bytes([](ByteWriter& w) {
                         w.U16(0x0020);
                         w.U8(0);
                         w.U8(1);
                         // Length of the formula in bytes: one for the token 0x3B and two for each
                         // of the five values after it, 1 + 5 * 2 = 11. It must change with the
                         // formula.
                         w.U16(11);
                         w.U16(0);
                         // The sheet that owns the name, counted from 1; the EXTERNSHEET entry
                         // counts the same sheet from 0.
                         w.U16(1);
                         w.U32(0);
                         w.U8(0);
                         w.U8(0x07);
                         w.U8(0x3B);
                         w.U16(0);
                         // Rows and columns count from 0 here, so 5 and 6 are rows 6 and 7, and 0
                         // to 0xFF are all 256 columns of the format.
                         w.U16(5);
                         w.U16(6);
                         w.U16(0);
                         w.U16(0xFF);
                     })});
        g.push_back({0x000A, {}});

        // Records of the single sheet, again between BOF and EOF. Those marked as rebuilt or
        // written on save are pushed without real content, only to hold their place in the order.
        std::vector<Record> s;
        s.push_back(Bof(0x0010));
        s.push_back({0x020B, {}}); // INDEX, rebuilt on save
        for (Record& r : SheetOptions())
            s.push_back(std::move(r));
        s.push_back({0x0225, Bytes([](ByteWriter& w) { // DEFAULTROWHEIGHT 10.5 pt
                         w.U16(1);
                         // Twentieths of a point: 210 / 20 = 10.5.
                         w.U16(210);
                     })});
        s.push_back(Word(0x0081, 0x04C1));
        s.push_back({0x0014, {}}); // HEADER: none
        // Footer text: &R puts it on the right, &P is the page number and &N the page count, as in
        // "pag.2 / 5".
        s.push_back({0x0015, Bytes([](ByteWriter& w) { w.String16(QStringLiteral("&Rpag.&P / &N")); })});
        s.push_back(Word(0x0083, 0));
        s.push_back(Word(0x0084, 0));
        s.push_back(Double(0x0026, 0.3));
        s.push_back(Double(0x0027, 0.27));
        s.push_back(Double(0x0028, 0.3));
        s.push_back(Double(0x0029, 0.41));
        // SETUP: A4, 83 %, first page 1, fit 1x1, landscape with valid printer settings,
        // 600 dpi, header and footer margins, one copy.
        s.push_back({0x00A1, Bytes([](ByteWriter& w) {
                         w.U16(9);
                         w.U16(83);
                         w.U16(1);
                         w.U16(1);
                         w.U16(1);
                         // Landscape comes from this zero: the portrait bit is clear, and so is
                         // the bit that would declare the printer settings invalid.
                         w.U16(0x0000);
                         w.U16(600);
                         w.U16(600);
                         w.F64(0.3);
                         w.F64(0.2);
                         w.U16(1);
                     })});
        s.push_back(Word(0x0055, 8)); // DEFCOLWIDTH
        // Widths of columns A to P in characters. The 0 for D does not hide it: D gets no COLINFO
        // and keeps the default width of 8, as does Q, which lies past the end of the table.
        const double widths[16] = {7.33,  10,   10.33, 0,     11.66, 10.83, 11.5, 21.5,
                                   10.33, 20.5, 20.33, 17.83, 13.66, 10.5,  7.33, 16};
        for (int c = 0; c < 16; ++c) {
            if (widths[c] == 0)
                continue;
            s.push_back({0x007D, Bytes([&](ByteWriter& w) { // COLINFO, width in 1/256 characters
                             w.U16(quint16(c));
                             w.U16(quint16(c));
                             // Adding 0.5 rounds to the nearest unit before the cast cuts the
                             // fraction: 11.66 * 256 = 2984.96 becomes 2985, not 2984.
                             w.U16(quint16(widths[c] * 256 + 0.5));
                             w.U16(15);
                             w.U16(0x0002);
                             w.U16(0);
                         })});
        }
        s.push_back({0x0200, QByteArray(14, '\0')}); // DIMENSIONS, rebuilt on save
        // The titles' rows 1-7 frozen.
        for (Record& r : FrozenRows(7, true))
            s.push_back(std::move(r));
        s.push_back({0x00E5, {}}); // MERGECELLS, written from the model
        s.push_back({0x000A, {}});

        std::vector<std::vector<Record>> sheets;
        sheets.push_back(std::move(s));
        // Both lists are moved into the model, so g and s must not be used from here on; later
        // changes go through sh.
        xls::Workbook wb = xls::Workbook::FromRecords(std::move(g), std::move(sheets));
        xls::Sheet sh = wb.SheetAt(1);
        // Rows count from 1 and the column is a letter, "A" giving 1 and "Q" 17. Only the first
        // letter is read, so columns past Z cannot be named. Empty text writes no content and sets
        // just the format, which is how the covered cells of a merged area get theirs.
        auto cell = [&](int row, const char* col, const QString& text, int xf) {
            const int c = col[0] - 'A' + 1;
            if (!text.isEmpty())
                sh.WriteText(row, c, text);
            sh.SetFormat(row, c, xf);
        };
        const int heights[8] = {240, 255, 360, 255, 270, 255, 255, 255};
        for (int r = 0; r < 8; ++r)
            sh.SetRowHeight(r + 1, heights[r]);
        cell(1, "A", QStringLiteral("#UNITATE"), f.unitate);
        cell(2, "A", QStringLiteral("#Detalii"), f.detalii);
        cell(3, "H", QStringLiteral("#REGISTRU"), f.registru);
        cell(4, "H", QStringLiteral("#perioada"), f.perioada);
        cell(6, "A", QStringLiteral("Inregistrare"), f.group);
        // These cells are covered by the merges A6:D6 and E6:G6 made below; they carry the format
        // but no text.
        for (const char* c : {"B", "C", "D", "F", "G"})
            cell(6, c, QString(), f.group);
        cell(6, "E", QStringLiteral("Data"), f.group);
        const struct {
            const char* col;
            const char* text;
            bool wrap;
        } titles[] = {{"H", "Emitent", false},           {"I", "Tipul", false},      {"J", "Destinatar", false},
                      {"K", "Continut", false},          {"L", "Repartizat", false}, {"M", "Compartiment", false},
                      {"N", "Nr. inreg. emitent", true}, {"O", "Nr. pagini", true},  {"P", "Mod de rezolvare", true}};
        for (const auto& t : titles) {
            const int xf = t.wrap ? f.headWrap : f.head;
            cell(6, t.col, QString::fromLatin1(t.text), xf);
            cell(7, t.col, QString(), xf);
            // Merged areas count from 0, unlike cell: for "H" this is 7, where cell uses 8. The
            // area {5, 6, 7, 7} is then H6:H7.
            const int c = t.col[0] - 'A';
            sh.AddMergedArea({5, 6, c, c});
        }
        sh.AddMergedArea({5, 5, 0, 3});
        sh.AddMergedArea({5, 5, 4, 6});
        const char* subs[7] = {"Numar", "Data", "Modul", "Felul", "Scadenta", "Rspuns", "Solutionare"};
        // The second title row of the two groups: A to D under "Inregistrare", E to G under
        // "Data". The temporary byte array lives until the call ends, so the pointer to its letter
        // stays valid inside cell.
        for (int c = 0; c < 7; ++c)
            cell(7, QByteArray(1, char('A' + c)).constData(), QString::fromLatin1(subs[c]), f.sub);
        const struct {
            const char* col;
            const char* marker;
            int xf;
        } data[] = {{"A", "#NR", f.dataWrap},
                    {"B", "#DINDATA", f.dataDate},
                    {"C", "#MODINRS", f.dataWrap},
                    {"D", "#FELINRS", f.dataWrap},
                    {"E", "#DATASCADS", f.dataPlain},
                    {"F", "#DATARASPS", f.dataPlain},
                    {"G", "#DATASOLUTS", f.dataPlain},
                    {"H", "#PARTENER", f.dataLeft},
                    {"I", "#TIPULS", f.dataWrap},
                    {"J", "#DESTINATAR", f.dataLeft},
                    {"K", "#CONTINUT", f.dataLeft},
                    {"L", "#LIN1", f.dataLeft},
                    {"M", "#COMPART", f.dataLeft},
                    {"N", "#LIN2", f.dataWrap},
                    {"O", "#NRPAG", f.dataPlain},
                    {"P", "#LUCRARE", f.dataWrap},
                    {"Q", "#DBF", f.dbf}};
        // Row 8 is the first row below the frozen ones. Only #DINDATA has a date format; the other
        // markers use number format 0.
        for (const auto& d : data)
            cell(8, d.col, QString::fromLatin1(d.marker), d.xf);
        wb.Save(QString::fromLocal8Bit(argv[1]));
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-listing-template: %s\n", e.what());
        return 1;
    }
}
