#include "platform/dbase/Engine.h"

#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/dbase/Table.h"
#include "platform/dbase/TableFile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>

#include <system_error>

namespace dbase {

namespace {

// The decoded columns of this many tables closed lately are kept.
constexpr int kKeptStores = 2;

QString IdKey(const sc::FileId& id) {
    return QString::number(id.volume) + QLatin1Char(':') + QString::number(id.index);
}

// Takes the entry of `key` out of a list of kept entries, or a value-initialised one.
template <class T> T TakeEntry(std::vector<std::pair<QString, T>>& kept, const QString& key) {
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->first == key) {
            T entry = std::move(it->second);
            kept.erase(it);
            return entry;
        }
    }
    return T{};
}

// Puts the entry of `key` last in a list of kept entries, the oldest dropped past kKeptStores.
template <class T> void PutEntry(std::vector<std::pair<QString, T>>& kept, const QString& key, T entry) {
    std::erase_if(kept, [&](const auto& e) { return e.first == key; });
    if (int(kept.size()) >= kKeptStores)
        kept.erase(kept.begin());
    kept.emplace_back(key, std::move(entry));
}

} // namespace

bool FileLayer::WriteRecords(sc::NativeFile& file, qint64 at, const char* data, qint64 length) {
    return file.WriteAt(at, data, length);
}

Engine::Engine(Options options, FileLayer* files) : m_options(options), m_files(files ? files : &m_plainFiles) {}

Engine::~Engine() {
    WaitForClosing();
}

void Engine::CloseLater(sc::NativeFile file) {
    QMutexLocker hold(&m_closingMutex);
    std::erase_if(m_closing, [](const std::future<void>& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    try {
        m_closing.push_back(std::async(std::launch::async, [f = std::move(file)]() mutable { f.Close(); }));
    } catch (const std::system_error&) {
        // No thread to be had: the file closes here, as the task that held it goes.
    }
}

void Engine::WaitForClosing() {
    std::vector<std::future<void>> closing;
    {
        QMutexLocker hold(&m_closingMutex);
        closing.swap(m_closing);
    }
    for (std::future<void>& f : closing)
        f.wait();
}

Engine& Engine::Default() {
    // Never destroyed: tables that static objects hold may close after main returns.
    static Engine* engine = new Engine;
    return *engine;
}

std::shared_ptr<Table> Engine::Open(const QString& path) {
    return Open(path, m_options.lockTimeoutMs);
}

std::shared_ptr<Table> Engine::Open(const QString& path, int timeoutMs) {
    const QString resolved = filenames::ResolvePath(path);
    if (!QFileInfo(resolved).isFile())
        detail::FailAt(resolved, QCoreApplication::translate("dbase", "tabelul nu exista"));
    QMutexLocker lock(&m_openMutex);
    const sc::FileId id = sc::FileIdOfPath(resolved);
    if (id.valid) {
        if (auto existing = m_open.value(IdKey(id)).lock())
            return existing;
    }
    for (auto it = m_open.begin(); it != m_open.end();)
        it = it.value().expired() ? m_open.erase(it) : std::next(it);
    std::shared_ptr<Table> table(new Table(*this));
    table->OpenFile(resolved, timeoutMs);
    m_open.insert(IdKey(table->m_file.Id()), table);
    return table;
}

void Engine::Pack(const QString& path, int timeoutMs) {
    Table::Pack(*this, path, timeoutMs);
}

void Engine::AddColumn(const QString& path, const ColumnDef& column, const QVariant& value, int timeoutMs) {
    Table::AddColumn(*this, path, column, value, timeoutMs);
}

void Engine::DropKeptColumns() {
    QMutexLocker lock(&m_keptMutex);
    m_keptStores.clear();
    m_keptScans.clear();
}

std::unique_ptr<ColumnStore> Engine::TakeKept(const sc::FileId& id) {
    QMutexLocker lock(&m_keptMutex);
    return TakeEntry(m_keptStores, IdKey(id));
}

std::map<int, ColumnStore::ScannedValues> Engine::TakeKeptScans(const sc::FileId& id) {
    QMutexLocker lock(&m_keptMutex);
    return TakeEntry(m_keptScans, IdKey(id));
}

void Engine::Keep(const sc::FileId& id, std::unique_ptr<ColumnStore> store) {
    QMutexLocker lock(&m_keptMutex);
    const QString key = IdKey(id);
    if (store->Count() == 0) {
        // Nothing decoded: only the distinct values a lookup list's scan found travel on.
        std::map<int, ColumnStore::ScannedValues> scanned = store->TakeScanned();
        if (!scanned.empty())
            PutEntry(m_keptScans, key, std::move(scanned));
        return;
    }
    PutEntry(m_keptStores, key, std::move(store));
}

} // namespace dbase
