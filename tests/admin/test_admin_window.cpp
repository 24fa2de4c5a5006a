// The administration window: loading and saving the settings in force, and the folder buttons.
#include "admin/Unit4.h"

#include "core/Desktop.h"
#include "platform/dbase/Table.h"
#include "store/AddRegistration.h"
#include "store/Registrations.h"
#include "tests/support/Witness.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "core/NumarF.h"
#include "tests/support/Controls.h"
#include "tests/support/Files.h"
#include "tests/support/ScriptedDesktop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using controls::Find;
using files::ReadBytes;
using files::WriteBytes;

namespace {

// Shared set-up of the tests. The members are built in declaration order, and that order matters:
// the folders come from the temporary path, the settings files from the folders, and the window is
// handed all of these. Destruction runs backwards, so the window goes before the objects it was
// given and the temporary folder goes last. The window changes folders and inForce in place, which
// lets a test read the effect of a click from the fixture.
struct Fixture {
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    Folders folders = Folders::ForProgramFolder(dir.path());
    SettingsFiles files{folders.data, folders.localData};
    AdminSettings inForce;
    TForm4 window{desktop, folders, files, inForce};
    QStringList captions;
    int ended = 0;

    // The data folder must exist before a test stores settings or puts files in it. The signals
    // are connected here, after the window is built, so captions and ended record what happens
    // from this point on.
    Fixture() {
        QDir().mkpath(folders.data);
        QObject::connect(&window, &TForm4::CaptionsChanged, [this](const QString& o) { captions << o; });
        QObject::connect(&window, &TForm4::ProgramEnding, [this] { ++ended; });
    }
    // Reads back through the settings files, not from inForce, so a test can tell a value that was
    // stored from one merely taken into force.
    QString Setting(const QString& key) const { return files.ReadSetting("CONST", key); }
    QString Local(const QString& key) const { return files.ReadLocalSetting("CONST", key); }
    // Static, so a modal handler without captures can call it. Looking the button up as
    // QAbstractButton lets one helper serve push buttons and tool buttons alike.
    static void Click(QWidget* w, const char* name) {
        QTest::mouseClick(Find<QAbstractButton>(w, name), Qt::LeftButton);
    }
    static QString Caption(QWidget* w, const char* name) { return Find<QLabel>(w, name)->text(); }
};

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the rows for the slot of
// the same name, which then runs once per row. Each test builds its own Fixture, so no settings or
// folders carry over.
class TestAdminWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void saveAndCancel();
    void nextNumberAboveInt32Refused();
    void backupFolder();
    void scansFolder();
    void networkFolder();
    void scansFallbackAtLoading_data();
    void scansFallbackAtLoading();
    void templateOpened();
    void foldersTheProgramEmptiesRefused_data();
    void foldersTheProgramEmptiesRefused();
    void pathsTheSettingsCannotHoldRefused_data();
    void pathsTheSettingsCannotHoldRefused();
    void typesListKeysAndBlankLines();
    void journalOfAPeriod();
};

