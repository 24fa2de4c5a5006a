#pragma once

#include "platform/base/NativeFile.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/ParallelSort.h"
#include "platform/dbase/Table.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace dbase {

// What an engine's work takes: threads, parts and the wait for a table's locks.
struct Options {
    // Threads, and parts of the work, for merging decoded texts, ordering a dictionary and
    // ordering records (0: the machine's cores, and small work on one thread). A count set here
    // is taken however little the work is.
    quint32 workers = 0;
    // Records per part when columns are decoded in parallel (0: 65536).
    quint32 partRecords = 0;
    // How long an open waits for the "in use" lock when the caller names no time.
    int lockTimeoutMs = Table::kDefaultTimeoutMs;
    // A table of at least this many records keeps its decoded columns in a side file when it is
    // closed, and an opening reads them from there (see columnfile); 0: no side files.
    quint32 sideFileRecords = 200000;
};

// The file steps of a rebuild (pack, new column) and of an append that the operating system can
// refuse or a stopped process leave half done. Tests replace a step to stop the rebuild there; the engine
// uses the plain ones.
class FileLayer {
public:
    virtual ~FileLayer() = default;
    // Writes a block of records of the replacement file; false when the system refused.
    virtual bool WriteRecords(sc::NativeFile& file, qint64 at, const char* data, qint64 length);
};

// The tables one program has open and the decoded columns kept from those it closed lately,
// with the options and file steps their work goes by. Every open of the same file through one
// engine returns the same object, so that its locks and its decoded columns are shared. The
// engine outlives the tables opened through it.
class Engine {
public:
    explicit Engine(Options options = {}, FileLayer* files = nullptr);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of callers that are not handed one: the program's, for its whole run.
    static Engine& Default();

    const Options& Settings() const { return m_options; }
    Threads SortThreads() const { return Threads{m_options.workers}; }
    FileLayer& Files() const { return *m_files; }

    // See Table::Open, Table::Pack and Table::AddColumn.
    std::shared_ptr<Table> Open(const QString& path);
    std::shared_ptr<Table> Open(const QString& path, int timeoutMs);
    void Pack(const QString& path, int timeoutMs = 2000);
    void AddColumn(const QString& path, const ColumnDef& column, const QVariant& value = {}, int timeoutMs = 2000);

    // Closes the file of a table that a rebuild has replaced, on a thread of its own: the
    // system's release of a large file's cached pages (some 50 ms for 600 MB) then holds up
    // nobody. The engine waits for them when it ends.
    void CloseLater(sc::NativeFile file);
    // Waits until the files given to CloseLater are closed.
    void WaitForClosing();

    // Forgets the decoded columns kept from tables closed lately.
    void DropKeptColumns();
    // Passes over a column's records made for its distinct values (counted, never reset), and
    // the count the scans keep.
    int DistinctScans() const { return m_distinctScans; }
    void CountDistinctScan() { ++m_distinctScans; }
    // Passes that compared every record of a table with its kept hash (another station's
    // changes not named by the change steps' side file), counted the same way.
    int ComparingScans() const { return m_comparingScans; }
    void CountComparingScan() { ++m_comparingScans; }

private:
    friend class Table;
    std::unique_ptr<ColumnStore> TakeKept(const sc::FileId& id);
    std::map<int, ColumnStore::ScannedValues> TakeKeptScans(const sc::FileId& id);
    // Keeps a closing table's store (or, with nothing decoded, its scanned values).
    void Keep(const sc::FileId& id, std::unique_ptr<ColumnStore> store);

    Options m_options;
    FileLayer m_plainFiles;
    FileLayer* m_files;
    std::atomic<int> m_distinctScans = 0;
    std::atomic<int> m_comparingScans = 0;
    // The shared objects of the tables open through this engine, by file identity.
    QMutex m_openMutex;
    QHash<QString, std::weak_ptr<Table>> m_open;
    // The decoded columns of tables closed lately, by file identity, newest last: a window that
    // is closed and opened again finds them if the file is still the same one (see
    // ColumnStore::Fits). The distinct values that scans found in tables closed lately with
    // nothing decoded are kept the same way.
    QMutex m_keptMutex;
    std::vector<std::pair<QString, std::unique_ptr<ColumnStore>>> m_keptStores;
    std::vector<std::pair<QString, std::map<int, ColumnStore::ScannedValues>>> m_keptScans;
    QMutex m_closingMutex;
    std::vector<std::future<void>> m_closing;
};

} // namespace dbase
