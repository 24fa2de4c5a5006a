// The extractor program and its runner on documents made here: each kind read and its phrase
// found, hostile files refused with the runner alive, the limits, a crashing or stopped child, and
// the strict answer between child and parent.
#include "platform/doctext/Answer.h"
#include "platform/doctext/Extraction.h"
#include "tests/support/Documents.h"
#include "tests/support/Witness.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <thread>

using doctext::Outcome;

Q_DECLARE_METATYPE(doctext::Outcome)

class TestDoctext : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void readsEachKind_data();
    void readsEachKind();
    void keepsPagesInOrder();
    void refusesHostileFiles_data();
    void refusesHostileFiles();
    void stopsAtTheTimeLimit();
    void stopsAtTheMemoryLimit();
    void childRunsUnderTheLimits_data();
    void childRunsUnderTheLimits();
    void reportsAChildKilledBySignal();
    void honoursStop();
    void capsWhatItReads();
    void missingProgramFails();
    void answerRoundTrip();
    void refusesMalformedAnswers_data();
    void refusesMalformedAnswers();
    void refusesMalformedAnswerOfAChild();

private:
    QString Path(const QString& name) const { return m_dir.filePath(name); }
    // A shell script standing in for the extractor.
    QString FakeChild(const QString& name, const QByteArray& body);
    doctext::Extraction Run(const QString& file, doctext::Limits limits = {}) {
        return doctext::Extract(doctext::ExtractorProgram(), file, limits);
    }

    QTemporaryDir m_dir;
};

void TestDoctext::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY2(QFileInfo(doctext::ExtractorProgram()).isExecutable(), qPrintable(doctext::ExtractorProgram()));
}

QString TestDoctext::FakeChild(const QString& name, const QByteArray& body) {
    const QString path = Path(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("#!/bin/sh\n" + body + '\n') < 0)
        return QString();
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

void TestDoctext::readsEachKind_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("ocr");
    const QStringList lines{documents::Phrase(), QStringLiteral("Registratura generală, dosarul 12")};
    const QImage page = documents::PageImage(lines);
    QTest::newRow("pdf with a text layer") << documents::TextPdf(Path("text.pdf"), {lines}) << false;
    QTest::newRow("scan-only pdf") << documents::ScanPdf(Path("scan.pdf"), page) << true;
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
    SC_REQUIRE_WITNESS(!file.isEmpty(), "convert (imagemagick)");
    const doctext::Extraction e = Run(file);
    QCOMPARE(e.outcome, Outcome::Text);
    QVERIFY2(documents::Holds(e.text, documents::Phrase()), qPrintable(e.text));
    QVERIFY(documents::Holds(e.text, documents::PlainPhrase()));
    QVERIFY(documents::Holds(e.text, QStringLiteral("REGISTRATURA GENERALA")));
    QCOMPARE(e.pages, 1);
    QCOMPARE(e.ocr, ocr);
    QVERIFY(e.reason.isEmpty());
    if (!ocr) // the text layer keeps every diacritic as it was written
        QVERIFY2(e.text.contains(documents::Phrase()), qPrintable(e.text));
}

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
    QVERIFY(e.ocr);
}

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
    QTest::newRow("huge tiff") << documents::HugeImage(Path("huge.tif")) << Outcome::Failed
                               << QStringLiteral("Imaginea documentului este prea mare");
    QFile::copy(documents::HugeImage(Path("huge2.png"), 20000), Path("huge-named.jpg"));
    QTest::newRow("huge png named .jpg") << Path("huge-named.jpg") << Outcome::Failed
                                         << QStringLiteral("Imaginea documentului este prea mare");
    QFile text(Path("letter.pdf"));
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a document at all\n") > 0);
    text.close();
    QTest::newRow("text named .pdf") << Path("letter.pdf") << Outcome::Failed
                                     << QStringLiteral("Documentul este deteriorat sau nu poate fi citit");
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

