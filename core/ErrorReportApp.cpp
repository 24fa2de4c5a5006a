#include "core/ErrorReportApp.h"

#include "platform/base/Error.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <exception>

namespace {

void ShowErrorBox(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(),
                          QCoreApplication::translate("ScriptoreliaApplication", "Eroare"), text);
}

} // namespace

ScriptoreliaApplication::ScriptoreliaApplication(int& argc, char** argv)
    : QApplication(argc, argv), m_reporter(ShowErrorBox) {}

void ScriptoreliaApplication::SetReporter(Reporter reporter) {
    m_reporter = reporter ? std::move(reporter) : Reporter(ShowErrorBox);
}

void ScriptoreliaApplication::Report(const QString& text) {
    // A failure raised while a report is on screen waits for it to close, so reports never stack;
    // the same text waiting twice is shown once.
    if (m_reporting) {
        if (!m_pending.contains(text))
            m_pending.append(text);
        return;
    }
    m_reporting = true;
    QString next = text;
    for (;;) {
        try {
            m_reporter(next);
        } catch (...) {
        }
        if (m_pending.isEmpty())
            break;
        next = m_pending.takeFirst();
    }
    m_reporting = false;
}

namespace {

// The text of the failure being handled; called inside a catch block.
QString CurrentFailureText() {
    try {
        throw;
    } catch (const sc::Error& error) {
        return error.Message();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QCoreApplication::translate("ScriptoreliaApplication", "Eroare necunoscuta.");
    }
}

void ReportCurrentFailure() {
    const QString text = CurrentFailureText();
    if (auto* app = qobject_cast<ScriptoreliaApplication*>(QCoreApplication::instance()))
        app->Report(text);
    else
        qWarning("%s", qPrintable(text));
}

} // namespace

namespace guarded {

void RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ReportCurrentFailure();
    }
}

} // namespace guarded

bool ScriptoreliaApplication::notify(QObject* receiver, QEvent* event) {
    // The last resort for a handler that is not guarded at its edge: the failure has already
    // unwound through Qt's code, but the program goes on.
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ReportCurrentFailure();
    }
    return false;
}
