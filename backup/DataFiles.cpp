#include "backup/DataFiles.h"

#include "backup/Archive.h"
#include "backup/BlockCache.h"
#include "backup/FileSteps.h"
#include "backup/ParallelDeflate.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"
#include "platform/base/Process.h"
#include "platform/dbase/Table.h"
#include "store/ProductionIndex.h"
#include "platform/base/SystemError.h"
#include "store/DocumentTexts.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr qint64 kCopyChunk = 256 * 1024;

bool HasSuffix(const QString& name, const char* suffix) {
    return QFileInfo(name).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

// Waits for the shared write lock of a table: another station's write step holds it exclusively
// only for that step. The window repaints meanwhile.
bool LockForReading(sc::NativeFile& table, Progress& progress) {
    QDeadlineTimer deadline(dbase::Table::kDefaultTimeoutMs);
    int pause = 1;
    for (;;) {
        if (table.TryLock(dbase::Table::kWriteLock, 1, false))
            return true;
        if (deadline.hasExpired())
            return false;
        progress.ProcessEvents();
        QThread::msleep(pause);
        pause = std::min(pause * 2, 20);
    }
}

// Copies one data file into the new file `to` in chunks, so that the window stays responsive
// during a large table; `copied` hears of every chunk written. Throws sc::Error with the reason; a
// partial `to` is removed.
void CopyDataFile(const QString& from, const QString& to, FileSteps& steps, Progress& progress,
                  const std::function<void(qint64)>& copied) {
    const QString shown = QDir::toNativeSeparators(from);
    auto fail = [&](const QString& why) {
        throw sc::Error(
            QCoreApplication::translate("backup", "Nu pot copia fisierul %1 pentru salvare: %2").arg(shown, why));
    };
    sc::NativeFile source;
    if (!source.Open(from, sc::NativeFile::ReadOnly))
        fail(source.ErrorString());
    std::optional<sc::RangeLock> lock;
    if (HasSuffix(from, "dbf")) {
        if (!LockForReading(source, progress))
            fail(QCoreApplication::translate("backup", "tabela este blocata de alta statie"));
        lock.emplace(source, dbase::Table::kWriteLock, 1);
    }
    QFile dest(to);
    if (!dest.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        fail(sc::FileErrorText(dest));
    QString why;
    std::vector<char> buffer(kCopyChunk);
    for (qint64 offset = 0;;) {
        const qint64 n = source.ReadAt(offset, buffer.data(), kCopyChunk);
        if (n == 0)
            break;
        if (n < 0) {
            why = source.ErrorString();
            break;
        }
        if (!steps.Write(dest, buffer.data(), n, &why))
            break;
        offset += n;
        copied(n);
    }
    dest.close();
    if (why.isEmpty() && dest.error() != QFileDevice::NoError)
        why = sc::FileErrorText(dest);
    if (!why.isEmpty()) {
        QFile::remove(to);
        fail(why);
    }
}

} // namespace

namespace {

// The files beside which the program's own writers leave scratch files: its tables, the users
// store and the settings file.
bool IsOwnFile(const QString& name) {
    return HasSuffix(name, "dbf") || name.compare(QLatin1String("ini.mpg"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("Scriptorelia.set"), Qt::CaseInsensitive) == 0 ||
           name.compare(DocumentTexts::FileName(), Qt::CaseInsensitive) == 0;
}

// The process id a scratch name "<file>.<pid>.tmp" or "<file>.<pid>.new" carries.
qint64 WriterOf(const QString& name) {
    return name.chopped(4).section(QLatin1Char('.'), -1).toLongLong();
}

enum class Verdict { Data, Empty, GoneWritersScratch, BlockFile, Told };

// What a backup does with an entry of the data folder; *told says why a file is left out that the
// person hears of.
Verdict Judge(const QFileInfo& info, LeftOutFile* told) {
    const QString name = info.fileName();
    auto tell = [&](LeftOutFile::Kind kind, const QString& why) {
        *told = {name, why, kind};
        return Verdict::Told;
    };
    if (info.isSymLink())
        return tell(LeftOutFile::Link,
                    QCoreApplication::translate("backup", "este o legatura catre alt fisier, nu un fisier"));
    if (!info.isFile())
        return tell(LeftOutFile::Special, QCoreApplication::translate("backup", "nu este un fisier obisnuit"));
    if (info.size() <= 0)
        return Verdict::Empty;
    // The block digests beside an archive that lies here: the program's own, never data.
    if (archive::IsBlockFile(info.absoluteFilePath()))
        return Verdict::BlockFile;
    if (!archive::CanHoldName(name))
        return tell(LeftOutFile::Name,
                    QCoreApplication::translate("backup", "numele lui nu poate fi pastrat intr-o arhiva"));
    QString target;
    const filenames::Scratch scratch = filenames::ScratchKind(name, &target);
    if (scratch != filenames::Scratch::None && IsOwnFile(target)) {
        // Marked with its writer: no data once that writer is gone. Otherwise it may be a write
        // at work (a settings file's commit, a pack's replacement), which is never data either.
        const bool marked = scratch == filenames::Scratch::Creation || scratch == filenames::Scratch::Rewrite;
        if (marked && !sc::ProcessRunning(WriterOf(name)))
            return Verdict::GoneWritersScratch;
        return tell(LeftOutFile::Scratch,
                    QCoreApplication::translate("backup", "este un fisier de lucru al programului, nu date"));
    }
    if (info.size() > std::numeric_limits<qint32>::max())
        return tell(LeftOutFile::TooLarge, QCoreApplication::translate("backup", "are 2 GB sau mai mult"));
    return Verdict::Data;
}

QFileInfoList EntriesOf(const QString& folder) {
    // System also brings fifos, sockets, devices and broken links on Unix.
    return QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

namespace backup {

bool ListDataFiles(const QString& folder, QStringList* files) {
    files->clear();
    if (!QDir(folder).exists())
        return false;
    QFileInfoList entries;
    for (const QFileInfo& info : EntriesOf(folder)) {
        LeftOutFile told;
        if (Judge(info, &told) == Verdict::Data)
            entries << info;
    }
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const int c = QString::compare(a.fileName(), b.fileName(), Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.fileName() < b.fileName();
    });
    for (const QFileInfo& info : entries)
        files->append(info.absoluteFilePath());
    return !files->isEmpty();
}

QList<LeftOutFile> LeftOutOfBackup(const QString& folder) {
    QList<LeftOutFile> told;
    for (const QFileInfo& info : EntriesOf(folder)) {
        LeftOutFile file;
        if (Judge(info, &file) == Verdict::Told)
            told << file;
    }
    return told;
}

QString LeftOutText(const QList<LeftOutFile>& files) {
    QStringList lines;
    for (const LeftOutFile& file : files) {
        if (file.kind != LeftOutFile::Index)
            lines << file.name + QStringLiteral(" (") + file.why + QLatin1Char(')');
    }
    if (lines.isEmpty())
        return QString();
    return QCoreApplication::translate("backup", "\rFisierele urmatoare din datele programului nu sunt in salvare:\r") +
           lines.join(QLatin1Char('\r'));
}

namespace {

// The fresh copy folder and the files to copy into it, in archive order.
struct CopyPlan {
    QString folder;
    QStringList files;
    qint64 total = 0;
};

// Makes the fresh folder and lists what goes into it; false (and no folder left) when no fresh
// folder could be made or there is nothing to copy. Throws sc::Error (and leaves no folder) when a
// data file is too large for an archive.
bool PlanCopy(const Folders& folders, const QString& source, QList<LeftOutFile>* leftOut, CopyPlan* plan) {
    // A backup without the register's largest file would pass for a whole one: it fails instead.
    const QList<LeftOutFile> told = LeftOutOfBackup(source);
    for (const LeftOutFile& file : told) {
        if (file.kind == LeftOutFile::TooLarge)
            throw sc::Error(QCoreApplication::translate("backup",
                                                        "Fisierul %1 are 2 GB sau mai mult si nu poate intra intr-o "
                                                        "arhiva de salvare; salvarea nu s-a facut.")
                                .arg(QDir::toNativeSeparators(QDir(source).filePath(file.name))));
    }
    if (leftOut)
        *leftOut = told;
    plan->folder = folderops::NewTempSubfolder(folders, QStringLiteral("SaveRA"));
    if (plan->folder.isEmpty())
        return false;
    QStringList files;
    if (!ListDataFiles(source, &files)) {
        folderops::RemoveFolder(plan->folder);
        plan->folder.clear();
        return false;
    }
    // The production index X.mdx of a table X.dbf is never archived: it is not copied either.
    QSet<QString> tables;
    for (const QString& file : files) {
        if (HasSuffix(file, "dbf"))
            tables.insert(QFileInfo(file).fileName().chopped(4).toCaseFolded());
    }
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (HasSuffix(file, "mdx") && tables.contains(info.fileName().chopped(4).toCaseFolded())) {
            if (leftOut)
                leftOut->append({info.fileName(), QCoreApplication::translate("backup", "indexul unei tabele"),
                                 LeftOutFile::Index});
            continue;
        }
        plan->files << file;
        plan->total += info.size();
    }
    return true;
}

} // namespace

QString CopyDataFolder(const Folders& folders, const QString& source, Progress& progress, FileSteps* steps,
                       QList<LeftOutFile>* leftOut) {
    FileSteps plain;
    FileSteps& use = steps ? *steps : plain;
    CopyPlan plan;
    if (!PlanCopy(folders, source, leftOut, &plan))
        return QString();
    const QString copy = plan.folder;

    archive::ByteProgress meter(progress, plan.total);
    try {
        for (const QString& file : plan.files)
            CopyDataFile(file, copy + QLatin1Char('/') + QFileInfo(file).fileName(), use, progress, [&](qint64 n) {
                meter.Add(n);
                progress.ProcessEvents();
            });
    } catch (...) {
        folderops::RemoveFolder(copy);
        throw;
    }
    return copy;
}

namespace {

// The copy of the data folder made on a thread of its own while the archive is written from the
// copied files as they grow. A table's read lock is held only as long as its copy takes, never as
// long as its compression.
class BackgroundCopy : public archive::GrowingFiles {
public:
    BackgroundCopy(const CopyPlan& plan, FileSteps& steps)
        : m_plan(plan), m_steps(steps), m_copied(size_t(plan.files.size()), 0),
          m_complete(size_t(plan.files.size()), false) {
        for (const QString& file : plan.files) {
            m_targets << plan.folder + QLatin1Char('/') + QFileInfo(file).fileName();
            m_tables.push_back(file.endsWith(QLatin1String(".DBF"), Qt::CaseInsensitive));
        }
        m_thread = std::thread([this] { Run(); });
    }
    ~BackgroundCopy() override { Stop(); }
    BackgroundCopy(const BackgroundCopy&) = delete;
    BackgroundCopy& operator=(const BackgroundCopy&) = delete;

    const QStringList& Targets() const { return m_targets; }

    // The bytes copied so far; *finished once the copy has ended.
    qint64 Copied(bool* finished) {
        std::lock_guard<std::mutex> lock(m_mutex);
        *finished = m_finished;
        return m_copiedTotal;
    }

    // Stops a copy still running (after a failure of the archive) and waits for its thread.
    void Stop() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        if (m_thread.joinable())
            m_thread.join();
    }

    qint64 Total() const override { return m_plan.total; }

    qint64 Wait(qsizetype index, qint64 bytes, bool* complete, const std::function<void()>& idle) override {
        const size_t i = size_t(index);
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                if (m_changed.wait_for(lock, std::chrono::milliseconds(20),
                                       [&] { return m_error || m_complete[i] || m_copied[i] >= bytes; })) {
                    if (m_error)
                        std::rethrow_exception(m_error);
                    *complete = m_complete[i];
                    return m_copied[i];
                }
            }
            idle();
        }
    }

    // The copy of a table is archived as DropProductionIndex leaves it: byte 28 of its dBase
    // header, the production-index flag, is 0 when the file is long enough to hold a header.
    void Patch(qsizetype index, qint64 offset, char* data, qint64 length) override {
        constexpr qint64 kFlag = 28;
        if (!m_tables[size_t(index)] || offset > kFlag || offset + length <= kFlag)
            return;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_copied[size_t(index)] >= 32)
            data[kFlag - offset] = 0;
    }

private:
    void Run() {
        SilentProgress quiet; // the window belongs to the thread that shows it
        try {
            for (qsizetype i = 0; i < m_plan.files.size(); ++i) {
                CopyDataFile(m_plan.files.at(i), m_targets.at(i), m_steps, quiet, [&](qint64 n) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    if (m_stop)
                        throw sc::Error(QCoreApplication::translate("backup", "copia oprita"));
                    m_copied[size_t(i)] += n;
                    m_copiedTotal += n;
                    m_changed.notify_all();
                });
                std::lock_guard<std::mutex> lock(m_mutex);
                m_complete[size_t(i)] = true;
                m_changed.notify_all();
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
        m_changed.notify_all();
    }

    const CopyPlan& m_plan;
    FileSteps& m_steps;
    QStringList m_targets;
    std::vector<bool> m_tables;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<qint64> m_copied;
    std::vector<bool> m_complete;
    std::exception_ptr m_error;
    qint64 m_copiedTotal = 0;
    bool m_stop = false;
    bool m_finished = false;
    std::thread m_thread;
};

// The window of an overlapped pack, as the window of a copy followed by a save: "Pregatesc
// datele..." with the bar counting the bytes copied while the copy runs, then "Salvez datele..."
// with the bar counting the bytes archived. What the writer shows meanwhile is kept back for the
// second phase.
class PackProgress : public Progress {
public:
    PackProgress(Progress& window, BackgroundCopy& copy, qint64 total)
        : m_window(window), m_copy(copy), m_copyMeter(window, total) {}
    void Show() override {}
    void Hide() override {}
    void SetText(const QString&) override {}
    void SetMaximum(int maximum) override {
        m_maximum = maximum;
        m_position = -1;
        if (m_saving)
            m_window.SetMaximum(maximum);
    }
    void SetPosition(int position) override {
        m_position = position;
        if (m_saving)
            m_window.SetPosition(position);
    }
    void ProcessEvents() override {
        if (!m_saving) {
            bool finished = false;
            const qint64 copied = m_copy.Copied(&finished);
            m_copyMeter.Add(copied - m_copyShown);
            m_copyShown = copied;
            if (finished)
                StartSaving();
        }
        m_window.ProcessEvents();
    }
    // The copy is over: the second phase, with what the writer has shown so far.
    void StartSaving() {
        if (m_saving)
            return;
        m_saving = true;
        m_window.Hide();
        m_window.SetText(QCoreApplication::translate("backup", "Salvez datele..."));
        m_window.SetMaximum(m_maximum);
        if (m_position >= 0)
            m_window.SetPosition(m_position);
        m_window.Show();
    }

private:
    Progress& m_window;
    BackgroundCopy& m_copy;
    archive::ByteProgress m_copyMeter;
    qint64 m_copyShown = 0;
    bool m_saving = false;
    int m_maximum = 0;
    int m_position = -1;
};

// PackDataFolder with the copy and the compression at once.
PackResult PackOverlapped(const Folders& folders, const QString& archivePath, Progress& progress, FileSteps& steps,
                          QList<LeftOutFile>* leftOut, int threads, archive::BlockCache* cache) {
    progress.SetText(QCoreApplication::translate("backup", "Pregatesc datele..."));
    progress.Show();
    CopyPlan plan;
    if (!PlanCopy(folders, folders.data, leftOut, &plan)) {
        progress.Hide();
        return PackResult::NoCopy;
    }
    struct RemoveCopy {
        const QString& path;
        ~RemoveCopy() { folderops::RemoveFolder(path); }
    } removeCopy{plan.folder};

    qint32 members = 0;
    try {
        BackgroundCopy copy(plan, steps);
        PackProgress window(progress, copy, plan.total);
        members = archive::WriteArchiveFiles(copy.Targets(), archivePath, window, threads, &copy, cache);
        copy.Stop();
        window.ProcessEvents();
        window.StartSaving();
    } catch (...) {
        progress.Hide();
        throw;
    }
    progress.Hide();
    if (members == 0) {
        QFile::remove(archivePath);
        return PackResult::NothingToArchive;
    }
    return PackResult::Written;
}

} // namespace

