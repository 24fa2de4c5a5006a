/*
 * Reads the text of attached documents in the background and reports progress to the owner object.
 * There are two lanes, one for whole passes and one for single rereads and removals, each with its
 * own thread, queue and view of the texts. Jobs go in through Enqueue with copies of the settings
 * and come back as queued calls to PassProgress and JobDone, so the owner's counters are touched
 * only on its own thread and need no lock. The work is busy from the first job until m_pending
 * falls to zero, when Finished is emitted.
 */
#include "register/DocumentTextWork.h"

#include "core/Settings.h"
#include "platform/base/Error.h"
#include "platform/dbase/Engine.h"
#include "store/DocumentTexts.h"

#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace {

// A positive whole number of the settings file, or `fallback`.
qint64 PositiveSetting(const SettingsFiles& files, const char* key, qint64 fallback, bool zeroAllowed = false) {
    // Text that is not a whole number, a negative value, or zero where zero is not allowed gives
    // the fallback, so a damaged setting acts like the default.
    bool ok = false;
    const qint64 value = files.ReadLocalSetting(QStringLiteral("CONST"), QLatin1String(key)).trimmed().toLongLong(&ok);
    if (!ok || value < 0 || (value == 0 && !zeroAllowed))
        return fallback;
    return value;
}

} // namespace

DocumentTextSettings DocumentTextSettings::Defaults() {
    DocumentTextSettings s;
    // One processor is left for the windows: 8 give 7 workers. A count of 1 would give 0, which
    // means switched off, hence the lower bound.
    s.workers = std::max(1, QThread::idealThreadCount() - 1);
    return s;
}

DocumentTextSettings DocumentTextSettings::Read(const SettingsFiles& files) {
    DocumentTextSettings s = Defaults();
    // Bounds keep a mistyped value from turning the limits off.
    s.limits.seconds = int(std::min<qint64>(PositiveSetting(files, "TEXTDOCSEC", s.limits.seconds), 24 * 3600));
    // The setting is in MiB and the limit in bytes: 512 becomes 536870912. Shifting the default
    // down and back up keeps it in the same unit as the typed value.
    const qint64 mib = std::min<qint64>(PositiveSetting(files, "TEXTDOCMB", s.limits.memoryBytes >> 20), 64 * 1024);
    s.limits.memoryBytes = mib << 20;
    // Zero is accepted here alone: it turns off passes and rereads, while removals still run.
    s.workers = int(std::min<qint64>(PositiveSetting(files, "TEXTDOCLUCRU", s.workers, true), 64));
    // Only N, in either case and with blanks around it, turns low priority off; any other text
    // leaves it on.
    s.limits.lowPriority =
        files.ReadLocalSetting(QStringLiteral("CONST"), QStringLiteral("TEXTDOCPRIO")).trimmed().toUpper() !=
        QLatin1String("N");
    return s;
}

struct DocumentTextWork::Job {
    enum class Kind { Pass, Reread, Forget };
    Kind kind = Kind::Pass;
    qint64 idregis = -1;
    // Copies: the windows may change the folders while the job runs.
    Folders folders;
    DocumentTextSettings settings;
    DocumentIndexer::Reader reader;
};

// One thread and the jobs waiting for it, in order. It keeps its own view of the texts' file, as
// another station would: the store's lock keeps the writers apart.
class DocumentTextWork::Lane {
public:
    explicit Lane(DocumentTextWork& owner) : m_owner(owner) {}
    ~Lane() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
            // Makes a running job end early so that the wait below is short. Waiting jobs are
            // discarded, removals included; Halt is the call that lets removals finish.
            m_stop = true;
            m_jobs.clear();
        }
        m_wake.notify_all();
        if (m_thread) {
            m_thread->wait();
            m_thread.reset();
        }
    }

    void Add(Job job) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(job));
        }
        // The thread is created with the first job and then kept. Reading m_jobs without the lock
        // is sound only because no thread is taking jobs yet. The priority comes from that first
        // job; later settings do not change it.
        if (!m_thread) {
            m_thread.reset(QThread::create([this] { Loop(); }));
            m_thread->setObjectName(QStringLiteral("DocumentTexts"));
            m_thread->start(m_jobs.back().settings.limits.lowPriority ? QThread::LowPriority : QThread::NormalPriority);
        }
        m_wake.notify_all();
    }

    // Returns once the running job and the removals still waiting are done.
    void WaitIdle() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_idle.wait(lock, [this] { return !m_running && m_jobs.empty(); });
    }

    // Ends the running job and drops the waiting ones but removals; returns how many were dropped.
    int Stop() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        // Removals are kept because dropping one would leave the text of a document that is gone.
        // stable_partition keeps them in their order.
        const auto kept = std::stable_partition(m_jobs.begin(), m_jobs.end(),
                                                [](const Job& j) { return j.kind == Job::Kind::Forget; });
        const int dropped = int(m_jobs.end() - kept);
        m_jobs.erase(kept, m_jobs.end());
        return dropped;
    }

