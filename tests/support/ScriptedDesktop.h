#pragma once

#include "core/Desktop.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

// The desktop of a test: every message and notice is recorded, answers come from scripted
// queues, named modal windows run a scripted handler, and time is whatever the test sets. A
// prompt with no scripted answer fails the current test (and answers Cancel or nothing). Its
// timers run on its own clock, which only Advance moves.
class ScriptedDesktop : public Desktop, public DesktopTimers {
public:
    struct MessageRecord {
        QString title;
        QString text;
        MessageKind kind = MessageKind::Warning;
        MessageButtons buttons;
        MessageResult result = {};
        bool shown = true;    // false for a message without buttons, which shows nothing
        bool focusNo = false; // the dialog opens with the focus on "NU"
    };
    struct NoticeRecord {
        QString text;
        QString control; // objectName of the control pointed at
    };
    // Runs inside the window's own exec(): it drives the window and must close it.
    using ModalHandler = std::function<void(QDialog*)>;

    ScriptedDesktop();
    ~ScriptedDesktop() override;

    // Answers, used in order. An expected text, when given, must be the message's text.
    void AnswerMessage(MessageResult result, const QString& expectedText = {});
    void AnswerFileName(const QString& path);
    void AnswerFolder(const QString& path);
    void AnswerInput(const QString& text);
    void CancelInput();
    void OnModal(const QString& objectName, ModalHandler handler);
    void SetOpenDocumentResult(bool ok) { m_openResult = ok; }
    void SetToday(const QDate& today);
    void SetNow(const QDateTime& now);
    // Moves the clock on (Now() with it), firing the timers that come due on the way in the order
    // they come due.
    void Advance(int milliseconds);

    const QList<MessageRecord>& Messages() const { return m_messages; }
    const QList<NoticeRecord>& Notices() const { return m_notices; }
    const QStringList& OpenedDocuments() const { return m_opened; }
    QStringList ModalWindows() const { return m_modals; }
    // Answers scripted but never used.
    int PendingAnswers() const;

    // Unexpected prompts; by default each one also fails the running test.
    const QStringList& Failures() const { return m_failures; }
    void SetFailOnUnexpected(bool fail) { m_failOnUnexpected = fail; }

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

    std::unique_ptr<DesktopTimer> NewTimer(int intervalMs, std::function<void()> fired) override;

private:
    class Timer;
    struct Clock;
    void Unexpected(const QString& what);

    struct MessageAnswer {
        MessageResult result;
        QString expectedText;
    };
    std::deque<MessageAnswer> m_messageAnswers;
    std::deque<QString> m_fileNames;
    std::deque<QString> m_folders;
    std::deque<std::optional<QString>> m_inputs;
    QHash<QString, std::deque<ModalHandler>> m_modalHandlers;

    QList<MessageRecord> m_messages;
    QList<NoticeRecord> m_notices;
    QStringList m_opened;
    QStringList m_modals;
    QStringList m_failures;
    bool m_failOnUnexpected = true;
    bool m_openResult = true;
    QDate m_today;
    QDateTime m_now;
    std::shared_ptr<Clock> m_clock;
};

// Acts inside a real modal exec(): when the active modal widget has the given objectName (any
// modal widget when empty), runs the action once. Fails the test when no such window appears
// within the timeout.
class WhenModal : public QObject {
    Q_OBJECT
public:
    using Action = std::function<void(QWidget*)>;

    WhenModal(const QString& objectName, Action action, int timeoutMs = 5000);
    ~WhenModal() override;

    bool Done() const { return m_done; }

private:
    void Poll();

    QString m_objectName;
    Action m_action;
    QTimer* m_timer;
    int m_remainingMs;
    bool m_done = false;
};
