/*
 * Loads the whole embedded template; a resource that cannot be opened gives an empty array.
 */
#include "resources/ListingTemplate.h"

#include <QFile>

namespace resources {

QByteArray ListingTemplateBytes() {
    QFile file(QStringLiteral(":/MODEL/MODELR"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

} // namespace resources