// Follows the settings through load, cancel and save. Cancelling must bring back the loaded
// values, while saving must change the files, the settings in force and the window captions
// together.
void TestAdminWindow::saveAndCancel() {
    Fixture f;
    f.files.WriteSetting("CONST", "SocDenum", "PRIMARIA");
    f.files.WriteSetting("CONST", "CALESALVARI", "x"); // one character: no backup
    f.files.SetCounter("NRACT", "41");
    f.files.SetCounter("NRACTOUT", "abc");
    f.window.LoadAdminSettings();
    QCOMPARE(f.inForce.nrAct, 41);
    // The stored counter "abc" is not a number, so the next outgoing number falls back to 1.
    QCOMPARE(f.inForce.nrActOut, 1);
    // A backup path of one character counts as none and shows as "-". The server and scans paths
    // were not stored at all and show the same mark.
    QCOMPARE(Fixture::Caption(&f.window, "CaleSalvari"), QString("-"));
    QCOMPARE(Fixture::Caption(&f.window, "CaleServer"), QString("-"));
    QCOMPARE(Fixture::Caption(&f.window, "CaleScanari"), QString("-"));
    QCOMPARE(f.captions, QStringList{"PRIMARIA"});

    // Edits, then "Renunt": nothing stored, the controls reloaded.
    f.desktop.OnModal("Form4", [](QDialog* w) {
        Find<QLineEdit>(w, "SocDenum")->setText("ALTA");
        Fixture::Click(w, "Button2");
    });
    // The handler is queued before this call because its steps act on the window while it is
    // shown; the checks below run once it has closed.
    f.window.ShowAdministration();
    QCOMPARE(f.inForce.socDenum, QString("PRIMARIA"));
    QCOMPARE(Find<QLineEdit>(&f.window, "SocDenum")->text(), QString("PRIMARIA"));

    // Separate registers with the cumulative box ticked before: stored "NU".
    f.desktop.OnModal("Form4", [](QDialog* w) {
        // The name is typed key by key, since the lower-case text has to come out as "SCOALA NR.
        // 1". The box is cleared first, or the keys would be added to "PRIMARIA".
        auto* name = Find<QLineEdit>(w, "SocDenum");
        name->clear();
        QTest::keyClicks(name, "scoala nr. 1");
        // Ticked before the mode changes, because mode 1 hides this box. The tick stays behind in
        // the hidden control, and saving must still store "NU".
        Find<QCheckBox>(w, "Cumulat")->setChecked(true);
        Find<QComboBox>(w, "ModLucru")->setCurrentIndex(1);
        QVERIFY(Find<QWidget>(w, "NrActOut")->isVisible());
        QVERIFY(!Find<QWidget>(w, "Cumulat")->isVisible());
        QCOMPARE(Fixture::Caption(w, "Label3"), QString("Urmeaza numarul de intrare"));
        auto* next = Find<TNumericF>(w, "NrActOut");
        // Selecting the content makes the typed digits replace it. Otherwise 77 would be joined to
        // the 1 that was loaded for the unreadable counter.
        next->selectAll();
        QTest::keyClicks(next, "77");
        Fixture::Click(w, "Button3");
    });
    // The explicit load announced one caption; the two showings add three more with the old name,
    // and the save adds the fifth with the new one.
    f.window.ShowAdministration();
    QCOMPARE(f.Setting("SocDenum"), QString("SCOALA NR. 1"));
    QCOMPARE(f.Setting("MODLUCRU"), QString("1"));
    QCOMPARE(f.Setting("CUMULAT"), QString("NU"));
    // The incoming counter was not edited, so saving must write back the same 41 and not advance
    // it.
    QCOMPARE(f.files.ReadCounter("NRACT"), QString("41"));
    QCOMPARE(f.files.ReadCounter("NRACTOUT"), QString("77"));
    QCOMPARE(f.inForce.modLucru, 1);
    QCOMPARE(f.inForce.socDenum, QString("SCOALA NR. 1"));
    // The saved name retitles the windows at once.
    QCOMPARE(f.captions, QStringList(4, "PRIMARIA") << "SCOALA NR. 1");
}

// The limit is the largest signed 32-bit value: 2147483648 is one too many and 2147483647 is just
// accepted. The refused save leaves the window open with the notice on the field, so the same
// handler can correct the number and save again.
void TestAdminWindow::nextNumberAboveInt32Refused() {
    Fixture f;
    f.desktop.OnModal("Form4", [](QDialog* w) {
        auto* next = Find<TNumericF>(w, "NrAct");
        next->selectAll();
        QTest::keyClicks(next, "2147483648");
        Fixture::Click(w, "Button3");
        QVERIFY(w->isVisible());
        next->selectAll();
        QTest::keyClicks(next, "2147483647");
        Fixture::Click(w, "Button3");
    });
    f.window.ShowAdministration();
    QCOMPARE(f.desktop.Notices().size(), 1);
    QCOMPARE(f.desktop.Notices()[0].text, QString("Numarul urmator nu poate depasi 2147483647!"));
    QCOMPARE(f.desktop.Notices()[0].control, QString("NrAct"));
    QCOMPARE(f.files.ReadCounter("NRACT"), QString("2147483647"));
}

