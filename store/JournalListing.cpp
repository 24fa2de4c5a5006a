#include "store/JournalListing.h"

#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/xls/Workbook.h"
#include "resources/ListingTemplate.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// The spreadsheet lines of a journal row: one per changed column, one for a row without changes.
qint64 LinesOf(const journal::Entry& e) {
    return std::max<qint64>(1, e.changes.size());
}

// The cell format of the template's registration dates (its "#DINDATA" marker), so that the
// journal's dates are date cells as the register listing's are; -1 when the template has none.
int DateFormat(const xls::Sheet& sheet) {
    for (const auto& [row, col] : sheet.ValueCells())
        if (sheet.Read(row, col).text.trimmed().compare(QLatin1String("#DINDATA"), Qt::CaseInsensitive) == 0)
            return sheet.Format(row, col);
    return -1;
}

} // namespace

namespace journal {

int WriteJournalWorkbook(const QString& dataFolder, const journal::Filter& filter, const QString& path) {
    // Rows are read one at a time, twice: once to count the lines, once to write them. Rows
    // appended between the two passes wait for the next listing.
    qint64 total = 0;
    journal::Each(dataFolder, filter, false, [&](const journal::Entry& e) {
        total += LinesOf(e);
        return true;
    });

    xls::Workbook book = xls::Workbook::FromBytes(resources::ListingTemplateBytes());
    xls::Sheet first = book.SheetAt(1);
    const int dateFormat = DateFormat(first);
    if (first.RowCount() > 0)
        first.DeleteRows(1, first.RowCount());
    // IDREGIS is the register's column name, the same in every language.
    const QStringList header{QCoreApplication::translate("journal", "Data"),
                             QCoreApplication::translate("journal", "Ora"),
                             QCoreApplication::translate("journal", "Utilizator"),
                             QCoreApplication::translate("journal", "Statie"),
                             QStringLiteral("IDREGIS"),
                             QCoreApplication::translate("journal", "Operatie"),
                             QCoreApplication::translate("journal", "Coloana"),
                             QCoreApplication::translate("journal", "Valoare veche"),
                             QCoreApplication::translate("journal", "Valoare noua")};
    for (int col = 0; col < header.size(); ++col)
        first.WriteText(1, col + 1, header[col]);

    // Below its header a sheet holds 65,535 lines; more continue on copies of it, 65,000 lines on
    // each, named by the lines they hold ("1-65000", "65001-130000", ...), as the register
    // listing's sheets are.
    const qint64 capacity = xls::Sheet::kMaxRows - 1;
    const qint64 perSheet = total <= capacity ? std::max<qint64>(total, 1) : 65000;
    const qint64 sheets = std::max<qint64>(1, (total + perSheet - 1) / perSheet);
    std::vector<xls::Sheet> targets{first};
    if (sheets > 1) {
        const auto rangeName = [&](qint64 k) {
            return QStringLiteral("%1-%2").arg(k * perSheet + 1).arg(std::min(total, (k + 1) * perSheet));
        };
        for (qint64 k = 1; k < sheets; ++k)
            targets.push_back(book.CopySheet(1, rangeName(k)));
        first.Rename(rangeName(0));
    }

    qint64 line = 0;
    int listed = 0;
    journal::Each(dataFolder, filter, false, [&](const journal::Entry& e) {
        if (line + LinesOf(e) > total)
            return false;
        const QList<journal::Change> changes = e.changes.isEmpty() ? QList<journal::Change>{{}} : e.changes;
        for (const journal::Change& c : changes) {
            xls::Sheet& sheet = targets[size_t(line / perSheet)];
            const int row = int(line % perSheet) + 2;
            if (dateFormat >= 0 && e.when.date().isValid()) {
                sheet.WriteInteger(row, 1, dates::DayNumber(e.when.date()));
                sheet.SetFormat(row, 1, dateFormat);
            } else {
                sheet.WriteText(row, 1, dates::Format(e.when.date()));
            }
            sheet.WriteText(row, 2, e.when.time().toString(QStringLiteral("HH:mm:ss")));
            sheet.WriteText(row, 3, e.user);
            sheet.WriteText(row, 4, e.station);
            sheet.WriteInteger(row, 5, e.idregis);
            sheet.WriteText(row, 6, e.operation);
            sheet.WriteText(row, 7, c.column);
            sheet.WriteText(row, 8, c.before);
            sheet.WriteText(row, 9, c.after);
            ++line;
        }
        ++listed;
        return true;
    });
    book.Save(path);
    return listed;
}

} // namespace journal
