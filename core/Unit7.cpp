/*
 * Lays out a frameless progress window and runs its hand-over with the window that was active.
 * ShowProgress disables that window and keeps guarded pointers to it and its focus; HideProgress
 * gives both back, so a show needs its matching hide. In between, the setters change the label and
 * the bar, and ProcessEvents lets pending repaints run.
 */
#include "core/Unit7.h"

#include "core/ErrorUnit.h"
#include "core/GradientPanel.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

TContor::TContor(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setObjectName(QStringLiteral("Contor"));
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_ShowWithoutActivating);

    m_background = new GradientPanel(GradientPanel::Direction::CentreToEdges, 32, this);
    m_background->setObjectName(QStringLiteral("Fundal"));
    m_background->setGeometry(0, 0, kWidth, kHeight);
    m_background->SetColors(Qt::white, QColor(0x02, 0x52, 0x82));

    Descr = new QLabel(this);
    Descr->setObjectName(QStringLiteral("Descr"));
    QFont bold = Descr->font();
    bold.setBold(true);
    Descr->setFont(bold);
    QPalette black = Descr->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    Descr->setPalette(black);
    Descr->setGeometry(16, 20, kWidth - 32, 16);
    Descr->setAlignment(Qt::AlignLeft | Qt::AlignBottom);

    Bar = new QProgressBar(this);
    Bar->setObjectName(QStringLiteral("Bar"));
    Bar->setGeometry(16, 36, 297, 25);
    Bar->setRange(0, 100);
    Bar->setValue(0);
}

// Called again while visible, it only rewinds the bar: choosing a window again could replace the
// one HideProgress has to enable.
void TContor::ShowProgress() {
    Bar->setValue(0);
    ProcessEvents();
    if (isVisible())
        return;

    QWidget* active = QApplication::activeWindow();
    if (!active || active == this)
        active = QApplication::activeModalWidget();
    // Guarded pointers turn null if a widget is destroyed during the operation, so HideProgress
    // can skip it. The focus is read before the window is disabled, since disabling can move it.
    m_remembered = active;
    m_rememberedFocus = active ? active->focusWidget() : nullptr;
    if (m_remembered) {
        m_remembered->setEnabled(false);
        m_remembered->setCursor(Qt::WaitCursor);
    }
    QScreen* screen = m_remembered ? m_remembered->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    show();
    raise();
    ProcessEvents();
}

void TContor::HideProgress() {
    if (!isVisible())
        return;
    hide();
    // Runs while the remembered window is still disabled, so clicks made during the operation are
    // discarded before it is enabled.
    ProcessEvents();
    if (m_remembered) {
        m_remembered->setEnabled(true);
        m_remembered->unsetCursor();
        if (m_remembered->isVisible()) {
            m_remembered->activateWindow();
            QWidget* focus =
                m_rememberedFocus && m_rememberedFocus->isVisible() ? m_rememberedFocus.data() : m_remembered.data();
            focus->setFocus(Qt::OtherFocusReason);
        }
    }
    ProcessEvents();
    m_remembered = nullptr;
    m_rememberedFocus = nullptr;
}

void TContor::SetText(const QString& text) {
    Descr->setText(text);
}

void TContor::SetMaximum(int maximum) {
    Bar->setMaximum(maximum);
}

// QProgressBar ignores a value outside its range: after SetMaximum(40), position 41 leaves the bar
// where it was.
void TContor::SetPosition(int position) {
    Bar->setValue(position);
}

void TContor::ProcessEvents() {
    // Input for the disabled window is dropped here rather than queued for after the operation.
    QCoreApplication::processEvents();
}
