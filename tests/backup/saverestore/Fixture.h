#pragma once

#include "backup/FileSteps.h"
#include "core/Desktop.h"
#include "core/Folders.h"

#include <QDate>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>
#include <QTranslator>

#include <deque>
#include <functional>

// A desktop that records every message and answers from scripted queues. A message or a file
// dialog without a scripted answer fails the test. A window shown modally really runs its
// exec() loop; the scripted action acts inside it.
class FakeDesktop : public Desktop {
public:
    struct Shown {
        QString title;
        QString text;
        MessageKind kind;
        MessageButtons buttons;
    };

    std::deque<MessageResult> answers;
    std::deque<QString> fileNames;
    std::function<void(QDialog*)> onModal;
    QList<Shown> messages;
    QDate today = QDate(2027, 3, 5);

    QStringList Texts() const;

    MessageResult Message(const QString& title, const QString& text, MessageKind kind, MessageButtons buttons) override;
    void InputError(const QString& text, QWidget* control) override;
    QString OpenFileName(QWidget* parent, const QString& title, const QString& filter) override;
    QString SaveFileName(QWidget* parent, const QString& title, const QString& filter) override;
    QString BrowseFolder(QWidget*, const QString&, const QString&) override;
    bool InputText(QWidget*, const QString&, const QString&, QString*) override;
    bool OpenDocument(const QString&) override;
    int ExecModal(QDialog* dialog) override;
    QDate Today() const override { return today; }
    QDateTime Now() const override { return QDateTime(today, QTime(12, 0)); }

    QStringList dialogTitles;

private:
    QString NextFileName(const QString& title);
};

// File steps that fail like the system would: a rename of a chosen file (held open elsewhere), or
// a write once a budget of bytes is spent (a full disk).
class FaultySteps : public FileSteps {
public:
    std::function<bool(const QString& from, const QString& to)> refuseRename;
    qint64 writeBudget = -1; // bytes that still fit; -1 for no limit

    bool Rename(const QString& from, const QString& to, QString* error) override;
    bool Write(QFileDevice& out, const char* data, qint64 length, QString* error) override;
};

// File steps of a program that is stopped dead (killed, or the power gone) at one of them: the
// process ends at once, without any clean-up, before its `stopAt`th step (renames and writes
// counted from 1, deletes too) or the first rename that `stopWhen` picks; just after that step when `after` is
// set. Meant for a child process (RunInChild).
class StoppingSteps : public FileSteps {
public:
    static constexpr int kStopped = 77;
    int stopAt = 0;
    bool after = false;
    std::function<bool(const QString& from, const QString& to)> stopWhen;

    bool Rename(const QString& from, const QString& to, QString* error) override;
    bool Write(QFileDevice& out, const char* data, qint64 length, QString* error) override;
    bool Remove(const QString& path) override;

private:
    bool Step(bool chosen, const std::function<bool()>& run);
    int m_count = 0;
};

// Runs `work` with `steps` in a child process and returns its exit code: StoppingSteps::kStopped
// when it was stopped, else what `work` returned; -1 when no child process could be made.
int RunInChild(StoppingSteps steps, const std::function<int(FileSteps&)>& work);

// Gives this test process a mount namespace of its own (Linux, as root), so that it can mount
// volumes of its own that nobody else sees and that end with it. False with *why otherwise.
bool PrivateMounts(QString* why);
// Mounts a fresh, empty in-memory volume at the folder `path` (made when missing); after
// PrivateMounts only.
bool MountVolume(const QString& path, QString* why);
void UnmountVolume(const QString& path);

// Records the progress window's texts, bar and whether it is on screen (it disables the window
// under it, so it must be gone at the end of every operation).
class RecordingProgress : public Progress {
public:
    bool visible = false;
    QStringList texts;
    int maximum = 0;
    QList<int> positions;

    void Show() override { visible = true; }
    void Hide() override { visible = false; }
    void SetText(const QString& text) override { texts << text; }
    void SetMaximum(int value) override { maximum = value; }
    void SetPosition(int position) override { positions << position; }
    void ProcessEvents() override {}
};

// A program folder with its data folder and temporary folder in a fresh temporary directory.
class ProgramFolder {
public:
    ProgramFolder();
    bool IsValid() const { return m_dir.isValid(); }

    Folders folders;
    QString Root() const { return m_dir.path(); }
    QString Bak() const { return folders.program + QStringLiteral("/DataBAK"); }

    // A small register: a dBase table with its production index flag set and its .mdx, the
    // settings file, the users store, the types file, an empty file and a subfolder.
    void FillData(const QByteArray& tag = "A");

private:
    QTemporaryDir m_dir;
};

void WriteFile(const QString& path, const QByteArray& content);
QByteArray ReadFile(const QString& path);

// Every entry below `folder` (relative path -> content; folders as "<dir>"), for "nothing changed"
// checks.
QMap<QString, QByteArray> Snapshot(const QString& folder);
// The files directly inside `folder` whose size is above 0 (name -> content).
QMap<QString, QByteArray> DataFilesOf(const QString& folder);

// A translation, installed for its lifetime, that gives every text of the program's own contexts
// as "«source»": a text a person sees shows unmarked when it bypasses the translation functions,
// or was fixed before a translation was loaded.
class MarkingTranslation : public QTranslator {
public:
    MarkingTranslation();
    ~MarkingTranslation() override;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override;
};

// Reads an archive with Python's own zlib (name -> content); fails the test on any fault.
bool ReadArchiveWithPython(const QString& archive, QMap<QString, QByteArray>* members, QString* error);
// Writes an archive with Python's own zlib from the given members.
bool WriteArchiveWithPython(const QString& archive, const QMap<QString, QByteArray>& members, QString* error);
