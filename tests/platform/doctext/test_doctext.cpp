// The extractor program and its runner on documents made here: each kind read and its phrase
// found, hostile files refused with the runner alive, the limits, a crashing or stopped child, and
// the strict answer between child and parent.
#include "platform/doctext/Answer.h"
#include "platform/doctext/Extraction.h"
#include "tests/support/Documents.h"
#include "tests/support/Witness.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTransform>
#include <QTest>

#include <thread>

#ifndef Q_OS_WIN
#include <signal.h>
#include <time.h>
#endif

using doctext::Outcome;

namespace {

// Counts the calling thread alone, so a caller takes the difference of two readings around a call
// made on the same thread. On Windows both readings are 0 and the difference says nothing.
double ThreadCpuSeconds() {
#ifdef Q_OS_WIN
    return 0;
#else
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
#endif
}

#ifdef Q_OS_LINUX
// The process id of a child of this process whose command name is `name` (as /proc keeps it,
// cut to 15 characters), or 0.
qint64 ChildNamed(const QByteArray& name) {
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    // Not only process directories are listed. An entry without a readable stat file, or a process
    // that ended since the listing, fails to open and is passed over.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QByteArray line = stat.readAll();
        // The command name may itself hold spaces and brackets, so it runs from the first '(' to
        // the last ')'. Splitting the whole line on spaces would put the later fields in the wrong
        // places for such a name.
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        // The entry "." leads to /proc/stat, the figures of the whole system, which has no
        // brackets and is dropped here.
        if (open < 0 || close < open)
            continue;
        // Skips the ')' and the space after it, so that rest[0] is the state and rest[1] the
        // parent's id: "812 (sh) S 790 ..." gives "S" and "790".
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && rest.size() > 1 && rest[1] == self)
            return entry.toLongLong();
    }
    // No child has the process id 0, so a caller tests for a result above 0.
    return 0;
}
#endif

} // namespace

// Lets an Outcome be a column of a test table, for addColumn and QFETCH. It has to stand outside
// any namespace.
Q_DECLARE_METATYPE(doctext::Outcome)

// The children that stand in for the extractor are shell scripts.
#define SKIP_WITHOUT_SHELL(child)                                                                                      \
    do {                                                                                                               \
        if ((child).isEmpty())                                                                                         \
            QSKIP("needs a POSIX shell");                                                                              \
    } while (0)

class TestDoctext : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt Test runs a slot ending in _data first and then calls the slot without that ending once
    // for each row it added.
    void readsEachKind_data();
    void readsEachKind();
    void keepsPagesInOrder();
    void readsEveryPageOfAFax();
    void readsAPageScannedUpsideDown();
    void readsByContentAndKind_data();
    void readsByContentAndKind();
    void refusesHostileFiles_data();
    void refusesHostileFiles();
    void takesTheModelFromTessdataPrefix();
    void refusesALockedPdf();
    void stopsAtTheTimeLimit();
    void stopsAtTheMemoryLimit();
    void childRunsUnderTheLimits_data();
    void childRunsUnderTheLimits();
    void reportsAChildKilledBySignal();
    void honoursStop();
    void timeLimitHoldsAChildThatClosedItsOutput();
    void capsWhatItReads();
    void missingProgramFails();
    void answerRoundTrip();
    void refusesMalformedAnswers_data();
    void refusesMalformedAnswers();
    void refusesMalformedAnswerOfAChild();

private:
    // Only builds the name and creates nothing. The directory is shared by all the tests, so a
    // name used twice means the same file.
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // A shell script standing in for the extractor.
    QString FakeChild(const QString& name, const QByteArray& body);
    // Runs the real extractor without giving a kind. Tests of the runner alone call
    // doctext::Extract themselves with a script in the extractor's place.
    doctext::Extraction Run(const QString& file, doctext::Limits limits = {}) {
        return doctext::Extract(doctext::ExtractorProgram(), file, limits);
    }

    // Removed with everything in it when the test object goes, so the tests leave their files
    // where they are.
    QTemporaryDir m_dir;
};

// A failed check here keeps every test from running. An extractor that is not built is thus
// reported once, with its path, and not as a row of failed readings.
void TestDoctext::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFileInfo(doctext::ExtractorProgram()).isExecutable(), qPrintable(doctext::ExtractorProgram()));
}

