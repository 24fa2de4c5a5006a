#pragma once

#include <QString>

namespace textops {

// Typed values are cleaned before they go into the register, a lookup list or a message to the
// remote service.
// Blanks off both ends, every run of blanks shrunk to one, and each double quote turned into a
// backquote, so that a value can never close a quoted text it is placed in.
QString CleanText(const QString& text);

} // namespace textops
