/*
 * Keeps the stored texts of attached documents in step with the registrations table and the files
 * on disk. A pass lists the live registrations, locates their files through WorkOf, and lets
 * NeedsReading settle what it can without extraction. Texts whose registration no longer has a
 * file are then dropped, and what remains is shared out among worker threads that run
 * ReadAndStore. RunOne takes the same path for a single registration on the calling thread. An
 * entry is tied to its file by path, size and modification time, with the SHA-256 as the second
 * opinion when these differ.
 */
#include "store/DocumentIndexer.h"

#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/dbase/Engine.h"
#include "platform/dbase/Table.h"
#include "store/AddRegistration.h"
#include "store/Registrations.h"
#include "store/ScanFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// The SHA-256 of a file's bytes; empty when it cannot be read.
QByteArray DigestOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the device to its end and reports a failed read, so a partly read file gives
    // no digest instead of a wrong one.
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result();
}

// An extension as attaching keeps it: a dot and a few characters, none that could lead the file's
// name out of its folder (EXTENSIE comes from a table every station writes).
bool PlainExtension(const QString& extension) {
    // A lone dot is refused as well as an empty text. Since the loop starts after the first dot,
    // ".pdf" passes and ".tar.gz" does not.
    if (extension.size() < 2 || !extension.startsWith(u'.'))
        return false;
    for (const QChar c : extension.mid(1))
        if (c == u'.' || c == u'/' || c == u'\\' || c == u':' || c.unicode() < 0x20)
            return false;
    return true;
}

// The digest is left out on purpose: this test runs for each document in a pass and must not need
// the file's bytes.
bool SameFile(const AttachedFile& a, const AttachedFile& b) {
    return a.relativePath == b.relativePath && a.size == b.size && a.modifiedMs == b.modifiedMs;
}

DocumentIndexer::Document DocumentOf(dbase::Table& table, quint32 record, int id, int date, int extension) {
    DocumentIndexer::Document d;
    d.idregis = table.ReadValue(record, id).toLongLong();
    d.date = table.ReadValue(record, date).toDate();
    d.extension = table.ReadValue(record, extension).toString().trimmed();
    return d;
}

// The registrations of the table: every live one, with its extension (empty without a document).
std::vector<DocumentIndexer::Document> Registrations(dbase::Engine& engine, const QString& dataFolder, qint64 only) {
    // A value of 0 or more in only asks for that one registration; a negative one asks for the
    // whole table.
    const std::shared_ptr<dbase::Table> table = engine.Open(regis::TablePath(dataFolder));
    std::vector<DocumentIndexer::Document> found;
    const int id = table->FieldIndexOrThrow(regis::IDREGIS);
    const int date = table->FieldIndexOrThrow(regis::DINDATA);
    const int extension = table->FieldIndex(regis::EXTENSIE);
    if (extension < 0)
        return found; // a table from before attached documents
    table->WithReadLock([&] {
        if (only >= 0) {
            const qint64 record = regis::FindRegistration(*table, only);
            if (record >= 0)
                found.push_back(DocumentOf(*table, quint32(record), id, date, extension));
            return;
        }
        const quint32 count = table->Refresh();
        const int length = table->RecordLength();
        constexpr quint32 kChunk = 4096;
        std::vector<char> bytes(size_t(kChunk) * size_t(length));
        for (quint32 first = 0; first < count; first += kChunk) {
            // The last chunk may be shorter: 10000 records are read as 4096, 4096 and 1808, into
            // the same buffer.
            const quint32 n = std::min(kChunk, count - first);
            if (!table->ReadRecordBytes(first, n, bytes.data()))
                throw sc::Error(QCoreApplication::translate("documenttexts", "%1: inregistrarile nu pot fi citite")
                                    .arg(QDir::toNativeSeparators(table->Path())));
            for (quint32 i = 0; i < n; ++i)
                if (bytes[size_t(i) * size_t(length)] != '*')
                    found.push_back(DocumentOf(*table, first + i, id, date, extension));
        }
    });
    return found;
}

DocumentText EntryOf(const AttachedFile& file, const doctext::Extraction& read) {
    DocumentText entry;
    entry.file = file;
    // An outcome that is neither Text nor Skipped is stored as Failed.
    entry.state = read.outcome == doctext::Outcome::Text      ? DocumentText::State::Text
                  : read.outcome == doctext::Outcome::Skipped ? DocumentText::State::Skipped
                                                              : DocumentText::State::Failed;
    entry.text = read.text;
    entry.reason = read.reason;
    entry.pages = read.pages;
    entry.ocr = read.ocr;
    return entry;
}

bool Stopped(const std::atomic<bool>* stop) {
    return stop && stop->load();
}

} // namespace