private:
    void Loop() {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // m_quit is tested before a job is taken, so a lane being destroyed starts nothing
                // more.
                m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
                if (m_quit)
                    return;
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                // Every job stopped before this one was dropped from the queue.
                m_stop = false;
                // Set under the same lock as the pop, so WaitIdle never sees an empty queue with
                // the job not yet marked as running.
                m_running = true;
            }
            Execute(job);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_running = false;
            }
            m_idle.notify_all();
        }
    }

    DocumentTexts& TextsFor(const QString& dataFolder) {
        // The object is reused while the data folder stays the same and rebuilt when a job brings
        // another one.
        if (!m_texts || m_textsFolder != dataFolder) {
            m_texts = std::make_unique<DocumentTexts>(dataFolder);
            m_textsFolder = dataFolder;
        }
        return *m_texts;
    }

    void Execute(const Job& job) {
        QString outcome;
        QString problem;
        bool changed = false;
        IndexProgress figures;
        DocumentTextWork* owner = &m_owner;
        try {
            DocumentTexts& texts = TextsFor(job.folders.data);
            DocumentIndexer indexer(job.folders, texts, job.settings.limits, m_engine.get());
            // A removal can run with workers set to 0, so the indexer is given at least 1.
            indexer.SetWorkers(std::max(1, job.settings.workers));
            if (job.reader)
                indexer.SetReader(job.reader);
            switch (job.kind) {
            case Job::Kind::Pass:
                // The callback only posts to the owner. Copying `progress` into the inner function
                // matters, since that runs later on the owner's thread.
                figures = indexer.Run(&m_stop, [owner](const IndexProgress& progress) {
                    QMetaObject::invokeMethod(
                        owner, [owner, progress] { owner->PassProgress(progress); }, Qt::QueuedConnection);
                });
                changed = figures.done > 0;
                break;
            case Job::Kind::Reread: {
                indexer.RunOne(job.idregis, &m_stop);
                changed = true;
                // Brings this view up to date before Describe, so the outcome reflects what RunOne
                // has just stored.
                texts.Refresh();
                const std::optional<DocumentText> entry = texts.Describe(job.idregis);
                // Checked first: after a stop, the entry may be one from before this reread.
                if (m_stop)
                    outcome = QStringLiteral("stopped");
                else if (!entry)
                    outcome = QStringLiteral("none");
                else if (entry->state == DocumentText::State::Failed)
                    outcome = QStringLiteral("failed");
                else if (entry->state == DocumentText::State::Skipped)
                    outcome = QStringLiteral("skipped");
                else
                    outcome = QStringLiteral("text");
                break;
            }
            case Job::Kind::Forget:
                texts.Drop(job.idregis);
                changed = true;
                break;
            }
        } catch (const sc::Error& e) {
            problem = e.Message();
        } catch (const std::exception& e) {
            problem = QString::fromLocal8Bit(e.what());
        }
        Job done = job;
        done.reader = nullptr;
        QMetaObject::invokeMethod(
            owner,
            [owner, done, outcome, problem, changed, figures] {
                // The final figures replace the last progress report before JobDone adds them up.
                // As the calls are queued in order, that report cannot arrive afterwards.
                if (done.kind == Job::Kind::Pass)
                    owner->m_pass = figures;
                owner->JobDone(done, outcome, problem, changed);
            },
            Qt::QueuedConnection);
    }

    DocumentTextWork& m_owner;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_quit = false;
    bool m_running = false;
    std::atomic<bool> m_stop{false};
    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<DocumentTexts> m_texts;
    QString m_textsFolder;
    // The indexers' engine, used on this thread only: the decoded identifiers of the table carry
    // over from one job to the next, so that reading one attached document does not decode the
    // whole table again.
    std::unique_ptr<dbase::Engine> m_engine = DocumentIndexer::NewEngine();
};

DocumentTextWork::DocumentTextWork(const Folders& folders, QObject* parent)
    : QObject(parent), m_folders(folders), m_settings(DocumentTextSettings::Defaults()),
      m_passLane(std::make_unique<Lane>(*this)), m_singleLane(std::make_unique<Lane>(*this)) {}

DocumentTextWork::~DocumentTextWork() {
    // The lanes end their child processes and join before the rest of the object goes.
    m_passLane.reset();
    m_singleLane.reset();
}

void DocumentTextWork::SetSettings(const DocumentTextSettings& settings) {
    m_settings = settings;
}

void DocumentTextWork::SetReader(DocumentIndexer::Reader reader) {
    m_reader = std::move(reader);
}

