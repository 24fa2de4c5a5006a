/*
 * Builds the box from a length limit, a validator that rewrites input in capitals and, for
 * passwords, a proxy style that answers two hints and forwards the rest.
 */
#include "core/UpperEdit.h"

#include "core/UpperCase.h"

#include <QProxyStyle>

namespace {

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
    setValidator(new UpperCaseValidator(this));
    if (password) {
        auto* style = new XEchoStyle;
        // setStyle does not take ownership, so the box becomes the style's parent and the style is
        // deleted with it.
        style->setParent(this);
        setStyle(style);
        setEchoMode(QLineEdit::Password);
    }
}
