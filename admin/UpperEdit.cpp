#include "admin/UpperEdit.h"

#include <QProxyStyle>
#include <QValidator>

namespace {

class UpperValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override {
        // Letters whose capital is longer (German sharp s) would shift the cursor; keep them.
        const QString upper = input.toUpper();
        if (upper.size() == input.size())
            input = upper;
        Q_UNUSED(pos);
        return Acceptable;
    }
};

// "X" for every character of a password box, shown at once (no last-character preview).
class XEchoStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 'X';
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

UpperEdit::UpperEdit(int maxLength, bool password, QWidget* parent) : QLineEdit(parent) {
    setMaxLength(maxLength);
    setValidator(new UpperValidator(this));
    if (password) {
        auto* style = new XEchoStyle;
        style->setParent(this);
        setStyle(style);
        setEchoMode(QLineEdit::Password);
    }
}
