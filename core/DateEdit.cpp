#include "core/DateEdit.h"

#include "core/Desktop.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

const QString kFormat = QStringLiteral("dd.MM.yyyy");
// The empty shape that typing fills: a blank in every digit place.
const QString kBlank = QStringLiteral("  .  .    ");

bool IsDigitPlace(qsizetype i) {
    return i != 2 && i != 5;
}

// The text in the shape of "dd.MM.yyyy"; an edited text of any other shape starts blank.
QString Shaped(const QString& text) {
    if (text.size() != kBlank.size() || text.at(2) != u'.' || text.at(5) != u'.')
        return kBlank;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsDigitPlace(i) && !text.at(i).isDigit() && text.at(i) != u' ')
            return kBlank;
    return text;
}

// A day or month: one or two digits, a blank place allowed beside a single digit.
int SmallNumber(QStringView part) {
    const QString digits = part.trimmed().toString();
    if (digits.isEmpty() || digits.size() > 2 || digits.contains(u' '))
        return -1;
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? n : -1;
}

} // namespace

DateEdit::DateEdit(Desktop& desktop, const QString& name, QWidget* parent) : QDateEdit(parent), m_desktop(desktop) {
    setObjectName(name);
    setDisplayFormat(kFormat);
    setCalendarPopup(true);
    // The date changes only when the typing is done, never to a half-typed one on the way.
    setKeyboardTracking(false);
}

QDate DateEdit::ParseTyped(const QString& text) {
    const QString shaped = Shaped(text);
    if (shaped != text)
        return {};
    const int day = SmallNumber(QStringView(text).mid(0, 2));
    const int month = SmallNumber(QStringView(text).mid(3, 2));
    const QStringView yearText = QStringView(text).mid(6, 4);
    if (day < 0 || month < 0 || yearText.contains(u' '))
        return {};
    return QDate(yearText.toInt(), month, day);
}

QString DateEdit::Refusal(const QString& text) const {
    const QDate date = ParseTyped(text);
    if (!date.isValid())
        return tr("Data nu este valida!");
    if (date > maximumDate())
        return tr("Data nu poate fi dupa %1!").arg(maximumDate().toString(kFormat));
    if (date < minimumDate())
        return tr("Data nu poate fi inainte de %1!").arg(minimumDate().toString(kFormat));
    return {};
}

QValidator::State DateEdit::validate(QString& input, int&) const {
    // The text is never corrected here: what is not a whole date in range waits to be refused.
    if (input.size() > kBlank.size())
        return QValidator::Invalid;
    for (const QChar c : input)
        if (!c.isDigit() && c != u'.' && c != u' ')
            return QValidator::Invalid;
    return Refusal(input).isEmpty() ? QValidator::Acceptable : QValidator::Intermediate;
}

void DateEdit::fixup(QString&) const {}

QDateTime DateEdit::dateTimeFromText(const QString& text) const {
    return QDateTime(ParseTyped(text), QTime(0, 0));
}

void DateEdit::CheckTyped() {
    const QString shown = lineEdit()->text();
    if (shown == textFromDateTime(dateTime()) || !isVisible())
        return;
    const QString refusal = Refusal(shown);
    if (!refusal.isEmpty())
        m_desktop.InputError(refusal, this);
}

void DateEdit::Show(const QString& text, qsizetype cursor) {
    QLineEdit* edit = lineEdit();
    {
        // The base class takes a cursor that crosses into another section as the end of the
        // typing and would put the previous date back over a date half typed.
        const QSignalBlocker blocker(edit);
        edit->setText(text);
        edit->setCursorPosition(int(cursor));
    }
    // The typing is pending now: leaving the field or Enter takes it or refuses it.
    emit edit->textChanged(text);
}

bool DateEdit::EditedText(QString* text, qsizetype* at) const {
    const QLineEdit* edit = lineEdit();
    *text = Shaped(edit->text());
    *at = edit->cursorPosition();
    if (!edit->hasSelectedText())
        return false;
    // Typing over a selection starts with its digit places blank.
    *at = edit->selectionStart();
    for (qsizetype i = *at; i < *at + edit->selectedText().size() && i < text->size(); ++i)
        if (IsDigitPlace(i))
            (*text)[i] = u' ';
    return true;
}

void DateEdit::TypeDigit(QChar digit) {
    QString text;
    qsizetype at = 0;
    EditedText(&text, &at);
    while (at < text.size() && !IsDigitPlace(at))
        ++at;
    if (at >= text.size())
        return; // every place is behind the cursor
    text[at] = digit;
    ++at;
    if (at < text.size() && !IsDigitPlace(at))
        ++at;
    Show(text, at);
    // The last place typed: a date that cannot be taken is refused at once, while the field still
    // has the focus, rather than when a button is already being pressed.
    if (at >= text.size() && !text.contains(u' ')) {
        const QString refusal = Refusal(text);
        if (!refusal.isEmpty()) {
            m_desktop.InputError(refusal, this);
            setDate(date());
            selectAll();
        }
    }
}

void DateEdit::Erase(bool backwards) {
    QString text;
    qsizetype at = 0;
    if (!EditedText(&text, &at)) {
        // The place before the cursor, or the one at it.
        if (backwards) {
            do
                --at;
            while (at >= 0 && !IsDigitPlace(at));
        } else {
            while (at < text.size() && !IsDigitPlace(at))
                ++at;
        }
        if (at < 0 || at >= text.size())
            return;
        text[at] = u' ';
    }
    Show(text, at);
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers command = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (!(event->modifiers() & command)) {
        const QString typed = event->text();
        if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
            Erase(event->key() == Qt::Key_Backspace);
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            CheckTyped();
        else if (typed.size() == 1 && typed.at(0).isDigit() && typed.at(0).unicode() < 0x80) {
            TypeDigit(typed.at(0));
            return;
        } else if (typed.size() == 1 && typed.at(0).isPrint()) {
            return; // the dots are in place already; no other character belongs in a date
        }
    }
    QDateEdit::keyPressEvent(event);
}

void DateEdit::focusInEvent(QFocusEvent* event) {
    QDateEdit::focusInEvent(event);
    // Typing starts at the day however the keyboard came in. Shift+Tab would leave the year
    // selected, and a whole date typed there would fill the year, be refused for its range and
    // go on as another date.
    if (event->reason() == Qt::BacktabFocusReason)
        setSelectedSection(QDateTimeEdit::DaySection);
}

void DateEdit::focusOutEvent(QFocusEvent* event) {
    CheckTyped();
    QDateEdit::focusOutEvent(event);
}
