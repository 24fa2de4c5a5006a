/*
 * Drives the save and restore window through its buttons and checks messages, files on disk and
 * the way the window closes. A test queues file names and answers on the fake desktop, sets the
 * presses to make inside the modal loop, then calls ShowSaveRestore, which returns true only after
 * a restore that succeeded. Names and answers are used up in order, so the queues must match the
 * presses. Failing saves are provoked with faulty file steps or a small disk, and these tests call
 * SaveDate directly because it throws.
 */
#include "backup/Unit6.h"
#include "core/Unit7.h"
#include "platform/base/Error.h"
#include "tests/backup/SmallDisk.h"
#include "tests/backup/saverestore/Fixture.h"
#include "tests/support/Controls.h"
#include "tests/support/Witness.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

using controls::Find;

namespace {

const QString kSaved = QStringLiteral("\rSalvare incheiata cu succes !");
const QString kRemoteQuestion = QStringLiteral("\rDoriti sa transmiteti salvarea si pe Server?");
const QString kLoadWarning =
    QStringLiteral("Prin preluarea datelor dintr-o salvare anterioara,\rse sterg datele curente "
                   "si sunt inlocuite cu cele din salvare!\rContinuam operatiunea?");
const QString kRestored = QStringLiteral("\rRestaurare incheiata cu succes !\rVa rog sa porniti programul din nou !");

void Click(QDialog* window, const char* button) {
    auto* b = Find<QPushButton>(*window, button);
    // Leaves this helper, naming the button, before the click could reach a null pointer.
    QVERIFY2(b, button);
    QTest::mouseClick(b, Qt::LeftButton);
}

// Presses each button in turn inside the window's modal loop, then Esc when it is still open.
std::function<void(QDialog*)> Press(QList<const char*> buttons) {
    // The list is captured by copy because the function runs later, inside the modal loop. It
    // keeps no position, so one assignment to onModal serves several showings, each starting at
    // the first button.
    return [buttons](QDialog* window) {
        for (const char* b : buttons) {
            // A save that goes through closes the window, and the remaining presses are then
            // dropped.
            if (window->isVisible())
                Click(window, b);
        }
        if (window->isVisible())
            QTest::keyClick(window, Qt::Key_Escape);
    };
}

// The usual setting of these tests. The form comes after the folders, the desktop and the progress
// because members are built in order and it is given all three.
struct Window {
    ProgramFolder pf;
    FakeDesktop desktop;
    RecordingProgress progress;
    TForm6 form{pf.folders, desktop, progress};
    // One entry for each request for the remote window: the archive to send, or an empty string
    // when the window is only to be opened.
    QStringList remote;
    Window() {
        pf.FillData();
        QObject::connect(&form, &TForm6::RemoteBackupWanted, [this](const QString& archive) { remote << archive; });
    }
};

// Bytes that do not compress, so that an archive of them fills a small disk.
QByteArray Noise(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    // A fixed seed gives the same bytes in every run, so the size of the archive made from them
    // does not vary either.
    QRandomGenerator generator(11);
    for (char& c : bytes)
        c = char(generator.generate());
    return bytes;
}

} // namespace

class TestForm6 : public QObject {
    Q_OBJECT
private slots:
    void LooksAndEsc();
    void SaveIntoTheDataFolderRefused();
    void SaveWhereTheProgramDeletesFilesRefused();
    void SaveAddsExtensionAndAsksBeforeReplacing();
    void RoundTrip();
    void LoadDeclinedOrRefused();
    void SaveFailuresKeepTheOldArchive();
    void SaveWithNothingToCopy();
    void ServButOpensTheRemoteWindow();
    void UsersScratchLikeFilesComeBackLinksAreTold();
    void FullDiskIsNamed();
    void FailedSaveReportsOverItsWindow();
};

void TestForm6::LooksAndEsc() {
    Window w;
    QCOMPARE(w.form.windowTitle(), QStringLiteral("Salveaza / Incarca baza de date"));
    const QList<QPair<const char*, QString>> buttons{{"SaveBut", "Salveaza o copie a datelor"},
                                                     {"LoadBut", "Incarca o salvare anterioara"},
                                                     {"ServBut", "Copie / Recupereaza date la Distanta"}};
    for (const auto& [name, caption] : buttons) {
        auto* b = Find<QPushButton>(w.form, name);
        QVERIFY2(b, name);
        QCOMPARE(b->text(), caption);
    }
    // Esc and the close box both end the window with 2 (Cancel).
    w.desktop.onModal = [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); };
    QVERIFY(!w.form.ShowSaveRestore());
    // This 2 is the form's own value, since QDialog::Rejected is 0. Later tests rely on it to tell
    // a window closed by Esc from one closed by a save, which ends with Accepted.
    QCOMPARE(w.form.result(), 2);
    w.desktop.onModal = [](QDialog* d) { d->close(); };
    QVERIFY(!w.form.ShowSaveRestore());
    QCOMPARE(w.form.result(), 2);
}

