/*
 * Stands in for the user and the clock, so that code which asks questions, opens modal windows or
 * waits on timers runs unattended. A test queues answers and modal handlers beforehand; each
 * prompt takes the next one from its queue and is recorded, and a prompt with nothing queued goes
 * to Unexpected and gets a cancelling or empty reply. Time stands still until the test sets it or
 * calls Advance, which fires the timers that fall due. WhenModal is separate: it polls in real
 * time for a modal window and acts on it.
 */
#include "tests/support/ScriptedDesktop.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace {

constexpr int kPollMs = 10;
// The buttons proper, without the focus flag.
constexpr MessageButtons kButtonBits =
    MessageButton::Yes | MessageButton::No | MessageButton::Ok | MessageButton::Cancel;

QString Describe(const QString& title, const QString& text) {
    return QStringLiteral("\"%1\": \"%2\"").arg(title, text);
}

} // namespace

// The scripted clock's milliseconds and the timers alive on it; shared with the timers, which may
// outlive the desktop.
struct ScriptedDesktop::Clock {
    qint64 ms = 0;
    std::vector<Timer*> timers;
};

// A one-shot timer on the scripted clock. It enters itself in the clock's list and leaves it when
// destroyed, so Advance never meets a dead timer. A due time of -1 means stopped.
class ScriptedDesktop::Timer : public DesktopTimer {
public:
    Timer(std::shared_ptr<Clock> clock, int intervalMs, std::function<void()> fired)
        : m_clock(std::move(clock)), m_interval(intervalMs), m_fired(std::move(fired)) {
        m_clock->timers.push_back(this);
    }
    ~Timer() override { std::erase(m_clock->timers, this); }
    // Starting a running timer again counts from now: with an interval of 500, started at 200, it
    // is due at 700, and at 300 RemainingMs gives 400.
    void Start() override { m_due = m_clock->ms + m_interval; }
    void Stop() override { m_due = -1; }
    int Interval() const override { return m_interval; }
    int RemainingMs() const override { return m_due < 0 ? -1 : int(m_due - m_clock->ms); }

    qint64 Due() const { return m_due; }
    void Fire() {
        // Cleared before the call, so that a callback which starts the timer again keeps its new
        // due time.
        m_due = -1;
        m_fired();
    }

private:
    std::shared_ptr<Clock> m_clock;
    int m_interval;
    std::function<void()> m_fired;
    qint64 m_due = -1;
};

ScriptedDesktop::ScriptedDesktop()
    : m_today(QDate(2026, 12, 15)), m_now(QDateTime(QDate(2026, 12, 15), QTime(10, 0))),
      m_clock(std::make_shared<Clock>()) {}

ScriptedDesktop::~ScriptedDesktop() = default;

void ScriptedDesktop::AnswerMessage(MessageResult result, const QString& expectedText) {
    // Answers are used in the order queued; an empty expected text accepts any message.
    m_messageAnswers.push_back({result, expectedText});
}

void ScriptedDesktop::AnswerFileName(const QString& path) {
    m_fileNames.push_back(path);
}

void ScriptedDesktop::AnswerFolder(const QString& path) {
    m_folders.push_back(path);
}

void ScriptedDesktop::AnswerInput(const QString& text) {
    m_inputs.push_back(text);
}

void ScriptedDesktop::CancelInput() {
    // An entry without a value means the user cancelled, which differs from an empty text that was
    // accepted.
    m_inputs.push_back(std::nullopt);
}

void ScriptedDesktop::OnModal(const QString& objectName, ModalHandler handler) {
    m_modalHandlers[objectName].push_back(std::move(handler));
}

void ScriptedDesktop::SetToday(const QDate& today) {
    m_today = today;
    // The time of day is kept. SetToday and SetNow change only the date and time shown, not the
    // timers' milliseconds, so neither makes a timer fire.
    m_now = QDateTime(today, m_now.time());
}

void ScriptedDesktop::SetNow(const QDateTime& now) {
    m_now = now;
    m_today = now.date();
}