QString TestDoctext::FakeChild(const QString& name, const QByteArray& body) {
#ifdef Q_OS_WIN
    return QString(); // the stand-ins are shell scripts
#endif
    const QString path = Path(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("#!/bin/sh\n" + body + '\n') < 0)
        return QString();
    // Closing writes out what is still buffered, and Linux can refuse to run a file that is still
    // open for writing.
    f.close();
    // The script is started by its path, which needs the owner's execute permission; a newly
    // written file does not have it.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Every row carries the same two lines, as a text layer or as a picture, so one test body can
// check them all. The second column says whether the text is expected to come from OCR.
void TestDoctext::readsEachKind_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ocr");
    const QStringList lines{documents::Phrase(), QStringLiteral("Registratura generală, dosarul 12")};
    const QImage page = documents::PageImage(lines);
    QTest::newRow("pdf with a text layer") << documents::TextPdf(Path("text.pdf"), {lines}) << false;
    QTest::newRow("scan-only pdf") << documents::ScanPdf(Path("scan.pdf"), page) << true;
    // The stamp is a short text beside the scanned picture. It must not pass for the page's text
    // layer: OCR is still expected, and the phrase has to be found.
    QTest::newRow("stamped scan") << documents::ScanPdf(Path("stamped.pdf"), page, 1,
                                                        QStringLiteral("Nr. 17/03.01.2027"))
                                  << true;
    for (const char* suffix : {"png", "jpg", "bmp", "tif"}) {
        const QString name = QStringLiteral("page.") + QLatin1String(suffix);
        QTest::newRow(suffix) << documents::Image(Path(name), page) << true;
    }
    // A real scan: grey, noise and a slight skew.
    const QString clean = documents::Image(Path("clean.png"), page);
    QTest::newRow("noisy skewed scan") << documents::Scanned(clean, Path("scanned.png")) << true;
    QTest::newRow("noisy skewed tiff") << documents::Scanned(clean, Path("scanned.tiff"), -0.8) << true;
}

void TestDoctext::readsEachKind() {
    QFETCH(QString, file);
    QFETCH(bool, ocr);
    // An empty path means that the row's file was not made. The check comes before Run, so that a
    // missing tool is not taken for a failure of the extractor.
    SC_REQUIRE_WITNESS(!file.isEmpty(), "convert (imagemagick)");
    const doctext::Extraction e = Run(file);
    QCOMPARE(e.outcome, Outcome::Text);
    QVERIFY2(documents::Holds(e.text, documents::Phrase()), qPrintable(e.text));
    QVERIFY(documents::Holds(e.text, documents::PlainPhrase()));
    // The page says "Registratura generală", so this match relies on Holds disregarding case and
    // diacritics. The exact spelling is asked for only of the text layer, at the end.
    QVERIFY(documents::Holds(e.text, QStringLiteral("REGISTRATURA GENERALA")));
    QCOMPARE(e.pages, 1);
    QCOMPARE(e.ocr, ocr);
    // A reason goes with an answer that has no text; refusesHostileFiles checks the opposite case,
    // a reason and an empty text.
    QVERIFY(e.reason.isEmpty());
    if (!ocr) // the text layer keeps every diacritic as it was written
        QVERIFY2(e.text.contains(documents::Phrase()), qPrintable(e.text));
}

// Pages are separated by a form feed, so three pages give two separators and three parts. The
// middle page has no lines, and its empty part must stay, or the third page would be counted as
// the second.
void TestDoctext::keepsPagesInOrder() {
    const QString file = documents::TextPdf(
        Path("pages.pdf"), {{QStringLiteral("Prima pagină")}, {}, {QStringLiteral("A treia pagină, țară")}});
    const doctext::Extraction e = Run(file);
    QCOMPARE(e.outcome, Outcome::Text);
    QCOMPARE(e.pages, 3);
    const QStringList pages = e.text.split(QLatin1Char('\f'));
    QCOMPARE(pages.size(), 3);
    QVERIFY(pages[0].contains(QStringLiteral("Prima pagină")));
    QVERIFY(pages[1].trimmed().isEmpty()); // blank: OCR finds nothing on it
    QVERIFY(pages[2].contains(QStringLiteral("A treia pagină, țară")));
    // The flag is for the whole document: the one page without a text layer sets it, although the
    // other two have their own text.
    QVERIFY(e.ocr);
}