void TestForm6::SaveIntoTheDataFolderRefused() {
    Window w;
    const auto data = Snapshot(w.pf.folders.data);
    // The data folder written in another letter case, and with a detour through its parent.
    const QString other = w.pf.folders.program + QStringLiteral("/DATA/copie.scf");
    const QString detour = w.pf.folders.program + QStringLiteral("/Temp/../data/copie");
    w.desktop.fileNames = {other, detour};
    w.desktop.answers = {MessageResult::Ok, MessageResult::Ok};
    w.desktop.onModal = Press({"SaveBut", "SaveBut"}); // the window stays open after each refusal
    QVERIFY(!w.form.ShowSaveRestore());
    // The dialog opens both times, so the refusal follows the choice of a file.
    QCOMPARE(w.desktop.dialogTitles, (QStringList{"Unde salvam datele ?", "Unde salvam datele ?"}));
    QCOMPARE(w.desktop.Texts(), (QStringList{"\rNu puteti salva aici!", "\rNu puteti salva aici!"}));
    QCOMPARE(w.desktop.messages[0].title, QStringLiteral("Salvare date"));
    QCOMPARE(w.desktop.messages[0].kind, MessageKind::Error);
    QCOMPARE(w.form.result(), 2); // closed by Esc, not by a save
    QCOMPARE(Snapshot(w.pf.folders.data), data);
}

void TestForm6::SaveWhereTheProgramDeletesFilesRefused() {
    Window w;
    const Folders& f = w.pf.folders;
    for (const QString& made : {f.temp, f.dbWork + "/lucru", w.pf.Bak()})
        QVERIFY(QDir().mkpath(made));
    // Through this link "Arhive/copie.scf" really lies in the temporary folder, though nothing in
    // its name shows it.
    QVERIFY(QFile::link(f.temp, f.program + "/Arhive"));
    // The temporary folder goes at exit, TEMPSQL at start, DataBAK is emptied by a restore.
    const QStringList chosen = {f.temp + "/copie.scf", f.program + "/tempsql/lucru/copie", w.pf.Bak() + "/copie.scf",
                                f.program + "/Arhive/copie.scf"};
    // Four names, four answers and four presses: each refusal uses up one of each and leaves the
    // window open for the next.
    w.desktop.fileNames.assign(chosen.begin(), chosen.end());
    w.desktop.answers.assign(chosen.size(), MessageResult::Ok);
    w.desktop.onModal = Press({"SaveBut", "SaveBut", "SaveBut", "SaveBut"});
    QVERIFY(!w.form.ShowSaveRestore());
    QCOMPARE(
        w.desktop.Texts(),
        QStringList(chosen.size(),
                    QStringLiteral("\rNu puteti salva aici!\rProgramul sterge singur fisierele din acest director!")));
    // The name chosen under tempsql has no extension and would get ".scf" when saved, so both
    // spellings are looked for.
    for (const QString& path : chosen)
        QVERIFY2(!QFileInfo::exists(path) && !QFileInfo::exists(path + ".scf"), qPrintable(path));
    QCOMPARE(w.form.result(), 2);
}

