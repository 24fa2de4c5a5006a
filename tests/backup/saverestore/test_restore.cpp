#include "backup/Archive.h"
#include "backup/DataFiles.h"
#include "backup/Restore.h"
#include "tests/backup/saverestore/Fixture.h"

#include "core/Settings.h"
#include "platform/dbase/Table.h"
#include "store/AddRegistration.h"
#include "store/DocumentTexts.h"
#include "store/Registrations.h"

#include "platform/base/NativeFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

namespace {

const QString kFailed = QStringLiteral("\rRestaurare esuata!");
const QString kDone = QStringLiteral("\rRestaurare incheiata cu succes !\rVa rog sa porniti programul din nou !");
const QString kNoTable =
    QStringLiteral("\rSalvarea aleasa nu contine tabelul de inregistrari (REGIS.DBF)!\rDatele nu au fost modificate.");
const QString kUndone =
    QStringLiteral("\rRestaurarea datelor a fost intrerupta.\rS-au pastrat datele de dinaintea ei.");
const QString kFinished = QStringLiteral(
    "\rRestaurarea datelor a fost intrerupta dupa inlocuirea fisierelor.\rRestaurarea a fost incheiata.");

// An archive of `members` written by our own writer.
QString MakeArchive(const ProgramFolder& pf, const QString& name, const QMap<QString, QByteArray>& members) {
    const QString source = pf.Root() + QStringLiteral("/src-") + name;
    QDir(source).removeRecursively();
    QDir().mkpath(source);
    for (auto it = members.begin(); it != members.end(); ++it)
        WriteFile(source + QLatin1Char('/') + it.key(), it.value());
    const QString archive = pf.Root() + QLatin1Char('/') + name + QStringLiteral(".scf");
    SilentProgress progress;
    WriteArchive(source, archive, progress);
    return archive;
}

QStringList TempEntries(const ProgramFolder& pf) {
    return QDir(pf.folders.temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// What the program folder holds once no restore is under way (the data folder lies in it).
const QStringList kProgramEntries{QStringLiteral("Data"), QStringLiteral("DataBAK"), QStringLiteral("Temp")};

QStringList ProgramEntries(const ProgramFolder& pf) {
    return QDir(pf.folders.program).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// The data folder and DataBAK of a program folder.
struct State {
    QMap<QString, QByteArray> data;
    QMap<QString, QByteArray> bak;
    bool operator==(const State& o) const { return data == o.data && bak == o.bak; }
};

State StateOf(const ProgramFolder& pf) {
    return {Snapshot(pf.folders.data), Snapshot(pf.Bak())};
}

// The register the stop tests restore over, and the archive they restore: it replaces files,
// fills the empty one and adds one.
void FillForStops(ProgramFolder& pf) {
    pf.FillData("A");
    // A register of several copy blocks, so that a stop can also cut its copy to another volume.
    const QString table = pf.folders.data + QStringLiteral("/REGIS.DBF");
    WriteFile(table, ReadFile(table) + QByteArray(600 * 1024, ' '));
    WriteFile(pf.Bak() + QStringLiteral("/old.txt"), "previous restore");
}

const QMap<QString, QByteArray> kStopIncoming{{QStringLiteral("REGIS.DBF"), "table B"},
                                              {QStringLiteral("Tip.txt"), "types B"},
                                              {QStringLiteral("gol.txt"), "no longer empty"},
                                              {QStringLiteral("new.txt"), "only in B"}};

int RestoreIn(const ProgramFolder& pf, const QString& archive, FileSteps& steps) {
    SilentDesktop desktop(MessageResult::Ok);
    SilentProgress progress;
    return backup::RestoreDatabase(pf.folders, archive, desktop, progress, &steps) ? 1 : 2;
}

int RecoverIn(const ProgramFolder& pf, FileSteps& steps) {
    SilentDesktop desktop(MessageResult::Ok);
    return backup::FinishInterruptedRestore(pf.folders, pf.folders.data, desktop, &steps) ? 1 : 2;
}

// A restore left unfinished: no restore starts over it, and the next start puts `before` back.
void ExpectUndoneAtNextStart(const ProgramFolder& pf, const QString& archive, const State& before) {
    FakeDesktop desktop;
    SilentProgress progress;
    desktop.answers = {MessageResult::Ok};
    QVERIFY(!backup::RestoreDatabase(pf.folders, archive, desktop, progress));
    QCOMPARE(desktop.Texts().last(),
             QStringLiteral("\rO restaurare anterioara a acestor date nu s-a incheiat.\rPorniti programul din nou!"));

    desktop.answers = {MessageResult::Ok};
    QVERIFY(backup::FinishInterruptedRestore(pf.folders, pf.folders.data, desktop));
    QCOMPARE(desktop.Texts().last(), kUndone);
    QVERIFY(StateOf(pf) == before);
    QCOMPARE(ProgramEntries(pf), kProgramEntries);
}

} // namespace

class TestRestore : public QObject {
    Q_OBJECT
private slots:
    void EmptyFolderKeepsSubfolders();
    void RestoreReplacesAndKeepsPrevious();
    void RejectedArchiveTouchesNothing_data();
    void RejectedArchiveTouchesNothing();
    void FailureHalfwayPutsEverythingBack_data();
    void FailureHalfwayPutsEverythingBack();
    void StopAtAnyStepLeavesOldOrNew_data();
    void StopAtAnyStepLeavesOldOrNew();
    void UndoThatFailsIsLeftForTheNextStart();
    void StoppedRestoreOfAnEarlierVersionIsUndone();
    void MoveAcrossVolumesAlwaysLeavesAWholeFile();
    void RestoreOfAnotherProgramIsLeftAlone_data();
    void RestoreOfAnotherProgramIsLeftAlone();
    void ProgressCountsBytes();
    void SaveLeavesOutScratchFiles();
    void JournalTravelsWithTheRegister();
    void JournalVolumesTravelTogether();
    void DocumentTextsTravelWithTheData();
};

void TestRestore::EmptyFolderKeepsSubfolders() {
    ProgramFolder pf;
    const QString folder = pf.Root() + QStringLiteral("/f");
    WriteFile(folder + QStringLiteral("/a.txt"), "a");
    WriteFile(folder + QStringLiteral("/empty"), QByteArray());
    WriteFile(folder + QStringLiteral("/.hidden"), "h");
    WriteFile(folder + QStringLiteral("/sub/inner.txt"), "i");
    QVERIFY(backup::EmptyFolder(folder));
    const QMap<QString, QByteArray> left = Snapshot(folder);
    QCOMPARE(left.keys(), (QStringList{QStringLiteral("sub"), QStringLiteral("sub/inner.txt")}));
}

void TestRestore::RestoreReplacesAndKeepsPrevious() {
    ProgramFolder pf;
    pf.FillData("A");
    const QMap<QString, QByteArray> before = DataFilesOf(pf.folders.data);
    WriteFile(pf.Bak() + QStringLiteral("/stale.txt"), "from an older restore");
    WriteFile(pf.Bak() + QStringLiteral("/keepdir/x"), "x");

    // The archive names a file of the data folder in another letter case, and a new one.
    const QMap<QString, QByteArray> first{{QStringLiteral("regis.dbf"), "table B"},
                                          {QStringLiteral("Tip.txt"), "types B"},
                                          {QStringLiteral("new.txt"), "only in B"}};
    const QString archiveB = MakeArchive(pf, QStringLiteral("b"), first);

    FakeDesktop desktop;
    SilentProgress progress;
    desktop.answers = {MessageResult::Ok};
    QVERIFY(backup::RestoreDatabase(pf.folders, archiveB, desktop, progress));
    QCOMPARE(desktop.Texts(), QStringList{kDone});

    // The data folder: exactly the archive's files, plus its empty file and subfolder.
    QCOMPARE(DataFilesOf(pf.folders.data), first);
    QVERIFY(QFileInfo::exists(pf.folders.data + QStringLiteral("/gol.txt")));
    QCOMPARE(ReadFile(pf.folders.data + QStringLiteral("/sub/kept.txt")), QByteArray("in a subfolder A"));
    // DataBAK: the previous non-empty files only; its own subfolder stays.
    QCOMPARE(DataFilesOf(pf.Bak()), before);
    QVERIFY(!QFileInfo::exists(pf.Bak() + QStringLiteral("/gol.txt")));
    QVERIFY(QFileInfo::exists(pf.Bak() + QStringLiteral("/keepdir/x")));
    QCOMPARE(TempEntries(pf), QStringList());

    // A second restore puts the files current at that time into DataBAK, and only those.
    const QMap<QString, QByteArray> second{{QStringLiteral("REGIS.DBF"), "table C"}};
    desktop.answers = {MessageResult::Ok};
    QVERIFY(backup::RestoreDatabase(pf.folders, MakeArchive(pf, QStringLiteral("c"), second), desktop, progress));
    QCOMPARE(DataFilesOf(pf.folders.data), second);
    QCOMPARE(DataFilesOf(pf.Bak()), first);
}

void TestRestore::RejectedArchiveTouchesNothing_data() {
    QTest::addColumn<QByteArray>("archive");
    QTest::addColumn<QString>("text");
    QByteArray valid;
    {
        ProgramFolder pf;
        valid = ReadFile(MakeArchive(pf, QStringLiteral("v"),
                                     {{QStringLiteral("REGIS.DBF"), QByteArray(5000, 'r')},
                                      {QStringLiteral("Tip.txt"), QByteArray(3000, 't')}}));
    }
    QTest::newRow("no member") << QByteArray(4, '\0') << kFailed;
    QTest::newRow("truncated in the second member") << valid.left(valid.size() - 6) << kFailed;
    QByteArray damaged = valid;
    damaged[damaged.size() - 1] = char(damaged[damaged.size() - 1] ^ 0x55); // Adler-32 of the last member
    QTest::newRow("wrong check") << damaged << kFailed;
    QTest::newRow("not an archive") << QByteArray("PK\x03\x04 something else entirely") << kFailed;
    QTest::newRow("empty file") << QByteArray() << kFailed;
    // A whole archive of some other folder: restoring it would leave no register at all.
    {
        ProgramFolder pf;
        QTest::newRow("no registrations table")
            << ReadFile(MakeArchive(pf, QStringLiteral("t"),
                                    {{QStringLiteral("Tip.txt"), "types"},
                                     {QStringLiteral("ini.mpg"), QByteArray(68, 'u')},
                                     {QStringLiteral("REGIS.DBF.bak"), "not the table"}}))
            << kNoTable;
    }
}

void TestRestore::RejectedArchiveTouchesNothing() {
    QFETCH(QByteArray, archive);
    QFETCH(QString, text);
    ProgramFolder pf;
    pf.FillData();
    WriteFile(pf.Bak() + QStringLiteral("/old.txt"), "old");
    const auto data = Snapshot(pf.folders.data);
    const auto bak = Snapshot(pf.Bak());
    const QString path = pf.Root() + QStringLiteral("/bad.scf");
    WriteFile(path, archive);

    FakeDesktop desktop;
    SilentProgress progress;
    desktop.answers = {MessageResult::Ok};
    QVERIFY(!backup::RestoreDatabase(pf.folders, path, desktop, progress));
    QCOMPARE(desktop.messages.size(), 1);
    QCOMPARE(desktop.messages[0].title, QStringLiteral("Restaurare date"));
    QCOMPARE(desktop.messages[0].text, text);
    QCOMPARE(desktop.messages[0].kind, MessageKind::Error);
    QCOMPARE(desktop.messages[0].buttons, MessageButtons(MessageButton::Ok));
    QCOMPARE(Snapshot(pf.folders.data), data);
    QCOMPARE(Snapshot(pf.Bak()), bak);
    QCOMPARE(TempEntries(pf), QStringList());
    QCOMPARE(ProgramEntries(pf), kProgramEntries);
}

void TestRestore::FailureHalfwayPutsEverythingBack_data() {
    // Each case makes one step fail after others have already moved or replaced files.
    QTest::addColumn<QString>("fault");
    QTest::newRow("data file cannot go into DataBAK") << "bak-blocked";
    QTest::newRow("data file held open") << "held-open";
    QTest::newRow("new file cannot be placed") << "new-refused";
    QTest::newRow("incoming name blocked in the data folder") << "data-blocked";
    QTest::newRow("empty file replaced, then a failure") << "empty-replaced";
}

void TestRestore::FailureHalfwayPutsEverythingBack() {
    QFETCH(QString, fault);
    ProgramFolder pf;
    pf.FillData();
    WriteFile(pf.Bak() + QStringLiteral("/old.txt"), "previous restore");
    QMap<QString, QByteArray> incoming{{QStringLiteral("ini.mpg"), QByteArray(20000, 'i')},
                                       {QStringLiteral("REGIS.DBF"), QByteArray(20000, 'r')},
                                       {QStringLiteral("Tip.txt"), QByteArray(20000, 't')},
                                       {QStringLiteral("zz.txt"), QByteArray(20000, 'z')}};
    FaultySteps steps;
    if (fault == QLatin1String("bak-blocked")) {
        QDir().mkpath(pf.Bak() + QStringLiteral("/Tip.txt")); // a folder where the file should go
    } else if (fault == QLatin1String("held-open")) {
        steps.refuseRename = [&](const QString& from, const QString&) {
            return from == pf.folders.data + QStringLiteral("/Tip.txt");
        };
    } else if (fault == QLatin1String("new-refused")) {
        // The third of the new files: two are already in the data folder.
        steps.refuseRename = [&](const QString& from, const QString& to) {
            return to == pf.folders.data + QStringLiteral("/Tip.txt") && from.contains(QStringLiteral("/new/"));
        };
    } else if (fault == QLatin1String("data-blocked")) {
        QDir().mkpath(pf.folders.data + QStringLiteral("/zz.txt"));
    } else {
        incoming.insert(QStringLiteral("gol.txt"), "no longer empty");
        QDir().mkpath(pf.folders.data + QStringLiteral("/zz.txt"));
    }
    const auto data = Snapshot(pf.folders.data);
    const auto bak = Snapshot(pf.Bak());
    const QString archive = MakeArchive(pf, QStringLiteral("in"), incoming);

    FakeDesktop desktop;
    RecordingProgress progress;
    desktop.answers = {MessageResult::Ok};
    QVERIFY(!backup::RestoreDatabase(pf.folders, archive, desktop, progress, &steps));
    QCOMPARE(desktop.Texts(), QStringList{kFailed});
    QVERIFY(!progress.visible);
    QCOMPARE(Snapshot(pf.folders.data), data);
    QCOMPARE(Snapshot(pf.Bak()), bak);
    QCOMPARE(TempEntries(pf), QStringList());
    QCOMPARE(ProgramEntries(pf), kProgramEntries);

    // Once the cause is gone the same archive restores.
    steps = FaultySteps();
    QDir(pf.Bak() + QStringLiteral("/Tip.txt")).removeRecursively();
    QDir(pf.folders.data + QStringLiteral("/zz.txt")).removeRecursively();
    desktop.answers = {MessageResult::Ok};
    QVERIFY(backup::RestoreDatabase(pf.folders, archive, desktop, progress, &steps));
    QCOMPARE(DataFilesOf(pf.folders.data), incoming);
}

void TestRestore::StopAtAnyStepLeavesOldOrNew_data() {
    QTest::addColumn<QString>("layout");
    QTest::newRow("all on one volume") << "one";
    // A network data folder: its files reach DataBAK by copies, and come back the same way.
    QTest::newRow("data folder and its parent on another volume") << "shm";
    // A share mounted at the data folder's own path: nothing beside it is on its volume.
    QTest::newRow("data folder a volume of its own") << "data";
    QTest::newRow("DataBAK on another volume") << "bak";
}

void TestRestore::StopAtAnyStepLeavesOldOrNew() {
#ifndef Q_OS_UNIX
    QSKIP("needs fork() to stop a restore dead");
#endif
    QFETCH(QString, layout);
    const bool mounted = layout == QLatin1String("data") || layout == QLatin1String("bak");
    QString why;
    if (mounted && !PrivateMounts(&why))
        QSKIP(qPrintable("volumes of its own need root and a private mount namespace: " + why));
    // A program folder whose data folder lies in /dev/shm, or with the data folder or DataBAK
    // mounted as a volume of its own. Where volumes can be mounted, the program folder is one
    // too: in memory, the many syncs of the sweep cost nothing.
    struct Place {
        ProgramFolder pf;
        QTemporaryDir volume{QStringLiteral("/dev/shm/sc-restore-XXXXXX")};
        QStringList mounts;
        QString error;
        explicit Place(const QString& layout) {
            if (PrivateMounts(nullptr) && Mount(pf.folders.program)) {
                QDir().mkpath(pf.folders.temp);
                QDir().mkpath(pf.folders.data);
            }
            if (layout == QLatin1String("shm")) {
                pf.folders.data = volume.path() + QStringLiteral("/Data");
                QDir().mkpath(pf.folders.data);
            } else if (layout == QLatin1String("data")) {
                Mount(pf.folders.data);
            } else if (layout == QLatin1String("bak")) {
                Mount(pf.Bak());
            }
            FillForStops(pf);
        }
        bool Mount(const QString& path) {
            if (!MountVolume(path, &error))
                return false;
            mounts.prepend(path);
            return true;
        }
        ~Place() {
            for (const QString& mount : mounts)
                UnmountVolume(mount);
        }
        // No work of the restore left, beside the data folder or in the program folder.
        bool Clean() const {
            const QString beside = QFileInfo(pf.folders.data).absolutePath();
            return ProgramEntries(pf) == kProgramEntries &&
                   (beside == pf.folders.program ||
                    QDir(beside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot) == QStringList{"Data"}) &&
                   QDir(pf.folders.data).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot) ==
                       QStringList{"sub"} &&
                   QDir(pf.Bak()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
        }
    };
    {
        Place probe(layout);
        QVERIFY2(!mounted || probe.mounts.size() == 2, qPrintable(probe.error));
        const bool apart = sc::FileIdOfPath(probe.pf.folders.data).volume != sc::FileIdOfPath(probe.pf.Bak()).volume;
        if (layout == QLatin1String("shm") && (!probe.volume.isValid() || !apart))
            QSKIP("/dev/shm is not another volume here");
        QCOMPARE(apart, layout != QLatin1String("one"));
    }

    // What a restore that runs through leaves.
    ProgramFolder source;
    const QString archive = MakeArchive(source, QStringLiteral("in"), kStopIncoming);
    State before;
    State after;
    {
        Place place(layout);
        before = StateOf(place.pf);
        FileSteps plain;
        QCOMPARE(RestoreIn(place.pf, archive, plain), 1);
        after = StateOf(place.pf);
        QCOMPARE(DataFilesOf(place.pf.folders.data), kStopIncoming);
    }

    // The restore stopped before each of its file steps in turn, and once after its last one;
    // then the next start stopped at each of its own steps in turn, and a start after that.
    int olds = 0;
    int news = 0;
    bool restoreRanThrough = false;
    for (int k = 1; !restoreRanThrough; ++k) {
        bool recoveryRanThrough = false;
        for (int j = 1; !recoveryRanThrough; ++j) {
            std::optional<Place> place(std::in_place, layout);
            StoppingSteps stopRestore;
            stopRestore.stopAt = k;
            auto restore = [&](FileSteps& steps) { return RestoreIn(place->pf, archive, steps); };
            int code = RunInChild(stopRestore, restore);
            if (code == 1) {
                // There is no step k: stop right after the last one instead.
                restoreRanThrough = true;
                place.reset();
                place.emplace(layout);
                stopRestore.stopAt = k - 1;
                stopRestore.after = true;
                code = RunInChild(stopRestore, restore);
            }
            QCOMPARE(code, int(StoppingSteps::kStopped));
            StoppingSteps stopRecovery;
            stopRecovery.stopAt = j;
            code = RunInChild(stopRecovery, [&](FileSteps& steps) { return RecoverIn(place->pf, steps); });
            QVERIFY2(code == 1 || code == StoppingSteps::kStopped, qPrintable(QString::number(code)));
            recoveryRanThrough = code == 1;

            FakeDesktop desktop;
            desktop.answers = {MessageResult::Ok};
            QVERIFY(backup::FinishInterruptedRestore(place->pf.folders, place->pf.folders.data, desktop));
            const State state = StateOf(place->pf);
            const QString where = QStringLiteral("restore stopped at %1, start at %2").arg(k).arg(j);
            QVERIFY2(state == before || state == after, qPrintable(where));
            QVERIFY2(desktop.messages.size() == (recoveryRanThrough ? 0 : 1), qPrintable(where));
            if (!recoveryRanThrough)
                QCOMPARE(desktop.messages[0].text, state == after ? kFinished : kUndone);
            QVERIFY2(place->Clean(), qPrintable(where));
            (state == after ? news : olds)++;
        }
    }
    // Both ends were reached: stops before the swap was complete, and after.
    QVERIFY(olds > 0);
    QVERIFY(news > 0);
}

void TestRestore::UndoThatFailsIsLeftForTheNextStart() {
    ProgramFolder pf;
    FillForStops(pf);
    const State before = StateOf(pf);
    const QString archive = MakeArchive(pf, QStringLiteral("in"), kStopIncoming);
    // The last new file cannot be placed, and a file of DataBAK cannot go back while undoing.
    FaultySteps steps;
    steps.refuseRename = [&](const QString& from, const QString& to) {
        return to == pf.folders.data + QStringLiteral("/Tip.txt") ||
               from == pf.Bak() + QStringLiteral("/Scriptorelia.set");
    };
    FakeDesktop desktop;
    SilentProgress progress;
    desktop.answers = {MessageResult::Ok};
    // The program must end: its data folder is not whole.
    QVERIFY(backup::RestoreDatabase(pf.folders, archive, desktop, progress, &steps));
    QCOMPARE(desktop.Texts(),
             QStringList{kFailed + "\rDatele de dinainte vor fi puse la loc la urmatoarea pornire a programului!"});
    QVERIFY(StateOf(pf) != before);
    ExpectUndoneAtNextStart(pf, archive, before);
}

void TestRestore::StoppedRestoreOfAnEarlierVersionIsUndone() {
    ProgramFolder pf;
    FillForStops(pf);
    const State before = StateOf(pf);
    // What an earlier version left when it was stopped while the data folder's files went into
    // DataBAK: its work folder beside the data folder, DataBAK's own files in DataBAK.anterior.
    const QString work = pf.folders.data + QStringLiteral(".restaurare");
    const QString held = pf.folders.program + QStringLiteral("/DataBAK.anterior");
    WriteFile(work + QStringLiteral("/new/REGIS.DBF"), "table B");
    QDir().mkpath(held);
    QVERIFY(QFile::rename(pf.Bak() + QStringLiteral("/old.txt"), held + QStringLiteral("/old.txt")));
    QVERIFY(QFile::rename(pf.folders.data + QStringLiteral("/REGIS.DBF"), pf.Bak() + QStringLiteral("/REGIS.DBF")));
    WriteFile(work + QStringLiteral("/journal"),
              (QSysInfo::machineHostName() + '\n' + pf.folders.program + QStringLiteral("\nREGIS.DBF")).toUtf8());
    WriteFile(work + QStringLiteral("/phase-bak"), QByteArray());
    WriteFile(work + QStringLiteral("/phase-out"), QByteArray());

    ExpectUndoneAtNextStart(pf, MakeArchive(pf, QStringLiteral("in"), kStopIncoming), before);
    QVERIFY(!QFileInfo::exists(work));
}

void TestRestore::MoveAcrossVolumesAlwaysLeavesAWholeFile() {
#ifndef Q_OS_UNIX
    QSKIP("needs fork() to stop a move dead");
#endif
    ProgramFolder pf;
    QTemporaryDir other(QStringLiteral("/dev/shm/sc-move-XXXXXX"));
    if (!other.isValid() || sc::FileIdOfPath(other.path()).volume == sc::FileIdOfPath(pf.Root()).volume)
        QSKIP("/dev/shm is not another volume here");
    // Three blocks of the copy.
    QByteArray content(600 * 1024, Qt::Uninitialized);
    for (int i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 1000);
    const QString from = other.path() + QStringLiteral("/REGIS.DBF");
    const QString to = pf.folders.program + QStringLiteral("/REGIS.DBF");
    // Stopped before each of its steps in turn, the move leaves the file whole under its final
    // name or only under its old one; nothing else stands under the final name.
    for (int k = 1;; ++k) {
        QFile::remove(to);
        WriteFile(from, content);
        StoppingSteps stop;
        stop.stopAt = k;
        const int code = RunInChild(stop, [&](FileSteps& steps) { return steps.Rename(from, to, nullptr) ? 1 : 2; });
        const QString where = QStringLiteral("stopped at %1").arg(k);
        if (code == 1) {
            QVERIFY2(k > 3, qPrintable(where));
            QCOMPARE(ReadFile(to), content);
            QVERIFY(!QFileInfo::exists(from));
            break;
        }
        QCOMPARE(code, int(StoppingSteps::kStopped));
        if (QFileInfo::exists(to))
            QVERIFY2(ReadFile(to) == content, qPrintable(where));
        else
            QVERIFY2(ReadFile(from) == content, qPrintable(where));
    }
}

void TestRestore::RestoreOfAnotherProgramIsLeftAlone_data() {
    QTest::addColumn<bool>("running");
    QTest::newRow("still running") << true;
    QTest::newRow("stopped on another station") << false;
}

void TestRestore::RestoreOfAnotherProgramIsLeftAlone() {
#ifndef Q_OS_UNIX
    QSKIP("needs fork() to stop a restore dead");
#endif
    QFETCH(bool, running);
    // A shared data folder outside the program folder, and a second station's program folder.
    ProgramFolder pf;
    pf.folders.data = pf.Root() + QStringLiteral("/share/Data");
    FillForStops(pf);
    const QString archive = MakeArchive(pf, QStringLiteral("in"), kStopIncoming);
    StoppingSteps stop;
    stop.stopWhen = [&](const QString&, const QString& to) {
        return to == pf.folders.data + QStringLiteral("/Tip.txt"); // in the middle of the new files
    };
    QCOMPARE(RunInChild(stop, [&](FileSteps& steps) { return RestoreIn(pf, archive, steps); }),
             int(StoppingSteps::kStopped));
    Folders other = Folders::ForProgramFolder(pf.Root() + QStringLiteral("/other"));
    other.data = pf.folders.data;
    const auto share = Snapshot(pf.Root() + QStringLiteral("/share"));
    const auto bak = Snapshot(pf.Bak());

    sc::NativeFile lock;
    if (running) {
        // The restoring program holds its lock.
        QVERIFY(lock.Open(pf.folders.data + QStringLiteral("/.restaurare/lock"), sc::NativeFile::ReadWrite));
        QVERIFY(lock.TryLock(0, 1, true));
    }
    FakeDesktop desktop;
    desktop.answers = {MessageResult::Ok};
    QVERIFY(!backup::FinishInterruptedRestore(running ? pf.folders : other, pf.folders.data, desktop));
    const QString shown = QDir::toNativeSeparators(pf.folders.data);
    QCOMPARE(desktop.Texts(),
             QStringList{running ? "\rDatele din " + shown +
                                       " sunt in curs de restaurare.\rPorniti programul dupa incheierea restaurarii!"
                                 : "\rRestaurarea datelor din " + shown + " pornita pe calculatorul " +
                                       QSysInfo::machineHostName() +
                                       " a fost intrerupta.\rPorniti programul pe acel calculator!"});
    QCOMPARE(Snapshot(pf.Root() + QStringLiteral("/share")), share);
    QCOMPARE(Snapshot(pf.Bak()), bak);

    // The station that ran it puts it back once it runs no more.
    lock.Close();
    desktop.answers = {MessageResult::Ok};
    QVERIFY(backup::FinishInterruptedRestore(pf.folders, pf.folders.data, desktop));
    QCOMPARE(desktop.Texts().last(), kUndone);
    QCOMPARE(ReadFile(pf.folders.data + QStringLiteral("/Tip.txt")), QByteArray("Adresa\r\nCerere\r\nA"));
}

void TestRestore::ProgressCountsBytes() {
    ProgramFolder pf;
    pf.FillData();
    // One large member that compresses poorly, after a small one.
    QByteArray large(3 * 1024 * 1024, Qt::Uninitialized);
    quint32 x = 12345;
    for (char& b : large) {
        x = x * 1103515245u + 12345u;
        b = char(x >> 24);
    }
    const QString archive = MakeArchive(pf, QStringLiteral("big"),
                                        {{QStringLiteral("REGIS.DBF"), large}, {QStringLiteral("Tip.txt"), "types"}});
    FakeDesktop desktop;
    RecordingProgress progress;
    desktop.answers = {MessageResult::Ok};
    QVERIFY(backup::RestoreDatabase(pf.folders, archive, desktop, progress));
    // The bar moves many times in the large member, never back, and ends full.
    QVERIFY2(progress.positions.size() > 10, qPrintable(QString::number(progress.positions.size())));
    QVERIFY(std::is_sorted(progress.positions.begin(), progress.positions.end()));
    QCOMPARE(progress.positions.last(), progress.maximum);
    QCOMPARE(progress.maximum, int(QFileInfo(archive).size()));
    QVERIFY(!progress.visible);
}

void TestRestore::SaveLeavesOutScratchFiles() {
    ProgramFolder pf;
    pf.FillData();
    // Scratch files of writers that stopped, and files that only look alike.
    const QStringList scratch{"REGIS.DBF.4242.tmp", "ini.mpg.77.new", "REGIS.DBF.new", "Scriptorelia.set.tmp"};
    const QStringList kept{"notes.tmp", "plan.new", "raport.2024.tmp", "REGIS.DBF.tmp.txt", "x.7.new"};
    for (const QString& name : scratch + kept)
        WriteFile(pf.folders.data + "/" + name, "bytes of " + name.toLatin1());
    const QString target = pf.Root() + QStringLiteral("/save.scf");
    RecordingProgress progress;
    QCOMPARE(backup::SaveDatabase(pf.folders, target, progress), SaveResult::Saved);
    QMap<QString, QByteArray> members;
    QString error;
    if (!ReadArchiveWithPython(target, &members, &error))
        QFAIL(qPrintable(error));
    for (const QString& name : scratch)
        QVERIFY2(!members.contains(name), qPrintable(name));
    for (const QString& name : kept + QStringList{"REGIS.DBF", "ini.mpg", "Scriptorelia.set", "Tip.txt"})
        QVERIFY2(members.contains(name), qPrintable(name));
}

// A registration numbered `nr` added as the program adds it, with its journal row.
static qint64 AddNumbered(const QString& data, const SettingsFiles& files, qint64 nr,
                          const journal::Options& options = {}) {
    Registration r;
    r.nr = nr;
    r.dinData = QDate(2027, 3, 5);
    const auto table = dbase::Table::Open(regis::TablePath(data));
    return regis::AddRegistration(table, files, NumberingMode::Single, r, {QStringLiteral("ANA"), {}, {}}, options)
        .idRegis;
}

// The registrations of the journal's rows that count (of registration `id` only, unless -1).
static QList<qint64> Journalled(const QString& data, qint64 id = -1) {
    QList<qint64> ids;
    for (const journal::Entry& e : journal::Read(data, {id, {}, {}}))
        ids << e.idregis;
    return ids;
}

void TestRestore::JournalTravelsWithTheRegister() {
    ProgramFolder pf;
    QDir().mkpath(pf.folders.data);
    regis::CreateRegistrationsTable(pf.folders);
    const SettingsFiles files(pf.folders.data, pf.folders.localData);
    auto add = [&](qint64 nr) { return AddNumbered(pf.folders.data, files, nr); };
    auto journalled = [&] { return Journalled(pf.folders.data); };
    const qint64 first = add(1);
    // A backup copies the register before its journal (see store/Journal.h).
    QStringList listed;
    QVERIFY(backup::ListDataFiles(pf.folders.data, &listed));
    const qsizetype registerAt = listed.indexOf(regis::TablePath(pf.folders.data));
    QVERIFY(registerAt >= 0 && registerAt < listed.indexOf(journal::JournalPath(pf.folders.data)));
    const QString archive = pf.Root() + QStringLiteral("/with-journal.scf");
    {
        SilentProgress progress;
        QCOMPARE(backup::SaveDatabase(pf.folders, archive, progress), SaveResult::Saved);
    }
    add(2);
    QCOMPARE(journalled().size(), 2);

    FakeDesktop desktop;
    SilentProgress progress;
    desktop.answers = {MessageResult::Ok};
    QVERIFY(backup::RestoreDatabase(pf.folders, archive, desktop, progress));
    QCOMPARE(journalled(), QList<qint64>{first});

    // An archive from before the journal: the current journal goes to DataBAK with the register,
    // and the next start gives the restored register an empty journal.
    const QString older = MakeArchive(pf, QStringLiteral("older"),
                                      {{QStringLiteral("REGIS.DBF"), ReadFile(regis::TablePath(pf.folders.data))}});
    desktop.answers = {MessageResult::Ok};
    QVERIFY(backup::RestoreDatabase(pf.folders, older, desktop, progress));
    QCOMPARE(journalled(), QList<qint64>());
    regis::CreateRegistrationsTable(pf.folders);
    QCOMPARE(journalled(), QList<qint64>());
    add(3);
    QCOMPARE(journalled().size(), 1);
}

void TestRestore::DocumentTextsTravelWithTheData() {
    ProgramFolder pf;
    QDir().mkpath(pf.folders.data);
    regis::CreateRegistrationsTable(pf.folders);
    auto put = [&](qint64 id, const QString& text) {
        DocumentTexts texts(pf.folders.data);
        DocumentText e;
        e.file.idregis = id;
        e.file.relativePath = QStringLiteral("2026/Scan%1.pdf").arg(id);
        e.text = text;
        texts.Put(e);
    };
    put(1, QStringLiteral("Înștiințare privind ședința"));
    // A compaction's leftover is no data; the texts' file is.
    const QString textsFile = pf.folders.data + QLatin1Char('/') + DocumentTexts::FileName();
    WriteFile(textsFile + QStringLiteral(".new"), "left by a writer that died");
    QStringList listed;
    QVERIFY(backup::ListDataFiles(pf.folders.data, &listed));
    QVERIFY(listed.contains(textsFile));
    QVERIFY(!listed.contains(textsFile + QStringLiteral(".new")));
    const QByteArray saved = ReadFile(textsFile);
    const QString archive = pf.Root() + QStringLiteral("/with-texts.scf");
    {
        SilentProgress progress;
        QCOMPARE(backup::SaveDatabase(pf.folders, archive, progress), SaveResult::Saved);
    }
    put(2, QStringLiteral("scris dupa salvare"));

    FakeDesktop desktop;
    SilentProgress progress;
    desktop.answers = {MessageResult::Ok};
    QVERIFY(backup::RestoreDatabase(pf.folders, archive, desktop, progress));
    QCOMPARE(ReadFile(textsFile), saved);
    DocumentTexts restored(pf.folders.data);
    restored.Refresh();
    QCOMPARE(restored.Identifiers(), std::vector<qint64>{1});
    QCOMPARE(restored.Search(QStringLiteral("instiintare privind sedinta")), std::vector<qint64>{1});
}

void TestRestore::JournalVolumesTravelTogether() {
    // Every journal row in a volume of its own: an archive holds all the volumes and their side
    // files, and a restore puts back those and only those, a later volume going out with the rest.
    ProgramFolder pf;
    QDir().mkpath(pf.folders.data);
    regis::CreateRegistrationsTable(pf.folders);
    const SettingsFiles files(pf.folders.data, pf.folders.localData);
    const journal::Options rowPerVolume{1};
    auto add = [&](qint64 nr) { return AddNumbered(pf.folders.data, files, nr, rowPerVolume); };
    auto journalled = [&](qint64 id = -1) { return Journalled(pf.folders.data, id); };
    const QList<qint64> saved{add(2), add(1)};
    QCOMPARE(journal::VolumePaths(pf.folders.data).size(), 2);
    const QString archive = pf.Root() + QStringLiteral("/volumes.scf");
    {
        SilentProgress progress;
        QCOMPARE(backup::SaveDatabase(pf.folders, archive, progress), SaveResult::Saved);
    }
    QMap<QString, QByteArray> members;
    QString error;
    if (!ReadArchiveWithPython(archive, &members, &error))
        QFAIL(qPrintable(error));
    for (const char* name : {"REGISJUR.DBF", "REGISJUR.IDS", "REGISJUR_0002.DBF", "REGISJUR_0002.IDS"})
        QVERIFY2(members.contains(name), name);
    const qint64 later = add(3);
    QCOMPARE(journalled(later), QList<qint64>{later});

    FakeDesktop desktop;
    SilentProgress progress;
    desktop.answers = {MessageResult::Ok};
    QVERIFY(backup::RestoreDatabase(pf.folders, archive, desktop, progress));
    QCOMPARE(journal::VolumePaths(pf.folders.data).size(), 2);
    QCOMPARE(journalled(), (QList<qint64>{saved[1], saved[0]}));
    QCOMPARE(journalled(later), QList<qint64>());
    const qint64 next = add(3);
    QCOMPARE(journalled(), (QList<qint64>{next, saved[1], saved[0]}));
}

QTEST_GUILESS_MAIN(TestRestore)
#include "test_restore.moc"