// The job gets its own copies of folders, settings and reader, so later changes apply only to jobs
// added afterwards.
void DocumentTextWork::Enqueue(Lane& lane, Job job) {
    job.folders = m_folders;
    job.settings = m_settings;
    job.reader = m_reader;
    BecomeBusy();
    ++m_pending;
    lane.Add(std::move(job));
}

void DocumentTextWork::StartPass() {
    if (m_passRunning || m_settings.workers <= 0)
        return;
    m_passRunning = true;
    // Cleared here because m_passRunning is already true, and BecomeBusy then leaves m_pass alone.
    m_pass = {};
    m_readDuringPass.clear();
    Job job;
    job.kind = Job::Kind::Pass;
    Enqueue(*m_passLane, std::move(job));
}

void DocumentTextWork::Reread(qint64 idregis) {
    if (idregis < 0 || m_settings.workers <= 0)
        return;
    Job job;
    job.kind = Job::Kind::Reread;
    job.idregis = idregis;
    // Called ahead of the count because it clears m_singles when work begins; left to Enqueue, it
    // would wipe out the increment below.
    BecomeBusy();
    ++m_singles.total;
    Enqueue(*m_singleLane, std::move(job));
    emit ProgressChanged(Figures());
}

void DocumentTextWork::Forget(qint64 idregis) {
    if (idregis < 0)
        return;
    Job job;
    job.kind = Job::Kind::Forget;
    job.idregis = idregis;
    Enqueue(*m_singleLane, std::move(job));
}

void DocumentTextWork::Stop() {
    if (!m_busy)
        return;
    m_stopped = true;
    // The dropped jobs never report: they are done here.
    const int droppedPass = m_passLane->Stop();
    // Only dropped jobs are subtracted; a running one still reports through JobDone. With a pass
    // and a removal running and two rereads waiting, 4 falls to 2, and Finished follows the last
    // report.
    m_pending -= droppedPass;
    if (droppedPass > 0)
        m_passRunning = false; // it never began
    m_pending -= m_singleLane->Stop();
    m_readDuringPass.clear();
    CheckIdle();
}

// On return both threads are idle, but their reports are still queued for the owner, so Finished
// may come only once its event loop runs.
void DocumentTextWork::Halt() {
    Stop();
    m_passLane->WaitIdle();
    m_singleLane->WaitIdle();
}

IndexProgress DocumentTextWork::Figures() const {
    IndexProgress f;
    f.done = m_pass.done + m_singles.done;
    f.total = m_pass.total + m_singles.total;
    f.failed = m_pass.failed + m_singles.failed;
    f.skipped = m_pass.skipped + m_singles.skipped;
    return f;
}

void DocumentTextWork::BecomeBusy() {
    if (m_busy)
        return;
    m_busy = true;
    m_stopped = false;
    m_problem.clear();
    m_singles = {};
    // A pass being started has already cleared its own figures; otherwise the last pass's numbers
    // would be added to the new totals.
    if (!m_passRunning)
        m_pass = {};
    emit Started();
}

void DocumentTextWork::PassProgress(const IndexProgress& progress) {
    // Workers report in any order: the figures only grow.
    if (!m_passRunning || progress.done < m_pass.done)
        return;
    m_pass = progress;
    emit TextsChanged();
    emit ProgressChanged(Figures());
}

void DocumentTextWork::JobDone(const Job& job, const QString& outcome, const QString& problem, bool textsChanged) {
    --m_pending;
    // The first problem is kept for Finished; later ones do not overwrite it.
    if (!problem.isEmpty() && m_problem.isEmpty())
        m_problem = problem;
    switch (job.kind) {
    case Job::Kind::Pass:
        m_passRunning = false;
        // What was read meanwhile is read again, after the pass's own writes.
        if (!m_stopped) {
            // The list is emptied before the loop. Each Reread raises m_pending again, so
            // CheckIdle below does not announce the end too early.
            const std::vector<qint64> again = std::exchange(m_readDuringPass, {});
            for (qint64 id : again)
                Reread(id);
        }
        break;
    case Job::Kind::Reread:
        // Stopped rereads are not counted as done. An empty outcome, left by an error, still is,
        // so the total can be reached.
        if (outcome != QLatin1String("stopped"))
            ++m_singles.done;
        if (outcome == QLatin1String("failed"))
            ++m_singles.failed;
        else if (outcome == QLatin1String("skipped"))
            ++m_singles.skipped;
        if (m_passRunning)
            m_readDuringPass.push_back(job.idregis);
        break;
    case Job::Kind::Forget:
        break;
    }
    if (textsChanged)
        emit TextsChanged();
    emit ProgressChanged(Figures());
    CheckIdle();
}

void DocumentTextWork::CheckIdle() {
    if (!m_busy || m_pending > 0)
        return;
    // Cleared before the signal, so a slot that starts new work from Finished begins a fresh busy
    // period.
    m_busy = false;
    m_passRunning = false;
    emit Finished(Figures(), m_stopped, m_problem);
}
