/*
 * Builds a fixed-size splash window that stays on top and signals once when the start-up work may
 * begin. Showing it starts a one-second timer, and the first timeout emits StartupDue. The code
 * doing the work then reports through SetStatus and SetProgress, and calls ProcessEvents to get
 * the changes painted while it holds up the event loop. Key presses and close requests are
 * swallowed, so the user cannot dismiss the window.
 */
#include "app/Unit1.h"

#include "app/Version.h"
#include "core/ErrorUnit.h"
#include "core/GradientPanel.h"
#include "core/Guarded.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>

#include <utility>

namespace {

// The parent owns the label. The font is sized in pixels, like the rectangle, so the text keeps
// its proportion to the fixed layout whatever the screen's point size.
QLabel* TextLabel(QWidget* parent, const char* name, const QString& text, int pixels, bool bold, bool italic,
                  const QColor& color, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    font.setItalic(italic);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    label->setGeometry(geometry);
    return label;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tr("Scriptorelia Firme"));
    // Fixed single border without any title-bar button, always on top.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::WaitCursor);

    GradientPanel1 = new GradientPanel(GradientPanel::Direction::CentreToEdges, 64, this);
    GradientPanel1->setObjectName(QStringLiteral("GradientPanel1"));
    GradientPanel1->SetColors(QColor(0xAC, 0xB8, 0xCC), QColor(0x2C, 0x37, 0x56));
    GradientPanel1->setGeometry(0, 0, kWidth, kHeight);

    const QColor shadow(0x1E, 0x25, 0x31);
    // The shadows first, so that the white texts lie over them.
    Tit2 = TextLabel(GradientPanel1, "Tit2", QStringLiteral("SCRIPTORELIA"), 29, true, false, shadow,
                     QRect(70 - 1, 18 + 4, 300, 36));
    Tit1 = TextLabel(GradientPanel1, "Tit1", QStringLiteral("SCRIPTORELIA"), 29, true, false, Qt::white,
                     QRect(70, 18, 300, 36));
    Label4 = TextLabel(GradientPanel1, "Label4", tr("Evidenta scriptorelia."), 13, false, true, shadow,
                       QRect(74 + 1, 60 - 1, 250, 18));
    Label3 = TextLabel(GradientPanel1, "Label3", tr("Evidenta scriptorelia."), 13, false, true, Qt::white,
                       QRect(74, 60, 250, 18));
    Image3 = new QLabel(GradientPanel1);
    Image3->setObjectName(QStringLiteral("Image3"));
    Image3->setGeometry(18, 20, 41, 41);
    Image3->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(41, 41));
    // Made empty and filled below with kVersionText less its first 15 characters: "Scriptorelia
    // v.1.42" loses "Scriptorelia v." and leaves "1.42". A prefix of another length needs another
    // number there.
    Label1 = TextLabel(GradientPanel1, "Label1", QString(), 21, true, false, Qt::black, QRect(32, 90, 360, 28));
    //: The loader's version line; %1 is the version number.
    Label1->setText(tr("versiunea %1").arg(QString(program::kVersionText).mid(15)));
    Label5 =
        TextLabel(GradientPanel1, "Label5", tr("Incarcare date"), 13, false, true, Qt::white, QRect(32, 130, 361, 18));
    Bar1 = new QProgressBar(GradientPanel1);
    Bar1->setObjectName(QStringLiteral("Bar1"));
    Bar1->setGeometry(32, 152, 361, 25);
    Bar1->setRange(0, 100);
    Bar1->setValue(0);
    Bar1->setTextVisible(false);

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, guarded::Guarded(this, &TForm1::Timer1Timer));

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TForm1::SetStatus(const QString& text) {
    Label5->setText(text);
}

void TForm1::SetProgress(int maximum, int position) {
    Bar1->setMaximum(maximum);
    Bar1->setValue(position);
}

void TForm1::ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TForm1::Timer1Timer() {
    // Runs once: the first action stops the timer.
    if (!Timer1.isActive() && !m_startupPending)
        return;
    // QTimer repeats by default, and a slot that calls ProcessEvents lets timers fire again. So
    // the timer is stopped and the flag cleared before the signal goes out, and the sequence
    // cannot start twice.
    Timer1.stop();
    if (std::exchange(m_startupPending, false))
        emit StartupDue();
}

void TForm1::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ProcessEvents();
    // Once the start-up has been signalled, hiding and showing the window again does not restart
    // the timer.
    if (m_startupPending)
        Timer1.start();
}

void TForm1::keyPressEvent(QKeyEvent* event) {
    event->accept(); // the loader takes no keys, Esc included
}

void TForm1::closeEvent(QCloseEvent* event) {
    event->ignore(); // no way to close the loader while it works
}
