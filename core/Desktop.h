#pragma once

#include <QDate>
#include <QDateTime>
#include <QFlags>
#include <QString>

#include <functional>
#include <memory>

class QDialog;
class QWidget;

// The kind of a message: the dialog's caption, colours and picture.
enum class MessageKind : int { Warning = 0, Error = 1, Information = 2, Confirmation = 3 };

// Buttons of the message dialog. FocusNo is not a button: the dialog opens with the focus on "NU"
// (a question whose Yes deletes or replaces data).
enum class MessageButton : int { Yes = 1, No = 2, Ok = 4, Cancel = 8, FocusNo = 16 };
Q_DECLARE_FLAGS(MessageButtons, MessageButton)
Q_DECLARE_OPERATORS_FOR_FLAGS(MessageButtons)

// The button chosen; the values are the message dialog's exec() results.
enum class MessageResult : int { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

// The one seam to everything a person answers outside the program's own windows, and to time.
// Production forwards to the real dialogs; tests use a scripted desktop that records every message
// and notice and returns scripted answers.
class Desktop {
public:
    virtual ~Desktop() = default;

    // The message dialog: the button chosen, Cancel for Esc or the close box; Cancel at once,
    // showing nothing, when no button is set.
    virtual MessageResult Message(const QString& title, const QString& text, MessageKind kind,
                                  MessageButtons buttons) = 0;
    // The input error notice pointing at control; does not wait and does not move the focus.
    virtual void InputError(const QString& text, QWidget* control) = 0;

    virtual QString OpenFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
    // The chosen name as it is; an existing file is not questioned here: the caller asks.
    virtual QString SaveFileName(QWidget* parent, const QString& title, const QString& filter) = 0;
    virtual QString BrowseFolder(QWidget* parent, const QString& title, const QString& start) = 0;
    // One-line input box; false when cancelled.
    virtual bool InputText(QWidget* parent, const QString& title, const QString& label, QString* value) = 0;
    // Opens a file with the desktop's application for its type.
    virtual bool OpenDocument(const QString& path) = 0;
    // Every modal window of the program is shown through here.
    virtual int ExecModal(QDialog* dialog) = 0;

    virtual QDate Today() const = 0;
    virtual QDateTime Now() const = 0;
};

// A single-shot timer on a desktop's clock: the system's fires from the event loop, a test's when
// the test moves its clock on.
class DesktopTimer {
public:
    virtual ~DesktopTimer() = default;
    // Starts it again from the full interval; it fires once unless stopped or started again.
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual int Interval() const = 0;
    // The milliseconds left before it fires; -1 when it is not running.
    virtual int RemainingMs() const = 0;
};

// Where the timers on a desktop's clock come from.
class DesktopTimers {
public:
    virtual ~DesktopTimers() = default;
    virtual std::unique_ptr<DesktopTimer> NewTimer(int intervalMs, std::function<void()> fired) = 0;
};

// Long operations report through this; the progress window implements it, the companion tool
// passes a silent one.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void Show() = 0; // ShowProgress
    virtual void Hide() = 0; // HideProgress
    virtual void SetText(const QString& text) = 0;
    virtual void SetMaximum(int maximum) = 0;
    virtual void SetPosition(int position) = 0;
    virtual void ProcessEvents() = 0; // lets pending screen updates run
};

class SilentProgress : public Progress {
public:
    void Show() override {}
    void Hide() override {}
    void SetText(const QString&) override {}
    void SetMaximum(int) override {}
    void SetPosition(int) override {}
    void ProcessEvents() override {}
};

// A desktop nobody sits at (the companion tool, benchmarks, screenshots): every question gets
// the same answer (Cancel unless told otherwise), nothing is opened, time is the system's.
class SilentDesktop : public Desktop {
public:
    explicit SilentDesktop(MessageResult answer = MessageResult::Cancel) : m_answer(answer) {}
    MessageResult Message(const QString&, const QString&, MessageKind, MessageButtons) override { return m_answer; }
    void InputError(const QString&, QWidget*) override {}
    QString OpenFileName(QWidget*, const QString&, const QString&) override { return {}; }
    QString SaveFileName(QWidget*, const QString&, const QString&) override { return {}; }
    QString BrowseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    bool InputText(QWidget*, const QString&, const QString&, QString*) override { return false; }
    bool OpenDocument(const QString&) override { return false; }
    int ExecModal(QDialog*) override { return int(MessageResult::Cancel); }
    QDate Today() const override { return QDate::currentDate(); }
    QDateTime Now() const override { return QDateTime::currentDateTime(); }

private:
    MessageResult m_answer;
};
