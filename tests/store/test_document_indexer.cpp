// The indexer of the attached documents' texts, with a reader of the test's own: what it reads,
// what it leaves alone, what it drops, several documents at a time, and the stop.
#include "core/Folders.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Engine.h"
#include "platform/dbase/Table.h"
#include "store/AddRegistration.h"
#include "store/DocumentIndexer.h"
#include "store/DocumentTexts.h"
#include "store/RegisterQuery.h"
#include "store/Registrations.h"
#include "tests/support/DataFolder.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <set>

namespace {

using Ids = std::vector<qint64>;

// One register row whose number equals its identifier. The extension is stored with its dot, and
// an empty one means that no document is attached.
QVariantMap Row(qint64 id, const QDate& date, const QString& extension) {
    return {{regis::IDREGIS, id}, {regis::NR, id}, {regis::DINDATA, date}, {regis::EXTENSIE, extension}};
}

// A reader that gives back the file's own bytes as its text ("FAIL" in them fails it) and counts
// what it was asked to read.
struct CountingReader {
    // Guards the list of names, since the indexer may call the reader from several threads at
    // once.
    std::mutex mutex;
    // A multiset keeps repeats, so a file read twice is seen as 2, and it ignores the order in
    // which the files were asked for.
    std::multiset<QString> asked;

    // The function returned holds a pointer to this object, so the CountingReader must outlive the
    // indexer that uses it; the tests declare it first for that reason.
    DocumentIndexer::Reader Function() {
        return [this](const QString& file, const std::atomic<bool>*) {
            {
                // The lock covers only the note of the name. Reading the file happens outside it,
                // so readers do not wait for one another.
                std::lock_guard lock(mutex);
                asked.insert(QFileInfo(file).fileName());
            }
            doctext::Extraction e;
            const QByteArray bytes = files::ReadBytes(file);
            // The document's content decides the outcome, so a test can turn a failing document
            // into a sound one just by writing other bytes.
            if (bytes.contains("FAIL")) {
                e.outcome = doctext::Outcome::Failed;
                e.reason = QStringLiteral("deteriorat");
                return e;
            }
            e.outcome = doctext::Outcome::Text;
            e.text = QString::fromUtf8(bytes);
            e.pages = 1;
            return e;
        };
    }
    size_t Count() {
        std::lock_guard lock(mutex);
        return asked.size();
    }
};

} // namespace

// The tests share a pattern: write a register and scans into a temporary folder, run the indexer
// with a reader that needs no real PDF or image, then look at both the stored texts and the calls
// the reader received. The second tells a text kept from a text read again.
class TestDocumentIndexer : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function, so each starts with empty folders and none
    // depends on what an earlier one stored.
    void init();
    void readsWhatIsNewAndOnlyThat();
    void changedFileReadAgainSameBytesRebound();
    void goneDocumentsDropped();
    void otherStationsEntryNotReadAgain();
    void severalAtATime();
    void stopLeavesWhatWasRead();
    void runOne();
    void programsTableLeftToItsThread();
    void registerQueryLooksInDocuments();

private:
    // The path where the indexer looks for a document: the year of the registration's date is the
    // folder. Identifier 2 of 2025 with ".JPG" gives 2025/Scan2.JPG below the scans folder.
    QString Scan(int year, qint64 id, const QString& extension) const {
        return QStringLiteral("%1/%2/Scan%3%4").arg(m_folders.scans).arg(year).arg(id).arg(extension);
    }
    // Makes the year's folder when needed, then writes the bytes, replacing a document already
    // there.
    void WriteScan(int year, qint64 id, const QString& extension, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(Scan(year, id, extension)).path());
        files::WriteBytes(Scan(year, id, extension), bytes);
    }
    // Held by pointer so that init() can replace it: QTemporaryDir cannot be copied, and letting
    // go of the old one deletes its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
    Folders m_folders;
};

void TestDocumentIndexer::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folders = Folders::ForProgramFolder(m_dir->path());
    // The data and scans folders are set explicitly, so the test does not depend on where
    // ForProgramFolder would put them.
    m_folders.data = m_dir->filePath(QStringLiteral("Data"));
    m_folders.scans = m_dir->filePath(QStringLiteral("Scanari"));
    QVERIFY(QDir().mkpath(m_folders.scans));
}

