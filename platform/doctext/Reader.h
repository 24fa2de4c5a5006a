// What the extractor program does with one file: a PDF's text layer page by page (a page
// without one is rendered and read by OCR), an image's pages by OCR.
#pragma once

#include "platform/doctext/Answer.h"

#include <QString>

namespace doctext {

struct ReadOptions {
    QString kind;                        // the extension the file is known by; empty: its own
    QString tessdata;                    // folder of the Romanian model; empty: none found
    qint64 maxPixels = 64 * 1000 * 1000; // of one image or rendered page
    int dpi = 300;                       // at which a page without text is rendered
};

// The content decides how the file is read; when it is neither a PDF nor a read image, the
// kind decides between Damaged (a kind that is read) and Skipped. Never throws but std::bad_alloc (the caller answers
// Cause::Memory).
Answer ReadDocument(const QString& file, const ReadOptions& options);

} // namespace doctext
