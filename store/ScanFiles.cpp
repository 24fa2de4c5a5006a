#include "store/ScanFiles.h"

#include "core/Folders.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace scanfiles {

namespace {

// Identifiers come from a numeric column; anything else would shape the path.
QString CheckedId(const QString& idregis) {
    const QString id = idregis.trimmed();
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    if (!ok || value < 0 || id.startsWith(u'+'))
        throw sc::Error(
            QCoreApplication::translate("attachments", "Identificatorul inregistrarii \"%1\" nu este un numar valid.")
                .arg(idregis));
    return QString::number(value);
}

} // namespace

QString ScansFolder(const Folders& folders) {
    if (!folders.scans.trimmed().isEmpty() && QFileInfo(folders.scans).isDir())
        return QDir::fromNativeSeparators(folders.scans);
    return folders.program;
}

QString YearFolder(const Folders& folders, const QDate& date) {
    if (!date.isValid() || date.year() < 1)
        throw sc::Error(QCoreApplication::translate("attachments",
                                                    "Inregistrarea nu are data; documentul atasat nu poate fi gasit."));
    return ScansFolder(folders) + u'/' + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString ScanFileLocation(const Folders& folders, const QString& idregis, const QDate& date) {
    const QString id = CheckedId(idregis);
    // A file written by another station may differ in case ("SCAN12"): it is the same file.
    return filenames::ResolvePath(YearFolder(folders, date) + QStringLiteral("/Scan") + id);
}

} // namespace scanfiles