// Five folder choices in one showing: the data folder, its twin in another letter case, a missing
// folder, a good one and a cancelled dialog. The first four bring one message each and the
// cancelled one brings none; switching backups off adds a question and a confirmation, six in
// total.
void TestAdminWindow::backupFolder() {
    Fixture f;
    QTemporaryDir backups;
    const QString otherCase = f.folders.program + "/DATA";
    // Where file names are case-sensitive this is a separate, writable folder. Making it ensures
    // the refusal comes from comparing the names and not from the folder being absent.
    QDir().mkpath(otherCase);
    f.window.LoadAdminSettings();
    f.desktop.AnswerFolder(f.folders.data); // the data folder itself
    f.desktop.AnswerFolder(otherCase);      // and in another letter case, as Windows names it
    f.desktop.AnswerFolder(f.dir.filePath("missing/"));
    f.desktop.AnswerFolder(backups.path() + "/"); // a trailing separator goes
    f.desktop.AnswerFolder(QString());            // cancelled
    // Answers are taken in order: four acknowledgements for the folder choices, Yes to the
    // question about switching backups off, and Ok for its confirmation.
    for (MessageResult r : {MessageResult::Ok, MessageResult::Ok, MessageResult::Ok, MessageResult::Ok,
                            MessageResult::Yes, MessageResult::Ok})
        f.desktop.AnswerMessage(r);
    f.desktop.OnModal("Form4", [&](QDialog* w) {
        Fixture::Click(w, "BitBtn2"); // nothing to switch off yet
        for (int i = 0; i < 5; ++i)
            Fixture::Click(w, "ModiCaleB");
        // The fifth click was cancelled, so the folder accepted by the fourth is still shown,
        // without its trailing separator.
        QCOMPARE(Fixture::Caption(w, "CaleSalvari"), backups.path());
        Fixture::Click(w, "BitBtn2");
        QCOMPARE(Fixture::Caption(w, "CaleSalvari"), QString("-"));
        // Leaves by cancelling on purpose. The folder buttons store their path at once, so the "-"
        // written by the switch-off must survive without a save.
        Fixture::Click(w, "Button2");
    });
    f.window.ShowAdministration();
    QCOMPARE(f.desktop.Notices().size(), 1);
    QCOMPARE(f.desktop.Notices()[0].text, QString("Nu aveti ce sterge."));
    QCOMPARE(f.desktop.Notices()[0].control, QString("CaleSalvari"));
    const auto& m = f.desktop.Messages();
    QCOMPARE(m.size(), 6);
    QCOMPARE(m[0].text, QString("Nu puteti salva in baza de date a programului !\rAlegeti alta cale!"));
    QCOMPARE(m[1].text, m[0].text);
    QCOMPARE(m[2].text, "Nu pot scrie in " + QDir::toNativeSeparators(f.dir.filePath("missing")) +
                            " !\rAlegeti alta cale, unde sa pot scrie!");
    QCOMPARE(m[3].text, "Calea pentru Salvari Automate este acum\r" + QDir::toNativeSeparators(backups.path()) + ".");
    QCOMPARE(m[3].title, QString("Salvari automate"));
    QCOMPARE(m[4].text, QString("Doriti sa dezactivati salvarea automata?"));
    QCOMPARE(m[5].text, QString("Salvarea automata a fost dezactivata!"));
    QCOMPARE(f.Setting("CALESALVARI"), QString("-"));
    QCOMPARE(f.inForce.caleSalvari, QString("-"));
    QVERIFY(QDir(backups.path()).isEmpty()); // the write test leaves nothing behind
}

// The scans path belongs to the station's local settings. A choice takes effect while the window
// is still open, and removing it sends the scans back to the program folder.
void TestAdminWindow::scansFolder() {
    Fixture f;
    QTemporaryDir scans;
    f.window.LoadAdminSettings();
    f.desktop.AnswerFolder(f.folders.program + "/data"); // the data folder in another case
    f.desktop.AnswerFolder(scans.path());
    for (MessageResult r : {MessageResult::Ok, MessageResult::Ok, MessageResult::Yes, MessageResult::Ok})
        f.desktop.AnswerMessage(r);
    f.desktop.OnModal("Form4", [&](QDialog* w) {
        Fixture::Click(w, "BitBtn3");
        Fixture::Click(w, "BitBtn3");
        QCOMPARE(f.folders.scans, scans.path());
        QCOMPARE(f.Local("CALESCANARI"), scans.path());
        Fixture::Click(w, "BitBtn4");
        // A removed scans path shows as empty text, unlike the backup path, which shows "-".
        QCOMPARE(Fixture::Caption(w, "CaleScanari"), QString());
        Fixture::Click(w, "BitBtn4"); // nothing left to remove
        w->reject();
    });
    f.window.ShowAdministration();
    const auto& m = f.desktop.Messages();
    // Message 2, skipped in these checks, is the question answered with Yes before the path is
    // removed.
    QCOMPARE(m[0].text, QString("\rNu puteti stoca scanarile aici!"));
    QCOMPARE(m[1].text, QString("A fost stabilita calea scanarilor!"));
    QCOMPARE(m[3].text, QString("\rCalea scanarilor a fost mutata local!"));
    QCOMPARE(f.desktop.Notices().size(), 1);
    QCOMPARE(f.desktop.Notices()[0].control, QString("CaleScanari"));
    QCOMPARE(f.Local("CALESCANARI"), QString());
    QCOMPARE(f.folders.scans, f.folders.program);
}

