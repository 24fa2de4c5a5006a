// Reads page images through the program's own runner (doctext::Extract, one extractor process a
// page, one OCR thread each), JOBS pages at a time, and writes each page's text beside it as
// NAME.ocr.txt. Prints "pages N seconds S". Usage: bench_ocr_read JOBS FILE...
#include "platform/doctext/Extraction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fputs("usage: bench_ocr_read JOBS FILE...\n", stderr);
        return 2;
    }
    const int jobs = qMax(1, args[1].toInt());
    const QStringList files = args.mid(2);
    const QString program = doctext::ExtractorProgram();
    doctext::Limits limits;
    limits.seconds = 600;
    limits.threads = 1;
    limits.lowPriority = false;

    std::atomic<int> next{0}, failed{0};
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> workers;
    for (int j = 0; j < jobs; ++j)
        workers.emplace_back([&] {
            for (int i = next++; i < files.size(); i = next++) {
                const doctext::Extraction e = doctext::Extract(program, files[i], limits);
                QFile out(files[i] + QStringLiteral(".ocr.txt"));
                if (e.outcome != doctext::Outcome::Text || !out.open(QIODevice::WriteOnly) ||
                    out.write(e.text.toUtf8()) < 0) {
                    std::fprintf(stderr, "%s: %s\n", qPrintable(files[i]), qPrintable(e.reason));
                    ++failed;
                }
            }
        });
    for (std::thread& w : workers)
        w.join();
    std::printf("pages %d seconds %.3f\n", int(files.size()), clock.nsecsElapsed() / 1e9);
    return failed ? 1 : 0;
}
