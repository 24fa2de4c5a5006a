// A small program that claims the single copy the way the program does: "first" holds it and
// reports activations; "second" must find the first one and end without any window.
#include "app/Activation.h"
#include "platform/desktop/SingleInstance.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    QTextStream out(stdout);
    SingleInstance instance(QStringLiteral("ScriptoreliaF v.1.01"), args.at(2));
    if (!instance.Claim()) {
        out << "found running copy, windows " << QApplication::topLevelWidgets().size() << Qt::endl;
        return 3;
    }
    if (args.at(1) != QLatin1String("first"))
        return 0;
    QWidget window;
    window.setWindowTitle(QStringLiteral("probe"));
    window.showMinimized();
    QObject::connect(&instance, &SingleInstance::ActivationRequested, &app, [&] {
        const bool wasMinimized = window.isMinimized();
        activation::BringToFront(&window);
        out << "activated minimized " << wasMinimized << " now " << window.isMinimized() << Qt::endl;
        QTimer::singleShot(0, &app, &QApplication::quit);
    });
    out << "ready" << Qt::endl;
    QTimer::singleShot(20000, &app, &QApplication::quit);
    return app.exec();
}
