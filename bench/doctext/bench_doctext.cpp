// Search of the attached documents' texts: generated Romanian texts of many attachments stored
// through DocumentTexts, then searched warm (the texts in memory) and cold (a fresh store on a
// file dropped from the page cache), with the figures of the machine it ran on.
//
//   bench_doctext [--entries N] [--megabytes M] [--runs R] [--folder DIR]
//
// The folder keeps the file between runs: a file of the same entries and size is reused.
#include "store/DocumentTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// UTF-8 literals, hence fromUtf8 where they are used. Keep the distinctive words of the planted
// phrases and of the "in none" phrase out of this list, or chance matches would change the hit
// counts.
const char* const kWords[] = {
    "adresă",    "primăria",  "consiliul", "județean", "ședința",    "hotărâre",  "privind",   "aprobarea",
    "bugetului", "local",     "pentru",    "anul",     "cererea",    "dumneavoastră", "înregistrată", "sub",
    "numărul",   "vă",        "comunicăm", "că",       "în",         "conformitate",  "cu",           "prevederile",
    "legii",     "art.",      "alin.",     "situația", "școala",     "gimnazială",    "țara",         "instituției",
    "solicităm", "transmiterea", "documentelor", "până", "la",       "data",          "de",           "și",
    "contract",  "achiziție", "publică",   "servicii", "lucrări",    "recepție",      "proces-verbal", "anexa",
};

// A text of about `bytes` bytes: words of the list in sentences, lines and pages.
QString Text(QRandomGenerator& random, qsizetype bytes) {
    QString text;
    text.reserve(bytes);
    int inLine = 0;
    // size() counts UTF-16 units, so the text takes somewhat more bytes in UTF-8, where ă or ș
    // needs two. The last word may run past the limit.
    while (text.size() < bytes) {
        text += QString::fromUtf8(kWords[random.bounded(int(std::size(kWords)))]);
        if (++inLine == 12) {
            // Every twelfth word ends a line, and about one line end in forty is a form feed, the
            // page break.
            text += random.bounded(40) == 0 ? QStringLiteral("\f") : QStringLiteral("\n");
            inLine = 0;
        } else {
            text += u' ';
        }
    }
    return text;
}

// Planted phrases: in every hundredth text, and in one text only.
const QString kCommon = QStringLiteral("referatul de necesitate nr. 4471");
// Stored with capitals and diacritics, while main searches for its beginning in plain lower case,
// so a hit depends on the search ignoring both.
const QString kRare = QStringLiteral("Înștiințare privind dezafectarea centralei termice");

// The seed is fixed, so equal arguments give equal texts and runs can be compared. Lengths spread
// around the average: 50000000 bytes over 10000 entries make each 5000, and the texts are asked
// for 2500 to 7499.
void Generate(const QString& folder, int entries, qint64 totalBytes) {
    QRandomGenerator random(20270104);
    DocumentTexts texts(folder);
    const qsizetype each = qsizetype(totalBytes / entries);
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= entries; ++i) {
        DocumentText e;
        e.file.idregis = i;
        e.file.relativePath = QStringLiteral("2026/Scan%1.pdf").arg(i);
        e.file.size = 100000 + i;
        e.file.modifiedMs = 1767225600000 + i;
        e.file.digest = QByteArray(32, char(i));
        e.pages = 2;
        e.text = Text(random, each / 2 + random.bounded(int(each)));
        // With 10000 entries this marks 100 texts, and text 5000 receives both phrases. The common
        // one goes in the middle and the rare one then at a third, so the second insertion does
        // not split the first.
        if (i % 100 == 0)
            e.text.insert(e.text.size() / 2, u' ' + kCommon + u' ');
        if (i == entries / 2)
            e.text.insert(e.text.size() / 3, u' ' + kRare + u' ');
        texts.Put(e);
    }
    std::printf("generated %d texts in %.1f s\n", entries, timer.elapsed() / 1000.0);
}

void DropFromCache(const QString& path) {
#ifdef Q_OS_LINUX
    // Written out first, because the kernel discards only clean pages on this advice. A file that
    // cannot be opened is passed over silently.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
#else
    Q_UNUSED(path);
#endif
}

// Takes a copy to sort, leaving the caller's order alone. An even count gives the upper of the two
// middle values: the third of four.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

QString Option(const QStringList& args, const QString& name, const QString& fallback) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1) : fallback;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int entries = Option(args, QStringLiteral("--entries"), QStringLiteral("10000")).toInt();
    const qint64 megabytes = Option(args, QStringLiteral("--megabytes"), QStringLiteral("50")).toLongLong();
    const int runs = std::max(1, Option(args, QStringLiteral("--runs"), QStringLiteral("7")).toInt());
    // The default folder, deleted at exit, so a file is reused between runs only with --folder.
    QTemporaryDir temporary;
    const QString folder = Option(args, QStringLiteral("--folder"), temporary.path());
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(DocumentTexts::FileName());

    {
        DocumentTexts existing(folder);
        existing.Refresh();
        // The size is a lower limit: a file made for 80 MB also serves --megabytes 50 if the entry
        // count matches.
        if (existing.Identifiers().size() != size_t(entries) || QFileInfo(path).size() < megabytes * 1000 * 1000) {
            QFile::remove(path);
            Generate(folder, entries, megabytes * 1000 * 1000);
        }
    }
    double load[3] = {0, 0, 0};
#ifdef Q_OS_LINUX
    getloadavg(load, 3);
#endif
    std::printf("%d texts, file %.1f MB, cores used %d, load average %.2f %.2f %.2f\n", entries,
                QFileInfo(path).size() / 1e6, QThread::idealThreadCount(), load[0], load[1], load[2]);

    const QList<std::pair<const char*, QString>> phrases{
        {"in 1 % of the texts", kCommon},
        {"in one text, typed without diacritics", QStringLiteral("instiintare privind dezafectarea")},
        {"in most texts", QStringLiteral("consiliul judetean")},
        {"in none", QStringLiteral("autorizatie de construire")},
    };

    // Cold: a fresh store on a file that is not in the page cache, loaded and searched once.
    std::vector<double> cold, load_;
    size_t coldHits = 0;
    for (int r = 0; r < runs; ++r) {
        // Repeated in every run, since the previous load brought the file back into the cache. The
        // timer starts before the store is constructed, so opening counts as loading.
        DropFromCache(path);
        QElapsedTimer timer;
        timer.start();
        DocumentTexts fresh(folder);
        fresh.Refresh();
        const double loaded = timer.nsecsElapsed() / 1e6;
        coldHits = fresh.Search(kCommon).size();
        cold.push_back(timer.nsecsElapsed() / 1e6);
        load_.push_back(loaded);
    }
    std::printf("cold: load %.0f ms, load and first search %.0f ms (median of %d; %zu found)\n", Median(load_),
                Median(cold), runs, coldHits);

    // One store serves all the warm runs, and its loading stays outside the timers.
    DocumentTexts texts(folder);
    texts.Refresh();
    for (const auto& [what, phrase] : phrases) {
        std::vector<double> warm;
        size_t hits = 0;
        for (int r = 0; r < runs; ++r) {
            QElapsedTimer timer;
            timer.start();
            hits = texts.Search(phrase).size();
            warm.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("warm: %-40s %6.1f ms (median of %d; %zu found)\n", what, Median(warm), runs, hits);
    }
#ifdef Q_OS_LINUX
    // The peak covers the whole process, including generation if it took place. Linux reports it
    // in kilobytes, hence the division by 1024.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident %.0f MB\n", usage.ru_maxrss / 1024.0);
#endif
    return 0;
}
