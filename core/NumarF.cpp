#include "core/NumarF.h"
#include "core/Guarded.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>

#include <utility>

namespace {

bool IsDigit(QChar ch) {
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

constexpr QChar kBackspace = QChar(0x08);
constexpr QChar kMinus = QLatin1Char('-');

} // namespace

TNumericF::TNumericF(QWidget* parent) : QLineEdit(parent) {
    setText(QStringLiteral("0"));
    setMaxLength(10);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAcceptDrops(false);
}

QChar TNumericF::Separator() const {
    // The process's number format; the program makes it "." at start.
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QLatin1Char('.') : point.at(0);
}

double TNumericF::Value() const {
    const QChar sep = Separator();
    QString t = text();
    if (t.startsWith(sep))
        t.prepend(QLatin1Char('0'));
    if (t.size() > 1 && t.at(0) == kMinus && t.at(1) == sep)
        t.insert(1, QLatin1Char('0'));
    t.replace(sep, QLatin1Char('.'));
    static const QRegularExpression plain(QStringLiteral("^-?[0-9]+(\\.[0-9]*)?$"));
    if (!plain.match(t).hasMatch())
        return 0.0;
    bool ok = false;
    const double value = t.toDouble(&ok);
    return ok ? value : 0.0;
}

bool TNumericF::IsValidText(const QString& candidate) const {
    if (candidate.isEmpty())
        return true;
    QString t = candidate;
    if (t.startsWith(kMinus))
        t.remove(0, 1);
    if (t.startsWith(QLatin1String("00")))
        return false;
    if (m_maskInt == 0 && m_maskZec == 0)
        return true;
    const int limit = qAbs(m_maskInt);
    const int p = t.indexOf(Separator()) + 1;
    if (p > 0)
        return p - 1 <= limit && t.size() - p <= m_maskZec;
    return t.size() <= limit;
}

TNumericF::Outcome TNumericF::Filter(QChar ch) {
    const QChar sep = Separator();
    // 1. Only Backspace, minus, digits and the separator.
    if (ch != kBackspace && ch != kMinus && ch != sep && !IsDigit(ch))
        return Outcome::Refused;
    // 2. A selection goes now, even when the key is refused below. Backspace over a selection
    // removes just the selection.
    if (hasSelectedText()) {
        del();
        if (ch == kBackspace)
            return Outcome::Consumed;
    }
    QString t = text();
    int c = cursorPosition();
    // 3, 4, 5. The separator needs fractional digits; one separator, one minus; the minus needs
    // a limit that allows it.
    if (ch == sep && m_maskZec == 0)
        return Outcome::Refused;
    if ((ch == sep || ch == kMinus) && t.contains(ch))
        return Outcome::Refused;
    if (ch == kMinus && m_maskInt > 0)
        return Outcome::Refused;
    // 6. The minus goes only at the start, or replaces a text that begins with "0" when typed
    // right after that zero.
    if (ch == kMinus && c != 0) {
        if (c == 1 && t.startsWith(QLatin1Char('0'))) {
            setText(QString());
            t.clear();
            c = 0;
        } else {
            return Outcome::Refused;
        }
    }
    // 7. A lone "0" is replaced by the minus or the digit typed.
    if (t == QLatin1String("0") && (ch == kMinus || IsDigit(ch))) {
        setText(QString(ch));
        setCursorPosition(1);
        return Outcome::Consumed;
    }
    // 8. Nothing may precede the minus.
    if (c == 0 && t.contains(kMinus))
        return Outcome::Refused;
    // 9. No leading zero before a significant digit.
    if (ch == QLatin1Char('0') && (c == 0 || c == 1) && c != t.size()) {
        const QChar next = t.at(c);
        const bool significant = next >= QLatin1Char('1') && next <= QLatin1Char('9');
        const int p = t.indexOf(sep) + 1;
        if (significant && (c == 0 || t.startsWith(kMinus)) && !(p > 0 && p <= c))
            return Outcome::Refused;
    }
    // 10. A digit must keep the text within the digit limits.
    if (IsDigit(ch)) {
        QString copy = t;
        copy.insert(c, ch);
        if (!IsValidText(copy))
            return Outcome::Refused;
    }
    // 11. Backspace must not leave a malformed number; the last character gives way to "0".
    if (ch == kBackspace && c > 0) {
        QString copy = t;
        copy.remove(c - 1, 1);
        if (copy.startsWith(kMinus))
            copy.remove(0, 1);
        if (!IsValidText(copy))
            return Outcome::Refused;
        if (t.size() == 1 && c == 1) {
            setText(QStringLiteral("0"));
            setCursorPosition(1);
            return Outcome::ConsumedWithBeep;
        }
    }
    // 12. The edit box takes the key; a full box takes no more characters.
    if (ch != kBackspace && t.size() >= maxLength())
        return Outcome::Refused;
    return Outcome::Insert;
}

bool TNumericF::TypeChar(QChar ch) {
    switch (Filter(ch)) {
    case Outcome::Refused:
        Beep();
        return false;
    case Outcome::ConsumedWithBeep:
        Beep();
        return true;
    case Outcome::Consumed:
        return true;
    case Outcome::Insert:
        if (ch == kBackspace)
            backspace();
        else
            insert(QString(ch));
        return true;
    }
    return false;
}

void TNumericF::Beep() {
    if (m_quiet)
        return;
    QApplication::beep();
    emit Beeped();
}

void TNumericF::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Delete) {
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        PasteFiltered();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        CutFiltered();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll) ||
        event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Backspace) {
        TypeChar(kBackspace);
        event->accept();
        return;
    }
    const bool passOn = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab ||
                        key == Qt::Key_Escape;
    const QString typed = event->text();
    if (passOn || typed.isEmpty()) {
        // Moving the caret, Enter, Tab and Esc work as in any edit box.
        QLineEdit::keyPressEvent(event);
        return;
    }
    const bool command = event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier);
    if (command || !typed.at(0).isPrint()) {
        // Editing commands other than the ones above would change the text around the rules.
        Beep();
        event->accept();
        return;
    }
    TypeChar(typed.at(0));
    event->accept();
}

