#pragma once

#include <QString>

namespace synthetic {

// Creates the registrations table at path with rows registrations: dates over the last year
// ending today, in date order, Romanian issuers and contents, every mode, kind and type.
void Generate(const QString& path, int rows);

} // namespace synthetic
