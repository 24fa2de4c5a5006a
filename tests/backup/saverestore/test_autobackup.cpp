/*
 * Runs the automatic backup, and in one case the plain save, on a small made-up data folder, then
 * checks three things: the archive on disk, the messages shown, and what is left behind. Each test
 * builds its own program folder and queues one answer for each message it expects, so an extra
 * message fails the test and a missing one shows in the recorded texts or the unused answers.
 * Faults come in through the file steps passed as the last argument; calls without them use the
 * real file operations. Archive contents are judged by the Python reader.
 */
#include "backup/AutoBackup.h"
#include "backup/BlockCache.h"
#include "backup/Restore.h"
#include "platform/base/Error.h"
#include "tests/backup/saverestore/Fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// Compared in full, the leading carriage return included, so a change of wording in the program
// has to be made here too.
const QString kRemoteQuestion = QStringLiteral("\rDoriti sa transmiteti salvarea si pe Server?");
const QString kFailed = QStringLiteral("\rEroare la salvare!");

// Hidden entries are listed as well, so a leftover file cannot go unnoticed. A folder that does
// not exist also gives an empty list.
QStringList Entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The temporary folder's disk has less room than the register: the copy of REGIS.DBF for the
// archive stops half way, every other file fits.
class RegisterDoesNotFit : public FileSteps {
public:
    // The added slash keeps a folder whose name merely begins like the temporary one from
    // matching.
    explicit RegisterDoesNotFit(const QString& temp) : m_temp(temp + '/') {}
    // Half of the data really lands in the file before the failure is reported, so the clean-up
    // has a partial copy to deal with. Each write to a REGIS.DBF at any depth below the temporary
    // folder fails this way; the original in the data folder is not touched.
    bool Write(QFileDevice& out, const char* data, qint64 length, QString* error) override {
        if (out.fileName().startsWith(m_temp) && out.fileName().endsWith("/REGIS.DBF")) {
            out.write(data, length / 2);
            if (error)
                *error = QStringLiteral("No space left on device");
            return false;
        }
        return FileSteps::Write(out, data, length, error);
    }

private:
    QString m_temp;
};

} // namespace

// Qt Test runs the private slots in the order declared here, and a slot ending in _data supplies
// the rows for the test of the same name.
class TestAutoBackup : public QObject {
    Q_OBJECT
private slots:
    void NamesOfTheDay();
    void ArchiveMatchesTheDataFolder();
    void NextBackupIsTheFreshOne();
    void LeftOutFilesAreTold();
    void FailuresLeaveNoBackupBehind_data();
    void FailuresLeaveNoBackupBehind();
    void RegisterThatCannotBeCopiedFailsTheBackup_data();
    void RegisterThatCannotBeCopiedFailsTheBackup();
};

