#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class QComboBox;

namespace lookup {

// Adds the distinct non-blank values of a column of the table file to the combo's list, in
// ascending order, skipping values the list already holds (case ignored); items already there
// stay where they are. Then selects the first item. Throws sc::Error naming the file when the
// table cannot be read; the list keeps what was added before.
void FillLookupList(QComboBox* combo, const QString& table, const QString& column);
// The same with the column's values as PrepareLookupLists read them.
void FillLookupList(QComboBox* combo, const QVariantList& values);

// The distinct values of each of `columns` (in that order) of the table file, read in one pass
// over the records, for a window about to fill several lists from the same table. Throws as
// FillLookupList does.
QList<QVariantList> PrepareLookupLists(const QString& table, const QStringList& columns);

} // namespace lookup