void TNumericF::PasteFiltered() {
    // Pasted text goes through the rules as if typed, all or nothing: when any character is
    // refused the text stays as it was, with one beep.
    const QString pasted = QApplication::clipboard()->text().trimmed();
    const QString before = text();
    const int cursor = cursorPosition();
    const int selStart = selectionStart();
    const int selLength = selectedText().size();
    bool refused = false;
    m_quiet = true;
    for (QChar ch : pasted) {
        if (!TypeChar(ch)) {
            refused = true;
            break;
        }
    }
    m_quiet = false;
    if (!refused)
        return;
    setText(before);
    if (selLength > 0)
        setSelection(cursor == selStart ? selStart + selLength : selStart, cursor == selStart ? -selLength : selLength);
    else
        setCursorPosition(cursor);
    Beep();
}

void TNumericF::CutFiltered() {
    if (!hasSelectedText())
        return;
    QApplication::clipboard()->setText(selectedText());
    TypeChar(kBackspace);
}

void TNumericF::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Entering the control selects the whole text, the caret at its start. Closing its own
    // context menu is no entering: the selection stays as it was.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    setSelection(text().size(), -text().size());
    // A click gives the focus before its press reaches the box; that press would put the caret
    // under the mouse and drop the selection, so typing would insert instead of replace.
    m_enteredByMouse = event->reason() == Qt::MouseFocusReason;
}

void TNumericF::mousePressEvent(QMouseEvent* event) {
    const bool entering = std::exchange(m_enteredByMouse, false);
    if (entering && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TNumericF::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        if (name == QLatin1String("edit-paste")) {
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, guarded::Guarded(this, &TNumericF::PasteFiltered));
        } else if (name == QLatin1String("edit-cut")) {
            QObject::disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, guarded::Guarded(this, &TNumericF::CutFiltered));
        } else if (name == QLatin1String("edit-delete")) {
            action->setEnabled(false);
        }
    }
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void TNumericF::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button would paste the selection clipboard unfiltered.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TNumericF::inputMethodEvent(QInputMethodEvent* event) {
    for (QChar ch : event->commitString())
        if (!TypeChar(ch))
            break;
    event->accept();
}
