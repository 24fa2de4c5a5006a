#pragma once

#include <QValidator>

// For boxes whose text is kept in capitals: every letter typed or pasted turns upper case,
// Romanian letters included.
class UpperCaseValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;
};