// The name is day, month and year followed by a counter, so 5 March 2027 gives 05032027_0, then _1
// and _2. The calls build on each other: each finds the files the earlier ones left.
void TestAutoBackup::NamesOfTheDay() {
    ProgramFolder pf;
    pf.FillData();
    const QString folder = pf.Root() + QStringLiteral("/saves/auto");
    FakeDesktop desktop; // 5 March 2027
    SilentProgress progress;
    QStringList sent;
    const auto remote = [&](const QString& archive) { sent << archive; };

    // The folder is made when missing; No to the remote question sends nothing.
    desktop.answers = {MessageResult::No};
    QCOMPARE(backup::RunAutomaticBackup(pf.folders, folder, desktop, progress, remote), folder + "/05032027_0.scf");
    QCOMPARE(desktop.messages.last().title, QStringLiteral("Copie la Distanta"));
    QCOMPARE(desktop.messages.last().text, kRemoteQuestion);
    QCOMPARE(desktop.messages.last().kind, MessageKind::Confirmation);
    QCOMPARE(desktop.messages.last().buttons, MessageButtons(MessageButton::Yes | MessageButton::No));
    QVERIFY(sent.isEmpty());

    // Yes opens the remote window with the new archive; Esc counts as No.
    desktop.answers = {MessageResult::Yes};
    // The archive is already finished when the question is asked, so the answer decides only
    // whether `remote` is called, not whether the backup stays.
    QCOMPARE(backup::RunAutomaticBackup(pf.folders, folder, desktop, progress, remote), folder + "/05032027_1.scf");
    QCOMPARE(sent, QStringList{folder + "/05032027_1.scf"});
    desktop.answers = {MessageResult::Cancel};
    QCOMPARE(backup::RunAutomaticBackup(pf.folders, folder, desktop, progress, remote), folder + "/05032027_2.scf");
    QCOMPARE(sent.size(), 1);

    // The lowest free number is taken, also when the taken one differs in letter case; a leftover
    // partial file does not count as a backup; another day starts at 0.
    QVERIFY(QFile::remove(folder + "/05032027_0.scf"));
    QVERIFY(QFile::rename(folder + "/05032027_1.scf", folder + "/05032027_1.SCF"));
    // The folder listing compared below has no .part file, so this leftover must be gone once
    // backup _3 has been made.
    WriteFile(folder + "/05032027_3.scf.part", "left by a failed backup");
    // At this point _0 is free, _1 is taken as .SCF and _2 is taken, so the first call gets 0 and
    // the second skips to 3. The third answer serves the call made on the other day.
    desktop.answers = {MessageResult::No, MessageResult::No, MessageResult::No};
    QCOMPARE(backup::RunAutomaticBackup(pf.folders, folder, desktop, progress, remote), folder + "/05032027_0.scf");
    QCOMPARE(backup::RunAutomaticBackup(pf.folders, folder, desktop, progress, remote), folder + "/05032027_3.scf");
    desktop.today = QDate(2027, 12, 31);
    QCOMPARE(backup::RunAutomaticBackup(pf.folders, folder, desktop, progress, remote), folder + "/31122027_0.scf");
    // Only the newest backup keeps its block digests beside it, for the next one.
    QCOMPARE(Entries(folder), (QStringList{"05032027_0.scf", "05032027_1.SCF", "05032027_2.scf", "05032027_3.scf",
                                           "31122027_0.scf", "31122027_0.scf.blk"}));

    // A backup folder removed while the program ran is made again.
    QVERIFY(QDir(pf.Root() + "/saves").removeRecursively());
    // The desktop's day is still 31 December, and with the earlier archives deleted the counter
    // begins at 0 again.
    desktop.answers = {MessageResult::No};
    QCOMPARE(backup::RunAutomaticBackup(pf.folders, folder, desktop, progress, remote), folder + "/31122027_0.scf");
    // An answer left over would mean that the question was not asked.
    QVERIFY(desktop.answers.empty());
}

// DataFilesOf skips empty files and subfolders, so the comparison also demands that gol.txt and
// sub/kept.txt are not in the archive.
void TestAutoBackup::ArchiveMatchesTheDataFolder() {
    ProgramFolder pf;
    pf.FillData();
    const QMap<QString, QByteArray> data = DataFilesOf(pf.folders.data);
    FakeDesktop desktop;
    SilentProgress progress;
    desktop.answers = {MessageResult::No};
    const QString archive = backup::RunAutomaticBackup(pf.folders, pf.Root() + "/auto", desktop, progress, {});
    QVERIFY(!archive.isEmpty());

    QMap<QString, QByteArray> members;
    QString error;
    QVERIFY2(ReadArchiveWithPython(archive, &members, &error), qPrintable(error));
    QMap<QString, QByteArray> expected = data;
    // The index file is left out of the archive, so the flag at byte 28 that announces it has to
    // be cleared in the archived table; FillData sets it to 1.
    expected.remove(QStringLiteral("REGIS.MDX"));
    expected[QStringLiteral("REGIS.DBF")][28] = 0; // the production index is not carried over
    QCOMPARE(members, expected);
    // The flag is cleared only in the archived copy: the live table and its index must come
    // through unchanged.
    QCOMPARE(DataFilesOf(pf.folders.data), data);
}