// Puts every kind of registration in one register: readable, of a kind not read, missing, without
// a document, failing, deleted, and with an extension that is really a path. Four of the eight,
// numbers 1, 2, 3 and 6, are expected to get an entry.
void TestDocumentIndexer::readsWhatIsNewAndOnlyThat() {
    DataFolder(m_folders.data)
        .Registration(Row(1, QDate(2026, 3, 2), QStringLiteral(".pdf")))
        .Registration(Row(2, QDate(2025, 12, 30), QStringLiteral(".JPG")))
        .Registration(Row(3, QDate(2026, 3, 3), QStringLiteral(".docx")))
        .Registration(Row(4, QDate(2026, 3, 4), QStringLiteral(".png")))
        .Registration(Row(5, QDate(2026, 3, 5), QString()))
        .Registration(Row(6, QDate(2026, 3, 6), QStringLiteral(".tif")))
        .DeletedRegistration(Row(7, QDate(2026, 3, 7), QStringLiteral(".pdf")))
        .Registration(Row(8, QDate(2026, 3, 8), QStringLiteral("/../S1")))
        .Write();
    // An extension that would lead out of the document's name is no document.
    QVERIFY(QDir().mkpath(m_folders.scans + QStringLiteral("/2026/Scan8")));
    // This writes 2026/S1, the very file that registration 8's name leads to through the folder
    // Scan8 made above. With no file there, number 8 would be left out just for being missing and
    // the check would prove nothing.
    WriteScan(2026, 0, QStringLiteral("/../S1"), "alt fisier");
    WriteScan(2026, 1, QStringLiteral(".pdf"), "Adresa privind bugetul local");
    WriteScan(2025, 2, QStringLiteral(".JPG"), "Cerere de concediu");
    WriteScan(2026, 3, QStringLiteral(".docx"), "nu se citeste");
    // 4's document is missing; 5 has none.
    WriteScan(2026, 6, QStringLiteral(".tif"), "FAIL");
    // The file of the deleted registration exists, so the deletion mark alone must keep it out.
    WriteScan(2026, 7, QStringLiteral(".pdf"), "sters");

    DocumentTexts texts(m_folders.data);
    CountingReader reader;
    DocumentIndexer indexer(m_folders, texts);
    indexer.SetReader(reader.Function());
    std::vector<IndexProgress> seen;
    // No stop flag is passed. The callback gets the figures as they stand after each document, and
    // they are copied so that their number and the last state can be checked.
    const IndexProgress figures = indexer.Run(nullptr, [&](const IndexProgress& p) { seen.push_back(p); });
    QCOMPARE(figures.total, qsizetype(4));
    // "Done" takes in the failed and the skipped documents, so it reaches the total even when not
    // every document gave a text.
    QCOMPARE(figures.done, qsizetype(4));
    QCOMPARE(figures.failed, qsizetype(1));
    QCOMPARE(figures.skipped, qsizetype(1));
    QCOMPARE(seen.size(), size_t(4));
    QCOMPARE(seen.back().done, qsizetype(4));
    // The kind that is not read never reaches the reader.
    QCOMPARE(reader.asked, (std::multiset<QString>{"Scan1.pdf", "Scan2.JPG", "Scan6.tif"}));
    QCOMPARE(texts.Search(QStringLiteral("BUGETUL")), (Ids{1}));
    // The text of the file reached by the path-like extension must not turn up under any
    // identifier.
    QCOMPARE(texts.Search(QStringLiteral("alt fisier")), Ids{});
    // The failed and the skipped document have entries too. These remember that the file has been
    // dealt with, which is what keeps the second pass below from trying it again.
    QCOMPARE(texts.Identifiers(), (Ids{1, 2, 3, 6}));
    QCOMPARE(texts.Find(3)->state, DocumentText::State::Skipped);
    QVERIFY(!texts.Find(3)->reason.isEmpty());
    QCOMPARE(texts.Find(6)->state, DocumentText::State::Failed);
    const DocumentText one = *texts.Find(1);
    QCOMPARE(one.file.relativePath, QStringLiteral("2026/Scan1.pdf"));
    // The number of bytes written above for document 1: "Adresa privind bugetul local" has 28, all
    // ASCII.
    QCOMPARE(one.file.size, qint64(28));
    QCOMPARE(one.file.digest.size(), 32);

    // A second pass reads nothing: the failed and the skipped ones are not tried again.
    DocumentTexts later(m_folders.data);
    // The second pass works through a new DocumentTexts, so what it knows can have come only from
    // the data folder and not from the first object's memory.
    DocumentIndexer again(m_folders, later);
    again.SetReader(reader.Function());
    const IndexProgress second = again.Run();
    QCOMPARE(second.total, qsizetype(0));
    // Both indexers share one reader, so its count still stands at the 3 reads of the first pass.
    QCOMPARE(reader.Count(), size_t(3));
}