// m_ownEngine is declared before m_engine in the class and so is set first; swapping them would
// make m_engine take its pointer from a member not yet built.
DocumentIndexer::DocumentIndexer(const Folders& folders, DocumentTexts& texts, const doctext::Limits& limits,
                                 dbase::Engine* engine)
    : m_folders(folders), m_texts(texts), m_limits(limits), m_ownEngine(engine ? nullptr : NewEngine()),
      m_engine(engine ? engine : m_ownEngine.get()) {}

// Defined here, where dbase::Engine is a complete type: the header only declares it, and the
// unique_ptr needs the full type to delete it.
DocumentIndexer::~DocumentIndexer() = default;

std::unique_ptr<dbase::Engine> DocumentIndexer::NewEngine() {
    dbase::Options options;
    options.sideFileRecords = 0;
    return std::make_unique<dbase::Engine>(options);
}

// An empty function brings back the extractor program.
void DocumentIndexer::SetReader(Reader reader) {
    m_reader = std::move(reader);
}

void DocumentIndexer::SetWorkers(int workers) {
    m_workers = std::max(1, workers);
}

// Two results mean "no document" and differ: nullopt when the registration's own fields name none,
// and a Work with an empty path when they do but the file is not there.
std::optional<DocumentIndexer::Work> DocumentIndexer::WorkOf(const Document& document) const {
    if (!PlainExtension(document.extension) || !document.date.isValid() || document.idregis < 0)
        return std::nullopt;
    Work work;
    work.document = document;
    const QString scans = scanfiles::ScansFolder(m_folders);
    // The program stores the document as "Scan<IDREGIS>" without its extension (EXTENSIE keeps
    // it); a file named with the extension as well is taken when that one is missing.
    const QString base = scanfiles::ScanFileLocation(m_folders, QString::number(document.idregis), document.date);
    QString stored = filenames::ResolvePath(base);
    if (!QFileInfo(stored).isFile())
        stored = filenames::ResolvePath(base + document.extension);
    const QFileInfo info(stored);
    if (!info.isFile())
        return work; // the document is gone
    work.path = stored;
    work.file.idregis = document.idregis;
    // The path is kept relative to the scans folder, so an entry still matches when that folder is
    // reached under another path.
    work.file.relativePath = QDir(scans).relativeFilePath(stored);
    work.file.size = info.size();
    work.file.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    return work;
}

// The tests go from cheap to costly: the entry's presence, then path, size and time, then the
// digest, which reads the whole file.
bool DocumentIndexer::NeedsReading(Work& work) {
    const std::optional<DocumentText> entry = m_texts.Describe(work.document.idregis);
    if (work.path.isEmpty()) {
        if (entry)
            m_texts.Drop(work.document.idregis);
        return false;
    }
    if (!entry)
        return true;
    if (SameFile(entry->file, work.file))
        return false;
    // A different size already proves different bytes, so no digest is needed.
    if (entry->file.size != work.file.size)
        return true;
    // Moved to another year's folder, touched, or put back from a copy: the same bytes keep their
    // text, bound to the file as it is now.
    work.file.digest = DigestOf(work.path);
    // An empty digest means the file could not be read just now; it proves nothing, so the
    // document goes to the reader. The digest stays in work, which spares ReadAndStore a second
    // computation.
    if (work.file.digest.isEmpty() || work.file.digest != entry->file.digest)
        return true;
    // The state travels with the text: a failed or skipped entry with the same bytes is bound anew
    // too and is not tried again.
    DocumentText rebound = *m_texts.Find(work.document.idregis);
    rebound.file = work.file;
    m_texts.Put(rebound);
    return false;
}

bool DocumentIndexer::ReadAndStore(const Work& work, const std::atomic<bool>* stop, IndexProgress* counted) {
    // Another station may have read it since the pass began.
    m_texts.Refresh();
    const std::optional<DocumentText> entry = m_texts.Describe(work.document.idregis);
    // The entry is already current, so nothing is read, but its failure or skip still enters the
    // figures and the document counts as done.
    if (entry && SameFile(entry->file, work.file)) {
        if (entry->state == DocumentText::State::Failed)
            ++counted->failed;
        else if (entry->state == DocumentText::State::Skipped)
            ++counted->skipped;
        return true;
    }
    AttachedFile file = work.file;
    // The digest is taken before the text. If the bytes are replaced in between, the entry keeps
    // the old digest, and a later pass that notices the change reads the file again.
    if (file.digest.isEmpty())
        file.digest = DigestOf(work.path);
    doctext::Extraction read;
    // A kind that cannot be read is still stored, as skipped; without an entry it would come back
    // as new on each pass.
    if (!doctext::Handles(work.document.extension)) {
        read.outcome = doctext::Outcome::Skipped;
        read.reason = QCoreApplication::translate("documenttexts", "documentele de tipul %1 nu sunt citite")
                          .arg(work.document.extension);
    } else if (m_reader) {
        read = m_reader(work.path, stop);
    } else {
        // The stored file's name has no extension: its registration's tells the kind.
        read = doctext::Extract(doctext::ExtractorProgram(), work.path, work.document.extension, m_limits, stop);
    }
    // A read cut short by the stop says nothing about the document.
    if (Stopped(stop) && read.outcome == doctext::Outcome::Failed)
        return false;
    // A text that was finished before the stop took effect is kept; just a failure under a stop is
    // discarded above.
    m_texts.Put(EntryOf(file, read));
    if (read.outcome == doctext::Outcome::Failed)
        ++counted->failed;
    else if (read.outcome == doctext::Outcome::Skipped)
        ++counted->skipped;
    return true;
}

