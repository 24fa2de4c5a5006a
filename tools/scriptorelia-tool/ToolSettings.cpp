#include "tools/scriptorelia-tool/ToolCommon.h"

#include "core/Settings.h"
#include "platform/base/Error.h"

#include <QCoreApplication>

namespace tool {

namespace {

// DATA_DIR is both the data folder and the local data folder, as when the program works locally.
SettingsFiles FilesOf(const QString& dataDir) {
    return SettingsFiles(dataDir, dataDir);
}

} // namespace

int Setting(QStringList args) {
    //: The command names and the upper-case argument names stay as they are.
    const QString synopsis = QCoreApplication::translate(
        "tool", "setting read DATA_DIR SECTION KEY | setting write DATA_DIR SECTION KEY VALUE");
    if (args.isEmpty())
        Usage(synopsis);
    const QString action = args.takeFirst();
    if (action == QLatin1String("read") && args.size() == 3) {
        Print(FilesOf(args.at(0)).ReadSetting(args.at(1), args.at(2)));
        return 0;
    }
    if (action == QLatin1String("write") && args.size() == 4) {
        FilesOf(args.at(0)).WriteSetting(args.at(1), args.at(2), args.at(3));
        return 0;
    }
    Usage(synopsis);
}

int Counter(QStringList args) {
    //: The command names and the upper-case argument names stay as they are.
    const QString synopsis =
        QCoreApplication::translate("tool", "counter read|next DATA_DIR KEY | counter set DATA_DIR KEY VALUE");
    if (args.isEmpty())
        Usage(synopsis);
    const QString action = args.takeFirst();
    if (action == QLatin1String("read") && args.size() == 2) {
        Print(FilesOf(args.at(0)).ReadCounter(args.at(1)));
        return 0;
    }
    if (action == QLatin1String("next") && args.size() == 2) {
        Print(FilesOf(args.at(0)).NextCounter(args.at(1)));
        return 0;
    }
    if (action == QLatin1String("set") && args.size() == 3) {
        FilesOf(args.at(0)).SetCounter(args.at(1), args.at(2));
        return 0;
    }
    Usage(synopsis);
}

} // namespace tool
