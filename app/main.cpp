// Program entry of Scriptorelia.
#include "core/ErrorReportApp.h"

int main(int argc, char** argv) {
    ScriptoreliaApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("ScriptoreliaF v.1.01"));
    ApplyDisplaySettings(app);
    return 0;
}