IndexProgress DocumentIndexer::Run(const std::atomic<bool>* stop,
                                   const std::function<void(const IndexProgress&)>& progress) {
    m_texts.Refresh();
    const std::vector<Document> documents = Registrations(*m_engine, m_folders.data, -1);
    // Holds the registrations whose file was found. One with an unusable extension or date is left
    // out, so an old text of it is dropped below.
    std::set<qint64> present;
    std::vector<Work> toRead;
    for (const Document& d : documents) {
        if (Stopped(stop))
            break;
        std::optional<Work> work = WorkOf(d);
        if (!work)
            continue;
        if (!work->path.isEmpty())
            present.insert(d.idregis);
        if (NeedsReading(*work))
            toRead.push_back(std::move(*work));
    }
    IndexProgress figures;
    // A stopped loop leaves present incomplete, and dropping by it would delete the texts of
    // registrations not yet looked at.
    if (!Stopped(stop))
        for (const qint64 idregis : m_texts.Identifiers())
            if (present.count(idregis) == 0)
                m_texts.Drop(idregis);
    figures.total = qsizetype(toRead.size());

    // Guards next, failure and figures, which the workers share.
    std::mutex mutex;
    size_t next = 0;
    std::exception_ptr failure;
    auto worker = [&] {
        for (;;) {
            size_t i = 0;
            {
                std::lock_guard lock(mutex);
                if (next >= toRead.size() || Stopped(stop) || failure)
                    return;
                // The index is claimed under the lock, so no two workers take the same document;
                // the reading itself runs outside it, which is what lets documents be read side by
                // side.
                i = next++;
            }
            IndexProgress counted;
            bool stored = false;
            try {
                stored = ReadAndStore(toRead[i], stop, &counted);
            } catch (...) {
                // The first exception is kept for the caller. The other workers finish the
                // document in hand and then see failure set and end.
                std::lock_guard lock(mutex);
                if (!failure)
                    failure = std::current_exception();
                return;
            }
            std::lock_guard lock(mutex);
            if (!stored)
                return;
            ++figures.done;
            figures.failed += counted.failed;
            figures.skipped += counted.skipped;
            // Called with the lock held, so calls come one at a time with growing figures. A slow
            // callback holds up the other workers.
            if (progress)
                progress(figures);
        }
    };
    // With 4 workers and 3 documents, 3 threads start. With one document or none the work stays on
    // the calling thread.
    const int threads = int(std::min<size_t>(size_t(m_workers), toRead.size()));
    if (threads <= 1) {
        worker();
    } else {
        std::vector<std::thread> pool;
        // From here ReadAndStore runs on several threads at once, so m_texts and a reader given to
        // SetReader must accept concurrent calls.
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(worker);
        // The threads use this function's locals by reference, so they must be joined before it
        // returns or throws.
        for (std::thread& t : pool)
            t.join();
    }
    // Entries stored before the failure remain; the figures do not reach the caller.
    if (failure)
        std::rethrow_exception(failure);
    return figures;
}

// idregis must be 0 or more, since a negative value means the whole table to Registrations.
bool DocumentIndexer::RunOne(qint64 idregis, const std::atomic<bool>* stop) {
    m_texts.Refresh();
    const std::vector<Document> documents = Registrations(*m_engine, m_folders.data, idregis);
    std::optional<Work> work = documents.empty() ? std::nullopt : WorkOf(documents.front());
    if (!work || work->path.isEmpty()) {
        if (m_texts.Describe(idregis))
            m_texts.Drop(idregis);
        return false;
    }
    // False here covers both a file that matches its entry and one whose entry was just bound anew
    // by its digest.
    if (!NeedsReading(*work))
        return false;
    IndexProgress counted;
    // Also true when another station had stored the entry in the meantime. The failed and skipped
    // counts are not used here.
    return ReadAndStore(*work, stop, &counted);
}
