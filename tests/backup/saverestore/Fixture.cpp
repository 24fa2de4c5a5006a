/*
 * Builds the surroundings in which the backup and restore tests run, from scripted answers to real
 * process deaths. The code under test calls a desktop that records what it shows and answers from
 * queues, and file steps that either fail or end the process at a chosen point before or after the
 * real operation. Disposable folders and volumes hold the data, and whole-folder maps of names to
 * contents let a test compare before and after. Archives are read and written by Python scripts,
 * so the archive format is checked against code that shares nothing with the program's.
 */
#include "tests/backup/saverestore/Fixture.h"

#include "tests/support/DataFolder.h"
#include "tests/support/Witness.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <cstdlib>

#ifdef Q_OS_UNIX
#include <sys/wait.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#endif

QStringList FakeDesktop::Texts() const {
    QStringList texts;
    for (const Shown& m : messages)
        texts << m.text;
    return texts;
}

MessageResult FakeDesktop::Message(const QString& title, const QString& text, MessageKind kind,
                                   MessageButtons buttons) {
    // Recorded before the queue is looked at, so an unscripted message can still be found in
    // `messages` after the failure.
    messages.append({title, text, kind, buttons});
    if (answers.empty()) {
        // qFail only records the failure and returns, so the code under test runs on and needs an
        // answer here.
        QTest::qFail(qPrintable(QStringLiteral("unexpected message: ") + title + QStringLiteral(" / ") + text),
                     __FILE__, __LINE__);
        return MessageResult::Cancel;
    }
    const MessageResult answer = answers.front();
    answers.pop_front();
    return answer;
}

void FakeDesktop::InputError(const QString& text, QWidget*) {
    QTest::qFail(qPrintable(QStringLiteral("unexpected notice: ") + text), __FILE__, __LINE__);
}

// Open and save dialogs draw from the same queue, so `fileNames` must be filled in the order the
// dialogs appear, whichever kind they are.
QString FakeDesktop::NextFileName(const QString& title) {
    dialogTitles << title;
    if (fileNames.empty()) {
        QTest::qFail(qPrintable(QStringLiteral("unexpected file dialog: ") + title), __FILE__, __LINE__);
        return QString();
    }
    const QString name = fileNames.front();
    fileNames.pop_front();
    return name;
}

QString FakeDesktop::OpenFileName(QWidget*, const QString& title, const QString&) {
    return NextFileName(title);
}

QString FakeDesktop::SaveFileName(QWidget*, const QString& title, const QString&) {
    return NextFileName(title);
}

// Folder browsing has no queue to script it, so a call always fails the test; the same holds for
// InputText and InputError.
QString FakeDesktop::BrowseFolder(QWidget*, const QString& title, const QString&) {
    QTest::qFail(qPrintable(QStringLiteral("unexpected folder browser: ") + title), __FILE__, __LINE__);
    return QString();
}

bool FakeDesktop::InputText(QWidget*, const QString& title, const QString&, QString*) {
    QTest::qFail(qPrintable(QStringLiteral("unexpected input box: ") + title), __FILE__, __LINE__);
    return false;
}

bool FakeDesktop::OpenDocument(const QString&) {
    return false;
}

int FakeDesktop::ExecModal(QDialog* dialog) {
    auto action = onModal;
    // Queued before exec() starts, so it fires inside the dialog's own event loop. The copy of
    // `onModal` keeps this action even if the test sets another one meanwhile, and an action that
    // does not close the dialog leaves exec() running.
    QTimer::singleShot(0, dialog, [dialog, action] {
        if (action)
            action(dialog);
    });
    return dialog->exec();
}

// A refusal comes before the real rename, so both paths stay as they were on disk.
bool FaultySteps::Rename(const QString& from, const QString& to, QString* error) {
    if (refuseRename && refuseRename(from, to)) {
        if (error)
            *error = QStringLiteral("in use");
        return false;
    }
    return FileSteps::Rename(from, to, error);
}

// With a budget of 10, a write of 6 passes and leaves 4; a following write of 8 puts 4 bytes in
// the file, sets the budget to 0 and fails. From then on any write of at least one byte fails,
// while a write exactly as long as the budget still fits.
bool FaultySteps::Write(QFileDevice& out, const char* data, qint64 length, QString* error) {
    if (writeBudget >= 0) {
        if (length > writeBudget) {
            out.write(data, writeBudget); // what fitted stays, as on a full disk
            out.flush();
            writeBudget = 0;
            if (error)
                *error = QStringLiteral("No space left on device");
            return false;
        }
        writeBudget -= length;
    }
    return FileSteps::Write(out, data, length, error);
}

// The one place where the process ends. With `stopAt` 3, two steps are done and the third is not;
// with `after` set as well, the third is done too. `run` must hold the real operation, since
// nothing else here performs it.
bool StoppingSteps::Step(bool chosen, const std::function<bool()>& run) {
    const bool stop = chosen || (stopAt > 0 && ++m_count == stopAt);
    // _exit runs no destructors or exit handlers and flushes no buffers, so bytes still held in an
    // open QFile are lost, as they would be in a killed program.
    if (stop && !after)
        _exit(kStopped);
    const bool result = run();
    if (stop)
        _exit(kStopped);
    return result;
}

