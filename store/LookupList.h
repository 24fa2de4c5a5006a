#pragma once

#include <QString>
#include <QStringList>

class QComboBox;

// Adds the distinct non-blank values of a column of the table file to the combo's list, in
// ascending order, skipping values the list already holds (case ignored); items already there
// stay where they are. Then selects the first item. Throws sc::Error naming the file when the
// table cannot be read; the list keeps what was added before.
void FillLookupList(QComboBox* combo, const QString& table, const QString& column);

// Reads, in one pass over the table file, what FillLookupList will need for each of `columns`,
// for a window about to fill several lists from the same table. Throws as FillLookupList does.
void PrepareLookupLists(const QString& table, const QStringList& columns);
