#include "store/LookupList.h"

#include "core/ComboOps.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"

#include <QComboBox>
#include <QSet>

#include <algorithm>

namespace lookup {

// The values come from the engine already distinct and in order, so the list fills in one pass
// with a set of what it holds, instead of one search of the list per value.
void FillLookupList(QComboBox* combo, const QString& table, const QString& column) {
    FillLookupList(combo, dbase::Distinct(*dbase::Table::Open(table), column));
}

void FillLookupList(QComboBox* combo, const QVariantList& values) {
    QSet<QString> held;
    for (int i = 0; i < combo->count(); ++i)
        held.insert(combo->itemText(i).toCaseFolded());
    const bool wasEmpty = combo->count() == 0;
    QStringList added;
    for (const QVariant& value : values) {
        const QString text = value.toString();
        if (text.trimmed().isEmpty())
            continue;
        const QString key = text.toCaseFolded();
        if (held.contains(key))
            continue;
        held.insert(key);
        added.append(text);
    }
    if (combo::IsSorted(combo) && wasEmpty) {
        std::stable_sort(added.begin(), added.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        combo->addItems(added);
    } else if (combo::IsSorted(combo)) {
        for (const QString& text : added)
            combo::InsertItem(combo, text);
    } else {
        combo->addItems(added);
    }
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

QList<QVariantList> PrepareLookupLists(const QString& table, const QStringList& columns) {
    const std::shared_ptr<dbase::Table> open = dbase::Table::Open(table);
    dbase::PrepareDistinct(*open, columns);
    QList<QVariantList> values;
    for (const QString& column : columns)
        values.append(dbase::Distinct(*open, column));
    return values;
}

} // namespace lookup