// Three changes that look alike from outside, since path, size or time no longer agree with the
// entry. Only new bytes call for the reader; where the bytes are the same, the entry is tied to
// the file's new place or time and its text is kept.
void TestDocumentIndexer::changedFileReadAgainSameBytesRebound() {
    DataFolder(m_folders.data)
        .Registration(Row(1, QDate(2026, 3, 2), QStringLiteral(".pdf")))
        .Registration(Row(2, QDate(2026, 3, 2), QStringLiteral(".pdf")))
        .Registration(Row(3, QDate(2026, 3, 2), QStringLiteral(".pdf")))
        .Write();
    WriteScan(2026, 1, QStringLiteral(".pdf"), "FAIL la prima citire");
    WriteScan(2026, 2, QStringLiteral(".pdf"), "text mutat in alt an");
    WriteScan(2026, 3, QStringLiteral(".pdf"), "text atins");
    DocumentTexts texts(m_folders.data);
    CountingReader reader;
    DocumentIndexer indexer(m_folders, texts);
    indexer.SetReader(reader.Function());
    indexer.Run();
    QCOMPARE(reader.Count(), size_t(3));

    // 1 replaced by a sound document of the same size; 2 moved to 2025's folder (its date
    // changed); 3 touched without a change of its bytes.
    WriteScan(2026, 1, QStringLiteral(".pdf"), "OK_ la prima citire");
    {
        // The table is opened in a block of its own, so this handle is gone before the indexer
        // looks at the register again.
        const std::shared_ptr<dbase::Table> table = dbase::Table::Open(regis::TablePath(m_folders.data));
        table->Update(quint32(regis::FindRegistration(*table, 2)), {{regis::DINDATA, QDate(2025, 5, 5)}});
    }
    // Number 2's year is now 2025, so its document is expected in that folder. The same bytes are
    // written there and the old file is removed, as a move would leave it.
    WriteScan(2025, 2, QStringLiteral(".pdf"), "text mutat in alt an");
    QFile::remove(Scan(2026, 2, QStringLiteral(".pdf")));
    QFile touched(Scan(2026, 3, QStringLiteral(".pdf")));
    // ReadWrite opens the file without emptying it, where WriteOnly alone would truncate it and
    // change the bytes. The file has to be open for its time to be set.
    QVERIFY(touched.open(QIODevice::ReadWrite));
    // A whole day ahead, so the new time differs from the stored one however coarsely the file
    // system keeps times.
    QVERIFY(touched.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileModificationTime));
    touched.close();

    const IndexProgress figures = indexer.Run();
    // Only number 1 counts as work. Rebinding 2 and 3 needs no reader and does not appear in the
    // total.
    QCOMPARE(figures.total, qsizetype(1));
    QCOMPARE(reader.asked.count(QStringLiteral("Scan1.pdf")), size_t(2));
    // Three reads in the first pass and one now, for number 1.
    QCOMPARE(reader.Count(), size_t(4));
    QCOMPARE(texts.Find(1)->state, DocumentText::State::Text);
    QCOMPARE(texts.Find(2)->file.relativePath, QStringLiteral("2025/Scan2.pdf"));
    QCOMPARE(texts.Find(2)->text, QStringLiteral("text mutat in alt an"));
    // The new time must be stored along with the kept text; otherwise the entry would go on
    // disagreeing with the file in later passes.
    QCOMPARE(texts.Find(3)->file.modifiedMs,
             QFileInfo(Scan(2026, 3, QStringLiteral(".pdf"))).lastModified().toMSecsSinceEpoch());
    // A third pass finds nothing to do, which shows that the rebound entries now agree with their
    // files.
    QCOMPARE(indexer.Run().total, qsizetype(0));
    QCOMPARE(reader.Count(), size_t(4));
}

