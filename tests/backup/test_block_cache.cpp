// The block digests beside an archive: the next archive of the same data takes the compressed
// bytes of every unchanged block from the previous one, and is byte for byte the archive a fresh
// pack makes, whatever state the previous archive and its side file are in.
#include "backup/Archive.h"
#include "backup/BlockCache.h"
#include "backup/DataFiles.h"
#include "backup/ParallelDeflate.h"
#include "core/Desktop.h"
#include "tests/backup/ArchiveFixtures.h"
#include "tests/support/Witness.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace fixture;

namespace {

constexpr qint64 kBlock = archive::kDeflateBlock;
constexpr int kBlocks = 12; // of the register before the day's changes

// Register-like text of exactly `size` bytes.
QByteArray RegisterBytes(qint64 size, int firstRow = 0) {
    QByteArray text;
    for (int row = firstRow; text.size() < size; ++row)
        text += QByteArray("REG ") + QByteArray::number(row) + " | Cerere de informatii publice | Primaria " +
                QByteArray::number(row % 97) + " | intrare | 2027-03-" + QByteArray::number(1 + row % 28) + "\r\n";
    text.truncate(size);
    return text;
}

void SetTime(const QString& path, const QDateTime& time) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}

} // namespace

class TestBlockCache : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cacheStateNeverChangesTheArchive_data();
    void cacheStateNeverChangesTheArchive();
    void sideFileIsNoDataFile();

private:
    QTemporaryDir m_dir;
    SilentProgress m_progress;
    QString m_data;
    QString m_previous; // archive of the data before the day's changes, with its side file
};

void TestBlockCache::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_data = m_dir.filePath("data");
    QVERIFY(QDir().mkpath(m_data));
    // A register of exactly twelve blocks: its last block finishes the stream until rows are added.
    QVERIFY(WriteFile(m_data + "/REGIS.DBF", RegisterBytes(kBlocks * kBlock)));
    QVERIFY(WriteFile(m_data + "/zgomot.bin", Noise(int(3 * kBlock + 5), 3)));
    QVERIFY(WriteFile(m_data + "/Tip.txt", "Adresa\r\nCerere\r\n"));

    m_previous = m_dir.filePath("previous.scf");
    archive::BlockCache first(m_data);
    QVERIFY(!first.Load(m_previous)); // no archive yet
    archive::WriteArchive(m_data, m_previous, m_progress, 4, &first);
    QVERIFY(first.Save(m_previous));
    QVERIFY(QFileInfo(archive::BlockFileName(m_previous)).isFile());

    // The day's work: one byte in the last 32 KiB of block 4, so that block 5 is unchanged but its
    // dictionary is not, and new rows after the end, so that block 11 no longer finishes the stream.
    QByteArray regis = ReadFile(m_data + "/REGIS.DBF");
    regis[5 * kBlock - 1000] = '#';
    regis += RegisterBytes(40000, 900000);
    QVERIFY(WriteFile(m_data + "/REGIS.DBF", regis));
}

void TestBlockCache::cacheStateNeverChangesTheArchive_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("reused");
    // Unchanged: the noise's 4 blocks and the register's 12 but block 4 (changed), 5 (its
    // dictionary changed) and 11 (no longer the last).
    QTest::newRow("intact") << "intact" << 4 + kBlocks - 3;
    QTest::newRow("no side file") << "no side file" << 0;
    QTest::newRow("side file damaged") << "side file damaged" << 0;
    QTest::newRow("side file of another folder") << "other folder" << 0;
    QTest::newRow("previous archive truncated") << "truncated" << 0;
    QTest::newRow("side file of another archive") << "other archive" << 0;
    // The block's bytes in the archive changed in place, same size and time: that block alone is
    // compressed again.
    QTest::newRow("archive changed in place") << "changed in place" << 4 + kBlocks - 4;
    QTest::newRow("block digests of other parameters") << "other parameters" << 0;
}

