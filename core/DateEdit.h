#pragma once

#include <QDateEdit>

class Desktop;

// The date picker of every window (dd.MM.yyyy, with a calendar). Typed digits overwrite the digit
// places of "dd.MM.yyyy" one by one, and the typed date is taken whole when the field is left or
// Enter is pressed: a date that does not exist or lies outside the picker's range is refused with
// the input error notice at the field, which keeps its previous date (at once when the last place
// is typed, else on leaving). It never becomes another date.
class DateEdit : public QDateEdit {
    Q_OBJECT
public:
    DateEdit(Desktop& desktop, const QString& name, QWidget* parent = nullptr);

    // The date of "dd.MM.yyyy" as typed (a day or month may be one digit beside a blank place);
    // invalid when the text names no date.
    static QDate ParseTyped(const QString& text);
    // Why a typed text cannot be taken, "" when it can.
    QString Refusal(const QString& text) const;

    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

protected:
    QDateTime dateTimeFromText(const QString& text) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Shows the notice when the text on screen is a typed date that will not be taken.
    void CheckTyped();
    // The text to edit and the place typing goes to; true when a selection was blanked.
    bool EditedText(QString* text, qsizetype* at) const;
    void Show(const QString& text, qsizetype cursor);
    void TypeDigit(QChar digit);
    void Erase(bool backwards);

    Desktop& m_desktop;
};