// A text goes when its document goes, in whichever of three ways that happens: the file vanishes,
// the registration loses its extension, or the registration itself is deleted.
void TestDocumentIndexer::goneDocumentsDropped() {
    DataFolder(m_folders.data)
        .Registration(Row(1, QDate(2026, 3, 2), QStringLiteral(".pdf")))
        .Registration(Row(2, QDate(2026, 3, 2), QStringLiteral(".pdf")))
        .Registration(Row(3, QDate(2026, 3, 2), QStringLiteral(".pdf")))
        .Write();
    for (qint64 id : {1, 2, 3})
        WriteScan(2026, id, QStringLiteral(".pdf"), "document " + QByteArray::number(id));
    DocumentTexts texts(m_folders.data);
    CountingReader reader;
    DocumentIndexer indexer(m_folders, texts);
    indexer.SetReader(reader.Function());
    indexer.Run();
    // Makes sure that all three entries were there, as the empty list at the end would otherwise
    // prove nothing.
    QCOMPARE(texts.Identifiers(), (Ids{1, 2, 3}));
    // 1's file removed, 2 detached (EXTENSIE emptied), 3 deleted from the register.
    QFile::remove(Scan(2026, 1, QStringLiteral(".pdf")));
    {
        const std::shared_ptr<dbase::Table> table = dbase::Table::Open(regis::TablePath(m_folders.data));
        table->Update(quint32(regis::FindRegistration(*table, 2)), {{regis::EXTENSIE, QString()}});
        table->MarkDeleted(quint32(regis::FindRegistration(*table, 3)));
    }
    indexer.Run();
    QVERIFY(texts.Identifiers().empty());
    // A separate object reads the data folder afresh, so the entries are shown to be gone from
    // disk and not just from the first object's memory.
    DocumentTexts fresh(m_folders.data);
    fresh.Refresh();
    QVERIFY(fresh.Identifiers().empty());
}

// Covers the case of two stations indexing the same register: the list of work is made at the
// start, but an entry stored by someone else meanwhile must be noticed before the document is
// read.
void TestDocumentIndexer::otherStationsEntryNotReadAgain() {
    DataFolder(m_folders.data)
        .Registration(Row(1, QDate(2026, 3, 2), QStringLiteral(".pdf")))
        .Registration(Row(2, QDate(2026, 3, 2), QStringLiteral(".pdf")))
        .Write();
    WriteScan(2026, 1, QStringLiteral(".pdf"), "primul");
    WriteScan(2026, 2, QStringLiteral(".pdf"), "al doilea");
    DocumentTexts texts(m_folders.data);
    // The number of workers is left alone on purpose. The test needs document 2 to be still
    // waiting when the progress call for document 1 comes, and the reader below fills its list
    // without a lock.
    DocumentIndexer indexer(m_folders, texts);
    // Once this station has stored the first document's text, another station stores the
    // second's.
    std::vector<QString> asked;
    indexer.SetReader([&](const QString& file, const std::atomic<bool>*) {
        asked.push_back(QFileInfo(file).fileName());
        doctext::Extraction e;
        e.outcome = doctext::Outcome::Text;
        // A fixed text that is in neither file, so the entry itself tells which station read the
        // document.
        e.text = QStringLiteral("citit aici");
        return e;
    });
    // The progress callback serves as the moment between two documents: after the first one it
    // plays the other station, with its own texts, reader and indexer over the same folders.
    auto otherStation = [&](const IndexProgress& p) {
        if (p.done != 1)
            return;
        DocumentTexts theirTexts(m_folders.data);
        CountingReader theirs;
        DocumentIndexer theirIndexer(m_folders, theirTexts);
        theirIndexer.SetReader(theirs.Function());
        QVERIFY(theirIndexer.RunOne(2));
    };
    const IndexProgress figures = indexer.Run(nullptr, otherStation);
    // A document that another station has dealt with still counts as done, so the progress reaches
    // its end.
    QCOMPARE(figures.done, qsizetype(2));
    QCOMPARE(asked, (std::vector<QString>{QStringLiteral("Scan1.pdf")}));
    // The file's own bytes, as the other station's reader returns them, and not "citit aici".
    QCOMPARE(texts.Find(2)->text, QStringLiteral("al doilea"));
}

