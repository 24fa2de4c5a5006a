// The texts of the attached documents in TEXTDOC.DAT: entries, their search, several stations
// writing, a writer that died half way, damage and compaction.
#include "platform/base/Error.h"
#include "store/DocumentTexts.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds an entry whose fields follow from the id, so a test can build the expected entry again
// instead of keeping it: id 7 gives Scan7.pdf, size 1007 and a digest of 32 bytes of value 7. The
// text is set in any state, also for a failed entry; a reason is set only when the state is not
// Text.
DocumentText Entry(qint64 id, const QString& text, DocumentText::State state = DocumentText::State::Text) {
    DocumentText e;
    e.file.idregis = id;
    e.file.relativePath = QStringLiteral("2026/Scan%1.pdf").arg(id);
    e.file.size = 1000 + id;
    e.file.modifiedMs = 1767225600000 + id;
    e.file.digest = QByteArray(32, char(id));
    e.state = state;
    e.text = text;
    e.reason = state == DocumentText::State::Text ? QString() : QStringLiteral("fisier deteriorat");
    e.pages = 2;
    e.ocr = true;
    return e;
}

using Ids = std::vector<qint64>;

} // namespace

// Qt Test runs init() before each test method and before each row of search_data(), so no test
// sees the file another one left. The tests act on two levels: through DocumentTexts objects,
// several of them standing for several stations, and on the bytes of the file itself.
class TestDocumentTexts : public QObject {
    Q_OBJECT
private slots:
    void init();
    void entriesRoundTrip();
    void search_data();
    void search();
    void latestEntryCountsAndDropRemoves();
    void refreshTakesInOtherStationsEntries();
    void tornTailIgnoredThenCutOff();
    void damagedRecordSkipped();
    void foreignFileReadsEmptyAndIsReplaced();
    void randomDamageKeepsTheSoundEntries();
    void compactionKeepsEntriesForOpenReaders();
    void concurrentStationsLoseNothing();
    void compactionsWhileOthersWrite();

private:
    // The path of the file the DocumentTexts objects share, for the tests that measure, cut,
    // damage or replace it behind their back.
    QString FilePath() const { return QDir(m_dir->path()).filePath(DocumentTexts::FileName()); }
    // Held by pointer because init() makes a new folder for each run; assigning it destroys the
    // previous QTemporaryDir, which removes its folder.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDocumentTexts::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDocumentTexts::entriesRoundTrip() {
    {
        // The inner block ends this object before the second one reads, so what is compared below
        // can only have come from the file.
        DocumentTexts texts(m_dir->path());
        texts.Refresh(); // no file yet: empty
        QVERIFY(texts.Identifiers().empty());
        // The form feed parts the two pages of the text and has to come back as written, like the
        // letters outside ASCII.
        texts.Put(Entry(7, QStringLiteral("Către Primăria\fpagina a doua")));
        texts.Put(Entry(3, QString(), DocumentText::State::Failed));
    }
    DocumentTexts again(m_dir->path());
    again.Refresh();
    // The identifiers come back in ascending order, although 7 was put before 3.
    QCOMPARE(again.Identifiers(), (Ids{3, 7}));
    const std::optional<DocumentText> e = again.Find(7);
    QVERIFY(e);
    const DocumentText want = Entry(7, QStringLiteral("Către Primăria\fpagina a doua"));
    QCOMPARE(e->text, want.text);
    QCOMPARE(e->file.relativePath, want.file.relativePath);
    QCOMPARE(e->file.size, want.file.size);
    QCOMPARE(e->file.modifiedMs, want.file.modifiedMs);
    QCOMPARE(e->file.digest, want.file.digest);
    QCOMPARE(e->pages, 2);
    QVERIFY(e->ocr);
    const std::optional<DocumentText> failed = again.Find(3);
    QVERIFY(failed);
    QCOMPARE(failed->state, DocumentText::State::Failed);
    QCOMPARE(failed->reason, QStringLiteral("fisier deteriorat"));
    // Describe() gives an entry without its text, while Find() above brought the text too; an
    // entry known to have one shows an empty string here.
    QCOMPARE(again.Describe(7)->text, QString());
    QVERIFY(!again.Find(5));
}

