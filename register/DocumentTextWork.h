// The reading of the attached documents' texts behind the windows: one pass over the scans folder
// when the register opens, and the one document just attached, replaced, moved or removed. The
// reading runs on threads of its own (each document in the extractor's child process), so the
// clerk never waits for it; what it has done reaches the windows by signals.
#pragma once

#include "core/Folders.h"
#include "platform/doctext/Extraction.h"
#include "store/DocumentIndexer.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <memory>

class SettingsFiles;

// The station's settings for the reading, in section CONST of the local settings file:
// TEXTDOCSEC (seconds per document), TEXTDOCMB (memory per document, MiB), TEXTDOCLUCRU (documents
// read at the same time; 0 leaves the reading to the other stations) and TEXTDOCPRIO ("N" runs
// the reading at normal priority). A missing or invalid value takes its default.
struct DocumentTextSettings {
    doctext::Limits limits;
    int workers = 1;

    // 600 s, 1 GiB, low priority, one worker fewer than the machine's cores (at least one).
    static DocumentTextSettings Defaults();
    static DocumentTextSettings Read(const SettingsFiles& files);
};

class DocumentTextWork : public QObject {
    Q_OBJECT
public:
    explicit DocumentTextWork(const Folders& folders, QObject* parent = nullptr);
    // Stops what runs (the child processes are ended) and waits for the threads.
    ~DocumentTextWork() override;
    DocumentTextWork(const DocumentTextWork&) = delete;
    DocumentTextWork& operator=(const DocumentTextWork&) = delete;

    void SetSettings(const DocumentTextSettings& settings);
    const DocumentTextSettings& Settings() const { return m_settings; }
    // Another reader than the extractor program beside the executable (the indexer's default).
    void SetReader(DocumentIndexer::Reader reader);

    // One pass over the registrations that have a document; nothing when a pass is running.
    void StartPass();
    // The registration's document was attached, replaced or moved: read it (queued).
    void Reread(qint64 idregis);
    // Its document was removed or the registration deleted: its text no longer counts (queued).
    void Forget(qint64 idregis);
    // Ends the pass and the documents waiting to be read; what was read stays. Removals still go.
    void Stop();
    // Stop, and returns once nothing reads or writes the texts any more (before a backup or a
    // restore takes the data folder's files). The figures reach the windows afterwards.
    void Halt();

    bool IsBusy() const { return m_busy; }
    // The figures since the work last became busy: the pass's and the single documents' together.
    IndexProgress Figures() const;

signals:
    // The work has become busy, after being idle.
    void Started();
    void ProgressChanged(const IndexProgress& figures);
    // An entry was written or dropped: a search may find something else now.
    void TextsChanged();
    // Everything queued is done. `stopped` when Stop ended it; `problem` is the first failure that
    // stopped a step (the table or the texts could not be read or written), empty otherwise.
    void Finished(const IndexProgress& figures, bool stopped, const QString& problem);

private:
    class Lane;
    struct Job;
    void Enqueue(Lane& lane, Job job);
    // On the windows' thread, from the lanes.
    void PassProgress(const IndexProgress& progress);
    void JobDone(const Job& job, const QString& outcome, const QString& problem, bool textsChanged);
    void BecomeBusy();
    void CheckIdle();

    const Folders& m_folders;
    DocumentTextSettings m_settings;
    DocumentIndexer::Reader m_reader;
    // The pass runs on its own lane so that a document just attached never waits for it.
    std::unique_ptr<Lane> m_passLane;
    std::unique_ptr<Lane> m_singleLane;
    bool m_busy = false;
    bool m_passRunning = false;
    bool m_stopped = false;
    int m_pending = 0; // jobs queued or running
    IndexProgress m_pass;
    IndexProgress m_singles;
    QString m_problem;
    // Documents read while a pass ran: the pass may have written an older file's text after them.
    std::vector<qint64> m_readDuringPass;
};
