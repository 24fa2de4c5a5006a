#include "store/LookupList.h"

#include "core/ComboOps.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"

#include <QComboBox>

void FillLookupList(QComboBox* combo, const QString& table, const QString& column) {
    const QVariantList values = dbase::Distinct(*dbase::Table::Open(table), column);
    for (const QVariant& value : values) {
        const QString text = value.toString();
        if (text.trimmed().isEmpty() || combo::IndexOf(combo, text) >= 0)
            continue;
        combo::InsertItem(combo, text);
    }
    if (combo->count() > 0)
        combo->setCurrentIndex(0);
}
