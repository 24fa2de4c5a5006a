// The pages of an image file (JPEG, PNG, BMP; every page of a TIFF), decoded by Leptonica only
// after their headers were checked against a limit on pixels, so that a small file declaring a
// huge picture is refused before anything is allocated for it.
#pragma once

#include "platform/doctext/Answer.h"

#include <QByteArray>

#include <functional>

struct Pix;

namespace doctext {

// Whether `bytes` begin as an image of a kind that is read.
bool IsReadImage(const QByteArray& bytes);

// Calls `page` with each decoded page in order (the callee does not own it) and returns
// Cause::None, or why the image cannot be read.
Cause ForEachImagePage(const QByteArray& bytes, qint64 maxPixels, const std::function<void(Pix*)>& page);

} // namespace doctext