// Each row gives a stored text, a phrase typed and whether the phrase must be found. Both sides
// are compared in a folded form: case, Romanian diacritics and the kind of blank do not count.
void TestDocumentTexts::search_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<bool>("found");
    // One letter carries the hard cases together: comma and cedilla forms of the same letters, a
    // line end followed by an indent, a run of three blanks and a form feed between pages.
    const QString letter = QStringLiteral("Solicităm ȘCOALA GIMNAZIALĂ să transmită\r\n  situația   ţărănească\fÎntâi");
    QTest::newRow("as written") << letter << QStringLiteral("să transmită") << true;
    QTest::newRow("without diacritics, other case") << letter << QStringLiteral("SA TRANSMITA") << true;
    QTest::newRow("comma form typed, cedilla stored") << letter << QStringLiteral("ţărănească") << true;
    QTest::newRow("cedilla typed, comma stored") << letter << QStringLiteral("şcoala") << true;
    // The stored text has four characters between the two words, CR, LF and two blanks, and the
    // phrase has one blank.
    QTest::newRow("line end as one blank") << letter << QStringLiteral("transmita situatia") << true;
    // Two blanks are typed where three are stored, so the phrase must be reduced in the same way
    // as the text.
    QTest::newRow("runs of blanks") << letter << QStringLiteral("situatia  taraneasca") << true;
    QTest::newRow("page end") << letter << QStringLiteral("taraneasca intai") << true;
    QTest::newRow("î and â") << letter << QStringLiteral("INTAI") << true;
    QTest::newRow("other words") << letter << QStringLiteral("primaria") << false;
    // Runs of blanks shrink to one blank but do not vanish, so words written together in the
    // phrase do not match words stored apart.
    QTest::newRow("not across the blank") << letter << QStringLiteral("solicitamscoala") << false;
    // A phrase with nothing in it finds nothing, although an empty string is contained in every
    // text.
    QTest::newRow("empty phrase") << letter << QString() << false;
    QTest::newRow("blank phrase") << letter << QStringLiteral("  ") << false;
    // The text holds the single characters for "fi" and "fl", which must match the two letters
    // typed.
    QTest::newRow("ligature of a text layer")
        << QStringLiteral("Vă trimitem ﬁșierul ﬂuxului") << QStringLiteral("fisierul fluxului") << true;
    // The soft hyphen and the zero-width space count as nothing, while the no-break space after
    // the latter counts as a blank; "teritorial" and "unitatea" therefore end up one blank apart.
    QTest::newRow("soft hyphen and zero-width space")
        << QStringLiteral("adminis\u00ADtrativ-teritorial\u200B\u00A0unitatea")
        << QStringLiteral("administrativ-teritorial unitatea") << true;
    // Dropping the marks is not general: é stays different from e, though the next row shows that
    // its case is still folded.
    QTest::newRow("other accents count") << QStringLiteral("café") << QStringLiteral("cafe") << false;
    QTest::newRow("other accents, case folded") << QStringLiteral("café") << QStringLiteral("CAFÉ") << true;
}

void TestDocumentTexts::search() {
    QFETCH(QString, text);
    QFETCH(QString, phrase);
    QFETCH(bool, found);
    DocumentTexts texts(m_dir->path());
    // A document with another text, which no phrase of the table may bring up.
    texts.Put(Entry(1, QStringLiteral("alt document")));
    texts.Put(Entry(2, text));
    // A failed or skipped document has no text to find, whatever its reason says.
    texts.Put(Entry(3, text, DocumentText::State::Failed));
    QCOMPARE(texts.Search(phrase), found ? Ids{2} : Ids{});
    // The same search again over an object that has only read the file: the answer must not depend
    // on whether the entry was put here or loaded by Refresh().
    DocumentTexts fresh(m_dir->path());
    fresh.Refresh();
    QCOMPARE(fresh.Search(phrase), found ? Ids{2} : Ids{});
}

