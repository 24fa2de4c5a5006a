#include "platform/xls/RecordBuilders.h"

namespace xls::build {

QByteArray Bytes(const std::function<void(ByteWriter&)>& fill) {
    QByteArray d;
    ByteWriter w(&d);
    fill(w);
    return d;
}

Record Word(quint16 type, quint16 value) {
    return {type, Bytes([&](ByteWriter& w) { w.U16(value); })};
}

Record Double(quint16 type, double value) {
    return {type, Bytes([&](ByteWriter& w) { w.F64(value); })};
}

// Version, kind, build and year, file history flags, lowest version that reads the file.
Record Bof(quint16 kind) {
    return {0x0809, Bytes([&](ByteWriter& w) {
                w.U16(0x0600);
                w.U16(kind);
                w.U16(0x0DBB);
                w.U16(0x07CC);
                w.U32(0);
                w.U32(0x00000006);
            })};
}

Record Window1() {
    return {0x003D, Bytes([](ByteWriter& w) {
                w.U16(0x0168);
                w.U16(0x001E);
                w.U16(0x4000);
                w.U16(0x2000);
                w.U16(0x0038);
                w.U16(0);
                w.U16(0);
                w.U16(1);
                w.U16(0x0258);
            })};
}

// Height in twips, options (bit 0 repeats bold for older readers), colour, weight, escapement,
// underline, family (2 swiss for Arial), character set, reserved, name.
Record Font(const QString& name, int points, bool bold) {
    return {0x0031, Bytes([&](ByteWriter& w) {
                w.U16(quint16(points * 20));
                w.U16(bold ? 1 : 0);
                w.U16(0x7FFF);
                w.U16(bold ? 700 : 400);
                w.U16(0);
                w.U8(0);
                w.U8(name == QLatin1String("Arial") ? 2 : 0);
                w.U8(0xEE);
                w.U8(0);
                w.String8(name);
            })};
}

// Font, number format, type and parent, alignment (horizontal, wrap, vertical bottom), rotation,
// indent, attributes in use, then borders (line styles and colours) and the fill pattern colours.
Record Xf(int font, int format, bool style, XfAlign align, bool wrap, bool borders) {
    return {0x00E0, Bytes([&](ByteWriter& w) {
                w.U16(quint16(font));
                w.U16(quint16(format));
                w.U16(style ? 0xFFF5 : 0x0001);
                w.U8(quint8(int(align) | (wrap ? 0x08 : 0) | (2 << 4)));
                w.U8(0);
                w.U8(0);
                w.U8(style ? 0 : 0xF8);
                const int line = borders ? 1 : 0; // thin
                w.U32(quint32(line | (line << 4) | (line << 8) | (line << 12) | (borders ? (8 << 16) | (8 << 23) : 0)));
                w.U32(borders ? quint32(8 | (8 << 7)) : 0);
                w.U16(0x20C0);
            })};
}

std::vector<Record> SheetOptions() {
    return {Word(0x000D, 1), Word(0x000C, 100), Word(0x000F, 1), Word(0x0011, 0), Double(0x0010, 0.001),
            Word(0x005F, 1), Word(0x002A, 0),   Word(0x002B, 0), Word(0x0082, 1), {0x0080, QByteArray(8, '\0')}};
}

std::vector<Record> FrozenRows(int rows, bool selected) {
    std::vector<Record> r;
    // WINDOW2 options: formulas off, grid, headers, frozen, zeros, automatic grid colour, outline
    // symbols, frozen without split, bit 9 selected; then first row and column, grid colour,
    // zooms.
    r.push_back({0x023E, Bytes([&](ByteWriter& w) {
                     w.U16(quint16(selected ? 0x03BE : 0x01BE));
                     w.U16(0);
                     w.U16(0);
                     w.U32(64);
                     w.U16(0);
                     w.U16(0);
                     w.U32(0);
                 })});
    // PANE: no columns and `rows` rows frozen, the lower pane's first row, the lower-left pane
    // active.
    r.push_back({0x0041, Bytes([&](ByteWriter& w) {
                     w.U16(0);
                     w.U16(quint16(rows));
                     w.U16(quint16(rows));
                     w.U16(0);
                     w.U8(2);
                     w.U8(0);
                 })});
    // SELECTION in that pane: the active cell and one range holding it.
    r.push_back({0x001D, Bytes([&](ByteWriter& w) {
                     w.U8(2);
                     w.U16(quint16(rows));
                     w.U16(0);
                     w.U16(0);
                     w.U16(1);
                     w.U16(quint16(rows));
                     w.U16(quint16(rows));
                     w.U8(0);
                     w.U8(0);
                 })});
    return r;
}

} // namespace xls::build
