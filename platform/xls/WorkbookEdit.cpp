// Edits of a workbook's structure: names that follow inserted and deleted rows, renamed and
// copied sheets, rows inserted as copies and deleted.
#include "platform/xls/WorkbookData.h"

#include <QCoreApplication>

namespace xls {

void WorkbookData::ShiftNames(int sheet, int at, int count, bool insert) {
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
        if (ixti >= int(xti.size()) || xti[ixti].supBook != internalSupBook || xti[ixti].first != sheet ||
            xti[ixti].last != sheet)
            continue;
        if (!ref.area) {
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
            nl = insert ? moved(last) : (last < at ? last : (last < at + count ? at - 1 : last - count));
        }
        if (nl < nf)
            continue; // the rows were deleted: leave the name as it was
        Put16(p + 2, quint16(nf));
        Put16(p + 4, quint16(nl));
    }
}

void WorkbookData::CheckSheetName(const QString& name, const SheetData* self) const {
    if (name.trimmed().isEmpty() || name.size() > 31)
        throw sc::Error(QCoreApplication::translate(
                            "xls", "Numele foii \"%1\" nu este bun: o foaie .xls are un nume de 1 pana la 31 de "
                                   "caractere")
                            .arg(name));
    for (QChar c : QStringLiteral(":\\/?*[]"))
        if (name.contains(c))
            throw sc::Error(QCoreApplication::translate("xls", "Numele foii \"%1\" nu poate contine caracterul \"%2\"")
                                .arg(name, c));
    for (const auto& s : sheets)
        if (s.get() != self && s->name.compare(name, Qt::CaseInsensitive) == 0)
            throw sc::Error(
                QCoreApplication::translate("xls", "Registrul de calcul are deja o foaie numita \"%1\"").arg(name));
}

// Puts a record in place of the `removed` bytes at `at` in the globals, keeping the positions of
// the BOUNDSHEET records and of the followed names that lie after it.
void WorkbookData::SpliceGlobals(qsizetype at, qsizetype removed, quint16 type, const QByteArray& data) {
    RecordStore rest = globals.TakeFrom(at);
    globals.Append(type, data);
    globals.AppendRange(RecordRange(rest.Raw().constData(), removed, rest.Bytes()));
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
        if (r.type == kExternSheet)
            externSheet = externSheet == -1 ? r.at : -2; // more than one: not ours to extend
        if (r.type != kName)
            continue;
        lastName = r.at;
        if (r.data.size() < 15 || Get16(r.data.constData() + 8) != source + 1)
            continue;
        bool any = false, all = true;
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
    if (ext.data.size() < 2 || ext.data.size() + 6 > kMaxRecordData ||
        (ext.End() < globals.Bytes() && globals.At(ext.End()).type == kContinue))
        return;
    // EXTERNSHEET: entry count (2), then per entry SUPBOOK, first and last sheet (2 each).
    QByteArray entries = ext.data;
    entries.detach();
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
        const qsizetype place = globals.At(lastName).End();
        std::vector<NameRef> refs;
        for (const NameRef& ref : nameRefs)
            if (ref.record == at)
                refs.push_back(NameRef{place, ref.offset, ref.area});
        for (const NameRef& ref : refs)
            Put16(data.data() + ref.offset + 1, quint16(ixti));
        SpliceGlobals(place, 0, kName, data);
        nameRefs.insert(nameRefs.end(), refs.begin(), refs.end());
        lastName = place;
    }
}

namespace {

// BOUNDSHEET: substream position (4), visibility (1), type (1), name length (1), flags (1),
// characters (8-bit or UTF-16 by the flags' bit 0).
QByteArray BoundSheetData(const QByteArray& old, const QString& name) {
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

void Sheet::Rename(const QString& name) {
    WorkbookData& wb = *m_d->wb;
    wb.CheckSheetName(name, m_d);
    if (size_t(m_d->index) < wb.boundSheet.size()) {
        const RecordView old = wb.globals.At(wb.boundSheet[m_d->index]);
        wb.SpliceGlobals(old.at, old.End() - old.at, kBoundSheet, BoundSheetData(old.data, name));
    }
    m_d->name = name;
}

void Sheet::InsertRowCopies(int source, int at, int count) {
    if (count <= 0)
        return;
    const int s = source - 1, a = at - 1;
    if (s < 0 || a < 0)
        throw sc::Error(QCoreApplication::translate("xls", "Rand invalid"));
    auto& rows = m_d->rows;
    int last = int(rows.size()) - 1;
    while (last >= 0 && !rows[last].hasRecord && rows[last].cells.empty())
        --last;
    const qint64 newLast = a <= last ? qint64(last) + count : qint64(a) + count - 1;
    // One row past the limit is allowed while a filler replaces its marked row; saving checks
    // the limit itself.
    if (newLast > kMaxRows)
        throw sc::Error(Sheet::RowLimitMessage());
    const Row copy = s < int(rows.size()) ? rows[s] : Row{};
    std::vector<Area> rowMerges;
    for (const Area& m : m_d->merges)
        if (m.firstRow == s && m.lastRow == s)
            rowMerges.push_back(m);
    if (a > int(rows.size()))
        rows.resize(a);
    rows.insert(rows.begin() + a, count, copy);

    for (Area& m : m_d->merges) {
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
        throw sc::Error(QCoreApplication::translate("xls", "Rand invalid"));
    auto& rows = m_d->rows;
    if (a < int(rows.size()))
        rows.erase(rows.begin() + a, rows.begin() + std::min<int>(a + count, int(rows.size())));
    std::vector<Area> merges;
    for (Area m : m_d->merges) {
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

Sheet Workbook::CopySheet(int number, const QString& name) {
    const Sheet source = SheetAt(number);
    WorkbookData& d = *m_d;
    d.CheckSheetName(name, nullptr);
    if (d.boundSheet.size() != d.sheets.size())
        throw sc::Error(QCoreApplication::translate(
            "xls", "Foile registrului de calcul nu pot fi copiate: lipsesc descrierile lor"));
    auto copy = std::make_unique<SheetData>(*source.m_d);
    copy->index = int(d.sheets.size());
    copy->name = name;
    // WINDOW2 options: bit 9 selected, bit 10 shown; only the source stays so.
    for (RecordStore* store : {&copy->head, &copy->tail}) {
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
    d.boundSheet.push_back(at);
    d.sheets.push_back(std::move(copy));
    // TABID (as Excel writes it): one identifier per sheet, in order; the copy takes a new one.
    for (const RecordView& r : d.globals)
        if (r.type == 0x013D && r.data.size() % 2 == 0 && r.data.size() + 2 <= kMaxRecordData) {
            QByteArray ids = r.data;
            quint16 next = 1;
            for (qsizetype k = 0; k < ids.size(); k += 2)
                next = std::max<quint16>(next, quint16(Get16(ids.constData() + k) + 1));
            ByteWriter(&ids).U16(next);
            d.SpliceGlobals(r.at, r.End() - r.at, r.type, ids);
            break;
        }
    d.CopySheetNames(number - 1, int(d.sheets.size()) - 1);
    return Sheet(d.sheets.back().get());
}

} // namespace xls
