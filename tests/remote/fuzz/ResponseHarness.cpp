/*
 * Runs one response through remote::ReadResponse and judges it by the folder tree. The tree is
 * listed before and after the call, and new entries are accepted only as plain files directly in
 * the temporary folder.
 */
#include "tests/remote/fuzz/ResponseHarness.h"

#include "platform/base/Error.h"
#include "remote/RemoteFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace harness {

namespace {

QStringList Everything(const QString& folder) {
    QStringList entries;
    // Hidden and System bring in dot files and broken links too.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    entries.sort();
    return entries;
}

} // namespace

ResponseSandbox::ResponseSandbox(const QString& work)
    : m_root(work), m_temp(work + QStringLiteral("/a/b/program/Temp")) {
    QDir().mkpath(m_temp + QStringLiteral("/TmpRA"));
    // Data lies beside Temp, so a name that climbs one level with ".." meets a real folder.
    QDir().mkpath(m_temp + QStringLiteral("/../Data"));
}

ResponseOutcome ResponseSandbox::Read(const QByteArray& response) {
    ResponseOutcome outcome;
    const QString path = m_temp + QStringLiteral("/TmpRA/Primit0.cmd");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(response) != response.size()) {
        outcome.violation = QStringLiteral("cannot write the response file");
        return outcome;
    }
    file.close();
    // Listed after the response file is written, so that file is not taken for a new entry.
    const QStringList before = Everything(m_root);
    try {
        remote::ReadResponse(path, m_temp, [](const QString&) {});
        // Reached only without an exception; anything but sc::Error passes on to the caller.
        outcome.read = true;
    } catch (const sc::Error& error) {
        outcome.reason = error.Message();
    }
    if (QFile::exists(path))
        outcome.violation = QStringLiteral("the response file stayed");
    for (const QString& entry : Everything(m_root)) {
        const QFileInfo info(entry);
        const bool inTemp = info.absolutePath() == m_temp;
        if (before.contains(entry) || entry == path)
            continue;
        if (!inTemp || !info.isFile() || info.isSymLink())
            outcome.violation = QStringLiteral("unexpected entry %1").arg(entry);
    }
    // The next run starts from a clean temporary folder.
    for (const QString& name : QDir(m_temp).entryList(QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(m_temp + QLatin1Char('/') + name);
    return outcome;
}

} // namespace harness
