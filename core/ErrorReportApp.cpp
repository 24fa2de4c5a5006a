#include "core/ErrorReportApp.h"

#include "platform/base/Error.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QToolTip>
#include <QTranslator>
#include <QWidget>

#include <exception>

namespace {

void ShowErrorBox(const QString& text) {
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Eroare"), text);
}

// Every widget gets the run's tooltip duration before it is first shown, unless it set its own.
class ToolTipDuration : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->toolTipDuration() < 0)
                widget->setToolTipDuration(kToolTipDurationMs);
        }
        return false;
    }
};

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
        return QStringLiteral("Eroare necunoscuta.");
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

void RunGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (...) {
        ReportCurrentFailure();
    }
}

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

void ApplyDisplaySettings(QApplication& app) {
    // Numbers in text use "." whatever the station's regional settings; dates are written
    // dd.MM.yyyy by the date helpers of the base layer.
    QLocale::setDefault(QLocale::c());

    QPalette tips = QToolTip::palette();
    tips.setColor(QPalette::ToolTipBase, Qt::white);
    tips.setColor(QPalette::ToolTipText, Qt::black);
    QToolTip::setPalette(tips);
    app.installEventFilter(new ToolTipDuration(&app));

    // Qt's own dialogs (file dialogs, the folder browser, their notices) speak the program's
    // language. Without the translation files they stay in English and the program goes on.
    const QString translations = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Romanian, QLocale::Romania), QStringLiteral("qtbase"), QStringLiteral("_"),
                         translations))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