void TestForm6::SaveAddsExtensionAndAsksBeforeReplacing() {
    Window w;
    const QString out = w.pf.Root() + QStringLiteral("/out");
    QDir().mkpath(out);

    // A name without extension gets ".scf"; Yes to the remote question sends the saved file.
    w.desktop.fileNames = {out + "/copie"};
    w.desktop.answers = {MessageResult::Ok, MessageResult::Yes};
    w.desktop.onModal = Press({"SaveBut"});
    QVERIFY(!w.form.ShowSaveRestore());
    const QString saved = out + "/copie.scf";
    QCOMPARE(w.desktop.Texts(), (QStringList{kSaved, kRemoteQuestion}));
    QCOMPARE(w.remote, QStringList{saved});
    // Beside the archive, its block digests for the next save.
    QCOMPARE(QDir(out).entryList(QDir::Files), (QStringList{"copie.scf", "copie.scf.blk"}));
    // Kept to compare with the last save of this test: unchanged data must give the same archive
    // byte for byte.
    const QByteArray archive = ReadFile(saved);

    // No to the replace question changes nothing and keeps the window open.
    WriteFile(saved, "an older save");
    w.desktop.messages.clear();
    w.desktop.fileNames = {saved};
    w.desktop.answers = {MessageResult::No};
    w.desktop.onModal = Press({"SaveBut"});
    QVERIFY(!w.form.ShowSaveRestore());
    QCOMPARE(w.desktop.messages.size(), 1);
    QCOMPARE(w.desktop.messages[0].title, QStringLiteral("Atentionare"));
    QCOMPARE(w.desktop.messages[0].text,
             "\rVreti sa inlocuiti salvarea " + QDir::toNativeSeparators(saved) + QStringLiteral("?"));
    QCOMPARE(w.desktop.messages[0].kind, MessageKind::Warning);
    // Replacing a saved copy destroys it: the question opens on "NU".
    QCOMPARE(w.desktop.messages[0].buttons,
             MessageButtons(MessageButton::Yes | MessageButton::No | MessageButton::FocusNo));
    QCOMPARE(ReadFile(saved), QByteArray("an older save"));

    // Yes replaces it; No to the remote question sends nothing.
    w.desktop.messages.clear();
    // The presses set for the previous showing still apply, so onModal is not assigned again.
    w.desktop.fileNames = {saved};
    w.desktop.answers = {MessageResult::Yes, MessageResult::Ok, MessageResult::No};
    QVERIFY(!w.form.ShowSaveRestore());
    // Skips the replace question, whose text was checked above.
    QCOMPARE(w.desktop.Texts().mid(1), (QStringList{kSaved, kRemoteQuestion}));
    QCOMPARE(ReadFile(saved), archive);
    // Still the one entry from the first save; answering No added nothing.
    QCOMPARE(w.remote.size(), 1);
    // Hidden files are listed too, so a scratch file left behind under a dotted name would show.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), (QStringList{"copie.scf", "copie.scf.blk"}));
    // The working copy of the data was made under TmpRA: the folder may stay, its files may not.
    QCOMPARE(QDir(w.pf.folders.temp).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"TmpRA"});
    QCOMPARE(QDir(w.pf.folders.temp + "/TmpRA").entryList(QDir::Files), QStringList());
}

void TestForm6::RoundTrip() {
    // The archive is read back with Python's zlib, so the format is judged by a second reader and
    // not only by the code that wrote it.
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("zlib")), "python3 zlib");
    Window w;
    // The length 4 is needed because the pattern starts with a zero byte. Repeated 70000 times it
    // makes a member of 280000 bytes.
    WriteFile(w.pf.folders.data + "/Large.bin", QByteArray::fromRawData("\x00\x01\xfe\xff", 4).repeated(70000));
    const QMap<QString, QByteArray> before = DataFilesOf(w.pf.folders.data);
    const QString saved = w.pf.Root() + "/copie.scf";
    w.desktop.fileNames = {saved};
    w.desktop.answers = {MessageResult::Ok, MessageResult::No};
    w.desktop.onModal = Press({"SaveBut"});
    QVERIFY(!w.form.ShowSaveRestore());

    QMap<QString, QByteArray> members;
    QString error;
    QVERIFY2(ReadArchiveWithPython(saved, &members, &error), qPrintable(error));
    QMap<QString, QByteArray> expected = before;
    // The index is not saved. Byte 28 of a dBASE table header says that the table has a production
    // index, so it is cleared in the saved copy; a table still claiming one would come back
    // without its index file.
    expected.remove("REGIS.MDX");
    expected["REGIS.DBF"][28] = 0;
    QCOMPARE(members, expected);
    // The header byte is changed in the copy alone; the table in use keeps its flag and its index.
    QCOMPARE(DataFilesOf(w.pf.folders.data), before); // saving changes nothing
    QCOMPARE(w.progress.texts, (QStringList{"Pregatesc datele...", "Salvez datele..."}));
    QVERIFY(!w.progress.visible);

    // The register changes, then the save comes back.
    WriteFile(w.pf.folders.data + "/REGIS.DBF", "changed table");
    // With the changed register and the removed Tip.txt, this makes the restore overwrite one
    // file, take one away and bring one back.
    WriteFile(w.pf.folders.data + "/added.txt", "added after the save");
    QVERIFY(QFile::remove(w.pf.folders.data + "/Tip.txt"));
    // The state just before the restore, which DataBAK must hold afterwards, added.txt included.
    const QMap<QString, QByteArray> changed = DataFilesOf(w.pf.folders.data);
    w.desktop.messages.clear();
    w.desktop.fileNames = {saved};
    w.desktop.answers = {MessageResult::Yes, MessageResult::Ok};
    w.desktop.onModal = Press({"LoadBut"});
    QVERIFY(w.form.ShowSaveRestore());
    QCOMPARE(w.desktop.dialogTitles.last(), QStringLiteral("Indicati salvarea precedenta Scriptorelia"));
    QCOMPARE(w.desktop.Texts(), (QStringList{kLoadWarning, kRestored}));
    QCOMPARE(w.desktop.messages[0].title, QStringLiteral("Incarcare date"));
    QCOMPARE(w.desktop.messages[0].kind, MessageKind::Warning);
    // Compared with the archive's members and not with the first state: the index is gone and the
    // header byte stays cleared.
    QCOMPARE(DataFilesOf(w.pf.folders.data), members);
    QCOMPARE(DataFilesOf(w.pf.Bak()), changed);
    QCOMPARE(w.progress.texts.last(), QStringLiteral("Desfac baza de date..."));
    QVERIFY(!w.progress.visible);
    // The empty file and the subfolder are not part of the comparisons above, so their survival is
    // checked separately.
    QVERIFY(QFileInfo(w.pf.folders.data + "/gol.txt").exists());
    QVERIFY(QFileInfo(w.pf.folders.data + "/sub/kept.txt").exists());

    // The next show starts with the flag cleared.
    w.desktop.onModal = Press({});
    QVERIFY(!w.form.ShowSaveRestore());
}

