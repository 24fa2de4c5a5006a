// Another station's writer of the attached documents' texts: puts `count` entries from identifier
// `first` on, each with a text naming its identifier, then exits.
#include "store/DocumentTexts.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    DocumentTexts texts(args[1]);
    const qint64 first = args[2].toLongLong();
    const qint64 count = args[3].toLongLong();
    try {
        for (qint64 id = first; id < first + count; ++id) {
            DocumentText e;
            e.file.idregis = id;
            e.file.relativePath = QStringLiteral("2026/Scan%1.pdf").arg(id);
            e.file.size = id;
            e.text = QStringLiteral("scrisoarea numarul %1 din partea altei statii").arg(id);
            texts.Put(e);
        }
    } catch (const std::exception& e) {
        QTextStream(stderr) << e.what() << '\n';
        return 1;
    }
    return 0;
}