void TestDocumentTexts::latestEntryCountsAndDropRemoves() {
    DocumentTexts texts(m_dir->path());
    texts.Put(Entry(1, QStringLiteral("decizia veche")));
    texts.Put(Entry(2, QStringLiteral("decizia de numire")));
    // Putting an identifier again replaces its entry for the search too: "decizia" stood in 1 and
    // 2 and is now found in 2 alone.
    texts.Put(Entry(1, QStringLiteral("dispozitia noua")));
    QCOMPARE(texts.Search(QStringLiteral("decizia")), (Ids{2}));
    QCOMPARE(texts.Search(QStringLiteral("dispozitia")), (Ids{1}));
    texts.Drop(2);
    texts.Drop(99); // nothing to drop
    QCOMPARE(texts.Search(QStringLiteral("decizia")), Ids{});
    // A reader going through the whole file must reach the same state: the newer text for 1 and no
    // entry for 2, whose text was written before it was dropped.
    DocumentTexts fresh(m_dir->path());
    fresh.Refresh();
    QCOMPARE(fresh.Identifiers(), (Ids{1}));
    QCOMPARE(fresh.Find(1)->text, QStringLiteral("dispozitia noua"));
}

void TestDocumentTexts::refreshTakesInOtherStationsEntries() {
    // Two objects over one folder stand for two stations; what they share is the file, and each
    // keeps its own view of it.
    DocumentTexts mine(m_dir->path());
    DocumentTexts other(m_dir->path());
    mine.Put(Entry(1, QStringLiteral("unu")));
    other.Refresh();
    QCOMPARE(other.Identifiers(), (Ids{1}));
    mine.Put(Entry(2, QStringLiteral("doi")));
    QCOMPARE(other.Identifiers(), (Ids{1})); // until it refreshes
    other.Refresh();
    QCOMPARE(other.Search(QStringLiteral("doi")), (Ids{2}));
    // The other one writes too: each sees the other's entry after a refresh.
    other.Put(Entry(3, QStringLiteral("trei")));
    mine.Refresh();
    QCOMPARE(mine.Identifiers(), (Ids{1, 2, 3}));
    // A refresh reads only what was added: bytes changed behind what it read already go unseen
    // (a writer never changes them; only a new file, renamed in place, replaces them).
    QByteArray bytes = files::ReadBytes(FilePath());
    // Changes one letter within the text of entry 1, which both objects have already read.
    bytes[bytes.indexOf("unu")] = 'X';
    {
        // ReadWrite does not truncate, so the same file stays in place with the same length and
        // just that byte differs.
        QFile file(FilePath());
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.write(bytes) == bytes.size());
    }
    other.Put(Entry(4, QStringLiteral("patru")));
    mine.Refresh();
    // Entry 1 still counts in this object although its bytes changed, and entry 4, appended
    // afterwards, is taken in.
    QCOMPARE(mine.Identifiers(), (Ids{1, 2, 3, 4}));
    // Removed altogether (a restore of a folder without it): nothing counts any more.
    QVERIFY(QFile::remove(FilePath()));
    mine.Refresh();
    QVERIFY(mine.Identifiers().empty());
}