void TestAdminWindow::networkFolder() {
    Fixture f;
    QTemporaryDir net;
    f.window.LoadAdminSettings();
    // Upper-cases the whole path, then puts the temporary root back as it was, so just the part
    // below it differs in case. For example /tmp/aB/sub becomes /TMP/AB/SUB and then /tmp/aB/SUB.
    f.desktop.AnswerFolder(f.folders.localData.toUpper().replace(f.dir.path().toUpper(), f.dir.path()));
    f.desktop.AnswerFolder(net.path());
    // Naming the file does not create it. The first choice of the network folder therefore finds
    // no table and is refused; the handler creates the file before choosing the same folder again.
    QFile table(net.path() + "/REGIS.DBF");
    f.desktop.AnswerMessage(MessageResult::Ok, "Acesta este deja directorul local!");
    f.desktop.AnswerMessage(MessageResult::Ok, "Baza de date " + QDir::toNativeSeparators(net.path()) +
                                                   "\rNU este corecta!\rVerificati ce-ati ales!");
    f.desktop.AnswerMessage(MessageResult::Ok, "Conectarea la server a reusit!\rPorniti programul din nou !");
    f.desktop.OnModal("Form4", [&](QDialog* w) {
        Fixture::Click(w, "DelCaleB"); // no server yet
        Fixture::Click(w, "BitBtn1");
        Fixture::Click(w, "BitBtn1");
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.close();
        f.desktop.AnswerFolder(net.path());
        Fixture::Click(w, "BitBtn1");
        // No reject is needed here: a successful connection closes the window by itself, and the
        // ending signal must come exactly once.
        QVERIFY(!w->isVisible()); // the program ends at once
    });
    f.window.ShowAdministration();
    QCOMPARE(f.ended, 1);
    QCOMPARE(f.Local("SERVER"), net.path());
    QCOMPARE(f.desktop.Notices().size(), 1);
    // Nothing left in the queue proves that each scripted folder and message was really asked for.
    QCOMPARE(f.desktop.PendingAnswers(), 0);
}

// Both stored values are unusable, but only the path that looks like a real one is worth a
// message; a single character falls back silently.
void TestAdminWindow::scansFallbackAtLoading_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("message");
    QTest::newRow("one character") << "Q" << false;
    QTest::newRow("missing folder") << "/nowhere/scans" << true;
}

void TestAdminWindow::scansFallbackAtLoading() {
    QFETCH(QString, stored);
    QFETCH(bool, message);
    Fixture f;
    f.files.WriteLocalSetting("CONST", "CALESCANARI", stored);
    if (message)
        f.desktop.AnswerMessage(MessageResult::Ok, "\rCalea scanarilor nu exista!\rAm stabilit-o local!");
    f.window.LoadAdminSettings();
    QCOMPARE(f.folders.scans, f.folders.program);
    QCOMPARE(f.desktop.Messages().size(), message ? 1 : 0);
    // The label keeps the stored text even though the folder in force has become the program
    // folder, so after a fallback the two differ.
    QCOMPARE(Fixture::Caption(&f.window, "CaleScanari"), stored);
}

// The button is pressed before and after the template exists. The list of opened documents must
// hold one entry, which shows that the first press opened nothing.
void TestAdminWindow::templateOpened() {
    Fixture f;
    f.desktop.OnModal("Form4", [&](QDialog* w) {
        Fixture::Click(w, "Button4"); // no template yet: nothing happens
        QFile t(f.folders.data + "/modelr.XLS");
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.close();
        Fixture::Click(w, "Button4");
        w->reject();
    });
    f.window.ShowAdministration();
    QCOMPARE(f.desktop.OpenedDocuments(), QStringList{f.folders.data + "/modelr.XLS"});
}