bool StoppingSteps::Rename(const QString& from, const QString& to, QString* error) {
    return Step(stopWhen && stopWhen(from, to), [&] { return FileSteps::Rename(from, to, error); });
}

// Only the count can stop a write or a delete; `stopWhen` is asked about renames alone.
bool StoppingSteps::Write(QFileDevice& out, const char* data, qint64 length, QString* error) {
    return Step(false, [&] { return FileSteps::Write(out, data, length, error); });
}

bool StoppingSteps::Remove(const QString& path) {
    return Step(false, [&] { return FileSteps::Remove(path); });
}

bool PrivateMounts(QString* why) {
#ifdef Q_OS_LINUX
    // -1 means not tried yet. The namespace is set up once per process, and later calls repeat the
    // first result and its reason.
    static int result = -1;
    static QString reason;
    if (result < 0) {
        // The mounts must not propagate back to the system's namespace.
        if (::unshare(CLONE_NEWNS) != 0)
            reason = QStringLiteral("unshare(CLONE_NEWNS): %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        else if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            reason = QStringLiteral("mount --make-rprivate /: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        result = reason.isEmpty() ? 1 : 0;
    }
    if (result == 0 && why)
        *why = reason;
    return result == 1;
#else
    if (why)
        *why = QStringLiteral("mount namespaces are Linux's");
    return false;
#endif
}

bool MountVolume(const QString& path, QString* why) {
#ifdef Q_OS_LINUX
    // mount needs an existing folder, so the path is made first. The volume holds at most 64 MiB,
    // and its content is gone once it is unmounted.
    if (!QDir().mkpath(path) ||
        ::mount("tmpfs", QFile::encodeName(path).constData(), "tmpfs", 0, "size=64m,mode=0755") != 0) {
        if (why)
            *why = QStringLiteral("mount tmpfs %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return true;
#else
    Q_UNUSED(path);
    if (why)
        *why = QStringLiteral("tmpfs is Linux's");
    return false;
#endif
}

// MNT_DETACH takes the volume out of the folder tree at once even when a file on it is still open.
// The result is ignored, so it may be called for a path that is not mounted.
void UnmountVolume(const QString& path) {
#ifdef Q_OS_LINUX
    ::umount2(QFile::encodeName(path).constData(), MNT_DETACH);
#else
    Q_UNUSED(path);
#endif
}

// The child works on a copy of the parent's memory: only what it does to the disk and its exit
// code come back, and counters or variables that `work` changes keep their old values in the
// parent.
int RunInChild(StoppingSteps steps, const std::function<int(FileSteps&)>& work) {
#ifdef Q_OS_UNIX
    const pid_t child = fork();
    if (child < 0)
        return -1;
    // The child must leave through _exit. Returning would let it go on with the rest of the test
    // run and delete temporary folders the parent still uses.
    if (child == 0)
        _exit(work(steps));
    int status = 0;
    // A child ended by a signal gives -1. An exit code keeps only its low 8 bits, so `work` should
    // return 0 to 255 and avoid 77, which reads as a stop.
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
#else
    Q_UNUSED(steps);
    Q_UNUSED(work);
    return -1;
#endif
}

// Only Temp and Data are created; the other folders are just names. `data` and `localData` are the
// same folder here.
ProgramFolder::ProgramFolder() {
    folders.program = m_dir.path() + QStringLiteral("/prog");
    folders.temp = folders.program + QStringLiteral("/Temp");
    folders.localData = folders.program + QStringLiteral("/Data");
    folders.data = folders.localData;
    folders.dbWork = folders.program + QStringLiteral("/TEMPSQL");
    folders.scans = folders.program;
    QDir().mkpath(folders.temp);
    QDir().mkpath(folders.data);
}

// `tag` marks one version of the data, so that two fillings can be told apart. It must not be
// empty: its first byte is the only field of each record. The table comes to 72 bytes: a 65-byte
// header, three records of 2 bytes and the end mark.
void ProgramFolder::FillData(const QByteArray& tag) {
    // dBase header: version, record count 3, header size 65, record size 2, byte 28 (production
    // index) set, language driver 0xC8; one field descriptor "ID", then the records.
    QByteArray dbf(65, '\0');
    dbf[0] = 0x03;
    dbf[4] = 3;
    dbf[8] = 65;
    dbf[10] = 2;
    dbf[28] = 0x01;
    dbf[29] = char(0xC8);
    dbf[32] = 'I';
    dbf[33] = 'D';
    dbf[43] = 'C';
    dbf[48] = 1;
    dbf[64] = 0x0D;
    for (int i = 0; i < 3; ++i)
        dbf += ' ' + tag.left(1);
    dbf += char(0x1A);
    WriteFile(folders.data + QStringLiteral("/REGIS.DBF"), dbf);
    WriteFile(folders.data + QStringLiteral("/REGIS.MDX"), "index " + tag);
    DataFolder(folders.data).Set("INDEX", "IDREGIS", tag).Write();
    WriteFile(folders.data + QStringLiteral("/ini.mpg"), QByteArray(67, 'u') + tag);
    WriteFile(folders.data + QStringLiteral("/Tip.txt"), "Adresa\r\nCerere\r\n" + tag);
    // An empty file and one in a subfolder: Snapshot lists both, DataFilesOf neither.
    WriteFile(folders.data + QStringLiteral("/gol.txt"), QByteArray());
    WriteFile(folders.data + QStringLiteral("/sub/kept.txt"), "in a subfolder " + tag);
}

void WriteFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        QTest::qFail(qPrintable(QStringLiteral("cannot write fixture ") + path), __FILE__, __LINE__);
}

// A missing or unreadable file gives the same empty result as an empty one, so a test that cares
// must check existence itself.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Hidden and system entries are included, so leftover work files show up when two snapshots are
// compared.
QMap<QString, QByteArray> Snapshot(const QString& folder) {
    QMap<QString, QByteArray> entries;
    const QDir root(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        entries.insert(root.relativeFilePath(path), it.fileInfo().isDir() ? QByteArray("<dir>") : ReadFile(path));
    }
    return entries;
}

QMap<QString, QByteArray> DataFilesOf(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (info.size() > 0)
            files.insert(info.fileName(), ReadFile(info.filePath()));
    }
    return files;
}

namespace {

// The archive as read by an independent reader: count, then per member the name length, the name,
// the content size and one zlib stream whose end is found by decompressing it.
const char* kReader = R"(
import sys, json, zlib, struct, base64
data = open(sys.argv[1], 'rb').read()
(count,) = struct.unpack_from('<i', data, 0)
pos = 4
out = {}
for i in range(count):
    (n,) = struct.unpack_from('<i', data, pos); pos += 4
    name = data[pos:pos + n].decode('cp1250'); pos += n
    (size,) = struct.unpack_from('<i', data, pos); pos += 4
    if data[pos:pos + 2] != b'\x78\xda':
        sys.exit('member %s: not a level 9 zlib stream' % name)
    d = zlib.decompressobj()
    content = d.decompress(data[pos:])
    if not d.eof or len(content) != size:
        sys.exit('member %s: bad stream' % name)
    pos = len(data) - len(d.unused_data)
    out[name] = base64.b64encode(content).decode()
if pos != len(data):
    sys.exit('bytes after the last member')
print(json.dumps(out))
)";

// Writes the layout that kReader reads, with the level 9 streams it insists on. A name that code
// page 1250 cannot hold raises an exception, which reaches the caller as a non-zero exit code.
const char* kWriter = R"(
import sys, json, zlib, struct, base64
members = json.loads(sys.stdin.read())
with open(sys.argv[1], 'wb') as f:
    f.write(struct.pack('<i', len(members)))
    for name, b64 in members.items():
        content = base64.b64decode(b64)
        raw = name.encode('cp1250')
        c = zlib.compressobj(9, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY)
        f.write(struct.pack('<i', len(raw)) + raw + struct.pack('<i', len(content)))
        f.write(c.compress(content) + c.flush())
)";

} // namespace

