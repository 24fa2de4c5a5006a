/*
 * Carries out the Desktop interface through Qt's ready-made dialogs, the shell and the system
 * clock, and passes messages and input errors on to the messages functions. The input error notice
 * is built on first use, runs on the shared system timers and is kept for later errors.
 */
#include "core/RealDesktop.h"

#include "core/ErrorUnit.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QTimer>
#include <QUrl>

namespace {

// The timer is a member, so destroying this object also cancels a pending timeout and the callback
// cannot run afterwards. Each Start gives at most one call, and starting again while it runs
// begins the interval afresh.
class SystemTimer : public DesktopTimer {
public:
    SystemTimer(int intervalMs, std::function<void()> fired) {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(fired));
    }
    void Start() override { m_timer.start(); }
    void Stop() override { m_timer.stop(); }
    int Interval() const override { return m_timer.interval(); }
    // Gives -1 when the timer is not running and 0 when it is overdue.
    int RemainingMs() const override { return m_timer.remainingTime(); }

private:
    QTimer m_timer;
};

class SystemClockTimers : public DesktopTimers {
public:
    std::unique_ptr<DesktopTimer> NewTimer(int intervalMs, std::function<void()> fired) override {
        return std::make_unique<SystemTimer>(intervalMs, std::move(fired));
    }
};

} // namespace

namespace desktop {

DesktopTimers& SystemTimers() {
    static SystemClockTimers timers;
    return timers;
}

} // namespace desktop

RealDesktop::RealDesktop(TErori* erori) : m_erori(erori) {}

RealDesktop::~RealDesktop() {
    // The guarded pointer is null if the notice was never made or is already gone, and deleting
    // null does nothing.
    delete m_notice;
}

MessageResult RealDesktop::Message(const QString& title, const QString& text, MessageKind kind,
                                   MessageButtons buttons) {
    // Once the TErori object is destroyed the pointer reads null, and the caller gets Cancel with
    // no dialog shown.
    if (!m_erori)
        return MessageResult::Cancel;
    return messages::Mesaj(*m_erori, title, text, kind, buttons);
}

InputErrorNotice* RealDesktop::Notice() {
    if (!m_notice)
        m_notice = new InputErrorNotice(desktop::SystemTimers());
    return m_notice;
}

void RealDesktop::InputError(const QString& text, QWidget* control) {
    messages::ShowInputError(*Notice(), text, control);
}

QString RealDesktop::OpenFileName(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString RealDesktop::SaveFileName(QWidget* parent, const QString& title, const QString& filter) {
    // Replacing an existing file is the program's own question, asked after the name is known.
    return QFileDialog::getSaveFileName(parent, title, QString(), filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

QString RealDesktop::BrowseFolder(QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start);
}

bool RealDesktop::InputText(QWidget* parent, const QString& title, const QString& label, QString* value) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, value ? *value : QString(), &ok);
    // On cancel the caller's text stays untouched. With a null value the prompt starts empty and
    // only the accepted or cancelled result is reported.
    if (ok && value)
        *value = text;
    return ok;
}

bool RealDesktop::OpenDocument(const QString& path) {
    // Building the URL from a local path keeps characters such as "#" part of the file name.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

int RealDesktop::ExecModal(QDialog* dialog) {
    return dialog->exec();
}

QDate RealDesktop::Today() const {
    return QDate::currentDate();
}

QDateTime RealDesktop::Now() const {
    return QDateTime::currentDateTime();
}