// Rows of folders that must not hold backups or scans because the program deletes their content or
// keeps its data there. They cover the ways one folder can be named: other letter case, a
// subfolder, a path with "..", and a link.
void TestAdminWindow::foldersTheProgramEmptiesRefused_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("chosen");  // under the program folder; "->" makes a link to Temp
    QTest::addColumn<QString>("refusal"); // "" when taken
    const QString emptied = "Programul sterge singur fisierele din acest director!\rAlegeti alta cale!";
    const QString data = "Nu puteti salva in baza de date a programului !\rAlegeti alta cale!";
    QTest::newRow("Temp") << "ModiCaleB"
                          << "Temp" << emptied;
    // This folder is not created by the test, so the refusal has to come from the path itself,
    // compared without regard to case.
    QTest::newRow("inside Temp, other case, not made yet") << "ModiCaleB"
                                                           << "temp/GMT0" << emptied;
    QTest::newRow("TEMPSQL") << "ModiCaleB"
                             << "TEMPSQL" << emptied;
    QTest::newRow("inside TEMPSQL") << "ModiCaleB"
                                    << "TEMPSQL/x" << emptied;
    QTest::newRow("DataBAK") << "ModiCaleB"
                             << "databak" << emptied;
    // The text passes through Temp but the folder is the data folder. The data refusal is
    // expected, so the path must be resolved before it is compared.
    QTest::newRow("data through ..") << "ModiCaleB"
                                     << "Temp/../Data" << data;
    QTest::newRow("a link to Temp") << "ModiCaleB"
                                    << "->" << emptied;
    // Guards against a bare prefix comparison: "Tempus" begins with "Temp" but is a sibling
    // folder, and must be accepted.
    QTest::newRow("a name that only starts like Temp") << "ModiCaleB"
                                                       << "Tempus"
                                                       << "";
    QTest::newRow("scans in Temp") << "BitBtn3"
                                   << "Temp/scanari"
                                   << "\rNu puteti stoca scanarile aici!";
}

void TestAdminWindow::foldersTheProgramEmptiesRefused() {
    QFETCH(QString, button);
    QFETCH(QString, chosen);
    QFETCH(QString, refusal);
    Fixture f;
    // Making Temp/scanari also makes Temp, which the link row needs as its target. Tempus must
    // exist because a backup folder has to be writable to be accepted.
    for (const QString& made :
         {f.folders.temp + "/scanari", f.folders.dbWork, f.folders.program + "/DataBAK", f.folders.program + "/Tempus"})
        QVERIFY(QDir().mkpath(made));
    QString folder = f.folders.program + "/" + chosen;
    if (chosen == "->") {
        folder = f.folders.program + "/Arhive";
        // The link's own name gives no hint of Temp, so the refusal depends on following the link
        // to its target.
        QVERIFY(QFile::link(f.folders.temp, folder));
    }
    f.window.LoadAdminSettings();
    f.desktop.AnswerFolder(folder);
    f.desktop.AnswerMessage(MessageResult::Ok, refusal);
    f.desktop.OnModal("Form4", [&](QDialog* w) {
        Fixture::Click(w, button.toLatin1());
        w->reject();
    });
    f.window.ShowAdministration();
    // The backup path is kept in the shared settings and the scans path in the local ones, so the
    // button decides where to look.
    const QString stored = button == "ModiCaleB" ? f.Setting("CALESALVARI") : f.Local("CALESCANARI");
    QCOMPARE(stored, refusal.isEmpty() ? folder : QString());
    // The scans folder may equal the choice only when the scans button was used and the choice
    // accepted. For the Tempus row the refusal is empty but the button is the backup one, so false
    // is expected.
    QCOMPARE(f.folders.scans == folder, !refusal.isEmpty() ? false : button == "BitBtn3");
}

void TestAdminWindow::pathsTheSettingsCannotHoldRefused_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("taken");
    // As a Romanian keyboard types them: s and t with comma below, which code page 1250 lacks.
    QTest::newRow("backups, comma below") << "ModiCaleB" << QString::fromUtf8("Salvări aș") << false;
    QTest::newRow("scans, comma below") << "BitBtn3" << QString::fromUtf8("Scanări ț") << false;
    QTest::newRow("network, comma below") << "BitBtn1" << QString::fromUtf8("Rețea") << false;
    QTest::newRow("backups, a blank at the end") << "ModiCaleB"
                                                 << "Salvari " << false;
    // The counterpart of the refused rows: s and t with cedilla exist in code page 1250, so this
    // name can be stored and read back unchanged.
    QTest::newRow("backups, cedilla letters the page has") << "ModiCaleB" << QString::fromUtf8("Salvări aş ţ") << true;
}