// Makes three backups: the first leaves digests, the second can use them, and the third has none
// to use. The second and third see the same data, so their archives must be equal.
void TestAutoBackup::NextBackupIsTheFreshOne() {
    // The backup after a day's work, made beside the previous one and its block digests, is the
    // backup made without them, byte for byte.
    ProgramFolder pf;
    pf.FillData();
    QByteArray journal;
    for (int row = 0; journal.size() < 1500000; ++row)
        journal += "Inregistrarea " + QByteArray::number(row) + " | Cerere | Primaria " + QByteArray::number(row % 41) +
                   "\r\n";
    WriteFile(pf.folders.data + "/Jurnal.txt", journal);
    FakeDesktop desktop;
    SilentProgress progress;
    const QString folder = pf.Root() + "/auto";
    desktop.answers = {MessageResult::No, MessageResult::No, MessageResult::No};
    const QString first = backup::RunAutomaticBackup(pf.folders, folder, desktop, progress, {});

    // One byte changes in place and a line is added at the end, which leaves long unchanged
    // stretches on both sides of the edit as well as a tail the first backup never saw.
    journal[700000] = '#';
    journal += "Inregistrarea noua | Adresa | Prefectura\r\n";
    WriteFile(pf.folders.data + "/Jurnal.txt", journal);
    const QString second = backup::RunAutomaticBackup(pf.folders, folder, desktop, progress, {});
    // The digests move on with each backup: those of the first are gone, and those of the second
    // exist and can be loaded.
    QVERIFY(!QFileInfo::exists(archive::BlockFileName(first)));
    QVERIFY(archive::BlockCache(pf.folders.data).Load(second));

    // The first backup's digests are already gone, so removing these forces the next backup to
    // start from nothing.
    QVERIFY(QFile::remove(archive::BlockFileName(second)));
    const QString fresh = backup::RunAutomaticBackup(pf.folders, folder, desktop, progress, {});
    QVERIFY(ReadFile(second) == ReadFile(fresh));
    QMap<QString, QByteArray> members;
    QString error;
    QVERIFY2(ReadArchiveWithPython(second, &members, &error), qPrintable(error));
    // Equal archives could still both be wrong, so the journal is also read back and compared with
    // what was written.
    QCOMPARE(members.value("Jurnal.txt"), journal);
}

// A file left out is no failure: the backup still returns its archive. The warning must come
// first, because the answers are taken in order, Ok for it and No for the remote question.
void TestAutoBackup::LeftOutFilesAreTold() {
    // What the backup at exit leaves out is named before the remote question.
    ProgramFolder pf;
    pf.FillData();
    WriteFile(pf.folders.data + "/Scriptorelia.set.tmp", "a settings commit at work");
    FakeDesktop desktop;
    SilentProgress progress;
    desktop.answers = {MessageResult::Ok, MessageResult::No};
    QVERIFY(!backup::RunAutomaticBackup(pf.folders, pf.Root() + "/auto", desktop, progress, {}).isEmpty());
    QCOMPARE(desktop.Texts(),
             (QStringList{"\rFisierele urmatoare din datele programului nu sunt in salvare:\rScriptorelia.set.tmp "
                          "(este un fisier de lucru al programului, nu date)",
                          kRemoteQuestion}));
    QCOMPARE(desktop.messages[0].title, QStringLiteral("Salvare automata"));
    QCOMPARE(desktop.messages[0].kind, MessageKind::Warning);
}

// `fault` selects the set-up in the test, and `texts` lists the messages expected, in order. Empty
// data is the one case that shows two.
void TestAutoBackup::FailuresLeaveNoBackupBehind_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("texts");
    const QStringList failed{kFailed};
    QTest::newRow("disk full while copying") << "disk-full" << failed;
    QTest::newRow("rename refused") << "rename" << failed;
    QTest::newRow("folder cannot be made") << "folder-is-a-file" << failed;
    QTest::newRow("nothing to archive") << "empty-data" << QStringList{"Nu pot scrie pe harddisk!!", kFailed};
}