void TestDocumentTexts::tornTailIgnoredThenCutOff() {
    {
        DocumentTexts texts(m_dir->path());
        texts.Put(Entry(1, QStringLiteral("primul")));
        texts.Put(Entry(2, QStringLiteral("al doilea")));
    }
    // The size after two records is the offset at which the third one begins; the cuts below are
    // counted from here.
    const qint64 sound = QFileInfo(FilePath()).size();
    {
        // A new object puts without a Refresh() first, so Put() has to find the end of the
        // existing records by itself.
        DocumentTexts texts(m_dir->path());
        texts.Put(Entry(3, QStringLiteral("al treilea, scris pe jumatate")));
    }
    // The last writer died inside its record: every cut of the record leaves the first two.
    const QByteArray whole = files::ReadBytes(FilePath());
    // The cuts run from a single byte of the third record to all of it but the last byte. That
    // last cut is the state in which the writer after the loop finds the file.
    for (qint64 cut : {sound + 1, sound + 8, sound + 12, sound + 30, qint64(whole.size()) - 1}) {
        files::WriteBytes(FilePath(), whole.left(cut));
        DocumentTexts reader(m_dir->path());
        reader.Refresh();
        QCOMPARE(reader.Identifiers(), (Ids{1, 2}));
    }
    // The next writer cuts the torn record off and appends after the sound ones: the file ends
    // with its record (whose text is its last piece).
    DocumentTexts writer(m_dir->path());
    writer.Put(Entry(4, QStringLiteral("al patrulea")));
    // The torn text is longer than the new one, so writing over it without shortening the file
    // would leave its remains behind "al patrulea". The identifiers checked next cover the other
    // mistake, appending after the torn bytes.
    QVERIFY(files::ReadBytes(FilePath()).endsWith("al patrulea"));
    DocumentTexts reader(m_dir->path());
    reader.Refresh();
    QCOMPARE(reader.Identifiers(), (Ids{1, 2, 4}));
    QCOMPARE(reader.Find(4)->text, QStringLiteral("al patrulea"));
}

void TestDocumentTexts::damagedRecordSkipped() {
    {
        DocumentTexts texts(m_dir->path());
        texts.Put(Entry(1, QStringLiteral("primul")));
        texts.Put(Entry(2, QStringLiteral("textul care se strica")));
        texts.Put(Entry(3, QStringLiteral("al treilea")));
    }
    QByteArray bytes = files::ReadBytes(FilePath());
    // The search for the text works on the raw file, so the check below makes sure the damage
    // really lands inside record 2.
    const qsizetype at = bytes.indexOf("care se strica");
    QVERIFY(at > 0);
    // One byte is exchanged and none added, so the record keeps its length and the reader can
    // still step over it to record 3.
    bytes[at] = 'X';
    files::WriteBytes(FilePath(), bytes);
    DocumentTexts texts(m_dir->path());
    texts.Refresh();
    QCOMPARE(texts.Identifiers(), (Ids{1, 3}));
    QCOMPARE(texts.Search(QStringLiteral("al treilea")), (Ids{3}));
    // Putting the document again after the damage brings it back, for this object and for a new
    // reader.
    texts.Put(Entry(2, QStringLiteral("citit din nou")));
    DocumentTexts fresh(m_dir->path());
    fresh.Refresh();
    QCOMPARE(fresh.Identifiers(), (Ids{1, 2, 3}));
}

void TestDocumentTexts::foreignFileReadsEmptyAndIsReplaced() {
    // Four contents that are not a usable file: empty, a bare beginning, a beginning followed by
    // filler, and 5000 equal bytes. The third needs its length of 16 given, since a zero byte
    // would otherwise end the string.
    const QList<QByteArray> foreign{QByteArray(), QByteArray("SCTXTDOC"),
                                    QByteArray("SCTXTDOC\x02\0\0\0 \0\0\0", 16) + QByteArray(100, 'x'),
                                    QByteArray(5000, '\xFF')};
    for (const QByteArray& bytes : foreign) {
        files::WriteBytes(FilePath(), bytes);
        DocumentTexts texts(m_dir->path());
        texts.Refresh();
        QVERIFY(texts.Identifiers().empty());
        // Writing over such a file must start it anew; an entry appended behind the foreign bytes
        // could not be found by the fresh reader.
        texts.Put(Entry(5, QStringLiteral("rescris")));
        DocumentTexts fresh(m_dir->path());
        fresh.Refresh();
        QCOMPARE(fresh.Identifiers(), (Ids{5}));
    }
    // A folder in its place: not a file to read, nor to write.
    QVERIFY(QFile::remove(FilePath()));
    // With a folder at that path, Refresh() stays quiet and gives no entries, but Put() must
    // throw, or the caller would take the text for stored.
    QVERIFY(QDir().mkdir(FilePath()));
    DocumentTexts texts(m_dir->path());
    texts.Refresh();
    QVERIFY(texts.Identifiers().empty());
    QVERIFY_THROWS_EXCEPTION(sc::Error, texts.Put(Entry(5, QStringLiteral("x"))));
}