// One file with three pages. The phrase is looked for in each part separately, so a reader that
// stops at the first page, or reads it three times into one part, fails.
void TestDoctext::readsEveryPageOfAFax() {
    const QString fax = documents::Fax(Path("fax.tif"), documents::PageImage({documents::Phrase()}), 3);
    SC_REQUIRE_WITNESS(!fax.isEmpty(), "convert (imagemagick)");
    const doctext::Extraction e = Run(fax);
    QCOMPARE(e.outcome, Outcome::Text);
    QCOMPARE(e.pages, 3);
    const QStringList pages = e.text.split(QLatin1Char('\f'));
    QCOMPARE(pages.size(), 3);
    for (const QString& page : pages)
        QVERIFY2(documents::Holds(page, documents::PlainPhrase()), qPrintable(page));
}

// Six rounds of two lines make 12 lines on an A4 page, which is then turned by 180 degrees. The
// call says nothing of the orientation, so the extractor has to find it from the picture.
void TestDoctext::readsAPageScannedUpsideDown() {
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        lines << documents::Phrase() << QStringLiteral("Registratura generală a primit adresa județului");
    const QImage page = documents::PageImage(lines, {documents::kA4Width, documents::kA4Height});
    const QString file = documents::Image(Path("upside-down.png"), page.transformed(QTransform().rotate(180)));
    const doctext::Extraction e = Run(file);
    QCOMPARE(e.outcome, Outcome::Text);
    QVERIFY2(documents::Holds(e.text, documents::PlainPhrase()), qPrintable(e.text));
}

void TestDoctext::readsByContentAndKind_data() {
    // Stored as the program stores attachments: "Scan<IDREGIS>", no extension; the kind is EXTENSIE.
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("reason");
    const QString pdf = documents::TextPdf(Path("kind.pdf"));
    const QString png = documents::Image(Path("kind.png"), documents::PageImage({documents::Phrase()}));
    const QString damaged = documents::DamagedPdf(Path("kind-damaged.pdf"));
    // Only the four bytes of the zip signature are real, followed by 200 bytes of filler. That is
    // enough, because both rows that use it expect it not to be read.
    const QString zip = Path("kind.docx");
    QFile f(zip);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(QByteArray("PK\x03\x04", 4) + QByteArray(200, 'x')) > 0);
    f.close();
    // The rows set two rules against each other. A kind that is not read ends the matter before
    // the content counts, and for a kind that is read the content decides: the png known as .pdf
    // still gives its text.
    QTest::newRow("pdf, .pdf") << pdf << ".pdf" << Outcome::Text << QString();
    QTest::newRow("pdf, no kind") << pdf << "" << Outcome::Text << QString();
    QTest::newRow("png, .PNG") << png << ".PNG" << Outcome::Text << QString();
    QTest::newRow("png known as .pdf") << png << ".pdf" << Outcome::Text << QString();
    QTest::newRow("png, no kind") << png << "" << Outcome::Text << QString();
    QTest::newRow("damaged, .pdf") << damaged << ".pdf" << Outcome::Failed
                                   << QStringLiteral("Documentul este deteriorat sau nu poate fi citit");
    // The same bytes give two outcomes. Known as .jpg they claim to be a readable kind and are
    // Failed; with no kind there is only an unknown content, and they are Skipped.
    QTest::newRow("docx known as .jpg") << zip << ".jpg" << Outcome::Failed
                                        << QStringLiteral("Documentul este deteriorat sau nu poate fi citit");
    // The content is a good pdf that other rows read, so it is the kind alone that has it skipped.
    QTest::newRow("pdf known as .docx") << pdf << ".docx" << Outcome::Skipped
                                        << QStringLiteral("Tipul de fișier nu este citit");
    QTest::newRow("docx, no kind") << zip << "" << Outcome::Skipped << QStringLiteral("Tipul de fișier nu este citit");
}