void TestForm6::LoadDeclinedOrRefused() {
    Window w;
    const QString empty = w.pf.Root() + "/empty.scf";
    WriteFile(empty, QByteArray(4, '\0')); // member count 0
    const auto data = Snapshot(w.pf.folders.data);
    // No to the warning; Yes and then a cancelled dialog; Yes and an archive without members.
    w.desktop.answers = {MessageResult::No, MessageResult::Yes, MessageResult::Yes, MessageResult::Ok};
    // Two names for three presses, because the declined warning never opens the dialog. The empty
    // name stands for a cancelled dialog.
    w.desktop.fileNames = {QString(), empty};
    w.desktop.onModal = Press({"LoadBut", "LoadBut", "LoadBut"});
    QVERIFY(!w.form.ShowSaveRestore());
    QCOMPARE(w.desktop.Texts(), (QStringList{kLoadWarning, kLoadWarning, kLoadWarning, "\rRestaurare esuata!"}));
    // Both names were used, so the second and third presses did reach the dialog.
    QVERIFY(w.desktop.fileNames.empty());
    QCOMPARE(Snapshot(w.pf.folders.data), data);
    QVERIFY(!QFileInfo::exists(w.pf.Bak()) || QDir(w.pf.Bak()).isEmpty());
}

void TestForm6::SaveFailuresKeepTheOldArchive() {
    Window w;
    const QString saved = w.pf.Root() + "/out/copie.scf";
    WriteFile(saved, "the archive saved yesterday");
    FaultySteps steps;
    // The disk fills while the archive is put in place: the copy of the data (all but the index)
    // still fits.
    qint64 copied = 0;
    for (const QByteArray& content : DataFilesOf(w.pf.folders.data))
        copied += content.size();
    // The budget covers the copy and 10 bytes more. With 1000 bytes of data, 300 of them the
    // index, it is 710: the copy takes 700 and the archive runs out after 10.
    steps.writeBudget = copied - ReadFile(w.pf.folders.data + "/REGIS.MDX").size() + 10;
    w.form.SetFileSteps(&steps);
    // The second target lies in a folder that does not exist. There is nothing to replace there,
    // so a single answer serves both rounds.
    w.desktop.fileNames = {saved, w.pf.Root() + "/missing/folder/copie.scf"};
    w.desktop.answers = {MessageResult::Yes};
    for (int i = 0; i < 2; ++i) {
        // Shown first, so that the check after the failure proves SaveDate hid the window.
        w.form.show();
        // Called directly and not by a click, so the exception reaches the test without passing
        // through Qt's event delivery, which does not support that.
        QVERIFY_THROWS_EXCEPTION(sc::Error, w.form.SaveDate());
        QVERIFY(!w.form.isVisible());
        QVERIFY(!w.progress.visible);
    }
    QCOMPARE(w.desktop.messages.size(), 1); // only the replace question: no success message
    QCOMPARE(ReadFile(saved), QByteArray("the archive saved yesterday"));
    // Neither a half-written archive nor a digest file may be left beside the old save.
    QCOMPARE(QDir(w.pf.Root() + "/out").entryList(QDir::Files | QDir::Hidden), QStringList{"copie.scf"});
    // A save must not create the folders missing from the chosen path.
    QVERIFY(!QFileInfo::exists(w.pf.Root() + "/missing"));
    QCOMPARE(QDir(w.pf.folders.temp).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"TmpRA"});
    QCOMPARE(QDir(w.pf.folders.temp + "/TmpRA").entryList(QDir::Files), QStringList());
    QVERIFY(w.remote.isEmpty());
}

