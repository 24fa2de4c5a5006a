// Another station's writer of the attached documents' texts: puts `count` entries from identifier
// `first` on, each with a text naming its identifier, then exits. With ROUNDS and BYTES, writes
// them ROUNDS times over, each text padded to BYTES and naming its round, so that the file is
// compacted again and again while others write.
#include "store/DocumentTexts.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 6)
        return 2;
    const int rounds = args.size() == 6 ? args[4].toInt() : 1;
    const int bytes = args.size() == 6 ? args[5].toInt() : 0;
    DocumentTexts texts(args[1]);
    const qint64 first = args[2].toLongLong();
    const qint64 count = args[3].toLongLong();
    try {
        for (int round = 0; round < rounds; ++round)
            for (qint64 id = first; id < first + count; ++id) {
                DocumentText e;
                e.file.idregis = id;
                e.file.relativePath = QStringLiteral("2026/Scan%1.pdf").arg(id);
                e.file.size = id;
                e.text = QStringLiteral("scrisoarea numarul %1 din partea altei statii").arg(id);
                if (rounds > 1)
                    e.text = QStringLiteral("runda %1 ").arg(round) + e.text.leftJustified(bytes, u'.');
                texts.Put(e);
            }
    } catch (const std::exception& e) {
        QTextStream(stderr) << e.what() << '\n';
        return 1;
    }
    return 0;
}
