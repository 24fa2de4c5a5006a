#include "platform/doctext/Extraction.h"

#include <QCoreApplication>
#include <QDir>

namespace doctext {

bool Handles(const QString& extension) {
    static const QStringList kinds{QStringLiteral(".pdf"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                   QStringLiteral(".png"), QStringLiteral(".tif"), QStringLiteral(".tiff"),
                                   QStringLiteral(".bmp")};
    return kinds.contains(extension.toLower());
}

QString ExtractorProgram() {
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("scriptorelia-doctext.exe");
#else
    const QString name = QStringLiteral("scriptorelia-doctext");
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(name);
}

// Placeholder until the child process runner is in.
Extraction Extract(const QString&, const QString&, const Limits&, const std::atomic<bool>*) {
    Extraction e;
    e.reason = QStringLiteral("not built");
    return e;
}

} // namespace doctext