void TestDoctext::stopsAtTheTimeLimit() {
    doctext::Limits limits;
    limits.seconds = 1;
    const doctext::Extraction e = Run(documents::SlowPdf(Path("slow.pdf")), limits);
    QCOMPARE(e.outcome, Outcome::Failed);
    QCOMPARE(e.reason, QStringLiteral("Citirea documentului a durat mai mult de 1 secunde"));
}

void TestDoctext::stopsAtTheMemoryLimit() {
#ifdef __SANITIZE_ADDRESS__
    QSKIP("no limit on the address space under AddressSanitizer");
#endif
    // Within the limit on pixels, beyond what 150 MB of address space can decode and read.
    const QImage big =
        documents::PageImage({documents::Phrase()}, {documents::kA4Width * 2.5, documents::kA4Height * 2.5});
    const QString file = documents::Image(Path("big.png"), big);
    doctext::Limits limits;
    limits.memoryBytes = qint64(150) << 20;
    const doctext::Extraction e = Run(file, limits);
    QCOMPARE(e.outcome, Outcome::Failed);
    QVERIFY2(e.reason.contains(QStringLiteral("memorie")), qPrintable(e.reason));
    // With the usual limit the same page is read.
    QCOMPARE(Run(file).outcome, Outcome::Text);
}

void TestDoctext::childRunsUnderTheLimits_data() {
    QTest::addColumn<bool>("lowPriority");
    QTest::addColumn<int>("threads");
    QTest::addColumn<qint64>("memoryBytes");
    QTest::newRow("low priority, one thread") << true << 1 << (qint64(1) << 30);
    QTest::newRow("normal priority, four threads") << false << 4 << (qint64(300) << 20);
}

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
    doctext::Limits limits;
    limits.lowPriority = lowPriority;
    limits.threads = threads;
    limits.memoryBytes = memoryBytes;
    const doctext::Extraction e = doctext::Extract(child, documents::TextPdf(Path("limits.pdf")), limits);
    QCOMPARE(e.outcome, Outcome::Text);
    const QStringList given = e.text.split(QLatin1Char(' '));
    QCOMPARE(given.size(), 3);
    const int ownNice = witness::Run(QStringLiteral("nice"), {}).out.trimmed().toInt();
    QCOMPARE(given[0].toInt(), lowPriority ? qMin(19, ownNice + 10) : ownNice);
#ifndef __SANITIZE_ADDRESS__
    QCOMPARE(given[1].toLongLong(), memoryBytes / 1024);
#endif
    QCOMPARE(given[2].toInt(), threads);
}

void TestDoctext::reportsAChildKilledBySignal() {
    const QString child = FakeChild("crash.sh", "kill -SEGV $$");
    const doctext::Extraction e = doctext::Extract(child, documents::TextPdf(Path("crash.pdf")), {});
    QCOMPARE(e.outcome, Outcome::Failed);
    QCOMPARE(e.reason, QStringLiteral("Programul de citire a documentelor s-a oprit neașteptat"));
}

void TestDoctext::honoursStop() {
    // The child says it started, then waits for ever; the stop is given only once it runs.
    const QString started = Path("started");
    const QString child = FakeChild("wait.sh", "touch '" + started.toUtf8() + "'\nexec sleep 600");
    std::atomic<bool> stop{false};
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
    QCOMPARE(doctext::Extract(child, Path("stop.pdf"), {}, &stop).reason, QStringLiteral("oprit"));
    QVERIFY(!QFileInfo::exists(started));
}

