#include "tools/scriptorelia-tool/ToolCommon.h"

#include "platform/base/Error.h"

namespace tool {

int Template(QStringList) {
    throw sc::Error(QStringLiteral("this command is not built yet"));
}

int List(QStringList) {
    throw sc::Error(QStringLiteral("this command is not built yet"));
}

} // namespace tool
