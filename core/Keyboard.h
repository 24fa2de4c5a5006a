#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAbstractButton;
class QKeyEvent;
class QWidget;

namespace keys {

// Esc closes the window; a modal dialog then returns 2 (Cancel), also when it is rejected by its
// close box. Enter on a focused push or tool button presses it. The window sees its keys before its controls do, as a
// window-level handler should: the filter watches the application's key presses and acts on those bound for its window.
class FormKeyDown : public QObject {
    Q_OBJECT
public:
    // Extra keys of one window (F12, F1 of the main window); return true when the key was used.
    using KeyHandler = std::function<bool(QKeyEvent*)>;

    explicit FormKeyDown(QWidget* window, KeyHandler extra = {});
    ~FormKeyDown() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_window;
    KeyHandler m_extra;
};

// Enter in one of the window's entry fields moves the focus to the next control in tab order
// that takes the focus by Tab, wrapping after the last. Enter in the last field, when one is
// named, moves the focus to the confirming button and presses it. With consume set the Enter press is
// not passed on to the field; otherwise the field still receives it after the move.
class EnterTab : public QObject {
    Q_OBJECT
public:
    EnterTab(QWidget* window, QWidget* lastField = nullptr, QAbstractButton* button = nullptr, bool consume = true);

    // Editable combo boxes and date pickers are entered as one field: their inner line edit
    // hands its focus and keys to them.
    void AddField(QWidget* field);
    void AddFields(std::initializer_list<QWidget*> fields);
    // Every line edit, combo box and spin box or date picker of the window.
    void AddEntryFields();

    // The control that Enter in field would move to; nullptr when there is none.
    QWidget* NextControl(QWidget* field) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* FieldOf(QObject* watched) const;

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_lastField;
    QPointer<QAbstractButton> m_button;
    bool m_consume;
    bool m_forwarding = false;
    QList<QPointer<QWidget>> m_fields;
};

// Disables a command's button while the command runs; enabled again on every way out,
// exceptions included.
class CommandGuard {
public:
    explicit CommandGuard(QWidget* button);
    ~CommandGuard();
    CommandGuard(const CommandGuard&) = delete;
    CommandGuard& operator=(const CommandGuard&) = delete;

private:
    QPointer<QWidget> m_button;
};

} // namespace keys
