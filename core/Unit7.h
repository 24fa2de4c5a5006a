// The progress window TContor: shown over the window that started a long operation, which stays
// disabled until the operation ends.
#pragma once

#include "core/Desktop.h"

#include <QPointer>
#include <QWidget>

class GradientPanel;
class QLabel;
class QProgressBar;

class TContor : public QWidget, public Progress {
    Q_OBJECT
public:
    explicit TContor(QWidget* parent = nullptr);

    void ShowProgress();
    void HideProgress();

    void Show() override { ShowProgress(); }
    void Hide() override { HideProgress(); }
    void SetText(const QString& text) override;
    void SetMaximum(int maximum) override;
    void SetPosition(int position) override;
    void ProcessEvents() override;

    // The window disabled by ShowProgress; nullptr while hidden.
    QWidget* RememberedWindow() const { return m_remembered; }

    static constexpr int kWidth = 331;
    static constexpr int kHeight = 73;

private:
    GradientPanel* m_background;
    QLabel* Descr;
    QProgressBar* Bar;
    QPointer<QWidget> m_remembered;
    QPointer<QWidget> m_rememberedFocus;
};