void TestDoctext::readsByContentAndKind() {
    QFETCH(QString, content);
    QFETCH(QString, kind);
    QFETCH(Outcome, outcome);
    QFETCH(QString, reason);
    const QString stored = Path("Scan") + QString::number(qHash(QTest::currentDataTag()) % 100000);
    // QFile::copy does not overwrite. The number is cut to below 100000, so two rows may come to
    // the same name, and the earlier copy has to go first.
    QFile::remove(stored);
    QVERIFY(QFile::copy(content, stored));
    // The stored name has no extension, so the kind is passed beside it. The empty braces are the
    // default limits.
    const doctext::Extraction e = doctext::Extract(doctext::ExtractorProgram(), stored, kind, {});
    QCOMPARE(e.outcome, outcome);
    QCOMPARE(e.reason, reason);
    if (outcome == Outcome::Text)
        QVERIFY2(documents::Holds(e.text, documents::PlainPhrase()), qPrintable(e.text));
    // Without a kind, a name without extension is never skipped for its name.
    if (kind.isEmpty())
        QCOMPARE(Run(stored).outcome, outcome);
}

// Each row names the exact reason shown to the user, so a file refused on other grounds than the
// expected ones also fails the test.
void TestDoctext::refusesHostileFiles_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("reason");
    QTest::newRow("damaged pdf") << documents::DamagedPdf(Path("damaged.pdf")) << Outcome::Failed
                                 << QStringLiteral("Documentul este deteriorat sau nu poate fi citit");
    QTest::newRow("huge png") << documents::HugeImage(Path("huge.png")) << Outcome::Failed
                              << QStringLiteral("Imaginea documentului este prea mare");
    QTest::newRow("huge bmp") << documents::HugeImage(Path("huge.bmp")) << Outcome::Failed
                              << QStringLiteral("Imaginea documentului este prea mare");
    // JPEG keeps width and height in 16 bits each, at most 65535, and 60000 stays within that.
    QTest::newRow("huge jpeg") << documents::HugeImage(Path("huge.jpg"), 60000) << Outcome::Failed
                               << QStringLiteral("Imaginea documentului este prea mare");
    QTest::newRow("huge tiff") << documents::HugeImage(Path("huge.tif")) << Outcome::Failed
                               << QStringLiteral("Imaginea documentului este prea mare");
    // A png under a .jpg name: the size has to be read from the header the file really has, not
    // from the one its name promises.
    QFile::copy(documents::HugeImage(Path("huge2.png"), 20000), Path("huge-named.jpg"));
    QTest::newRow("huge png named .jpg") << Path("huge-named.jpg") << Outcome::Failed
                                         << QStringLiteral("Imaginea documentului este prea mare");
    QFile text(Path("letter.pdf"));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a document at all\n") > 0);
    text.close();
    QTest::newRow("text named .pdf") << Path("letter.pdf") << Outcome::Failed
                                     << QStringLiteral("Documentul este deteriorat sau nu poate fi citit");
    // letter.docx is not created by any test, and still the row expects Skipped: the name is
    // judged before the file is opened. The next row has a readable kind and so gets as far as
    // failing to open.
    QTest::newRow("other kind") << Path("letter.docx") << Outcome::Skipped
                                << QStringLiteral("Tipul de fișier nu este citit");
    QTest::newRow("missing file") << Path("missing.png") << Outcome::Failed
                                  << QStringLiteral("Fișierul nu poate fi deschis");
}

void TestDoctext::refusesHostileFiles() {
    QFETCH(QString, file);
    QFETCH(Outcome, outcome);
    QFETCH(QString, reason);
    const doctext::Extraction e = Run(file);
    QCOMPARE(e.outcome, outcome);
    QCOMPARE(e.reason, reason);
    QVERIFY(e.text.isEmpty());
    // The runner goes on reading.
    const doctext::Extraction next = Run(documents::TextPdf(Path("after.pdf")));
    QCOMPARE(next.outcome, Outcome::Text);
    QVERIFY(documents::Holds(next.text, documents::PlainPhrase()));
}

