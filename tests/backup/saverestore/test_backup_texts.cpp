// The save and restore texts go through the translation loaded at start-up: under a marking
// translation every text a person sees shows marked, and the values put into it (paths, file
// names, offsets) unmarked.
#include "backup/Archive.h"
#include "backup/Restore.h"
#include "backup/Unit6.h"
#include "tests/backup/saverestore/Fixture.h"
#include "tests/support/Controls.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

using controls::Find;

namespace {

// Wraps a text in the guillemets the tests expect from the marking translation. Calls nest when a
// translated text is put into another translated sentence: M(M("member count") + " cut short at
// offset 0") expects two opening marks at the front and one closing mark after "count".
QString M(const QString& source) {
    return QStringLiteral("\u00AB") + source + QStringLiteral("\u00BB");
}

QStringList Titles(const FakeDesktop& desktop) {
    QStringList titles;
    for (const FakeDesktop::Shown& m : desktop.messages)
        titles << m.title;
    return titles;
}

// An archive of one member "Tip.txt", written by our own writer.
QString OneMemberArchive(const ProgramFolder& pf) {
    const QString source = pf.Root() + QStringLiteral("/src");
    QDir().mkpath(source);
    WriteFile(source + QStringLiteral("/Tip.txt"), "types");
    const QString archive = pf.Root() + QStringLiteral("/one.scf");
    SilentProgress progress;
    WriteArchive(source, archive, progress);
    return archive;
}

} // namespace

class TestBackupTexts : public QObject {
    Q_OBJECT

private slots:
    void windowAndSave();
    void restoreMessages();
    void archiveReasons();
};

void TestBackupTexts::windowAndSave() {
    // Made before the form, so captions set while the form is being built already go through the
    // translation.
    MarkingTranslation marking;
    ProgramFolder pf;
    pf.FillData();
    FakeDesktop desktop;
    RecordingProgress progress;
    TForm6 form(pf.folders, desktop, progress);
    QCOMPARE(form.windowTitle(), M("Salveaza / Incarca baza de date"));
    QCOMPARE(Find<QPushButton>(form, "SaveBut")->text(), M("Salveaza o copie a datelor"));
    QCOMPARE(Find<QPushButton>(form, "LoadBut")->text(), M("Incarca o salvare anterioara"));
    QCOMPARE(Find<QPushButton>(form, "ServBut")->text(), M("Copie / Recupereaza date la Distanta"));

    // Refused in the data folder; then over an older save, with a link left out of it.
    const QString saved = pf.Root() + QStringLiteral("/copie.scf");
    WriteFile(saved, "an older save");
    QString told;
#ifndef Q_OS_WIN
    // The link points at the older save outside the data folder, so it is the one entry of the
    // data folder the save has to leave out and name.
    QVERIFY(QFile::link(saved, pf.folders.data + QStringLiteral("/legatura.txt")));
    // Heading and reason are two translated texts, each in its own marks; the file name and the
    // brackets around the reason stay outside both.
    told = M("\rFisierele urmatoare din datele programului nu sunt in salvare:\r") + QStringLiteral("legatura.txt (") +
           M("este o legatura catre alt fisier, nu un fisier") + QStringLiteral(")");
#endif
    // One name for each press of the save button: the first lies in the data folder and is
    // refused, the second is accepted.
    desktop.fileNames = {pf.folders.data + QStringLiteral("/copie.scf"), saved};
    // In order: the refusal, the replace question, the success message, the remote copy question.
    desktop.answers = {MessageResult::Ok, MessageResult::Yes, MessageResult::Ok, MessageResult::No};
    // The refusal leaves the window open for the second press, and the successful save closes it,
    // so no Esc is needed to end the modal loop.
    desktop.onModal = [](QDialog* window) {
        for (int i = 0; i < 2 && window->isVisible(); ++i)
            QTest::mouseClick(Find<QPushButton>(*window, "SaveBut"), Qt::LeftButton);
    };
    QVERIFY(!form.ShowSaveRestore());
    QCOMPARE(desktop.dialogTitles, (QStringList{M("Unde salvam datele ?"), M("Unde salvam datele ?")}));
    QCOMPARE(Titles(desktop),
             (QStringList{M("Salvare date"), M("Atentionare"), M("Informatie"), M("Copie la Distanta")}));
    // The path sits inside the marks of its sentence but has none of its own. The list of left out
    // files is appended after the closing mark of the success message, as a text translated apart
    // from it.
    QCOMPARE(desktop.Texts(), (QStringList{M("\rNu puteti salva aici!"),
                                           M("\rVreti sa inlocuiti salvarea " + QDir::toNativeSeparators(saved) + "?"),
                                           M("\rSalvare incheiata cu succes !") + told,
                                           M("\rDoriti sa transmiteti salvarea si pe Server?")}));
    QCOMPARE(progress.texts, (QStringList{M("Pregatesc datele..."), M("Salvez datele...")}));
}