// Counts the unused answers and modal handlers; zero at the end of a test means that each expected
// prompt came.
int ScriptedDesktop::PendingAnswers() const {
    int pending = int(m_messageAnswers.size() + m_fileNames.size() + m_folders.size() + m_inputs.size());
    for (const auto& handlers : m_modalHandlers)
        pending += int(handlers.size());
    return pending;
}

void ScriptedDesktop::Unexpected(const QString& what) {
    // Recorded even when failing is switched off, so a test can inspect the list. qFail marks the
    // test as failed but does not stop it, which is why the callers still return a reply.
    m_failures.append(what);
    if (m_failOnUnexpected)
        QTest::qFail(qPrintable(QStringLiteral("unexpected prompt: ") + what), __FILE__, __LINE__);
}

MessageResult ScriptedDesktop::Message(const QString& title, const QString& text, MessageKind kind,
                                       MessageButtons buttons) {
    // Starts as a shown message answered with Cancel, which is what the record keeps when no
    // answer is queued. The focus flag is stored apart from the buttons.
    MessageRecord record{title,
                         text,
                         kind,
                         buttons & kButtonBits,
                         MessageResult::Cancel,
                         true,
                         buttons.testFlag(MessageButton::FocusNo)};
    // Like the real dialog: no button, nothing shown, Cancel.
    if (!(buttons & kButtonBits)) {
        // No queued answer is used up here.
        record.shown = false;
        m_messages.append(record);
        return MessageResult::Cancel;
    }
    if (m_messageAnswers.empty()) {
        m_messages.append(record);
        Unexpected(QStringLiteral("message ") + Describe(title, text));
        return MessageResult::Cancel;
    }
    const MessageAnswer answer = m_messageAnswers.front();
    m_messageAnswers.pop_front();
    // A wrong text is reported, but the answer is still used, so later answers stay in step with
    // their prompts.
    if (!answer.expectedText.isEmpty() && answer.expectedText != text)
        Unexpected(QStringLiteral("message ") + Describe(title, text) + QStringLiteral(" where \"") +
                   answer.expectedText + QStringLiteral("\" was expected"));
    record.result = answer.result;
    m_messages.append(record);
    return answer.result;
}

void ScriptedDesktop::InputError(const QString& text, QWidget* control) {
    // Needs no answer: the notice is only noted, with an empty name when there is no control.
    m_notices.append({text, control ? control->objectName() : QString()});
}

QString ScriptedDesktop::OpenFileName(QWidget*, const QString& title, const QString&) {
    if (m_fileNames.empty()) {
        Unexpected(QStringLiteral("open file dialog \"%1\"").arg(title));
        return {};
    }
    // Open and save dialogs share one queue, so file names must be queued in the order in which
    // the program asks, whichever dialog it uses.
    const QString path = m_fileNames.front();
    m_fileNames.pop_front();
    return path;
}

QString ScriptedDesktop::SaveFileName(QWidget*, const QString& title, const QString&) {
    if (m_fileNames.empty()) {
        Unexpected(QStringLiteral("save file dialog \"%1\"").arg(title));
        return {};
    }
    const QString path = m_fileNames.front();
    m_fileNames.pop_front();
    return path;
}

QString ScriptedDesktop::BrowseFolder(QWidget*, const QString& title, const QString&) {
    if (m_folders.empty()) {
        Unexpected(QStringLiteral("folder browser \"%1\"").arg(title));
        return {};
    }
    const QString path = m_folders.front();
    m_folders.pop_front();
    return path;
}

bool ScriptedDesktop::InputText(QWidget*, const QString& title, const QString& label, QString* value) {
    if (m_inputs.empty()) {
        Unexpected(QStringLiteral("input box ") + Describe(title, label));
        return false;
    }
    const std::optional<QString> answer = m_inputs.front();
    m_inputs.pop_front();
    // On cancel the caller's value is left as it was.
    if (!answer)
        return false;
    if (value)
        *value = *answer;
    return true;
}

bool ScriptedDesktop::OpenDocument(const QString& path) {
    m_opened.append(path);
    return m_openResult;
}