void TestDocumentIndexer::severalAtATime() {
    DataFolder folder(m_folders.data);
    for (qint64 id = 1; id <= 6; ++id) {
        folder.Registration(Row(id, QDate(2026, 1, 1), QStringLiteral(".png")));
        WriteScan(2026, id, QStringLiteral(".png"), "imagine " + QByteArray::number(id));
    }
    folder.Write();
    DocumentTexts texts(m_folders.data);
    DocumentIndexer indexer(m_folders, texts);
    indexer.SetWorkers(3);
    // Each reader waits until three are reading at once (or a long time has passed).
    std::mutex mutex;
    // The readers meet here: each one waits on this until three have been inside together, which
    // can only happen if the indexer really runs them side by side.
    std::condition_variable changed;
    int reading = 0, most = 0;
    indexer.SetReader([&](const QString& file, const std::atomic<bool>*) {
        std::unique_lock lock(mutex);
        // Counted under the lock. "most" keeps the highest number seen and never falls, so readers
        // that come after the first three pass without waiting.
        most = std::max(most, ++reading);
        changed.notify_all();
        // Waiting releases the mutex, which lets the other readers in. The time limit makes an
        // indexer that reads one at a time fail at the comparison below instead of hanging.
        changed.wait_for(lock, std::chrono::seconds(20), [&] { return most >= 3; });
        --reading;
        doctext::Extraction e;
        e.outcome = doctext::Outcome::Text;
        e.text = QString::fromUtf8(files::ReadBytes(file));
        return e;
    });
    const IndexProgress figures = indexer.Run();
    // Checks both ends: fewer than three would mean no real parallel reading, more would mean that
    // SetWorkers is not kept to.
    QCOMPARE(most, 3);
    QCOMPARE(figures.done, qsizetype(6));
    QCOMPARE(texts.Identifiers(), (Ids{1, 2, 3, 4, 5, 6}));
    // The word "imagine" is in all six texts, so only a search that takes in the number as well
    // gives the one identifier. It also shows that texts read in parallel were not stored under
    // each other's number.
    QCOMPARE(texts.Search(QStringLiteral("imagine 5")), (Ids{5}));
}

// A stop may come in the middle of a document. What was read before it stays, the interrupted
// document is left as if never started, and the next pass goes on from there.
void TestDocumentIndexer::stopLeavesWhatWasRead() {
    DataFolder folder(m_folders.data);
    for (qint64 id = 1; id <= 4; ++id) {
        folder.Registration(Row(id, QDate(2026, 1, 1), QStringLiteral(".pdf")));
        WriteScan(2026, id, QStringLiteral(".pdf"), "pdf " + QByteArray::number(id));
    }
    folder.Write();
    DocumentTexts texts(m_folders.data);
    DocumentIndexer indexer(m_folders, texts);
    std::atomic<bool> stop{false};
    int calls = 0;
    // The stop comes while the second document is read: the child is killed, the read fails.
    indexer.SetReader([&](const QString& file, const std::atomic<bool>*) {
        doctext::Extraction e;
        // The second call raises the flag and fails at once, so the indexer sees a failed read
        // with the stop already set.
        if (++calls == 2) {
            stop = true;
            e.outcome = doctext::Outcome::Failed;
            e.reason = QStringLiteral("oprit");
            return e;
        }
        e.outcome = doctext::Outcome::Text;
        e.text = QString::fromUtf8(files::ReadBytes(file));
        return e;
    });
    const IndexProgress figures = indexer.Run(&stop);
    QCOMPARE(calls, 2);
    // Just the first document counts. The interrupted one is not in the failed figure either, for
    // an entry marked failed would not be tried again while its file stays the same.
    QCOMPARE(figures.done, qsizetype(1));
    QCOMPARE(figures.failed, qsizetype(0));
    QCOMPARE(texts.Identifiers(), (Ids{1}));
    // The next pass takes up the rest.
    stop = false;
    // Numbers 2, 3 and 4 remain. The call counter is past 2 by now, so the reader no longer raises
    // the stop.
    QCOMPARE(indexer.Run(&stop).done, qsizetype(3));
    QCOMPARE(texts.Identifiers(), (Ids{1, 2, 3, 4}));
}