void TestForm6::SaveWithNothingToCopy() {
    ProgramFolder pf;
    // An empty file is not copied, so a data folder holding nothing else counts as having nothing
    // to save.
    WriteFile(pf.folders.data + "/gol.txt", QByteArray()); // only an empty file
    FakeDesktop desktop;
    SilentProgress progress;
    TForm6 form(pf.folders, desktop, progress);
    desktop.fileNames = {pf.Root() + "/copie.scf"};
    desktop.answers = {MessageResult::Ok};
    desktop.onModal = Press({"SaveBut"});
    QVERIFY(!form.ShowSaveRestore());
    QCOMPARE(desktop.Texts(), QStringList{"\rNu pot scrie pe harddisk!!"});
    QCOMPARE(desktop.messages[0].title, QStringLiteral("Salvare"));
    QCOMPARE(form.result(), int(QDialog::Accepted)); // closed by the save, not by Esc
    QVERIFY(!QFileInfo::exists(pf.Root() + "/copie.scf"));
}

void TestForm6::ServButOpensTheRemoteWindow() {
    Window w;
    w.desktop.onModal = Press({"ServBut"});
    QVERIFY(!w.form.ShowSaveRestore());
    // Exactly one request, with an empty path: the remote window is opened without an archive to
    // send.
    QCOMPARE(w.remote, QStringList{QString()});
    QCOMPARE(w.form.result(), int(QDialog::Accepted));
}

void TestForm6::UsersScratchLikeFilesComeBackLinksAreTold() {
    // A user's file named like a writer's scratch file is data: saved and restored. A link is
    // left out, and the success message says so.
    Window w;
    WriteFile(w.pf.folders.data + "/Scrisoare.doc.tmp", "the user's letter");
    WriteFile(w.pf.Root() + "/outside.txt", "not in the data folder");
#ifndef Q_OS_WIN
    QVERIFY(QFile::link(w.pf.Root() + "/outside.txt", w.pf.folders.data + "/legatura.txt"));
    const QString told = QStringLiteral(
        "\rFisierele urmatoare din datele programului nu sunt in salvare:\rlegatura.txt (este o legatura catre alt "
        "fisier, nu un fisier)");
#else
    const QString told;
#endif
    const QString saved = w.pf.Root() + "/copie.scf";
    w.desktop.fileNames = {saved};
    w.desktop.answers = {MessageResult::Ok, MessageResult::No};
    w.desktop.onModal = Press({"SaveBut"});
    QVERIFY(!w.form.ShowSaveRestore());
    QCOMPARE(w.desktop.Texts(), (QStringList{kSaved + told, kRemoteQuestion}));

    // Removed before the load, so finding it afterwards proves that it came out of the archive.
    QVERIFY(QFile::remove(w.pf.folders.data + "/Scrisoare.doc.tmp"));
    w.desktop.messages.clear();
    w.desktop.fileNames = {saved};
    w.desktop.answers = {MessageResult::Yes, MessageResult::Ok};
    w.desktop.onModal = Press({"LoadBut"});
    QVERIFY(w.form.ShowSaveRestore());
    QCOMPARE(w.desktop.Texts(), (QStringList{kLoadWarning, kRestored}));
    QCOMPARE(ReadFile(w.pf.folders.data + "/Scrisoare.doc.tmp"), QByteArray("the user's letter"));
}

