/*
 * Case-blind lookup and insertion by linear scan over a combo box's items, with the sorted flag
 * kept on the widget itself.
 */
#include "core/ComboOps.h"

#include "core/TextOps.h"

#include <QComboBox>
#include <QVariant>

namespace combo {

// Items already present are not reordered, so the flag belongs on a list that is empty or in
// order.
void SetSorted(QComboBox* combo, bool sorted) {
    combo->setProperty(kSortedProperty, sorted);
}

bool IsSorted(const QComboBox* combo) {
    // A combo never marked has no such property; the invalid QVariant reads as false, meaning
    // unsorted.
    return combo->property(kSortedProperty).toBool();
}

int IndexOf(const QComboBox* combo, const QString& text) {
    for (int i = 0; i < combo->count(); ++i)
        if (QString::compare(combo->itemText(i), text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int InsertItem(QComboBox* combo, const QString& text) {
    int at = combo->count();
    if (IsSorted(combo)) {
        for (int i = 0; i < combo->count(); ++i) {
            // Strictly greater, so an equal item goes after its twin: "b" into a, B, c lands at 2.
            if (QString::compare(combo->itemText(i), text, Qt::CaseInsensitive) > 0) {
                at = i;
                break;
            }
        }
    }
    combo->insertItem(at, text);
    return at;
}

} // namespace combo

namespace combo {

void AddComboValue(QComboBox* combo, const QString& text) {
    const QString value = textops::CleanText(text);
    if (value.isEmpty() || combo::IndexOf(combo, value) >= 0)
        return;
    const QString shown = combo->currentText();
    combo::InsertItem(combo, value);
    // Typed text that is no item gives -1 here, which clears the edit field; setEditText below
    // puts it back.
    combo->setCurrentIndex(combo::IndexOf(combo, shown));
    if (combo->isEditable())
        combo->setEditText(shown);
}

} // namespace combo
