#pragma once

#include "core/Desktop.h"

#include <QPointer>

class InputErrorNotice;
class TErori;

namespace desktop {

// The timers of the system clock, run by the event loop of the thread that starts them.
DesktopTimers& SystemTimers();

} // namespace desktop

// The desktop as a person meets it: the program's message dialog, the balloon notice, the
// platform's file dialogs and folder browser, the shell's document opening, the system clock.
class RealDesktop : public Desktop {
public:
    explicit RealDesktop(TErori* erori);
    ~RealDesktop() override;

    MessageResult Message(const QString& title, const QString& text, MessageKind kind, MessageButtons buttons) override;
    void InputError(const QString& text, QWidget* control) override;

    QString OpenFileName(QWidget* parent, const QString& title, const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& title, const QString& filter) override;
    QString BrowseFolder(QWidget* parent, const QString& title, const QString& start) override;
    bool InputText(QWidget* parent, const QString& title, const QString& label, QString* value) override;
    bool OpenDocument(const QString& path) override;
    int ExecModal(QDialog* dialog) override;

    QDate Today() const override;
    QDateTime Now() const override;

    InputErrorNotice* Notice();

private:
    QPointer<TErori> m_erori;
    QPointer<InputErrorNotice> m_notice;
};