// The extractor takes the variable from the environment of this process, so it is set around both
// runs and removed before the first check. A failing check returns at once and would otherwise
// leave the broken model to the tests that follow.
void TestDoctext::takesTheModelFromTessdataPrefix() {
    const QString png = documents::Image(Path("model.png"), documents::PageImage({documents::Phrase()}));
    const QString pdf = documents::TextPdf(Path("model.pdf"));
    QDir().mkpath(Path("tessdata"));
    const QString model = Path("tessdata/ron.traineddata");
    QFile broken(model);
    // 4000 bytes of filler under the model's name: the file is found and opened, but cannot be
    // loaded.
    QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write(QByteArray(4000, 'x')) > 0);
    broken.close();
    qputenv("TESSDATA_PREFIX", QFile::encodeName(Path("tessdata")));
    const doctext::Extraction e = Run(png);
    const doctext::Extraction layer = Run(pdf);
    qunsetenv("TESSDATA_PREFIX");
    // The broken model in TESSDATA_PREFIX comes before the system's and fails the OCR ...
    QCOMPARE(e.outcome, Outcome::Failed);
    QCOMPARE(
        e.reason,
        QStringLiteral("Modelul de limba română al recunoașterii textului (ron) lipsește sau nu poate fi încărcat"));
    // ... while a text layer needs no model at all.
    QCOMPARE(layer.outcome, Outcome::Text);
    QVERIFY(documents::Holds(layer.text, documents::Phrase()));
}

void TestDoctext::refusesALockedPdf() {
    // The locked file is made with qpdf, so the tool is asked for first; after that an empty path
    // is a real failure.
    SC_REQUIRE_WITNESS(documents::HasQpdf(), "qpdf");
    const QString locked = documents::LockedPdf(Path("locked.pdf"));
    QVERIFY(!locked.isEmpty());
    const doctext::Extraction e = Run(locked);
    QCOMPARE(e.outcome, Outcome::Failed);
    // A reason of its own, so that a good file that needs a password is not reported as damaged.
    QCOMPARE(e.reason, QStringLiteral("Documentul este protejat cu parolă"));
}

// The document has to take longer than the one second allowed. The limit given here appears in the
// reason, "(1 s)".
void TestDoctext::stopsAtTheTimeLimit() {
    doctext::Limits limits;
    limits.seconds = 1;
    const doctext::Extraction e = Run(documents::SlowPdf(Path("slow.pdf")), limits);
    QCOMPARE(e.outcome, Outcome::Failed);
    QCOMPARE(e.reason, QStringLiteral("Citirea documentului a depășit limita de timp (1 s)"));
}

void TestDoctext::stopsAtTheMemoryLimit() {
#ifdef __SANITIZE_ADDRESS__
    // AddressSanitizer reserves far more address space than the limit allows, so a child built
    // with it could not run under the limit.
    QSKIP("no limit on the address space under AddressSanitizer");
#endif
    // Within the limit on pixels, beyond what 150 MB of address space can decode and read.
    const QImage big =
        documents::PageImage({documents::Phrase()}, {documents::kA4Width * 2.5, documents::kA4Height * 2.5});
    // At 2.5 times the A4 width and height the page has 6.25 times the pixels.
    const QString file = documents::Image(Path("big.png"), big);
    doctext::Limits limits;
    // 150 << 20 is 157286400 bytes. The last check reads the same file with the default limits,
    // which shows that the limit, not the picture, caused the failure.
    limits.memoryBytes = qint64(150) << 20;
    const doctext::Extraction e = Run(file, limits);
    QCOMPARE(e.outcome, Outcome::Failed);
    QVERIFY2(e.reason.contains(QStringLiteral("memorie")), qPrintable(e.reason));
    // With the usual limit the same page is read.
    QCOMPARE(Run(file).outcome, Outcome::Text);
}

// The two rows differ in every column, so a limit that is ignored or fixed at one value fails in
// at least one of them.
void TestDoctext::childRunsUnderTheLimits_data() {
    QTest::addColumn<bool>("lowPriority");
    QTest::addColumn<int>("threads");
    QTest::addColumn<qint64>("memoryBytes");
    QTest::newRow("low priority, one thread") << true << 1 << (qint64(1) << 30);
    QTest::newRow("normal priority, four threads") << false << 4 << (qint64(300) << 20);
}

