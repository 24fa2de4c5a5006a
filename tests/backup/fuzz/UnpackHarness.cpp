/*
 * Writes the given bytes to a file, unpacks it into the target folder and reports what it finds
 * there, then clears up so that the same Sandbox can take the next input. The target is the only
 * entry the sandbox should hold, so anything beside it is a violation.
 */
#include "tests/backup/fuzz/UnpackHarness.h"

#include "backup/Archive.h"
#include "core/Desktop.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace harness {

namespace {

constexpr QDir::Filters kEverything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

void RemoveEntry(const QFileInfo& info) {
    // A link to a folder is removed as a link; what it points to is left alone.
    if (info.isDir() && !info.isSymLink())
        QDir(info.filePath()).removeRecursively();
    else
        QFile::remove(info.filePath());
}

} // namespace

Sandbox::Sandbox(const QString& work)
    : m_archive(work + QStringLiteral("/input.scf")), m_sandbox(work + QStringLiteral("/sandbox")),
      m_target(m_sandbox + QStringLiteral("/target")) {
    QDir(m_sandbox).removeRecursively();
    QDir().mkpath(m_target);
}

Outcome Sandbox::Unpack(const QByteArray& archive, qint64 readBufferSize) {
    Outcome outcome;
    {
        // The inner block closes the file before UnpackArchive opens it.
        QFile file(m_archive);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(archive) != archive.size()) {
            outcome.violation = QStringLiteral("cannot write the input");
            return outcome;
        }
    }
    SilentProgress progress;
    outcome.unpacked = UnpackArchive(m_archive, m_target, progress, &outcome.reason, readBufferSize);

    const QFileInfoList around = QDir(m_sandbox).entryInfoList(kEverything, QDir::Name);
    for (const QFileInfo& info : around) {
        if (info.fileName() != QLatin1String("target")) {
            outcome.violation += QStringLiteral(" outside the target: ") + info.fileName();
            RemoveEntry(info);
        }
    }
    // Done for refused archives too, so leftovers count in the comparison. Sorting by name keeps
    // the text equal between runs.
    const QFileInfoList entries = QDir(m_target).entryInfoList(kEverything, QDir::Name);
    for (const QFileInfo& info : entries) {
        if (!info.isFile() || info.isSymLink() || !archive::IsPlainFileName(info.fileName()))
            outcome.violation += QStringLiteral(" not a plain file: ") + info.fileName();
        QFile file(info.filePath());
        file.open(QIODevice::ReadOnly);
        outcome.files +=
            info.fileName() + QLatin1Char(' ') +
            QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex()) +
            QLatin1Char('\n');
        file.close();
        RemoveEntry(info); // ready for the next input
    }
    // The next input needs the target, even if this one made it disappear.
    QDir().mkpath(m_target);
    return outcome;
}

} // namespace harness
