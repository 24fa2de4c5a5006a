// The text of an attached document: what the extractor program reads from a PDF's text layer or,
// by OCR, from a scanned page or an image, and how the program runs it on one file in a child
// process of its own, under a time and a memory limit, so that a damaged or hostile file can
// never crash or hang the program that asked.
#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>

namespace doctext {

// How long and how much memory the child may take on one document.
struct Limits {
    // Wall-clock time for the whole document: OCR takes about 2.5 s a scanned page on one thread,
    // so this lets a scan of some 240 pages be read.
    int seconds = 600;
    qint64 memoryBytes = qint64(1) << 30;   // address space of the child
    int threads = 1;                        // threads the child's OCR may use
    bool lowPriority = true;                // below the windows, so that they stay quick
    qint64 maxTextBytes = qint64(64) << 20; // UTF-8 text taken from the child; more is Failed
};

enum class Outcome {
    Text,    // read (the text may be empty: a blank page)
    Skipped, // a kind of file that is not read (Handles() is false)
    Failed,  // damaged, unreadable, too long, too much memory, the child crashed, or stopped
};

struct Extraction {
    Outcome outcome = Outcome::Failed;
    QString text;     // UTF-8 text of every page in order, pages separated by "\f"
    QString reason;   // for Skipped and Failed: why, in Romanian, for the person
    int pages = 0;    // pages read (1 for an image)
    bool ocr = false; // at least one page was read by OCR
};

// Whether a file with that extension (the dot included, any case) is read: ".pdf", ".jpg",
// ".jpeg", ".png", ".tif", ".tiff", ".bmp".
bool Handles(const QString& extension);

// The extractor program installed beside the running executable ("scriptorelia-doctext", with
// ".exe" on Windows); for an executable of the build tree, the one built there.
QString ExtractorProgram();

// Runs `program` on `file` in a child process under `limits` and returns what it read. Never
// throws: a missing program, a file it cannot read, a crash, the time or the memory limit give
// Failed with the reason. Returns at the latest shortly after the time limit. When `stop` turns
// true the child is killed and Failed returned with the reason "oprit".
Extraction Extract(const QString& program, const QString& file, const Limits& limits,
                   const std::atomic<bool>* stop = nullptr);
// The same for a file whose kind is `extension` (the dot included; EXTENSIE of its registration),
// whatever its own name says: the stored "Scan<IDREGIS>" has none. The content decides what is
// read; the extension whether an unreadable one is Skipped (another kind) or Failed (damaged).
// An empty extension leaves it to the content alone.
Extraction Extract(const QString& program, const QString& file, const QString& extension, const Limits& limits,
                   const std::atomic<bool>* stop = nullptr);

} // namespace doctext
