#pragma once

#include <QByteArray>

// The built-in listing template "ModelR.xls" (resource MODELR of type MODEL), byte for byte.
QByteArray ListingTemplateBytes();