void TestAdminWindow::pathsTheSettingsCannotHoldRefused() {
    QFETCH(QString, button);
    QFETCH(QString, name);
    QFETCH(bool, taken);
    Fixture f;
    const QString folder = f.folders.program + "/" + name;
    QVERIFY(QDir().mkpath(folder));
    // With a registrations table inside, the folder would pass as a network database. The network
    // row is then refused for its name and not for lacking data.
    WriteBytes(folder + "/Regis.dbf", "x");
    f.window.LoadAdminSettings();
    f.desktop.AnswerFolder(folder);
    if (!taken)
        f.desktop.AnswerMessage(MessageResult::Ok, "\rCalea " + QDir::toNativeSeparators(folder) +
                                                       "\rcontine caractere pe care programul nu le poate memora!"
                                                       "\rAlegeti alta cale!");
    else
        f.desktop.AnswerMessage(MessageResult::Ok);
    f.desktop.OnModal("Form4", [&](QDialog* w) {
        Fixture::Click(w, button.toLatin1());
        // A successful network connection would already have closed the window, so it is rejected
        // only if still open.
        if (w->isVisible())
            w->reject();
    });
    f.window.ShowAdministration();
    QCOMPARE(f.Setting("CALESALVARI"), taken && button == "ModiCaleB" ? folder : QString());
    QCOMPARE(f.Local("CALESCANARI"), QString());
    QCOMPARE(f.Local("SERVER"), QString());
    QCOMPARE(f.folders.scans, f.folders.program);
    // A refused network folder must neither store a server nor end the program.
    QCOMPARE(f.ended, 0);
    if (taken) // read back from the file, the value names the same folder
        QVERIFY(QFileInfo(f.Setting("CALESALVARI")).isDir());
}

// Checks the list of types as an editor and as a file: Tab leaves the box, a blank line between
// types blocks the save, and blank lines at the end are dropped.
void TestAdminWindow::typesListKeysAndBlankLines() {
    Fixture f;
    const QString typesFile = f.folders.data + "/Tip.txt";
    const QByteArray builtIn = "adeverinta\r\nadresa\r\naltele\r\naviz\r\ncerere\r\nfactura\r\n";
    f.desktop.OnModal("Form4", [&](QDialog* w) {
        auto* types = Find<QPlainTextEdit>(w, "Tipul");
        types->setFocus(Qt::TabFocusReason);
        QTest::keyClick(types, Qt::Key_Tab);
        QVERIFY(!types->hasFocus());
        // The text must be unchanged after Tab, which shows that the key moved the focus and did
        // not insert a character.
        QCOMPARE(types->toPlainText(), QString("adeverinta\nadresa\naltele\naviz\ncerere\nfactura"));

        // A blank line between types would move the later ones to other positions: refused.
        types->setFocus();
        types->moveCursor(QTextCursor::Start);
        // Down puts the cursor at the start of "adresa", so Return opens an empty line between the
        // first two types.
        QTest::keyClick(types, Qt::Key_Down);
        QTest::keyClick(types, Qt::Key_Return);
        Fixture::Click(w, "Button3");
        QVERIFY(w->isVisible());
        // Works because the cursor still stands just after the inserted break; the refused save
        // must not have moved it.
        QTest::keyClick(types, Qt::Key_Backspace);

        // Blank lines after the last type are no types.
        types->moveCursor(QTextCursor::End);
        QTest::keyClick(types, Qt::Key_Return);
        // A line holding just spaces counts as blank too. The tail after "factura" is then one
        // line of spaces and two empty ones, none of which may reach the file.
        QTest::keyClicks(types, "  ");
        QTest::keyClick(types, Qt::Key_Return);
        QTest::keyClick(types, Qt::Key_Return);
        Fixture::Click(w, "Button3");
    });
    f.window.ShowAdministration();
    QCOMPARE(f.desktop.Notices().size(), 1);
    QCOMPARE(f.desktop.Notices()[0].text, QString("Stergeti liniile goale dintre tipurile de inregistrare!"));
    QCOMPARE(f.desktop.Notices()[0].control, QString("Tipul"));
    // Compared byte by byte, so the Windows line ends and the single break after the last type are
    // checked as well.
    QCOMPARE(ReadBytes(typesFile), builtIn);
    QCOMPARE(f.inForce.tipuri, AdminSettings::BuiltInTypes());
}