// RunOne answers whether it read a document. False covers several cases: the entry is up to date,
// there is no document, or there is no such registration.
void TestDocumentIndexer::runOne() {
    DataFolder(m_folders.data)
        .Registration(Row(1, QDate(2026, 3, 2), QStringLiteral(".pdf")))
        .Registration(Row(2, QDate(2026, 3, 2), QString()))
        .Write();
    WriteScan(2026, 1, QStringLiteral(".pdf"), "atasat chiar acum");
    DocumentTexts texts(m_folders.data);
    CountingReader reader;
    DocumentIndexer indexer(m_folders, texts);
    indexer.SetReader(reader.Function());
    QVERIFY(indexer.RunOne(1));
    QCOMPARE(texts.Search(QStringLiteral("atasat chiar")), (Ids{1}));
    QVERIFY(!indexer.RunOne(1));  // up to date
    QVERIFY(!indexer.RunOne(2));  // no document
    QVERIFY(!indexer.RunOne(99)); // no registration
    // Four calls and a single read: the refusals are settled before the reader is asked.
    QCOMPARE(reader.Count(), size_t(1));
    // Detached: its text goes.
    {
        const std::shared_ptr<dbase::Table> table = dbase::Table::Open(regis::TablePath(m_folders.data));
        table->Update(quint32(regis::FindRegistration(*table, 1)), {{regis::EXTENSIE, QString()}});
    }
    // Nothing is read, so the answer is false, yet the call still has work to do: it drops the
    // entry of the detached document.
    QVERIFY(!indexer.RunOne(1));
    QVERIFY(texts.Identifiers().empty());
}

// The indexer runs on a thread of its own while the windows use the table: it reads the table
// through objects of its own, never through the program's, whose decoded columns the windows'
// thread changes without a lock.
void TestDocumentIndexer::programsTableLeftToItsThread() {
    DataFolder(m_folders.data).Registration(Row(1, QDate(2026, 3, 2), QStringLiteral(".pdf"))).Write();
    WriteScan(2026, 1, QStringLiteral(".pdf"), "citit alaturi");
    const std::shared_ptr<dbase::Table> windows = dbase::Table::Open(regis::TablePath(m_folders.data));
    const int id = windows->FieldIndexOrThrow(regis::IDREGIS);
    // The starting point for the checks below: the windows' table has not decoded the identifier
    // column. If it had, finding it decoded later would say nothing about the indexer.
    QVERIFY(!windows->Columns().Has(id));
    DocumentTexts texts(m_folders.data);
    CountingReader reader;
    DocumentIndexer indexer(m_folders, texts);
    indexer.SetReader(reader.Function());
    QVERIFY(indexer.RunOne(1));
    indexer.Run();
    QCOMPARE(texts.Search(QStringLiteral("citit alaturi")), (Ids{1}));
    // Both RunOne and Run had to find registrations by identifier. That this table's column is
    // still not decoded shows that they worked on another object for the same file.
    QVERIFY(!windows->Columns().Has(id));

    // Indexers run one after another over an engine kept for them: the identifiers the first
    // decoded are there for the next, which then reads no record to find its registration.
    const std::unique_ptr<dbase::Engine> kept = DocumentIndexer::NewEngine();
    // The engine is lent as a plain pointer and stays owned by "kept", which is declared first and
    // so outlives the indexer.
    DocumentIndexer first(m_folders, texts, {}, kept.get());
    first.SetReader(reader.Function());
    QVERIFY(!first.RunOne(1)); // up to date
    // Even a RunOne that read no document had to look its registration up. Opening the same path
    // through the kept engine gives a table with that column already decoded, ready for the next
    // indexer.
    QVERIFY(kept->Open(regis::TablePath(m_folders.data))->Columns().Has(id));
    QVERIFY(!windows->Columns().Has(id));
}

