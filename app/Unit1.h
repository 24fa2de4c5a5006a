// The loader window TForm1: the splash window that runs the start-up sequence once, about a
// second after it is shown.
#pragma once

#include <QDialog>
#include <QTimer>

class GradientPanel;
class QLabel;
class QProgressBar;

class TForm1 : public QDialog {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    void SetStatus(const QString& text);
    void SetProgress(int maximum, int position);
    // Lets pending screen updates run so that the window stays painted between steps.
    void ProcessEvents();
    // The loader's one-shot timer: runs the start-up action once.
    void Timer1Timer();

    QTimer& Timer() { return Timer1; }

    static constexpr int kWidth = 424;
    static constexpr int kHeight = 201;

signals:
    // The start-up sequence is due: emitted once, by Timer1Timer.
    void StartupDue();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool m_startupPending = true;
    QTimer Timer1;
    GradientPanel* GradientPanel1;
    QLabel* Tit1;
    QLabel* Tit2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Image3;
    QLabel* Label1;
    QLabel* Label5;
    QProgressBar* Bar1;
};
