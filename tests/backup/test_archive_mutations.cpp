// A short seeded run of the fuzz harness: thousands of deterministic mutations of a valid archive,
// each unpacked with two read-buffer sizes. Nothing may appear outside the target folder, and the
// buffer size may not change the result.
#include "backup/Archive.h"
#include "core/Desktop.h"
#include "tests/backup/ArchiveFixtures.h"
#include "tests/backup/fuzz/UnpackHarness.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <limits>
#include <random>

using namespace fixture;

// Mutates a small valid archive 3000 times with a seeded generator and unpacks each result twice,
// once with a randomly chosen read buffer and once with the default one. Each run reports whether
// it unpacked, the reason, the files and any breach of the sandbox; a breach fails the test, and
// so does a difference between the two runs. The member offsets come from verifying the unchanged
// archive, so they fit a mutated copy only until its bytes shift.
class TestArchiveMutations : public QObject {
    Q_OBJECT

private slots:
    void mutatedArchivesStayContained();
};

void TestArchiveMutations::mutatedArchivesStayContained() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath("data");
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(WriteFile(folder + "/REGIS.DBF", DbaseTable(30)));
    QVERIFY(WriteFile(folder + "/Tip.txt", "Adresa\r\nCerere\r\n"));
    QVERIFY(WriteFile(folder + "/z.bin", Noise(300, 11)));
    SilentProgress progress;
    WriteArchive(folder, dir.filePath("base.scf"), progress);
    const QByteArray base = ReadFile(dir.filePath("base.scf"));

    // Where the integer fields lie, so that some mutations hit them with telling values.
    QList<qint64> fields{0};
    QList<archive::Member> members;
    QVERIFY(archive::VerifyArchive(dir.filePath("base.scf"), [&](const archive::Member& m) { members << m; }));
    // Adds each member's two integer fields: the name length at its offset and the content size
    // after the name. For a first member REGIS.DBF at offset 4 these are 4 and 4 + 4 + 9 = 17.
    for (const archive::Member& m : members)
        fields << m.offset << m.offset + 4 + m.rawName.size();
    // Small counts, the limits of the type, the archive's own length, and the first member's true
    // size missed by one either way.
    const QList<qint32> values{0,
                               1,
                               -1,
                               2,
                               3,
                               7,
                               256,
                               std::numeric_limits<qint32>::max(),
                               std::numeric_limits<qint32>::min(),
                               qint32(base.size()),
                               members.at(0).size + 1,
                               members.at(0).size - 1};
    const QList<QByteArray> hostileNames{"../escape", "..",       ".",   "a/b",   "..\\escape",
                                         "CON",       "lpt1.txt", "c:x", "/tmp/x"};
    const QList<qint64> bufferSizes{3, 7, 61, 509, 4096, 65536};

    QVERIFY(QDir().mkpath(dir.filePath("work")));
    harness::Sandbox sandbox(dir.filePath("work"));
    // The fixed seed makes the mutation number in a failure message enough to find the case again.
    // Adding or removing a draw changes the mutations after it.
    std::mt19937 random(20240506);
    // Draws from 0 to n - 1, and gives 0 when n is 0 or less.
    auto below = [&](qint64 n) { return n > 0 ? qint64(random() % quint64(n)) : 0; };
    int unpacked = 0;
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        QByteArray bytes = base;
        // About one archive in six. The usual steps still follow, so the name may be damaged
        // again.
        if (below(6) == 0) {
            // A hostile name in place of a member's own, with its length field to match.
            const archive::Member& m = members.at(below(members.size()));
            const QByteArray name = hostileNames.at(below(hostileNames.size()));
            // Replaces the length field and the name together. A name of another length moves what
            // follows, so the later field offsets no longer point at fields in this copy.
            bytes.replace(m.offset, 4 + m.rawName.size(), Int32(qint32(name.size())) + name);
        }
        // One to three steps, each working on the result of the one before.
        for (qint64 steps = 1 + below(3); steps > 0; --steps) {
            const qint64 at = below(bytes.size());
            switch (below(6)) {
            case 0:
                bytes[at] = char(bytes.at(at) ^ (1 << below(8)));
                break;
            case 1:
                bytes[at] = char(random());
                break;
            case 2: {
                const qint64 field = fields.at(below(fields.size()));
                // An earlier step may have cut the archive short of this field.
                if (field + 4 <= bytes.size())
                    bytes.replace(field, 4, Int32(values.at(below(values.size()))));
                break;
            }
            case 3:
                bytes.truncate(at);
                break;
            case 4:
                // Moves the rest back by 1 to 8 bytes, so that the following fields are read from
                // the wrong place.
                bytes.insert(at, Noise(int(1 + below(8)), random()));
                break;
            default:
                // Near the end fewer bytes may be left than asked for; then only those are
                // removed.
                bytes.remove(at, 1 + below(8));
                break;
            }
        }
        const qint64 size = bufferSizes.at(below(bufferSizes.size()));
        const harness::Outcome a = sandbox.Unpack(bytes, size);
        const harness::Outcome b = sandbox.Unpack(bytes, archive::kReadBufferSize);
        QVERIFY2(a.violation.isEmpty(), qPrintable(QStringLiteral("mutation %1: %2").arg(i).arg(a.violation)));
        QVERIFY2(b.violation.isEmpty(), qPrintable(QStringLiteral("mutation %1: %2").arg(i).arg(b.violation)));
        // The reason has to match word for word, and the files as well, also when the archive is
        // refused halfway.
        QVERIFY2(a.unpacked == b.unpacked && a.reason == b.reason && a.files == b.files,
                 qPrintable(QStringLiteral("mutation %1, buffer %2: %3 | %4")
                                .arg(i)
                                .arg(size)
                                .arg(a.reason + a.files, b.reason + b.files)));
        // Picks the counter by the result and adds one to it. A mutated archive can still unpack,
        // for example when its count drops from 3 to 1 and the other members are not read.
        ++(a.unpacked ? unpacked : refused);
    }
    // The mutations must reach both outcomes, or the run proves little.
    QVERIFY(unpacked > 0);
    QVERIFY(refused > 0);
}

QTEST_GUILESS_MAIN(TestArchiveMutations)
#include "test_archive_mutations.moc"