// Damages a file of 40 records in 300 ways and checks two promises: an entry that is read has
// exactly its written text, and the loss stays within the number of bytes touched.
void TestDocumentTexts::randomDamageKeepsTheSoundEntries() {
    {
        DocumentTexts texts(m_dir->path());
        for (int id = 1; id <= 40; ++id)
            texts.Put(Entry(id, QStringLiteral("textul documentului %1 ").repeated(id % 7 + 1).arg(id)));
    }
    const QByteArray sound = files::ReadBytes(FilePath());
    // A fixed seed gives the same damage on every run, so a round reported as failing can be
    // repeated.
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes = sound;
        // Some bytes overwritten (lengths and checksums among them), maybe the tail cut.
        const int flips = 1 + random.bounded(12);
        for (int f = 0; f < flips; ++f)
            bytes[random.bounded(int(bytes.size()))] = char(random.bounded(256));
        if (random.bounded(3) == 0)
            bytes.truncate(random.bounded(int(bytes.size())));
        files::WriteBytes(FilePath(), bytes);
        DocumentTexts texts(m_dir->path());
        texts.Refresh();
        // Whatever is read is an entry as written, and the damage loses only a few.
        for (const qint64 id : texts.Identifiers()) {
            QVERIFY(id >= 1 && id <= 40);
            const std::optional<DocumentText> e = texts.Find(id);
            QVERIFY(e);
            QCOMPARE(e->text, QStringLiteral("textul documentului %1 ").repeated(id % 7 + 1).arg(id));
        }
        // The bound holds only for a file that was not cut and whose first 32 bytes are intact.
        // Each overwritten byte may then cost one record at most: 12 flips must leave at least 28
        // of the 40. A reader that gave up at the first bad length would fail here.
        if (bytes.size() == sound.size() && bytes.left(32) == sound.left(32))
            QVERIFY2(texts.Identifiers().size() >= size_t(40 - flips), qPrintable(QString::number(round)));
        // The result does not matter; the search just has to get through a damaged file without
        // failing.
        texts.Search(QStringLiteral("documentului 3"));
    }
}

void TestDocumentTexts::compactionKeepsEntriesForOpenReaders() {
    DocumentTexts writer(m_dir->path());
    // This object stays open while the writer replaces the file, so its later Refresh() has to
    // notice that what it read belongs to an older file.
    DocumentTexts reader(m_dir->path());
    const QString big = QStringLiteral("raport lunar ").repeated(20000); // about 260 KB
    // A compaction that died left its new file: the next writer clears it away.
    files::WriteBytes(FilePath() + QStringLiteral(".new"), "jumatate de fisier");
    writer.Put(Entry(1, QStringLiteral("ramane neschimbat")));
    QVERIFY(!QFileInfo::exists(FilePath() + QStringLiteral(".new")));
    reader.Refresh();
    qint64 largest = 0;
    for (int round = 0; round < 12; ++round) {
        // Each round supersedes the one before. Without compaction the twelve texts would add up
        // to about 3.1 MB.
        writer.Put(Entry(2, big + QString::number(round)));
        largest = std::max(largest, QFileInfo(FilePath()).size());
    }
    // Superseded entries went: the file holds about the two that count.
    const qint64 size = QFileInfo(FilePath()).size();
    // The file must have shrunk from its peak and stay below 1,228,800 bytes, room for about four
    // of the large texts and not twelve.
    QVERIFY2(size < largest && size < 4 * 300 * 1024, qPrintable(QString::number(size)));
    QVERIFY(!QFileInfo::exists(FilePath() + QStringLiteral(".new")));
    reader.Refresh();
    QCOMPARE(reader.Identifiers(), (Ids{1, 2}));
    QCOMPARE(reader.Find(2)->text, big + QStringLiteral("11"));
    QCOMPARE(reader.Search(QStringLiteral("neschimbat")), (Ids{1}));
    // The reader writes next, into the new file.
    reader.Put(Entry(3, QStringLiteral("dupa compactare")));
    writer.Refresh();
    QCOMPARE(writer.Identifiers(), (Ids{1, 2, 3}));
}