int ScriptedDesktop::ExecModal(QDialog* dialog) {
    const QString name = dialog->objectName();
    // Noted before the handler is looked up, so unexpected windows are listed too. Those are never
    // executed, only answered with Cancel.
    m_modals.append(name);
    auto found = m_modalHandlers.find(name);
    if (found == m_modalHandlers.end() || found->empty()) {
        Unexpected(QStringLiteral("modal window \"%1\"").arg(name));
        return int(MessageResult::Cancel);
    }
    // Taken off the queue before the window runs: if the handler opens another window of the same
    // name, that one gets the next handler.
    ModalHandler handler = std::move(found->front());
    found->pop_front();

    // The handler may delete the dialog; the guarded pointer then becomes null and is not used
    // further.
    QPointer<QDialog> guarded(dialog);
    bool ran = false;
    // exec() below blocks, so the handler is posted first and runs from the dialog's own event
    // loop. With the dialog as context, it is dropped if the dialog is destroyed.
    QTimer::singleShot(0, dialog, [this, guarded, handler, name, &ran] {
        ran = true;
        if (!guarded)
            return;
        handler(guarded);
        // A dialog still open would keep exec() waiting for ever, so it is reported and closed.
        if (guarded && guarded->isVisible()) {
            Unexpected(QStringLiteral("modal window \"%1\" left open by its handler").arg(name));
            guarded->done(int(MessageResult::Cancel));
        }
    });
    const int result = dialog->exec();
    if (!ran)
        Unexpected(QStringLiteral("modal window \"%1\" closed before its handler ran").arg(name));
    return result;
}

// Moves time in steps from one due timer to the next. With timers due at 100 and 300, Advance(250)
// from 0 fires the first with the clock at 100 and ends at 250, leaving the second 50 to go. A
// timer that restarts itself every 100 fires at 100 and at 200.
void ScriptedDesktop::Advance(int milliseconds) {
    const qint64 until = m_clock->ms + milliseconds;
    const qint64 fromMs = m_clock->ms;
    const QDateTime from = m_now;
    for (;;) {
        // A timer that fires may start, stop or delete timers: look again after each one.
        Timer* next = nullptr;
        // The earliest due time wins, the end of the span included; of two equal ones, the timer
        // created first.
        for (Timer* t : m_clock->timers)
            if (t->Due() >= 0 && t->Due() <= until && (!next || t->Due() < next->Due()))
                next = t;
        if (!next)
            break;
        m_clock->ms = next->Due();
        // Counted from the starting time, so the callback sees the moment at which its timer was
        // due. A time set inside a callback is overwritten by the next step.
        SetNow(from.addMSecs(m_clock->ms - fromMs));
        next->Fire();
    }
    m_clock->ms = until;
    SetNow(from.addMSecs(milliseconds));
}

std::unique_ptr<DesktopTimer> ScriptedDesktop::NewTimer(int intervalMs, std::function<void()> fired) {
    // The timer is returned stopped; it fires only after Start and during Advance.
    return std::make_unique<Timer>(m_clock, intervalMs, std::move(fired));
}

QDate ScriptedDesktop::Today() const {
    return m_today;
}

QDateTime ScriptedDesktop::Now() const {
    return m_now;
}

// Must be created before the code that opens the window, because exec() blocks; the polls then run
// inside the window's event loop. An empty name matches any modal window.
WhenModal::WhenModal(const QString& objectName, Action action, int timeoutMs)
    : m_objectName(objectName), m_action(std::move(action)), m_timer(new QTimer(this)), m_remainingMs(timeoutMs) {
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, &WhenModal::Poll);
    m_timer->start();
}

WhenModal::~WhenModal() = default;

void WhenModal::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && (m_objectName.isEmpty() || modal->objectName() == m_objectName)) {
        // Stopped before the action, which may run an event loop of its own, where another poll
        // would call it again.
        m_timer->stop();
        m_done = true;
        m_action(modal);
        return;
    }
    // The limit counts polls, not measured time: 5000 ms is 500 polls, and a busy event loop
    // stretches it.
    m_remainingMs -= kPollMs;
    if (m_remainingMs <= 0) {
        m_timer->stop();
        QTest::qFail(qPrintable(QStringLiteral("no modal window \"%1\" appeared").arg(m_objectName)), __FILE__,
                     __LINE__);
        // Whatever modal window did appear is closed, so the test does not hang in its exec().
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->done(int(MessageResult::Cancel));
    }
}
