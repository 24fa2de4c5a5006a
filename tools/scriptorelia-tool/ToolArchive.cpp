#include "tools/scriptorelia-tool/ToolCommon.h"

#include "platform/base/Error.h"

namespace tool {

int Archive(QStringList) {
    throw sc::Error(QStringLiteral("this command is not built yet"));
}

} // namespace tool
