#include "tools/scriptorelia-tool/ToolCommon.h"

#include "platform/base/Error.h"

namespace tool {

int Table(QStringList) {
    throw sc::Error(QStringLiteral("this command is not built yet"));
}

int Generate(QStringList) {
    throw sc::Error(QStringLiteral("this command is not built yet"));
}

int Query(QStringList) {
    throw sc::Error(QStringLiteral("this command is not built yet"));
}

} // namespace tool