// Contents travel as base64 because JSON cannot carry raw bytes. On failure `members` is left
// alone and `error`, which must not be null, gets Python's error output.
bool ReadArchiveWithPython(const QString& archive, QMap<QString, QByteArray>* members, QString* error) {
    const witness::Result r = witness::RunPython(QString::fromLatin1(kReader), {archive});
    if (r.exitCode != 0) {
        *error = QString::fromUtf8(r.err);
        return false;
    }
    const QJsonObject object = QJsonDocument::fromJson(r.out).object();
    members->clear();
    for (auto it = object.begin(); it != object.end(); ++it)
        members->insert(it.key(), QByteArray::fromBase64(it.value().toString().toLatin1()));
    return true;
}

bool WriteArchiveWithPython(const QString& archive, const QMap<QString, QByteArray>& members, QString* error) {
    QJsonObject object;
    for (auto it = members.begin(); it != members.end(); ++it)
        object.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
    const witness::Result r =
        witness::RunPython(QString::fromLatin1(kWriter), {archive}, QJsonDocument(object).toJson());
    if (r.exitCode != 0) {
        *error = QString::fromUtf8(r.err);
        return false;
    }
    return true;
}

MarkingTranslation::MarkingTranslation() {
    QCoreApplication::installTranslator(this);
}

// Qt keeps only a pointer to the translator, so it is taken out before the object goes.
MarkingTranslation::~MarkingTranslation() {
    QCoreApplication::removeTranslator(this);
}

// A null string tells Qt that there is no translation here. A context such as QLineEdit is
// recognised by Q and a second capital, so a context named "Query" would still be marked.
QString MarkingTranslation::translate(const char* context, const char* source, const char*, int) const {
    // Qt's own texts (contexts QLineEdit, QShortcut, ...) stay as they are.
    if (!source || !context || (context[0] == 'Q' && context[1] >= 'A' && context[1] <= 'Z'))
        return {};
    return QStringLiteral("\u00AB") + QString::fromUtf8(source) + QStringLiteral("\u00BB");
}