// The script puts its three values in the text of a well-formed answer, so they come back through
// the usual path. ${#t} counts characters, which is the byte length the format needs only because
// the values are plain ASCII.
void TestDoctext::childRunsUnderTheLimits() {
    QFETCH(bool, lowPriority);
    QFETCH(int, threads);
    QFETCH(qint64, memoryBytes);
    // The child answers with what it was given: its niceness, its address space limit in KiB and
    // its OCR's thread limit.
    const QString child =
        FakeChild("limits.sh", "t=\"$(nice) $(ulimit -v) $OMP_THREAD_LIMIT\"\n"
                               "printf 'scriptorelia-doctext 1\\noutcome text\\ncause none\\npages 1\\nocr 0\\n"
                               "text %d\\n%s\\nend\\n' ${#t} \"$t\"");
    SKIP_WITHOUT_SHELL(child);
    doctext::Limits limits;
    limits.lowPriority = lowPriority;
    limits.threads = threads;
    limits.memoryBytes = memoryBytes;
    const doctext::Extraction e = doctext::Extract(child, documents::TextPdf(Path("limits.pdf")), limits);
    QCOMPARE(e.outcome, Outcome::Text);
    // The order is that of the script: niceness, address space, threads. Without a limit ulimit
    // prints "unlimited", which toLongLong turns into 0, and the comparison fails.
    const QStringList given = e.text.split(QLatin1Char(' '));
    QCOMPARE(given.size(), 3);
    // Run without a command, nice prints the niceness it inherited. The test may itself run at a
    // lowered priority, so the child is compared with this value and not with 0.
    const int ownNice = witness::Run(QStringLiteral("nice"), {}).out.trimmed().toInt();
    // Niceness ends at 19: from 0 the child comes to 10, from 15 it comes to 19 and not 25.
    QCOMPARE(given[0].toInt(), lowPriority ? qMin(19, ownNice + 10) : ownNice);
#ifndef __SANITIZE_ADDRESS__
    // ulimit -v counts in KiB: 1 << 30 bytes are 1048576 and 300 << 20 bytes are 307200.
    QCOMPARE(given[1].toLongLong(), memoryBytes / 1024);
#endif
    QCOMPARE(given[2].toInt(), threads);
}

void TestDoctext::reportsAChildKilledBySignal() {
    const QString child = FakeChild("crash.sh", "kill -SEGV $$");
    SKIP_WITHOUT_SHELL(child);
    const doctext::Extraction e = doctext::Extract(child, documents::TextPdf(Path("crash.pdf")), {});
    QCOMPARE(e.outcome, Outcome::Failed);
    QCOMPARE(e.reason, QStringLiteral("Programul de citire a documentelor s-a oprit neașteptat"));

#ifdef Q_OS_LINUX
    // The real extractor, killed from outside while it reads a long scan.
    const QString slow = documents::SlowPdf(Path("killed.pdf"));
    std::atomic<bool> done{false};
    // Run blocks this thread until the child ends, so the kill has to come from another one, which
    // looks for the child until it appears.
    std::thread killer([&] {
        while (!done) {
            // "scriptorelia-do" is the first 15 characters of the program's name. A new process
            // takes that name only when it starts the program, so a match means the extractor
            // itself is running.
            const qint64 child = ChildNamed("scriptorelia-do");
            if (child > 0) {
                ::kill(pid_t(child), SIGKILL);
                return;
            }
            std::this_thread::yield();
        }
    });
    const doctext::Extraction killed = Run(slow);
    // Ends the search when the child was not seen in time; otherwise join would wait for ever. The
    // join comes before the checks, since a failed check returns, and destroying a thread that is
    // not joined ends the program.
    done = true;
    killer.join();
    QCOMPARE(killed.outcome, Outcome::Failed);
    QCOMPARE(killed.reason, QStringLiteral("Programul de citire a documentelor s-a oprit neașteptat"));
#endif
}

void TestDoctext::honoursStop() {
    // The child says it started, then waits for ever; the stop is given only once it runs.
    const QString started = Path("started");
    // With exec the sleep takes the place of the shell and keeps its process id. Stopping the
    // child then stops the sleep too, with no second process left holding the output open.
    const QString child = FakeChild("wait.sh", "touch '" + started.toUtf8() + "'\nexec sleep 600");
    SKIP_WITHOUT_SHELL(child);
    std::atomic<bool> stop{false};
    // Extract does not return while the child waits, so the flag has to be set from another
    // thread; hence the atomic.
    std::thread stopper([&] {
        while (!QFileInfo::exists(started))
            std::this_thread::yield();
        stop = true;
    });
    const doctext::Extraction e = doctext::Extract(child, documents::TextPdf(Path("stop.pdf")), {}, &stop);
    stopper.join();
    QCOMPARE(e.outcome, Outcome::Failed);
    QCOMPARE(e.reason, QStringLiteral("oprit"));
    // Already stopped: the child is never started.
    QFile::remove(started);
    // The flag is still true from the first half. The marker file was removed just before, so
    // finding it again would show that a child had run.
    QCOMPARE(doctext::Extract(child, Path("stop.pdf"), {}, &stop).reason, QStringLiteral("oprit"));
    QVERIFY(!QFileInfo::exists(started));
}

