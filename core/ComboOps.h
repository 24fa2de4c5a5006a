#pragma once

#include <QString>

class QComboBox;

// Lookup lists: the item lists of combo boxes. A list that keeps its items sorted carries the
// dynamic property "Sorted" set to true (see SetSorted); each new item then takes its
// alphabetical place, compared without regard to case. Lookups ignore case.
namespace combo {

inline constexpr char kSortedProperty[] = "Sorted";

void SetSorted(QComboBox* combo, bool sorted);
bool IsSorted(const QComboBox* combo);

// Position of the item equal to text, case ignored; -1 when none.
int IndexOf(const QComboBox* combo, const QString& text);

// Adds text at the end, or in its alphabetical place in a sorted list; its position.
int InsertItem(QComboBox* combo, const QString& text);

// Adds the cleaned text to the list unless it is empty or already there (case ignored); what the
// combo shows stays as it was.
void AddComboValue(QComboBox* combo, const QString& text);

} // namespace combo
