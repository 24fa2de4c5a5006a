// scan-text: brings the texts of the attached documents up to date, as the program does in the
// background.
#include "tools/scriptorelia-tool/ToolCommon.h"

#include "core/Folders.h"
#include "core/Settings.h"
#include "platform/base/Error.h"
#include "store/AdminSettings.h"
#include "store/DocumentIndexer.h"
#include "store/DocumentTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include <cstdio>

namespace tool {

namespace {

QString Figures(const IndexProgress& p) {
    return QCoreApplication::translate("tool", "documente citite %1 din %2, esuate %3, netratate %4")
        .arg(QString::number(p.done), QString::number(p.total), QString::number(p.failed), QString::number(p.skipped));
}

} // namespace

// A folder given by --scans must exist or the command fails. A stored one that is blank or missing
// is passed over without a message, which leaves the data folder that FoldersOf put in scans.
static Folders DocumentFolders(const QString& dataDir, const QString& scans) {
    Folders folders = FoldersOf(dataDir);
    if (!scans.isEmpty()) {
        if (!QFileInfo(scans).isDir())
            throw sc::Error(
                QCoreApplication::translate("tool", "Folderul \"%1\" nu exista.").arg(QDir::toNativeSeparators(scans)));
        folders.scans = QDir::fromNativeSeparators(scans);
        return folders;
    }
    // The scans folder the administration window set, when it names one.
    const AdminSettings stored = admin::ReadAdminSettings(SettingsFiles(folders.data, folders.data));
    if (!stored.caleScanari.trimmed().isEmpty() && QFileInfo(stored.caleScanari).isDir())
        folders.scans = QDir::fromNativeSeparators(stored.caleScanari);
    return folders;
}

int ScanText(QStringList args) {
    Options o(std::move(args));
    const QString dataDir = o.TakePositional(QStringLiteral("DATA_DIR"));
    const QString scans = o.TakeValue(QStringLiteral("--scans"));
    // By default half the threads the machine runs well, but at least one: 8 gives 4, while 1
    // gives 0 and is raised to 1. The default passes through ParseInt as text, like a typed value.
    const qint64 workers = ParseInt(
        o.TakeValue(QStringLiteral("--workers"), QString::number(std::max(1, QThread::idealThreadCount() / 2))),
        QStringLiteral("--workers"), 1);
    o.ExpectEnd();
    const Folders folders = DocumentFolders(dataDir, scans);
    if (!QFileInfo(folders.data).isDir())
        throw sc::Error(QCoreApplication::translate("tool", "Folderul \"%1\" nu exista.")
                            .arg(QDir::toNativeSeparators(folders.data)));
    DocumentTexts texts(folders.data);
    DocumentIndexer indexer(folders, texts);
    // The cap of 64 is applied while the value is still 64 bits wide, so the cast to int cannot
    // change it.
    indexer.SetWorkers(int(std::min<qint64>(workers, 64)));
    // The carriage return redraws the figures over the same line, and the flush shows them
    // although no newline follows. They go to stderr, so stdout carries only the final result.
    const IndexProgress figures = indexer.Run(nullptr, [](const IndexProgress& p) {
        const QByteArray line = "\r" + Figures(p).toUtf8();
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
        std::fflush(stderr);
    });
    // Ends the redrawn line, so that what the console shows next starts on a line of its own.
    if (figures.done > 0)
        std::fputc('\n', stderr);
    texts.Refresh();
    Print(Figures(figures));
    Print(
        QCoreApplication::translate("tool", "texte de documente: %1").arg(QString::number(texts.Identifiers().size())));
    return 0;
}

} // namespace tool