void TestBackupTexts::restoreMessages() {
    MarkingTranslation marking;
    ProgramFolder pf;
    pf.FillData();
    FakeDesktop desktop;
    RecordingProgress progress;

    // The titles kept as constants are translated where they are shown.
    const QString damaged = pf.Root() + QStringLiteral("/damaged.scf");
    // The length is given because the bytes contain zeros: 4 for a count of 1, 4 for a name length
    // of 5, 5 for "a.txt", 13 in all. The file ends where the member's content should follow.
    WriteFile(damaged, QByteArray("\x01\0\0\0\x05\0\0\0a.txt", 13));
    desktop.answers = {MessageResult::Ok, MessageResult::Ok, MessageResult::Ok};
    // This archive is whole but holds only Tip.txt, so it is refused for lacking the register, not
    // for damage.
    QVERIFY(!backup::RestoreDatabase(pf.folders, OneMemberArchive(pf), desktop, progress));
    QVERIFY(!backup::RestoreDatabase(pf.folders, damaged, desktop, progress));
    // The folder alone, even empty, counts as a restore that has not ended. The same damaged
    // archive now gets another message under another title.
    QVERIFY(QDir().mkpath(pf.folders.data + QStringLiteral("/.restaurare")));
    QVERIFY(!backup::RestoreDatabase(pf.folders, damaged, desktop, progress));
    QCOMPARE(Titles(desktop), (QStringList{M("Restaurare date"), M("Restaurare date"), M("Incarcare date")}));
    QCOMPARE(desktop.Texts(),
             (QStringList{M("\rSalvarea aleasa nu contine tabelul de inregistrari (REGIS.DBF)!\rDatele nu au fost "
                            "modificate."),
                          M("\rRestaurare esuata!"),
                          M("\rO restaurare anterioara a acestor date nu s-a incheiat.\rPorniti programul din nou!")}));
    // Three restores but two texts: the third is refused before any unpacking starts.
    QCOMPARE(progress.texts, (QStringList{M("Desfac baza de date..."), M("Desfac baza de date...")}));
}

void TestBackupTexts::archiveReasons() {
    MarkingTranslation marking;
    ProgramFolder pf;
    QString reason;

    // The name of the field cut short is a text of its own, put into the sentence.
    const QString empty = pf.Root() + QStringLiteral("/empty.scf");
    WriteFile(empty, QByteArray());
    QVERIFY(!archive::VerifyArchive(empty, {}, &reason));
    QCOMPARE(reason, M(M("member count") + " cut short at offset 0"));

    // Two members counted, one present: the member's place comes before the fault.
    const QString archive = OneMemberArchive(pf);
    QByteArray bytes = ReadFile(archive);
    // The first byte is the low byte of the member count, so the count goes from 1 to 2. The one
    // real member still reads whole, and the reader then looks for the second name length exactly
    // at the end of the file, which is why the expected offset is the file's size.
    bytes[0] = 2;
    WriteFile(archive, bytes);
    const QString target = pf.Root() + QStringLiteral("/target");
    QDir().mkpath(target);
    SilentProgress progress;
    QVERIFY(!UnpackArchive(archive, target, progress, &reason));
    QCOMPARE(reason,
             M("member 2 of 2: ") + M(M("name length") + " cut short at offset " + QString::number(bytes.size())));
}

QTEST_MAIN(TestBackupTexts)
#include "test_backup_texts.moc"
