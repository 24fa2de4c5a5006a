// The message dialog TErori: every message and question of the program, coloured by its kind;
// and the input error notice, a balloon pointing at the offending control.
#pragma once

#include "core/Desktop.h"

#include <QDialog>
#include <QPixmap>
#include <QPointer>

#include <memory>

class GradientPanel;
class QLabel;
class QPushButton;

class TErori : public QDialog {
    Q_OBJECT
public:
    explicit TErori(QWidget* parent = nullptr);

    // Shows the message modally; the chosen button's result (DA Yes, NU No, RENUNT Cancel, OK Ok),
    // Cancel when closed by Esc or the close box, and Cancel at once, showing nothing, when no
    // button is set.
    MessageResult Mesaj(const QString& title, const QString& text, MessageKind kind, MessageButtons buttons);

    // Prepares the look of a message without showing it; the count of visible buttons.
    int Prepare(const QString& title, const QString& text, MessageKind kind, MessageButtons buttons);

    // Left edge of the k-th of n visible buttons (k from 1).
    static int ButtonLeft(int k, int n);

    static constexpr int kWidth = 345;
    static constexpr int kHeight = 177;
    static constexpr int kButtonTop = 144;

protected:
    void showEvent(QShowEvent* event) override;

private:
    GradientPanel* GradientPanel1;
    GradientPanel* GradientPanel2;
    QLabel* Image1;
    QLabel* Label1;
    QLabel* EroText;
    QPushButton* BE1;
    QPushButton* BE2;
    QPushButton* BE3;
    QPushButton* BE4;
    // The kind pictures kept with the window: information, question, warning, error.
    QPixmap Image2;
    QPixmap Image3;
    QPixmap Image4;
    QPixmap Image5;
};

namespace messages {

MessageResult Mesaj(TErori& erori, const QString& title, const QString& text, MessageKind kind, MessageButtons buttons);

} // namespace messages

// The balloon notice of a wrong entry. It never takes the focus and never waits; a new notice
// replaces the one on screen.
class InputErrorNotice : public QWidget {
    Q_OBJECT
public:
    // The notice closes itself by a timer from `timers`.
    explicit InputErrorNotice(DesktopTimers& timers, QWidget* parent = nullptr);

    void ShowInputError(const QString& text, QWidget* control);

    // The screen point the arrow points at.
    QPoint AnchorPoint() const { return m_anchor; }
    QString Text() const;
    QString Title() const;
    const DesktopTimer& CloseTimer() const { return *m_closeTimer; }

    static constexpr int kTimeoutMs = 5000;
    static constexpr int kPreferredWidth = 300;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Relayout();

    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_text;
    std::unique_ptr<DesktopTimer> m_closeTimer;
    QPoint m_anchor;
    bool m_arrowBelow = false;
};

namespace messages {

void ShowInputError(InputErrorNotice& notice, const QString& text, QWidget* control);

} // namespace messages
