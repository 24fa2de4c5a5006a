#include "core/Keyboard.h"

#include "core/Guarded.h"
#include "core/Manual.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace keys {

namespace {

constexpr int kCancelResult = 2;

bool IsEnter(const QKeyEvent* key) {
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

// Push buttons and tool buttons answer Enter as they answer Space; check boxes and radio
// buttons keep Space alone, because the window decides where Enter leads from them.
bool PressesOnEnter(const QWidget* widget) {
    return qobject_cast<const QPushButton*>(widget) || qobject_cast<const QToolButton*>(widget);
}

} // namespace

FormKeyDown::FormKeyDown(QWidget* window, KeyHandler extra)
    : QObject(window), m_window(window), m_extra(std::move(extra)) {
    qApp->installEventFilter(this);
    // Whatever rejects the dialog (Esc, close box, reject()) leaves the result Cancel.
    if (auto* dialog = qobject_cast<QDialog*>(window))
        connect(dialog, &QDialog::rejected, dialog, [dialog] { dialog->setResult(kCancelResult); });
}

FormKeyDown::~FormKeyDown() {
    if (qApp)
        qApp->removeEventFilter(this);
}

bool FormKeyDown::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !m_window || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != m_window)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The window's own keys run commands: a failure ends here, as a handled key.
    bool handled = true;
    guarded::RunGuarded([&] {
        if (manual::IsHelpKey(key)) {
            manual::OpenHelp(m_window);
            return;
        }
        if (m_extra && m_extra(key))
            return;
        if (IsEnter(key) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && widget->hasFocus() &&
            PressesOnEnter(widget)) {
            auto* button = static_cast<QAbstractButton*>(widget);
            if (button->isEnabled())
                button->click();
            return;
        }
        if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier) {
            handled = false;
            return;
        }
        if (auto* dialog = qobject_cast<QDialog*>(m_window.data()))
            dialog->done(kCancelResult);
        else
            m_window->close();
    });
    return handled;
}

EnterTab::EnterTab(QWidget* window, QWidget* lastField, QAbstractButton* button, bool consume)
    : QObject(window), m_window(window), m_lastField(lastField), m_button(button), m_consume(consume) {}

void EnterTab::AddField(QWidget* field) {
    if (!field || m_fields.contains(field))
        return;
    m_fields.append(field);
    field->installEventFilter(this);
    // The inner line edit normally forwards to its owner, but a key sent straight to it must
    // count as the owner's.
    if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
        combo->lineEdit()->installEventFilter(this);
    if (qobject_cast<QAbstractSpinBox*>(field))
        if (auto* edit = field->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
            edit->installEventFilter(this);
}

void EnterTab::AddFields(std::initializer_list<QWidget*> fields) {
    for (QWidget* field : fields)
        AddField(field);
}

void EnterTab::AddEntryFields() {
    if (!m_window)
        return;
    for (QWidget* widget : m_window->findChildren<QWidget*>()) {
        const bool inner =
            qobject_cast<QComboBox*>(widget->parentWidget()) || qobject_cast<QAbstractSpinBox*>(widget->parentWidget());
        // AddField on the owner already covers its inner line edit; registered separately, the
        // edit would count as a field of its own.
        if (inner)
            continue;
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QComboBox*>(widget) ||
            qobject_cast<QAbstractSpinBox*>(widget))
            AddField(widget);
    }
}

QWidget* EnterTab::FieldOf(QObject* watched) const {
    for (const QPointer<QWidget>& field : m_fields) {
        if (field == watched)
            return field;
        if (field && watched->isWidgetType() && static_cast<QWidget*>(watched)->parentWidget() == field)
            return field;
    }
    return nullptr;
}

// Walks the circular focus chain once, until it is back at field. In a chain A, B, C with B
// disabled, Enter in A leads to C and Enter in C wraps to A.
QWidget* EnterTab::NextControl(QWidget* field) const {
    if (!m_window || !field)
        return nullptr;
    for (QWidget* w = field->nextInFocusChain(); w && w != field; w = w->nextInFocusChain()) {
        if (w == m_window || !m_window->isAncestorOf(w) || field->isAncestorOf(w))
            continue;
        if (w->focusProxy() || !w->isVisibleTo(m_window) || !w->isEnabled())
            continue;
        if ((w->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        return w;
    }
    return nullptr;
}

bool EnterTab::eventFilter(QObject* watched, QEvent* event) {
    if (m_forwarding || event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!IsEnter(key))
        return false;
    QWidget* field = FieldOf(watched);
    if (!field)
        return false;

    // From the last field the focus goes to the confirming button itself, not to whatever
    // follows in tab order: when the entry is refused, a second Enter tries again instead of
    // pressing a neighbour such as "Renunt".
    const bool confirms = field == m_lastField && m_button;
    if (confirms && m_button->isVisibleTo(m_window) && m_button->isEnabled())
        m_button->setFocus(Qt::TabFocusReason);
    else if (QWidget* next = NextControl(field))
        next->setFocus(Qt::TabFocusReason);
    if (!m_consume) {
        // The field still gets its Enter, after the move, as it would without this filter.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
        m_forwarding = true;
        QCoreApplication::sendEvent(watched, &copy);
        m_forwarding = false;
    }
    if (confirms)
        m_button->click();
    return true;
}

CommandGuard::CommandGuard(QWidget* button) : m_button(button) {
    if (m_button)
        m_button->setEnabled(false);
}

CommandGuard::~CommandGuard() {
    // Null when the button was destroyed while the command ran.
    if (m_button)
        m_button->setEnabled(true);
}

} // namespace keys