PackResult PackDataFolder(const Folders& folders, const QString& archivePath, Progress& progress, FileSteps* steps,
                          QList<LeftOutFile>* leftOut, int threads, archive::BlockCache* cache) {
    if (QFileInfo::exists(archivePath))
        QFile::remove(archivePath);
    if (archive::DeflateThreads(threads) > 1) {
        FileSteps plain;
        return PackOverlapped(folders, archivePath, progress, steps ? *steps : plain, leftOut, threads, cache);
    }

    progress.SetText(QCoreApplication::translate("backup", "Pregatesc datele..."));
    progress.Show();
    QString copy;
    try {
        copy = CopyDataFolder(folders, folders.data, progress, steps, leftOut);
    } catch (...) {
        progress.Hide();
        throw;
    }
    progress.Hide();
    if (copy.isEmpty())
        return PackResult::NoCopy;

    // The copy goes on every path out of here, failures included.
    struct RemoveCopy {
        const QString& path;
        ~RemoveCopy() { folderops::RemoveFolder(path); }
    } removeCopy{copy};

    QStringList files;
    if (!ListDataFiles(copy, &files))
        return PackResult::NothingToArchive;
    for (const QString& file : files) {
        if (file.endsWith(QLatin1String(".DBF"), Qt::CaseInsensitive))
            tables::DropProductionIndex(file);
    }

    progress.SetText(QCoreApplication::translate("backup", "Salvez datele..."));
    progress.Show();
    try {
        WriteArchive(copy, archivePath, progress, threads, cache);
    } catch (...) {
        progress.Hide();
        throw;
    }
    progress.Hide();
    return PackResult::Written;
}

bool ArchiveDatabase(const Folders& folders, const QString& archivePath, Desktop& desktop, Progress& progress,
                     FileSteps* steps, QList<LeftOutFile>* leftOut, archive::BlockCache* cache) {
    QList<LeftOutFile> told;
    const PackResult result = PackDataFolder(folders, archivePath, progress, steps, &told, 0, cache);
    if (result == PackResult::NoCopy)
        desktop.Message(QCoreApplication::translate("backup", "Salvare"),
                        QCoreApplication::translate("backup", "Nu pot scrie pe harddisk!!"), MessageKind::Error,
                        MessageButton::Ok);
    if (leftOut)
        *leftOut = told;
    else if (result == PackResult::Written && !LeftOutText(told).isEmpty())
        desktop.Message(QCoreApplication::translate("backup", "Salvare"), LeftOutText(told).mid(1),
                        MessageKind::Warning, MessageButton::Ok);
    return result == PackResult::Written;
}

} // namespace backup
