// The texts of the attached documents, kept in one file of the data folder so that every station
// sharing the folder sees them and every backup holds them. Each text is bound to the file it was
// read from; the latest entry of a registration is the one that counts. The file is a shortcut
// for searching only: nothing else needs it, and a missing or damaged file is rebuilt by reading
// the documents again.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

// The attached file a text was read from.
struct AttachedFile {
    qint64 idregis = 0;
    QString relativePath; // to the scans folder, "/" separated: "2026/Scan123.pdf"
    qint64 size = 0;
    qint64 modifiedMs = 0; // last write, milliseconds since the epoch (UTC)
    QByteArray digest;     // SHA-256 of the file's bytes
};

struct DocumentText {
    enum class State { Text, Skipped, Failed };
    AttachedFile file;
    State state = State::Text;
    QString text;   // as read, pages separated by "\f"
    QString reason; // Skipped and Failed: why (Romanian)
    int pages = 0;
    bool ocr = false;
};

class DocumentTexts {
public:
    // The store's file in the data folder.
    static QString FileName(); // "TEXTDOC.DAT"

    explicit DocumentTexts(const QString& dataFolder);
    ~DocumentTexts();
    DocumentTexts(const DocumentTexts&) = delete;
    DocumentTexts& operator=(const DocumentTexts&) = delete;

    // Takes in what was written since the last call, by this station or another; cheap when the
    // file has not changed. A file that is missing reads as empty; a torn last entry (a writer that
    // died) is ignored. Throws sc::Error (Romanian) when the file cannot be read.
    void Refresh();

    // The entry that counts for the registration, if any (after the last Refresh). Its text is
    // read from the file; throws sc::Error when it cannot be.
    std::optional<DocumentText> Find(qint64 idregis) const;
    // The same without its text (nothing read from the file).
    std::optional<DocumentText> Describe(qint64 idregis) const;
    // Every registration with an entry that counts, ascending.
    std::vector<qint64> Identifiers() const;

    // Writes the entry crash-safe under the store's lock, shared with the other stations; it counts
    // from now on for file.idregis. A text of more than 64 Mi characters is cut there. Throws
    // sc::Error when it cannot be written. Safe to call from several threads.
    void Put(const DocumentText& entry);
    // The registration's text no longer counts (its document was replaced or removed).
    void Drop(qint64 idregis);

    // The registrations whose text (State::Text) contains `phrase`, both folded (case and the
    // Romanian diacritics ignored, runs of blanks and line ends as one blank), ascending. An empty
    // phrase finds nothing.
    std::vector<qint64> Search(const QString& phrase) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

namespace documenttexts {

// A text in the form searches compare, as UTF-8: upper case, the Romanian letters with their
// diacritics (both the comma and the cedilla forms) as their base letters, and every run of
// blanks, line and page ends as one blank.
QByteArray Fold(const QString& text);
QByteArray FoldUtf8(const char* data, qsizetype size);

} // namespace documenttexts
