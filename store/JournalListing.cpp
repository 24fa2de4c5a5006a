/*
 * Flattens journal entries into spreadsheet rows, repeating the date, user and registration for
 * each change so that every row can be read alone. The row count is checked before the workbook is
 * built, and the path is written only in the last step.
 */
#include "store/JournalListing.h"

#include "platform/base/Error.h"
#include "platform/xls/Workbook.h"
#include "resources/ListingTemplate.h"

#include <algorithm>

int WriteJournalWorkbook(const QString& dataFolder, const journal::Filter& filter, const QString& path) {
    QList<journal::Entry> entries = journal::Read(dataFolder, filter);
    std::reverse(entries.begin(), entries.end());
    // Starts at 1 for the header row. Entries with 3, 0 and 1 changes need 1 + 3 + 1 + 1 = 6 rows.
    qint64 lines = 1;
    for (const journal::Entry& e : entries)
        lines += std::max<qsizetype>(1, e.changes.size());
    if (lines > xls::Sheet::kMaxRows)
        throw sc::Error(xls::Sheet::RowLimitMessage());

    xls::Workbook book = xls::Workbook::FromBytes(ListingTemplateBytes());
    xls::Sheet sheet = book.SheetAt(1);
    if (sheet.RowCount() > 0)
        sheet.DeleteRows(1, sheet.RowCount());
    const QStringList header{
        QStringLiteral("Data"),    QStringLiteral("Ora"),           QStringLiteral("Utilizator"),
        QStringLiteral("Statie"),  QStringLiteral("IDREGIS"),       QStringLiteral("Operatie"),
        QStringLiteral("Coloana"), QStringLiteral("Valoare veche"), QStringLiteral("Valoare noua")};
    for (int col = 0; col < header.size(); ++col)
        sheet.WriteText(1, col + 1, header[col]);
    int row = 2;
    for (const journal::Entry& e : entries) {
        // An entry without changes gets one blank change, so it is still listed with its last
        // three columns empty. This must agree with the minimum of one row counted above.
        const QList<journal::Change> changes = e.changes.isEmpty() ? QList<journal::Change>{{}} : e.changes;
        for (const journal::Change& c : changes) {
            sheet.WriteText(row, 1, e.when.date().toString(QStringLiteral("dd.MM.yyyy")));
            sheet.WriteText(row, 2, e.when.time().toString(QStringLiteral("HH:mm:ss")));
            sheet.WriteText(row, 3, e.user);
            sheet.WriteText(row, 4, e.station);
            sheet.WriteInteger(row, 5, e.idregis);
            sheet.WriteText(row, 6, e.operation);
            sheet.WriteText(row, 7, c.column);
            sheet.WriteText(row, 8, c.before);
            sheet.WriteText(row, 9, c.after);
            ++row;
        }
    }
    book.Save(path);
    return int(entries.size());
}
