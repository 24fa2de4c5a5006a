#pragma once

#include <QByteArray>

namespace resources {

// The built-in listing template "ModelR.xls" (resource MODELR of type MODEL), byte for byte.
QByteArray ListingTemplateBytes();

} // namespace resources