void TestDocumentIndexer::registerQueryLooksInDocuments() {
    // Adds the content field to the common row, so each registration has words of its own besides
    // those of its document.
    auto row = [](qint64 id, const QDate& date, const QString& content) {
        QVariantMap r = Row(id, date, QStringLiteral(".pdf"));
        r.insert(regis::CONTINUT, content);
        return r;
    };
    DataFolder(m_folders.data)
        .Registration(row(1, QDate(2026, 1, 5), QStringLiteral("Adresă buget")))
        .Registration(row(2, QDate(2026, 1, 6), QStringLiteral("Cerere")))
        .Registration(row(3, QDate(2026, 2, 7), QStringLiteral("Raport")))
        .Registration(row(4, QDate(2026, 2, 8), QStringLiteral("Notă")))
        .Write();
    DocumentTexts texts(m_folders.data);
    for (const auto& [id, text] :
         std::vector<std::pair<qint64, QString>>{{2, QStringLiteral("Vă rugăm să aprobaţi adresa nr. 5")},
                                                 {3, QStringLiteral("alt text")},
                                                 {4, QStringLiteral("Răspuns la ADRESA dumneavoastră")}}) {
        // The entry is put in directly, without files or an indexer: the search needs just the
        // identifier and the text. Number 1 gets none, so it can be found through its content
        // alone.
        DocumentText e;
        e.file.idregis = id;
        e.text = text;
        texts.Put(e);
    }
    const std::shared_ptr<dbase::Table> table = dbase::Table::Open(regis::TablePath(m_folders.data));
    auto ids = [&](const RegisterCriteria& c) {
        Ids got;
        const dbase::ResultSet rows = regis::RunRegisterQuery(table, c);
        for (qsizetype r = 0; r < rows.Count(); ++r)
            got.push_back(rows.Value(r, regis::IDREGIS).toLongLong());
        return got;
    };
    RegisterCriteria c;
    c.from = QDate(2026, 1, 1);
    c.to = QDate(2026, 12, 31);
    c.content = QStringLiteral("adresa");
    // The documents have not been asked for yet, so this must leave documentMatches unset, and the
    // query finds number 1 by "Adresă buget" alone.
    regis::MatchDocuments(c, texts);
    QVERIFY(!c.documentMatches);
    QCOMPARE(ids(c), (Ids{1}));
    // The flag by itself does not search. MatchDocuments has to be called again after a change of
    // the flag or of the phrase, before the query is run.
    c.contentInDocuments = true;
    regis::MatchDocuments(c, texts);
    // Number 1 matches by content, 2 by "adresa" and 4 by "ADRESA" in their documents; number 3's
    // text has no such word. The two sources add to each other.
    QCOMPARE(ids(c), (Ids{1, 2, 4}));
    // Number 1 is in the result through its content, so it must not be reported as found in a
    // document.
    QVERIFY(!regis::FoundInDocument(c, 1));
    QVERIFY(regis::FoundInDocument(c, 2));
    QVERIFY(regis::FoundInDocument(c, 4));
    // The other criteria still hold; a phrase in no document leaves the content's own matches.
    c.from = QDate(2026, 2, 1);
    // Only the date has changed, so the matches found before still serve. Numbers 1 and 2 are from
    // January and drop out, although one of them matched in its document.
    QCOMPARE(ids(c), (Ids{4}));
    c.from = QDate(2026, 1, 1);
    c.content = QStringLiteral("buget");
    regis::MatchDocuments(c, texts);
    QCOMPARE(ids(c), (Ids{1}));
    // A phrase of blanks counts as no phrase: with the year's dates alone all four come back,
    // including number 3, which matched nothing before.
    c.content = QStringLiteral("  ");
    regis::MatchDocuments(c, texts);
    QCOMPARE(ids(c), (Ids{1, 2, 3, 4}));
}

QTEST_GUILESS_MAIN(TestDocumentIndexer)
#include "test_document_indexer.moc"
