/*
 * An event filter on the whole application waits for the first Show of a TForm3 with nobody signed
 * in, prints its caption on standard output and queues its close.
 */
#include "app/StartCheck.h"

#include "app/Unit3.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <QTimer>

#include <cstdio>

StartCheck::StartCheck(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

bool StartCheck::Asked(const QStringList& arguments) {
    return arguments.contains(QLatin1String("--check-start"));
}

bool StartCheck::eventFilter(QObject* watched, QEvent* event) {
    if (m_done || event->type() != QEvent::Show)
        return false;
    auto* main = qobject_cast<TForm3*>(watched);
    if (!main || main->SignedIn())
        return false;
    // Set before the output and the queued close, so that a later Show of the window repeats
    // neither.
    m_done = true;
    //: %1 is the main window's caption.
    const QString line =
        QCoreApplication::translate("StartCheck", "Fereastra de conectare: %1\n").arg(main->windowTitle());
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
    // After the show has finished: the window's modal loop is running then.
    QTimer::singleShot(0, main, [main] { main->CloseWithoutQuestions(); });
    return false;
}