void TestDoctext::capsWhatItReads() {
    const QString child = FakeChild("endless.sh", "exec yes 'scriptorelia-doctext 1'");
    doctext::Limits limits;
    limits.maxTextBytes = 1 << 20;
    const doctext::Extraction e = doctext::Extract(child, documents::TextPdf(Path("cap.pdf")), limits);
    QCOMPARE(e.outcome, Outcome::Failed);
    QCOMPARE(e.reason, QStringLiteral("Textul documentului este mai lung de 1 MB"));
}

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
    a.text = QStringLiteral("ședință\n\fa doua\nend\n").toUtf8();
    const auto back = doctext::ReadAnswer(doctext::WriteAnswer(a), 1000);
    QVERIFY(back.has_value());
    QCOMPARE(back->text, a.text);
    QCOMPARE(back->pages, 2);
    QVERIFY(back->ocr);
    doctext::Answer failed;
    failed.cause = doctext::Cause::Locked;
    const auto refused = doctext::ReadAnswer(doctext::WriteAnswer(failed), 1000);
    QVERIFY(refused.has_value());
    QCOMPARE(refused->outcome, Outcome::Failed);
    QCOMPARE(refused->cause, doctext::Cause::Locked);
}

void TestDoctext::refusesMalformedAnswers_data() {
    QTest::addColumn<QByteArray>("answer");
    const QByteArray head = "scriptorelia-doctext 1\noutcome text\ncause none\npages 1\nocr 0\n";
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("other magic") << QByteArray("scriptorelia-doctext 2\n") + head.mid(23) + "text 0\n\nend\n";
    QTest::newRow("no end") << head + "text 2\nab\n";
    QTest::newRow("bytes after end") << head + "text 2\nab\nend\nmore";
    QTest::newRow("length past the bytes") << head + "text 99\nab\nend\n";
    QTest::newRow("length short of the bytes") << head + "text 1\nab\nend\n";
    QTest::newRow("length past the cap") << head + "text 1001\n" + QByteArray(1001, 'a') + "\nend\n";
    QTest::newRow("huge length") << head + "text 999999999999\nab\nend\n";
    QTest::newRow("negative length") << head + "text -2\nab\nend\n";
    QTest::newRow("leading zero") << head + "text 02\nab\nend\n";
    QTest::newRow("not utf-8") << head + "text 2\n\xC3\x28\nend\n";
    QTest::newRow("unknown outcome") << QByteArray(
        "scriptorelia-doctext 1\noutcome maybe\ncause none\npages 1\nocr 0\ntext 0\n\nend\n");
    QTest::newRow("unknown cause") << QByteArray(
        "scriptorelia-doctext 1\noutcome failed\ncause bored\npages 0\nocr 0\ntext 0\n\nend\n");
    QTest::newRow("failed without cause")
        << QByteArray("scriptorelia-doctext 1\noutcome failed\ncause none\npages 0\nocr 0\ntext 0\n\nend\n");
    QTest::newRow("failed with text") << QByteArray(
        "scriptorelia-doctext 1\noutcome failed\ncause damaged\npages 0\nocr 0\ntext 2\nab\nend\n");
    QTest::newRow("too many pages") << QByteArray(
        "scriptorelia-doctext 1\noutcome text\ncause none\npages 1000001\nocr 0\ntext 0\n\nend\n");
    QTest::newRow("ocr not a flag") << QByteArray(
        "scriptorelia-doctext 1\noutcome text\ncause none\npages 1\nocr 2\ntext 0\n\nend\n");
    QTest::newRow("lines out of order") << QByteArray(
        "scriptorelia-doctext 1\noutcome text\npages 1\ncause none\nocr 0\ntext 0\n\nend\n");
}

void TestDoctext::refusesMalformedAnswers() {
    QFETCH(QByteArray, answer);
    QVERIFY(!doctext::ReadAnswer(answer, 1000).has_value());
}

void TestDoctext::refusesMalformedAnswerOfAChild() {
    const QString child = FakeChild(
        "liar.sh",
        "printf 'scriptorelia-doctext 1\\noutcome text\\ncause none\\npages 1\\nocr 0\\ntext 999999\\nab\\nend\\n'");
    const doctext::Extraction e = doctext::Extract(child, documents::TextPdf(Path("liar.pdf")), {});
    QCOMPARE(e.outcome, Outcome::Failed);
    QCOMPARE(e.reason, QStringLiteral("Programul de citire a documentelor a dat un răspuns nevalid"));
}

QTEST_MAIN(TestDoctext)
#include "test_doctext.moc"
