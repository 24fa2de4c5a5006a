// Brings the texts of the attached documents up to date with the scans folder: reads the
// registrations that have a document, compares each file with the entry its text was bound to,
// has the extractor read what is new or changed (a failed or skipped file is tried again only
// once it changes) and drops the texts of documents gone.
#pragma once

#include "core/Folders.h"
#include "platform/doctext/Extraction.h"
#include "store/DocumentTexts.h"

#include <QDate>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <optional>

namespace dbase {
class Engine;
}

struct IndexProgress {
    qsizetype done = 0;  // documents dealt with so far in this run
    qsizetype total = 0; // documents this run has to read
    qsizetype failed = 0;
    qsizetype skipped = 0;
};

class DocumentIndexer {
public:
    // Reads one file; by default doctext::Extract with the extractor program, the registration's
    // EXTENSIE as the file's kind (the stored file's name has none) and `limits`.
    using Reader = std::function<doctext::Extraction(const QString& file, const std::atomic<bool>* stop)>;

    // `engine`: what the registrations table is read through (see NewEngine), kept by a caller that
    // runs one indexer after another so that the decoded identifiers carry over; none: an engine
    // of the indexer's own.
    DocumentIndexer(const Folders& folders, DocumentTexts& texts, const doctext::Limits& limits = {},
                    dbase::Engine* engine = nullptr);
    ~DocumentIndexer();
    // An engine for indexers: the table is read through it as another station would read it, since
    // an indexer runs on a thread of its own, and a table object of the program's engine belongs to
    // the thread of the windows that use it. It never touches the decoded columns' side file.
    static std::unique_ptr<dbase::Engine> NewEngine();
    // For tests and the tool: another reader.
    void SetReader(Reader reader);
    // How many documents are read at the same time (each in its own child process); at least 1.
    void SetWorkers(int workers);

    // One pass over the registrations table of folders.data: every document whose text is missing
    // or bound to another file is read and its entry written as soon as it is read; texts of
    // registrations without a document are dropped. `progress` is called after each document, from
    // the calling thread or a worker; `stop` ends the pass early (what was read stays). Returns the
    // figures of the pass.
    IndexProgress Run(const std::atomic<bool>* stop = nullptr,
                      const std::function<void(const IndexProgress&)>& progress = {});

    // The one registration's document (just attached or replaced): read now and its entry written;
    // its text dropped when it has no document any more. Returns false when nothing was read.
    bool RunOne(qint64 idregis, const std::atomic<bool>* stop = nullptr);

    // A registration that has a document, as the table says.
    struct Document {
        qint64 idregis = 0;
        QDate date;
        QString extension;
    };

private:
    // What to do about one registration's document.
    struct Work {
        Document document;
        QString path; // the file; empty when it is gone
        AttachedFile file;
    };
    // Whether the registration's document needs reading; rebinds its entry to a file of the same
    // bytes, drops its text when the file is gone.
    bool NeedsReading(Work& work);
    // Reads the document and writes its entry; false when stopped before it was written.
    bool ReadAndStore(const Work& work, const std::atomic<bool>* stop, IndexProgress* counted);
    std::optional<Work> WorkOf(const Document& document) const;

    Folders m_folders;
    DocumentTexts& m_texts;
    doctext::Limits m_limits;
    Reader m_reader; // none: the extractor program
    int m_workers = 1;
    std::unique_ptr<dbase::Engine> m_ownEngine; // when the caller gave none
    dbase::Engine* m_engine = nullptr;
};