void TestForm6::FullDiskIsNamed() {
    // The disk fills while the save puts its archive in place, and while the restore unpacks
    // beside the data folder: both name the system's reason.
    ProgramFolder pf;
    // The disk holds 98304 bytes, while the 200000 bytes of noise do not compress, so neither the
    // archive nor the unpacked file fits. Declared after the program folder, it is destroyed
    // first, while the folder it lies in still exists.
    const SmallDisk disk(pf.Root() + "/disk", 96 * 1024);
    if (!disk.Ready())
        QSKIP(qPrintable(disk.Why()));
    pf.FillData();
    WriteFile(pf.folders.data + "/zgomot.bin", Noise(200000));
    FakeDesktop desktop;
    RecordingProgress progress;
    TForm6 form(pf.folders, desktop, progress);

    desktop.fileNames = {disk.Path() + "/copie.scf"};
    form.show();
    // Caught by hand because the message is examined as well as the type.
    try {
        form.SaveDate();
        QFAIL("the save reported success");
    } catch (const sc::Error& error) {
        QVERIFY2(error.Message().contains("nu mai este spatiu pe disc"), qPrintable(error.Message()));
    }
    QVERIFY(!form.isVisible());
    // SaveDate shows nothing itself; reporting the error is left to its caller.
    QVERIFY(desktop.messages.isEmpty());
    QVERIFY(!QFileInfo::exists(disk.Path() + "/copie.scf"));

    // The archive is made elsewhere; the data folder to restore into lies on the small disk.
    const QString saved = pf.Root() + "/copie.scf";
    desktop.fileNames = {saved};
    desktop.answers = {MessageResult::Ok, MessageResult::No};
    desktop.onModal = Press({"SaveBut"});
    QVERIFY(!form.ShowSaveRestore());
    const QString data = pf.folders.data;
    // The form was built before this change and must still follow it: the second half works only
    // because the form reads these folders when it runs and does not keep a copy from its
    // construction.
    pf.folders.data = disk.Path() + "/Data";
    QVERIFY(QDir().mkpath(pf.folders.data));
    // The register alone is small enough for this disk, so it is the unpacking that runs out of
    // space.
    WriteFile(pf.folders.data + "/REGIS.DBF", ReadFile(data + "/REGIS.DBF"));
    const QMap<QString, QByteArray> before = DataFilesOf(pf.folders.data);
    desktop.messages.clear();
    desktop.fileNames = {saved};
    desktop.answers = {MessageResult::Yes, MessageResult::Ok};
    desktop.onModal = Press({"LoadBut"});
    QVERIFY(!form.ShowSaveRestore());
    QCOMPARE(desktop.Texts().size(), 2);
    const QString failed = desktop.Texts().at(1);
    // Three parts are expected: the failure, the file that did not fit, and the system's reason at
    // the end.
    QVERIFY2(failed.startsWith("\rRestaurare esuata!\rnu pot scrie ") && failed.contains("zgomot.bin") &&
                 failed.endsWith(": nu mai este spatiu pe disc"),
             qPrintable(failed));
    QCOMPARE(DataFilesOf(pf.folders.data), before);
}

void TestForm6::FailedSaveReportsOverItsWindow() {
    // The failure's report opens over the active window: once the save has hidden its window and
    // the progress window, that is again the window the save window was opened from.
    ProgramFolder pf;
    pf.FillData();
    FakeDesktop desktop;
    // The real progress window, not a recording one: it can take the activation too, so it has to
    // be hidden before the report.
    TContor contor;
    TForm6 form(pf.folders, desktop, contor);
    FaultySteps steps;
    steps.writeBudget = 100; // the copy of the data does not fit
    form.SetFileSteps(&steps);
    QWidget opener;
    opener.setObjectName("Form3");
    opener.resize(640, 480);
    opener.show();
    QApplication::setActiveWindow(&opener);
    // Activation arrives through the window system after the call, so the test waits for it;
    // otherwise the opener might not be the window to return to.
    QVERIFY(QTest::qWaitForWindowActive(&opener));

    desktop.fileNames = {pf.Root() + "/copie.scf"};
    bool failed = false;
    QWidget* active = nullptr;
    desktop.onModal = [&](QDialog* window) {
        try {
            form.SaveDate();
        } catch (const sc::Error&) {
            failed = true;
            // Read at the moment of the catch, because closing the dialog below could change which
            // window is active.
            active = QApplication::activeWindow();
        }
        if (window->isVisible())
            window->reject();
    };
    form.ShowSaveRestore();
    QVERIFY(failed);
    QVERIFY(!contor.isVisible());
    // A null pointer becomes "none", so a failure prints a readable name instead of crashing.
    QCOMPARE(active ? active->objectName() : QString("none"), QStringLiteral("Form3"));
}

QTEST_MAIN(TestForm6)
#include "test_form6.moc"