void TestBlockCache::cacheStateNeverChangesTheArchive() {
    QFETCH(QString, state);
    QFETCH(int, reused);
    SC_REQUIRE_WITNESS(witness::HasPythonModule("zlib"), "python3 zlib");

    const QString fresh = m_dir.filePath("fresh.scf");
    archive::WriteArchive(m_data, fresh, m_progress, 3);

    // Each case works on its own copy of the previous archive and its side file.
    const QString previous = m_dir.filePath("case.scf");
    const QString side = archive::BlockFileName(previous);
    QFile::remove(previous);
    QFile::remove(side);
    QVERIFY(QFile::copy(m_previous, previous));
    QVERIFY(QFile::copy(archive::BlockFileName(m_previous), side));
    QString folder = m_data;
    if (state == "no side file") {
        QVERIFY(QFile::remove(side));
    } else if (state == "side file damaged") {
        QByteArray bytes = ReadFile(side);
        bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 1);
        QVERIFY(WriteFile(side, bytes));
    } else if (state == "other folder") {
        folder = m_dir.filePath("other");
        QVERIFY(QDir().mkpath(folder));
    } else if (state == "truncated") {
        QVERIFY(QFile::resize(previous, QFileInfo(previous).size() - 100));
    } else if (state == "other archive") {
        // The side file of an archive of this folder beside an archive of other data.
        const QString otherData = m_dir.filePath("otherdata");
        QVERIFY(QDir().mkpath(otherData));
        QVERIFY(WriteFile(otherData + "/REGIS.DBF", RegisterBytes(kBlocks * kBlock, 5)));
        QFile::remove(previous);
        archive::WriteArchive(otherData, previous, m_progress, 2);
    } else if (state == "changed in place") {
        // A byte three quarters into the register's stream (the first member), inside one of the
        // blocks that would be reused.
        qint64 streamSize = 0;
        QVERIFY(archive::VerifyArchive(previous, [&](const archive::Member& member) {
            if (member.name == "REGIS.DBF")
                streamSize = member.compressedSize;
        }));
        const qint64 at = 4 + 4 + 9 + 4 + streamSize * 3 / 4;
        const QDateTime time = QFileInfo(previous).lastModified();
        QFile file(previous);
        QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(at));
        const char was = file.read(1).at(0);
        QVERIFY(file.seek(at) && file.write(QByteArray(1, char(was ^ 0x55))) == 1);
        file.close();
        SetTime(previous, time);
        QCOMPARE(QFileInfo(previous).lastModified(), time);
    } else if (state == "other parameters") {
        // A side file whose parameters name another zlib: its digests say nothing about ours.
        QByteArray bytes = ReadFile(side);
        const qint64 at = bytes.indexOf("zlib ");
        QVERIFY(at > 0);
        bytes[at + 5] = char(bytes[at + 5] + 1);
        // Its own digest made again, so that only the parameters refuse it.
        bytes.chop(32);
        const archive::Digest digest = archive::DigestOf(bytes.constData(), bytes.size());
        bytes.append(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size()));
        QVERIFY(WriteFile(side, bytes));
    }

    archive::BlockCache cache(folder);
    const QString made = m_dir.filePath("made.scf");
    for (const int threads : {1, 4}) {
        QCOMPARE(cache.Load(previous), reused > 0);
        archive::WriteArchive(m_data, made, m_progress, threads, &cache);
        QVERIFY(ReadFile(made) == ReadFile(fresh));
        QCOMPARE(cache.Reused(), qint64(reused));
    }
    const witness::Result r = witness::RunPython(fixture::kPythonReader, {made, m_data});
    QVERIFY2(r.exitCode == 0, r.err.constData());

    // The side file written for the new archive serves the next one: every block is reused.
    QVERIFY(cache.Save(made));
    archive::BlockCache next(folder);
    QVERIFY(next.Load(made));
    const QString again = m_dir.filePath("again.scf");
    archive::WriteArchive(m_data, again, m_progress, 2, &next);
    QCOMPARE(next.Reused(), qint64(4 + kBlocks + 1));
    QVERIFY(ReadFile(again) == ReadFile(fresh));
}

void TestBlockCache::sideFileIsNoDataFile() {
    // An archive saved into a folder with its side file: a backup of that folder leaves the side
    // file out, while a data file of the same suffix is data.
    const QString folder = m_dir.filePath("holds-archive");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WriteFile(folder + "/REGIS.DBF", RegisterBytes(3 * kBlock)));
    QVERIFY(WriteFile(folder + "/note.blk", "not ours"));
    archive::BlockCache cache(folder);
    const QString inside = folder + "/copie.scf";
    archive::WriteArchive(folder, m_dir.filePath("tmp.scf"), m_progress, 2, &cache);
    QVERIFY(QFile::copy(m_dir.filePath("tmp.scf"), inside));
    QVERIFY(cache.Save(inside));
    QStringList files;
    QVERIFY(backup::ListDataFiles(folder, &files));
    QCOMPARE(files, (QStringList{inside, folder + "/note.blk", folder + "/REGIS.DBF"}));
}

QTEST_GUILESS_MAIN(TestBlockCache)
#include "test_block_cache.moc"