void TestDocumentTexts::concurrentStationsLoseNothing() {
    constexpr int kEach = 150;
    std::vector<std::unique_ptr<QProcess>> stations;
    for (int s = 0; s < 3; ++s) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // DOCTEXT_WRITER is a macro with the path of the writer program. It gets the folder, the
        // first identifier and the count: 1 to 150, 151 to 300 and 301 to 450 for the three
        // stations, so no two write the same entry.
        p->start(QStringLiteral(DOCTEXT_WRITER),
                 {m_dir->path(), QString::number(1 + s * kEach), QString::number(kEach)});
        stations.push_back(std::move(p));
    }
    DocumentTexts here(m_dir->path());
    // This process writes as a fourth station without waiting for the others, under identifiers
    // far from theirs.
    for (int i = 0; i < kEach; ++i)
        here.Put(Entry(10000 + i, QStringLiteral("de aici %1").arg(i)));
    for (auto& p : stations) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    DocumentTexts fresh(m_dir->path());
    fresh.Refresh();
    // Four times 150 entries, 600 in all. A writer that placed its record over another's, or cut
    // off a sound one, would leave fewer.
    QCOMPARE(fresh.Identifiers().size(), size_t(4 * kEach));
    QCOMPARE(fresh.Search(QStringLiteral("altei statii")).size(), size_t(3 * kEach));
    // 300 is the last identifier of the second station.
    QCOMPARE(fresh.Find(2 * kEach)->text,
             QStringLiteral("scrisoarea numarul %1 din partea altei statii").arg(2 * kEach));
}

void TestDocumentTexts::compactionsWhileOthersWrite() {
    // Three stations rewrite their own entries ten times over with texts of 60 KB: the file is
    // compacted (renamed over) many times while the others wait for the lock on it or read it.
    constexpr int kEach = 20, kRounds = 10, kBytes = 60000;
    std::vector<std::unique_ptr<QProcess>> stations;
    for (int s = 0; s < 3; ++s) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The two further arguments are the number of rounds and the size of each text.
        p->start(QStringLiteral(DOCTEXT_WRITER), {m_dir->path(), QString::number(1 + s * kEach), QString::number(kEach),
                                                  QString::number(kRounds), QString::number(kBytes)});
        stations.push_back(std::move(p));
    }
    DocumentTexts reader(m_dir->path());
    bool running = true;
    while (running) {
        // Reads between the waits, so that a refresh can fall before, during or after a compaction
        // by the others.
        reader.Refresh(); // never fails, whatever moment it meets
        running = false;
        // Waits up to 10 ms for each process still running. This also lets QProcess notice the end
        // of its program, as no event loop runs here. The state is asked first because
        // waitForFinished() returns false for a process that has already ended.
        for (auto& p : stations)
            running |= p->state() != QProcess::NotRunning && !p->waitForFinished(10);
    }
    for (auto& p : stations) {
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }
    // Entries may have been written after the last refresh of the loop.
    reader.Refresh();
    QCOMPARE(reader.Identifiers().size(), size_t(3 * kEach));
    // Rounds count from 0, so each entry must hold the text of round 9; an older one would mean
    // that a compaction lost a later write.
    for (const qint64 id : reader.Identifiers())
        QVERIFY2(reader.Find(id)->text.startsWith(QStringLiteral("runda %1 ").arg(kRounds - 1)),
                 qPrintable(QString::number(id)));
    // Compacted: far less than the 36 MB written.
    QVERIFY2(QFileInfo(FilePath()).size() < 3 * 3 * kEach * kBytes,
             qPrintable(QString::number(QFileInfo(FilePath()).size())));
}

QTEST_GUILESS_MAIN(TestDocumentTexts)
#include "test_document_texts.moc"