void TestDoctext::timeLimitHoldsAChildThatClosedItsOutput() {
    // The first exec closes the script's output and the second keeps the process alive. The runner
    // sees the end of the output at once, but must go on waiting for the process, within the time
    // limit.
    const QString child = FakeChild("closed.sh", "exec >&-\nexec sleep 600");
    SKIP_WITHOUT_SHELL(child);
    doctext::Limits limits;
    limits.seconds = 1;
    // Made before the first reading of the clock, so that the work of writing the pdf is not
    // counted as the runner's.
    const QString file = documents::TextPdf(Path("closed.pdf"));
    const double cpuBefore = ThreadCpuSeconds();
    const doctext::Extraction e = doctext::Extract(child, file, limits);
    const double cpu = ThreadCpuSeconds() - cpuBefore;
    QCOMPARE(e.outcome, Outcome::Failed);
    QCOMPARE(e.reason, QStringLiteral("Citirea documentului a depășit limita de timp (1 s)"));
    // The second of waiting is spent asleep, not polling a closed pipe.
    QVERIFY2(cpu < 0.5, qPrintable(QString::number(cpu)));
}

void TestDoctext::capsWhatItReads() {
    // yes repeats a valid first line without end, so neither the end of the output nor the child's
    // exit can stop the reading; only the cap does.
    const QString child = FakeChild("endless.sh", "exec yes 'scriptorelia-doctext 1'");
    SKIP_WITHOUT_SHELL(child);
    doctext::Limits limits;
    // 1 << 20 is 1048576 bytes, the "1 MB" in the reason.
    limits.maxTextBytes = 1 << 20;
    const doctext::Extraction e = doctext::Extract(child, documents::TextPdf(Path("cap.pdf")), limits);
    QCOMPARE(e.outcome, Outcome::Failed);
    QCOMPARE(e.reason, QStringLiteral("Textul documentului este mai lung de 1 MB"));
}

// A program that cannot be started is an ordinary Failed result with a reason. Only the beginning
// of the reason is fixed here.
void TestDoctext::missingProgramFails() {
    const doctext::Extraction e = doctext::Extract(Path("no-such-program"), documents::TextPdf(Path("m.pdf")), {});
    QCOMPARE(e.outcome, Outcome::Failed);
    QVERIFY2(e.reason.startsWith(QStringLiteral("Programul de citire a documentelor nu poate porni")),
             qPrintable(e.reason));
}

void TestDoctext::answerRoundTrip() {
    doctext::Answer a;
    a.outcome = Outcome::Text;
    a.pages = 2;
    a.ocr = true;
    // The text holds a line "end" and a form feed, so reading up to the first "end" would cut it
    // short. The stated length marks its end, in bytes: these 20 characters are 23 bytes of UTF-8.
    a.text = QStringLiteral("ședință\n\fa doua\nend\n").toUtf8();
    const auto back = doctext::ReadAnswer(doctext::WriteAnswer(a), 1000);
    QVERIFY(back.has_value());
    QCOMPARE(back->text, a.text);
    QCOMPARE(back->pages, 2);
    QVERIFY(back->ocr);
    // Only the cause is set, yet Failed is expected back: that is the outcome an Answer starts
    // with.
    doctext::Answer failed;
    failed.cause = doctext::Cause::Locked;
    const auto refused = doctext::ReadAnswer(doctext::WriteAnswer(failed), 1000);
    QVERIFY(refused.has_value());
    QCOMPARE(refused->outcome, Outcome::Failed);
    QCOMPARE(refused->cause, doctext::Cause::Locked);
}

