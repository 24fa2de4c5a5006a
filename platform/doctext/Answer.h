// The answer the extractor program writes on its standard output for one file, and the strict
// reader the parent checks it with. Every line is fixed; the only length is the text's, and the
// reader trusts it only after checking it against the bytes it holds and its own cap:
//
//   scriptorelia-doctext 1\n
//   outcome text|skipped|failed\n
//   cause <code>\n                 (none for text; a known code otherwise)
//   pages <decimal>\n              (0 to 1000000)
//   ocr 0|1\n
//   text <decimal>\n<that many bytes of UTF-8>\n   (0 bytes unless the outcome is text)
//   end\n
#pragma once

#include "platform/doctext/Extraction.h"

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace doctext {

// Why the extractor did not read a file; the parent turns it into the person's text.
enum class Cause {
    None,
    Unsupported, // not a kind of file that is read
    Unreadable,  // the file cannot be opened
    Damaged,     // not a well-formed PDF or image
    Locked,      // a PDF protected by a password
    TooLarge,    // an image or page with more pixels than allowed
    Memory,      // an allocation failed under the memory limit
    NoModel,     // the Romanian OCR model is missing
    OcrFailed,   // the OCR engine gave no text
};

struct Answer {
    Outcome outcome = Outcome::Failed;
    Cause cause = Cause::None;
    int pages = 0;
    bool ocr = false;
    QByteArray text; // UTF-8
};

QByteArray WriteAnswer(const Answer& answer);

// The answer in `bytes`, or nothing when they are not exactly one well-formed answer, or its
// text is longer than `maxText` bytes.
std::optional<Answer> ReadAnswer(QByteArrayView bytes, qint64 maxText);

} // namespace doctext