// Exports the change journal for a period and reads the workbook with an independent library. Of
// the registrations of 31 December, 4 and 6 January, the period 1 to 5 January must keep just the
// middle one.
void TestAdminWindow::journalOfAPeriod() {
    Fixture f;
    // The table has to be created before it can be opened on the next line.
    regis::CreateRegistrationsTable(f.folders);
    auto table = dbase::Table::Open(regis::TablePath(f.folders.data));
    // Three registrations added on 31 December, 4 and 6 January.
    for (const QDate& day : {QDate(2025, 12, 31), QDate(2026, 1, 4), QDate(2026, 1, 6)}) {
        Registration r;
        r.nr = day.day();
        r.dinData = day;
        r.continut = QStringLiteral("cerere şcoală");
        // The time stamp passed here, at 10:00 on the given day, is what the journal shows as date
        // and time; user and station are recorded beside it.
        QCOMPARE(regis::AddRegistration(table, f.files, NumberingMode::Single, r,
                                        {"ANA", "STATIA-2", QDateTime(day, {10, 0})})
                     .status,
                 AddOutcome::Added);
    }
    f.desktop.SetToday(QDate(2026, 1, 6));
    const QString out = f.dir.filePath("istoric.xls");
    // A date that does not exist is refused; then the first days of January.
    f.desktop.AnswerInput("31.02.2026");
    f.desktop.AnswerInput("05.01.2026");
    f.desktop.AnswerMessage(MessageResult::Ok,
                            "Data \"31.02.2026\" nu este valida!\rScrieti data in forma zz.ll.aaaa.");
    Fixture::Click(&f.window, "IstoricBut");
    QVERIFY(!QFile::exists(out));
    f.desktop.AnswerInput("01.01.2026");
    f.desktop.AnswerInput("05.01.2026");
    // The name is given without an extension; the export adds ".xls", as the opened document
    // shows.
    f.desktop.AnswerFileName(f.dir.filePath("istoric"));
    Fixture::Click(&f.window, "IstoricBut");
    QCOMPARE(f.desktop.OpenedDocuments(), QStringList{out});

    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("xlrd")), "python3-xlrd");
    // The script prints one line per row with cells joined by "|". Date cells are turned into
    // dd.mm.yyyy text, and the fourth of the nine columns is left out, which is why the header
    // below has eight names.
    const witness::Result read =
        witness::RunPython("import sys, xlrd\n"
                           "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                           "s = b.sheet_by_index(0)\n"
                           "def text(c):\n"
                           "    if c.ctype == xlrd.XL_CELL_DATE:\n"
                           "        return xlrd.xldate_as_datetime(c.value, b.datemode).strftime('%d.%m.%Y')\n"
                           "    return str(c.value)\n"
                           "for r in range(s.nrows):\n"
                           "    print('|'.join(text(s.cell(r, c)) for c in range(9) if c != 3))\n",
                           {out});
    QVERIFY2(read.exitCode == 0, read.err.constData());
    const QStringList lines = QString::fromUtf8(read.out).trimmed().split('\n');
    // value() gives an empty string when the line is missing, so a short output fails the
    // comparison where at() would stop the program.
    QCOMPARE(lines.value(0), QString("Data|Ora|Utilizator|IDREGIS|Operatie|Coloana|Valoare veche|Valoare noua"));
    // The library returns numeric cells as floating point, so the second record's id reads "2.0",
    // while the new NR value is text and reads "4". The old value is empty because the record was
    // just added.
    QCOMPARE(lines.value(1), QString("04.01.2026|10:00:00|ANA|2.0|adaugare|NR||4"));
    QVERIFY(lines.contains("04.01.2026|10:00:00|ANA|2.0|adaugare|CONTINUT||cerere şcoală"));
    // Skips the header and requires the same date, user and record on the remaining lines, so an
    // entry from 31 December or 6 January would fail here.
    for (const QString& line : lines.mid(1))
        QVERIFY2(line.startsWith("04.01.2026|10:00:00|ANA|2.0|adaugare|"), qPrintable(line));
}

QTEST_MAIN(TestAdminWindow)
#include "test_admin_window.moc"
