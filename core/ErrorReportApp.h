#pragma once

#include "core/Guarded.h"

#include <QApplication>
#include <QStringList>

#include <functional>

// The application object with the one catch point for event handlers: a failure that no
// handler answered ends the user action that raised it, is shown with its own text, and the
// program goes on.
class ScriptoreliaApplication : public QApplication {
    Q_OBJECT
public:
    using Reporter = std::function<void(const QString& text)>;

    ScriptoreliaApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Tests capture the report instead of a message box.
    void SetReporter(Reporter reporter);
    void Report(const QString& text);

private:
    Reporter m_reporter;
    bool m_reporting = false;
    QStringList m_pending;
};