void TestAutoBackup::FailuresLeaveNoBackupBehind() {
    QFETCH(QString, fault);
    QFETCH(QStringList, texts);
    ProgramFolder pf;
    QString folder = pf.Root() + QStringLiteral("/auto");
    QDir().mkpath(folder);
    FaultySteps steps;
    // The only file has no content, so there is nothing to put in an archive.
    if (fault == QLatin1String("empty-data")) {
        WriteFile(pf.folders.data + "/gol.txt", QByteArray());
    } else {
        pf.FillData();
    }
    if (fault == QLatin1String("disk-full")) {
        // The copy of the data (all but the index) fits; the archive, larger than 40 bytes, does
        // not fit beside it in the backup folder.
        qint64 copied = 0;
        for (const QByteArray& content : DataFilesOf(pf.folders.data))
            copied += content.size();
        // Copying all but the index uses up everything except the 40 spare bytes. The archive
        // cannot fit in those: its count takes 4 bytes, and the name and size fields of REGIS.DBF,
        // ini.mpg and Tip.txt take 17, 15 and 15, which makes 51 before any compressed data.
        steps.writeBudget = copied - ReadFile(pf.folders.data + "/REGIS.MDX").size() + 40;
    }
    // The archive is written under a name ending in .part and renamed when complete, so refusing
    // that rename fails the backup at its last moment, with the data already written.
    if (fault == QLatin1String("rename"))
        steps.refuseRename = [](const QString& from, const QString&) { return from.endsWith(".part"); };
    if (fault == QLatin1String("folder-is-a-file")) {
        WriteFile(pf.Root() + "/blocked", "a file where the folder should be");
        // A folder cannot be created below a plain file, so making the backup folder fails even
        // for root.
        folder = pf.Root() + "/blocked/auto";
    }

    FakeDesktop desktop;
    SilentProgress progress;
    bool remoteOpened = false;
    // One Ok for each expected message and nothing for the remote question, which must not be
    // asked after a failure.
    desktop.answers = std::deque<MessageResult>(texts.size(), MessageResult::Ok);
    QCOMPARE(backup::RunAutomaticBackup(
                 pf.folders, folder, desktop, progress, [&](const QString&) { remoteOpened = true; }, &steps),
             QString());
    QCOMPARE(desktop.Texts(), texts);
    QCOMPARE(desktop.messages.last().title, QStringLiteral("Salvare automata"));
    QCOMPARE(desktop.messages.last().kind, MessageKind::Error);
    QVERIFY(!remoteOpened);
    // In the skipped case the backup folder never came to exist, so there is nothing to list.
    if (fault != QLatin1String("folder-is-a-file"))
        QCOMPARE(Entries(folder), QStringList());

    // The next backup, with the cause gone, takes _0.
    if (fault == QLatin1String("empty-data"))
        pf.FillData();
    if (fault == QLatin1String("folder-is-a-file"))
        folder = pf.Root() + "/auto";
    // No faulty steps are passed this time. Getting _0 shows that the failed attempt did not use
    // up a number.
    desktop.answers = {MessageResult::No};
    QCOMPARE(backup::RunAutomaticBackup(pf.folders, folder, desktop, progress, {}), folder + "/05032027_0.scf");
}

// The same fault is met through both entry points, which report it differently: the automatic
// backup shows a message and returns an empty name, while SaveDatabase throws.
void TestAutoBackup::RegisterThatCannotBeCopiedFailsTheBackup_data() {
    QTest::addColumn<bool>("atExit");
    QTest::newRow("at exit") << true;
    QTest::newRow("save") << false;
}

void TestAutoBackup::RegisterThatCannotBeCopiedFailsTheBackup() {
    // An archive without the register is no backup.
    QFETCH(bool, atExit);
    ProgramFolder pf;
    pf.FillData();
    RegisterDoesNotFit steps(pf.folders.temp);
    FakeDesktop desktop;
    RecordingProgress progress;
    if (atExit) {
        const QString folder = pf.Root() + QStringLiteral("/auto");
        desktop.answers = {MessageResult::Ok};
        QCOMPARE(backup::RunAutomaticBackup(pf.folders, folder, desktop, progress, {}, &steps), QString());
        // The failure's own reason follows: the user learns which file and why.
        QCOMPARE(desktop.Texts().size(), 1);
        QVERIFY2(desktop.Texts().at(0).startsWith(kFailed + "\rNu pot copia fisierul ") &&
                     desktop.Texts().at(0).contains("REGIS.DBF") &&
                     desktop.Texts().at(0).endsWith("No space left on device"),
                 qPrintable(desktop.Texts().at(0)));
        QCOMPARE(Entries(folder), QStringList());
    } else {
        const QString saved = pf.Root() + QStringLiteral("/copie.scf");
        // The target already holds an older archive, which a failed save must leave intact; it is
        // compared again after the exception.
        WriteFile(saved, "the archive saved yesterday");
        try {
            backup::SaveDatabase(pf.folders, saved, progress, &steps);
            // QFAIL returns from the test and throws nothing, so the catch below cannot swallow
            // it.
            QFAIL("the save reported success");
        } catch (const sc::Error& e) {
            QVERIFY2(e.Message().contains("REGIS.DBF") && e.Message().contains("No space left on device"),
                     qPrintable(e.Message()));
        }
        QCOMPARE(ReadFile(saved), QByteArray("the archive saved yesterday"));
    }
    // Checked for both entry points: the progress window has to be hidden on the error path too,
    // including when the failure leaves as an exception.
    QVERIFY(!progress.visible);
    // No copy, scratch file or partial archive stays in the temporary folder.
    QCOMPARE(QDir(pf.folders.temp).entryList({"SaveRA*"}, QDir::Dirs), QStringList());
    // A missing TmpRA folder passes as well, since listing it gives nothing.
    QCOMPARE(QDir(pf.folders.temp + "/TmpRA").entryList(QDir::Files), QStringList());
}

// Starts a QCoreApplication without a graphical interface, which is enough because FakeDesktop
// stands in for the windows. The .moc include is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(TestAutoBackup)
#include "test_autobackup.moc"
