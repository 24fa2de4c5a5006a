#include "core/UpperCase.h"

QValidator::State UpperCaseValidator::validate(QString& input, int& pos) const {
    // A letter whose capital is longer (German sharp s) would move the cursor; it stays as typed.
    const QString upper = input.toUpper();
    if (upper.size() == input.size())
        input = upper;
    Q_UNUSED(pos);
    return Acceptable;
}