void TestDoctext::refusesMalformedAnswers_data() {
    QTest::addColumn<QByteArray>("answer");
    // A valid beginning up to the length line. Rows built on it are wrong only in what follows;
    // the others spell out the whole answer with one field wrong.
    const QByteArray head = "scriptorelia-doctext 1\noutcome text\ncause none\npages 1\nocr 0\n";
    QTest::newRow("empty") << QByteArray();
    // The first line with its line break is 23 bytes long, and mid(23) drops it, leaving the other
    // lines as they are under the changed version.
    QTest::newRow("other magic") << QByteArray("scriptorelia-doctext 2\n") + head.mid(23) + "text 0\n\nend\n";
    QTest::newRow("no end") << head + "text 2\nab\n";
    QTest::newRow("bytes after end") << head + "text 2\nab\nend\nmore";
    QTest::newRow("length past the bytes") << head + "text 99\nab\nend\n";
    // After the one byte announced, the reader finds 'b' where the line break before "end" must
    // be.
    QTest::newRow("length short of the bytes") << head + "text 1\nab\nend\n";
    // All 1001 bytes are there and the ending is right, so only the cap of 1000 that the test
    // passes can refuse it.
    QTest::newRow("length past the cap") << head + "text 1001\n" + QByteArray(1001, 'a') + "\nend\n";
    QTest::newRow("huge length") << head + "text 999999999999\nab\nend\n";
    QTest::newRow("negative length") << head + "text -2\nab\nend\n";
    // 02 would be the right length as a number; it is refused because a number has only one
    // accepted spelling.
    QTest::newRow("leading zero") << head + "text 02\nab\nend\n";
    // The length is right, but C3 opens a sequence of two bytes and 28, a '(', cannot continue it.
    QTest::newRow("not utf-8") << head + "text 2\n\xC3\x28\nend\n";
    QTest::newRow("unknown outcome") << QByteArray(
        "scriptorelia-doctext 1\noutcome maybe\ncause none\npages 1\nocr 0\ntext 0\n\nend\n");
    QTest::newRow("unknown cause") << QByteArray(
        "scriptorelia-doctext 1\noutcome failed\ncause bored\npages 0\nocr 0\ntext 0\n\nend\n");
    // The outcome and the cause must agree: a failure names its cause, and, as the next row shows,
    // brings no text.
    QTest::newRow("failed without cause")
        << QByteArray("scriptorelia-doctext 1\noutcome failed\ncause none\npages 0\nocr 0\ntext 0\n\nend\n");
    QTest::newRow("failed with text") << QByteArray(
        "scriptorelia-doctext 1\noutcome failed\ncause damaged\npages 0\nocr 0\ntext 2\nab\nend\n");
    QTest::newRow("too many pages") << QByteArray(
        "scriptorelia-doctext 1\noutcome text\ncause none\npages 1000001\nocr 0\ntext 0\n\nend\n");
    QTest::newRow("ocr not a flag") << QByteArray(
        "scriptorelia-doctext 1\noutcome text\ncause none\npages 1\nocr 2\ntext 0\n\nend\n");
    // Every line is valid by itself, but pages comes before cause: the order is part of the
    // format.
    QTest::newRow("lines out of order") << QByteArray(
        "scriptorelia-doctext 1\noutcome text\npages 1\ncause none\nocr 0\ntext 0\n\nend\n");
}

void TestDoctext::refusesMalformedAnswers() {
    QFETCH(QByteArray, answer);
    QVERIFY(!doctext::ReadAnswer(answer, 1000).has_value());
}

// The child exits normally after promising 999999 bytes and sending two. An orderly exit does not
// make its answer good, and the reason differs from that of a crash.
void TestDoctext::refusesMalformedAnswerOfAChild() {
    const QString child = FakeChild(
        "liar.sh",
        "printf 'scriptorelia-doctext 1\\noutcome text\\ncause none\\npages 1\\nocr 0\\ntext 999999\\nab\\nend\\n'");
    const doctext::Extraction e = doctext::Extract(child, documents::TextPdf(Path("liar.pdf")), {});
    QCOMPARE(e.outcome, Outcome::Failed);
    QCOMPARE(e.reason, QStringLiteral("Programul de citire a documentelor a dat un răspuns nevalid"));
}

// Unlike the guiless variant, this sets up Qt's GUI application object when Qt Gui is linked,
// which drawing text into a QImage needs.
QTEST_MAIN(TestDoctext)
#include "test_doctext.moc"
