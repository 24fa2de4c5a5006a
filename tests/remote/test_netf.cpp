// The remote backup window driven as a person would, against the scripted server on loopback.
#include "store/AdminSettings.h"
#include "backup/DataFiles.h"
#include "core/Settings.h"
#include "platform/dbase/Table.h"
#include "remote/EditPassU.h"
#include "remote/Exchange.h"
#include "remote/NetU.h"
#include "remote/PassProtect.h"
#include "remote/RemoteCodes.h"
#include "remote/StocList.h"
#include "tests/backup/saverestore/Fixture.h"
#include "tests/remote/WebServer.h"
#include "tests/remote/NetWindowDriving.h"
#include "tests/support/Files.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/ScriptedServer.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTimer>

using controls::Find;
using files::FilesHolding;

using namespace remote;

namespace {

const QString kEmail = QStringLiteral("ion.pop@firma.ro");
const QString kPassword = QStringLiteral("PAROLA1");
// An /INFO answer that accepts both the password and the code, so a sign-in goes straight to
// Panel4 and Panel5.
const QByteArray kAccount = "/PASS OK\r\n/CODCONF OK\r\n/DATAIN 01.02.2027\r\n/END\r\n";

// The first line of a request: the command it carries.
QByteArray Command(const QString& requestFile) {
    // The line end is trimmed so that the result compares equal to the bare command. A file that
    // cannot be opened gives an empty command, which the responder answers with a plain /END.
    QFile file(requestFile);
    file.open(QIODevice::ReadOnly);
    return file.readLine().trimmed();
}

// Builds the list of copies as the server would send it, one row for each id: id 5 gives DATAORA
// 46005.5 and OBS "copie 5". An empty `ids` gives a valid table without rows.
QByteArray StocFile(const QString& folder, const QList<int>& ids) {
    const QString path = folder + "/StocSrc.dbf";
    QFile::remove(path);
    dbase::Table::Create(path, {{"IDSTOC", 'N', 10, 0}, {"DATAORA", 'F', 20, 10}, {"OBS", 'C', 120, 0}});
    {
        // The inner block releases the table before ReadFile takes the bytes, so nothing is read
        // while the table is still open for appending.
        auto table = dbase::Table::Open(path);
        for (int id : ids)
            table->Append({{"IDSTOC", id}, {"DATAORA", 46000.5 + id}, {"OBS", QStringLiteral("copie %1").arg(id)}});
    }
    return ReadFile(path);
}

// The size line is counted from the bytes themselves, so the two cannot disagree: 24 bytes named
// "13" become "#ATTACH 13 : 24", then /END, then the 24 bytes with nothing after them.
QByteArray WithAttachment(const QByteArray& name, const QByteArray& bytes) {
    return "#ATTACH " + name + " : " + QByteArray::number(bytes.size()) + "\r\n/END\r\n" + bytes;
}

// The program's pieces around the window, and a server that answers each command from a table.
struct Window {
    // The order of the members matters. `keys` takes its path from `pf`, which must therefore be
    // built first, and `net` is declared after the desktop, settings, key store and password
    // dialog it works with, so it is destroyed before them.
    ProgramFolder pf;
    ScriptedDesktop desktop;
    SilentProgress progress;
    AdminSettings inForce;
    std::unique_ptr<SettingsFiles> files;
    ScriptedServer server;
    WebServer web;
    FileKeyStore keys{pf.Root() + "/keys/remote.key"};
    TEditPassF editPass{desktop};
    std::unique_ptr<TNetF> net;
    QMap<QByteArray, QByteArray> answers; // command word -> response
    QList<QByteArray> commands;           // first lines of the requests, in order
    int ended = 0;

    Window() {
        pf.FillData();
        files = std::make_unique<SettingsFiles>(pf.folders.data, pf.folders.localData);
        // The double space and the quotes are deliberate: the login must carry this name as "SC
        // Firma `Mea` SRL", which refusedPasswordAndSendPassword checks.
        inForce.socDenum = QStringLiteral("SC  Firma \"Mea\" SRL");
        web.body = "127.0.0.1\r\n";
        // These three settings lead the window to the loopback servers: the web server hands out
        // the address, the port is the scripted server's own, and its CA file lets the certificate
        // be accepted.
        files->WriteLocalSetting("CONST", "ADRESAWEB", web.HostAndPort());
        files->WriteLocalSetting("CONST", "PORTSERVER", QString::number(server.Port()));
        files->WriteLocalSetting("CONST", "CAFILE", server.CaFile());
        answers["/INFO"] = kAccount;
        // The table is searched by the first word only, so "/PUT_FILE ***" finds the entry
        // "/PUT_FILE", and a command without an entry gets a bare /END. The lookup happens at each
        // request, so a test can change `answers` while the window is open.
        server.SetResponder([this](int, const QString& request) {
            const QByteArray line = Command(request);
            commands << line;
            return answers.value(line.split(' ').first(), "/END\r\n");
        });
        net = std::make_unique<TNetF>(desktop, pf.folders, *files, inForce, progress);
        net->SetEditPass(&editPass);
        net->SetKeyStore(&keys);
        QObject::connect(net.get(), &TNetF::ProgramEnding, [this] { ++ended; });
    }
    // Opens the window; `drive` acts inside it and leaves it open or closed.
    void Open(const std::function<void(TNetF*)>& drive, const QString& pending = {}) {
        OpenWindow(desktop, *net, drive, pending);
    }
    // The exchange runs inside the click on LoginB. When this returns, the answer has been handled
    // and the panels can be checked at once, but the answers to expected message boxes must be
    // queued beforehand.
    void SignIn(TNetF* w, bool remember = false) {
        Type(w, "Email", kEmail);
        Type(w, "Pass", kPassword);
        Find<QCheckBox>(w, "MemoCheck")->setChecked(remember);
        Click(w, "LoginB");
    }
    QString Setting(const char* key) const { return files->ReadSetting("CONST", key); }
};

} // namespace

// Each test builds its own Window, so settings, queued answers and recorded requests never pass
// from one test to the next.
class TestNetF : public QObject {
    Q_OBJECT

private slots:
    // Runs before the other tests and points the standard paths at test locations, so that the
    // user's own folders are not used.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void panelsAndInputErrors();
    void refusedPasswordAndSendPassword();
    void verificationCode();
    void rememberedDetails();
    void protectedFormsThatCannotBeRead();
    void sendCopyWithNote();
    void listDeleteAndRestore();
    void emptyList();
    void passwordChange();
    void automaticSend();
    void pendingSendAfterTheCode();
    void closingEndsTheExchange();
    void textsThroughTranslation();
};

void TestNetF::panelsAndInputErrors() {
    Window w;
    w.Open([&](TNetF* net) {
        QCOMPARE(net->windowTitle(), QString("Copie / Recupereaza date la Distanta"));
        QCOMPARE(Shown(net), QStringList{"Panel2"});
        QCOMPARE(net->height(), 30 + 129);
        QCOMPARE(net->width(), 480);
        QVERIFY(!Find(net, "SendPassB")->isVisibleTo(net));
        // One name is two letters long, one domain has an extra dotted part and one name holds a
        // plus sign. No password has been typed yet, so the notices also show that the address is
        // checked first.
        for (const QString& bad : {QString("ab@firma.ro"), QString("abc@mail.firma.ro"), QString("a+bc@firma.ro")}) {
            Type(net, "Email", bad);
            Click(net, "LoginB");
        }
        Type(net, "Email", "  " + kEmail + " ");
        // A password of spaces alone counts as missing.
        Type(net, "Pass", "   ");
        Click(net, "LoginB");
        QCOMPARE(Find<QLineEdit>(net, "Email")->text(), kEmail); // cleaned and put back
        // Each character switches one panel and a missing tail counts as 0. "011" shows the second
        // and third panels, 96 + 136 high; "00101" shows the third again with the fifth, 136 +
        // 213. The 30 is part of every height.
        net->ShowPanels("011");
        QCOMPARE(Shown(net), (QStringList{"Panel1", "Panel4"}));
        QCOMPARE(net->height(), 30 + 96 + 136);
        net->ShowPanels("00101");
        QCOMPARE(net->height(), 30 + 136 + 213);
    });
    QCOMPARE(w.desktop.Notices().size(), 4);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(w.desktop.Notices().at(i).text, QString("Email incorect!!"));
        QCOMPARE(w.desktop.Notices().at(i).control, QString("Email"));
    }
    QCOMPARE(w.desktop.Notices().at(3).text, QString("Lipseste parola!!"));
    QCOMPARE(w.desktop.Notices().at(3).control, QString("Pass"));
    // All four clicks were stopped by the input checks, so no request may have reached the server.
    QCOMPARE(w.server.RequestCount(), 0);
    QCOMPARE(w.Setting("MEMOPASS"), QString()); // nothing remembered before the checks pass
}

void TestNetF::refusedPasswordAndSendPassword() {
    Window w;
    // The lower case is intended: the tag must be recognised in any case. The /CODCONF line behind
    // it would bring up the code controls if reading went on after the refusal.
    w.answers["/INFO"] = "/pass no\r\n/CODCONF NO\r\n/END\r\n";
    w.answers["/EMAIL_PASS"] = "/MSG_DLG Parola v-a fost trimisa.\r\n/END\r\n";
    // The answers are queued in the order in which the messages must appear, first for the refused
    // login and then for the password request. PendingAnswers at the end shows that both were
    // used.
    w.desktop.AnswerMessage(MessageResult::Ok, "\rParola este incorecta!");
    w.desktop.AnswerMessage(MessageResult::Ok, "\rParola v-a fost trimisa.");
    w.Open([&](TNetF* net) {
        w.SignIn(net);
        QCOMPARE(Shown(net), QStringList{"Panel2"});
        QVERIFY(Find(net, "SendPassB")->isVisibleTo(net));
        QVERIFY(!Find(net, "CheckCodB")->isVisibleTo(net)); // the tags after "/PASS" were not read
        // The panel is disabled while an exchange runs, so it must be usable again after a
        // refusal.
        QVERIFY(Find(net, "Panel2")->isEnabled());
        Click(net, "SendPassB");
        QVERIFY(!Find(net, "SendPassB")->isVisibleTo(net));
    });
    QCOMPARE(w.commands, (QList<QByteArray>{"/INFO", "/EMAIL_PASS"}));
    QCOMPARE(w.server.Request(0), QByteArray("/INFO\r\n/END\r\n"));
    QCOMPARE(w.desktop.Messages().at(0).title, QString("Conectare la server"));
    QCOMPARE(w.desktop.Messages().at(1).title, QString("Mesaj de la Server"));
    QCOMPARE(w.desktop.Messages().at(1).kind, MessageKind::Information);
    QCOMPARE(w.server.Logins().at(0).userName, "053" + kEmail);
    // The room is the password padded to 40 characters followed by the company name, padded to 140
    // in all. The name arrives with its double space reduced to one and its quotes turned into
    // backquotes.
    QCOMPARE(w.server.Logins().at(0).room, (kPassword.leftJustified(40) + "SC Firma `Mea` SRL").leftJustified(140));
    QCOMPARE(w.desktop.PendingAnswers(), 0);
}

void TestNetF::verificationCode() {
    Window w;
    // The password is accepted but the code is not confirmed, which leads to the code panels
    // instead of the account panels.
    w.answers["/INFO"] = "/CODCONF NO\r\n/DATAIN 03.04.2027\r\n/END\r\n";
    w.answers["/CHECKCOD"] = "/CODCONF NO\r\n/END\r\n";
    w.desktop.AnswerMessage(MessageResult::Ok, "\rCodul introdus este incorect!");
    w.Open([&](TNetF* net) {
        w.SignIn(net);
        QCOMPARE(Shown(net), (QStringList{"Panel1", "Panel4"}));
        QCOMPARE(Find<QLabel>(net, "EmailL")->text(), kEmail);
        QCOMPARE(Find<QLabel>(net, "DataInL")->text(), QString("03.04.2027"));
        QCOMPARE(Find<QLineEdit>(net, "CodConf")->text(), QString("0"));
        Type(net, "CodConf", "1234567"); // seven digits: refused without an exchange
        Click(net, "CheckCodB");
        Type(net, "CodConf", "42");
        Click(net, "CheckCodB"); // wrong
        QCOMPARE(Shown(net), (QStringList{"Panel1", "Panel4"}));
        // From here on the server accepts the code. The window stays open, so the same session
        // goes from a wrong code to a right one.
        w.answers["/CHECKCOD"] = "/CODCONF OK\r\n/END\r\n";
        Type(net, "CodConf", "0");
        Click(net, "CheckCodB");
        QCOMPARE(Shown(net), (QStringList{"Panel4", "Panel5"}));
    });
    // The code of seven digits gives a notice at its control, while the wrong code "42" was judged
    // by the server and gave a message box.
    QCOMPARE(w.desktop.Notices().size(), 1);
    QCOMPARE(w.desktop.Notices().at(0).text, QString("Cod incorect!"));
    // A short code is filled with zeros to six digits: "42" goes as 000042 and "0" as 000000.
    // /INFO travels in the same request, so one exchange both checks the code and asks for the
    // account. The responder goes by the first line and answers with the /CHECKCOD entry.
    QCOMPARE(w.server.Request(1), QByteArray("/CHECKCOD 000042\r\n/INFO\r\n/END\r\n"));
    QCOMPARE(w.server.Request(2), QByteArray("/CHECKCOD 000000\r\n/INFO\r\n/END\r\n"));
    QCOMPARE(w.server.RequestCount(), 3);
}

void TestNetF::rememberedDetails() {
    Window w;
    // The details are written before the exchange: also when the server cannot be found.
    w.files->WriteLocalSetting("CONST", "ADRESAWEB", QStringLiteral("127.0.0.1:%1").arg(ClosedPort()));
    w.desktop.AnswerMessage(MessageResult::Ok, "\rNu aveti internet!");
    w.Open([&](TNetF* net) { w.SignIn(net, true); });
    QCOMPARE(w.desktop.Messages().at(0).title, QString("Transmitere date"));
    QCOMPARE(w.Setting("MEMOPASS"), QString("DA"));
    // The address is kept in the three-digit form, which can be turned back without a key. The
    // password gets the protected form instead, recognised by its prefix.
    QCOMPARE(w.Setting("EM"), EncodeDigits(kEmail));
    QVERIFY(w.Setting("PS").startsWith(kProtectedPrefix));
    // Nothing the program wrote holds the password in the clear or in the three-digit form.
    QCOMPARE(FilesHolding(w.pf.Root(), kPassword.toLatin1()), QStringList());
    QCOMPARE(FilesHolding(w.pf.Root(), EncodeDigits(kPassword).toLatin1()), QStringList());

    // Opened again, the details are filled in; unticked, only "NU" is written.
    w.files->WriteLocalSetting("CONST", "ADRESAWEB", w.web.HostAndPort());
    // Kept for comparison: the next sign-in uses another password with the box unticked, and must
    // leave the stored one exactly as it was.
    const QString ps = w.Setting("PS");
    w.Open([&](TNetF* net) {
        QVERIFY(Find<QCheckBox>(net, "MemoCheck")->isChecked());
        QCOMPARE(Find<QLineEdit>(net, "Email")->text(), kEmail);
        QCOMPARE(Find<QLineEdit>(net, "Pass")->text(), kPassword);
        Find<QCheckBox>(net, "MemoCheck")->setChecked(false);
        Type(net, "Pass", "ALTA");
        Click(net, "LoginB");
        QCOMPARE(Shown(net), (QStringList{"Panel4", "Panel5"}));
    });
    QCOMPARE(w.Setting("MEMOPASS"), QString("NU"));
    QCOMPARE(w.Setting("PS"), ps);
    QCOMPARE(w.Setting("EM"), EncodeDigits(kEmail));
    // With "NU" stored, both boxes stay empty although EM and PS are still in the settings. It is
    // the same window object as before, so this also shows that the typed "ALTA" does not survive
    // a new opening.
    w.Open([&](TNetF* net) {
        QCOMPARE(Shown(net), QStringList{"Panel2"});
        QVERIFY(!Find<QCheckBox>(net, "MemoCheck")->isChecked());
        QCOMPARE(Find<QLineEdit>(net, "Email")->text(), QString());
        QCOMPARE(Find<QLineEdit>(net, "Pass")->text(), QString());
    });
}

void TestNetF::protectedFormsThatCannotBeRead() {
    Window w;
    w.files->WriteSetting("CONST", "MEMOPASS", "DA");
    w.files->WriteSetting("CONST", "EM", EncodeDigits(kEmail));
    w.files->WriteSetting("CONST", "PS", EncodeDigits("VECHE")); // an earlier version's form
    w.Open([&](TNetF* net) { QCOMPARE(Find<QLineEdit>(net, "Pass")->text(), QString("VECHE")); });
    // Another user's value: an empty password box and no message.
    FileKeyStore other(w.pf.Root() + "/other.key");
    // The value is well formed but was protected with a different key, so the window's own key
    // store cannot read it. The address does not depend on the key and is filled in all the same.
    w.files->WriteSetting("CONST", "PS", ProtectPassword("ALTUL", other));
    w.Open([&](TNetF* net) {
        QCOMPARE(Find<QLineEdit>(net, "Email")->text(), kEmail);
        QCOMPARE(Find<QLineEdit>(net, "Pass")->text(), QString());
    });
    QCOMPARE(w.desktop.Messages().size(), 0);
}

void TestNetF::sendCopyWithNote() {
    Window w;
    // Three notes for three sends. An empty note goes as "***", one of 130 characters is cut to
    // 120, and a cancelled input does not stop the send but also goes as "***".
    w.desktop.AnswerInput(QString());
    w.desktop.AnswerInput(QString(130, 'n'));
    w.desktop.CancelInput();
    w.Open([&](TNetF* net) {
        w.SignIn(net);
        for (int i = 0; i < 3; ++i)
            Click(net, "SaveBut");
        QVERIFY(net->isVisible()); // without a pending archive the window stays
    });
    QCOMPARE(w.commands,
             (QList<QByteArray>{"/INFO", "/PUT_FILE ***", "/PUT_FILE " + QByteArray(120, 'n'), "/PUT_FILE ***"}));
    const QByteArray put = w.server.Request(1);
    QVERIFY(put.startsWith("/PUT_FILE ***\r\n#ATTACH Srv : "));
    // The packed archive lies in the temporary folder only for the send and must be gone
    // afterwards.
    QVERIFY(!QFile::exists(w.pf.folders.temp + "/Srv"));
    // The archive that went is the data folder's.
    const QByteArray archive = put.mid(put.indexOf("/END\r\n") + 6);
    // The archive begins after the first "/END" and its line end, six bytes. Searching from the
    // front is right because the text lines come before any archive bytes, which could hold the
    // same sequence.
    WriteFile(w.pf.Root() + "/sent.scf", archive);
    QMap<QString, QByteArray> members;
    QString error;
    // The archive is opened with a reader in Python, so an error shared by the program's own
    // packing and unpacking would not go unnoticed.
    QVERIFY2(ReadArchiveWithPython(w.pf.Root() + "/sent.scf", &members, &error), qPrintable(error));
    QVERIFY(members.contains("Tip.txt"));
}

void TestNetF::listDeleteAndRestore() {
    Window w;
    // The ids differ from the row numbers, so a command that sent the row instead of the id would
    // show: row 1 is copy 8.
    w.answers["/GET_STOC"] = WithAttachment("Stoc.dbf", StocFile(w.pf.Root(), {5, 8, 13}));
    w.answers["/DEL"] = "/MSG_DLG Sters.\r\n/END\r\n";
    // The copy to restore: another data folder's archive.
    ProgramFolder other;
    // The "B" marks this folder's data. It comes back at the end of Tip.txt and tells the restored
    // files from those that were there before.
    other.FillData("B");
    const QString otherArchive = other.Root() + "/b.scf";
    QCOMPARE(backup::PackDataFolder(other.folders, otherArchive, w.progress), PackResult::Written);
    w.answers["/GET_FILE"] = WithAttachment("13", ReadFile(otherArchive));
    w.desktop.AnswerMessage(MessageResult::Yes, "\rDoriti sa stergeti salvarea selectata?");
    w.desktop.AnswerMessage(MessageResult::Ok, "\rSters.");
    // The same question comes twice, first declined and then accepted. A single /GET_FILE in the
    // recorded commands shows that the "No" sent nothing.
    w.desktop.AnswerMessage(MessageResult::No, "\rDoriti sa inlocuim datele cu cele din Salvarea selectata?");
    w.desktop.AnswerMessage(MessageResult::Yes, "\rDoriti sa inlocuim datele cu cele din Salvarea selectata?");
    w.desktop.AnswerMessage(MessageResult::Ok,
                            "\rRestaurare incheiata cu succes !\rVa rog sa porniti programul din nou !");
    w.Open([&](TNetF* net) {
        w.SignIn(net);
        Click(net, "LoadBut");
        QCOMPARE(Shown(net), (QStringList{"Panel4", "Panel6"}));
        // Stays attached while a row is deleted, so the model's signals are checked against its
        // contents during the change as well as before it.
        QAbstractItemModelTester tester(&net->S1());
        auto* grid = Find<QTableView>(net, "SMDBGrid3");
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QString("copie 5"));
        QVERIFY(Find(net, "DelSB")->isEnabled());
        // Row 1 of 5, 8, 13 is copy 8. Once it is deleted, row 1 is copy 13 and becomes the
        // current row, so LoadSB asks for 13 without a new selection.
        grid->selectRow(1);
        Click(net, "DelSB");
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->index(1, 2).data().toString(), QString("copie 13"));
        QCOMPARE(grid->currentIndex().row(), 1); // the last row
        Click(net, "LoadSB");                    // No: nothing sent
        Click(net, "LoadSB");
        QVERIFY(!net->isVisible());
    });
    QCOMPARE(w.commands, (QList<QByteArray>{"/INFO", "/GET_STOC", "/DEL 8", "/GET_FILE 13"}));
    // A completed restore closes the window and asks the program to end, once, since the data it
    // had loaded has been replaced.
    QCOMPARE(w.ended, 1);
    QCOMPARE(DataFilesOf(w.pf.folders.data).value("Tip.txt"), QByteArray("Adresa\r\nCerere\r\nB"));
    QVERIFY(!QFile::exists(w.pf.folders.temp + "/Stoc.dbf"));
    QCOMPARE(w.desktop.PendingAnswers(), 0);
}

void TestNetF::emptyList() {
    Window w;
    // A list without copies is still a proper answer, so the list panel opens, but there is no row
    // for deleting or restoring to act on.
    w.answers["/GET_STOC"] = WithAttachment("Stoc.dbf", StocFile(w.pf.Root(), {}));
    w.Open([&](TNetF* net) {
        w.SignIn(net);
        Click(net, "LoadBut");
        QVERIFY(!Find(net, "DelSB")->isEnabled());
        QVERIFY(!Find(net, "LoadSB")->isEnabled());
        // Going back leaves the account panels as they were after the login, and the received list
        // is gone from the temporary folder.
        Click(net, "BackBut");
        QCOMPARE(Shown(net), (QStringList{"Panel4", "Panel5"}));
        QVERIFY(!QFile::exists(w.pf.folders.temp + "/Stoc.dbf"));
    });
}

void TestNetF::passwordChange() {
    Window w;
    // Two handlers are queued for the dialog and each opening takes one, in order. In the first,
    // an empty password gives a notice and leaves the dialog open, so typing can go on.
    w.desktop.OnModal("EditPassF", [](QDialog* d) {
        QCOMPARE(d->windowTitle(), QString("Schimbare parola"));
        Click(d, "MemoBut"); // nothing typed
        Type(d, "PassN", "noua parola");
        Click(d, "MemoBut");
    });
    w.desktop.OnModal("EditPassF", [](QDialog* d) { Click(d, "CloseBut"); });
    w.Open([&](TNetF* net) {
        w.SignIn(net, true);
        Click(net, "PassChangeB");
        Click(net, "PassChangeB"); // cancelled: no exchange
        // The password box keeps the password of the login even after the change was sent.
        QCOMPARE(Find<QLineEdit>(net, "Pass")->text(), kPassword);
    });
    QCOMPARE(w.desktop.Notices().size(), 1);
    QCOMPARE(w.desktop.Notices().at(0).text, QString("Nu ati scris nicio parola!"));
    QCOMPARE(w.desktop.Notices().at(0).control, QString("PassN"));
    // The typed "noua parola" goes out in capitals. Only one /SET_PASS is recorded, because the
    // second opening was cancelled.
    QCOMPARE(w.commands, (QList<QByteArray>{"/INFO", "/SET_PASS NOUA PAROLA"}));
    // The remembered password is still the one from the login; the change does not rewrite it.
    QCOMPARE(RememberedPassword(w.Setting("PS"), w.keys), kPassword);
    // The request carried the new password in the clear, so its file must not remain after the
    // exchange.
    QCOMPARE(FilesHolding(w.pf.Root(), "NOUA PAROLA"), QStringList());
}

void TestNetF::automaticSend() {
    Window w;
    // The details are stored beforehand, so the window opens with them filled in and one click on
    // LoginB is enough.
    w.files->WriteSetting("CONST", "MEMOPASS", "DA");
    w.files->WriteSetting("CONST", "EM", EncodeDigits(kEmail));
    w.files->WriteSetting("CONST", "PS", ProtectPassword(kPassword, w.keys));
    const QString pending = w.pf.Root() + "/05032027_0.scf";
    WriteFile(pending, "the archive just written");

    // Sent right after the login, and the window closes by itself.
    w.Open(
        [&](TNetF* net) {
            Click(net, "LoginB");
            QVERIFY(!net->isVisible());
        },
        pending);
    QCOMPARE(w.commands.last(), QByteArray("/PUT_FILE Salvare la inchiderea programului."));
    // The size line says 24, the length of the text in the pending file, and the bytes follow
    // unchanged: the given archive is sent, not a fresh one of the data folder.
    QVERIFY(w.server.Request(1).endsWith("#ATTACH Srv : 24\r\n/END\r\nthe archive just written"));

    // A send that fails leaves the window at the account panel; the button sends the same again.
    w.answers["/INFO"] = kAccount;
    // Limits the change of mode to the first /INFO. The login itself is still answered, and the
    // send that follows it finds a server that closes the connection after the request.
    bool first = true;
    w.server.SetResponder([&](int, const QString& request) {
        const QByteArray line = Command(request);
        w.commands << line;
        if (line == "/INFO" && first) {
            first = false;
            w.server.SetMode(ScriptedServer::Mode::CloseAfterRequest);
        }
        return w.answers.value(line.split(' ').first(), "/END\r\n");
    });
    // The lost connection has no error text of its own, so the first message is empty but for its
    // leading line break. The second one tells that the copy was not made.
    w.desktop.AnswerMessage(MessageResult::Ok, "\r");
    w.desktop.AnswerMessage(MessageResult::Ok, "\rSalvarea nu s-a facut!");
    w.Open(
        [&](TNetF* net) {
            Click(net, "LoginB");
            QVERIFY(net->isVisible());
            QCOMPARE(Shown(net), (QStringList{"Panel4", "Panel5"}));
            // The server must answer again before the click. The archive is still pending, so the
            // button asks for no note and closes the window after the send.
            w.server.SetMode(ScriptedServer::Mode::Answer);
            Click(net, "SaveBut");
            QVERIFY(!net->isVisible());
        },
        pending);
    QCOMPARE(w.desktop.Messages().at(0).title, QString("Transmitere date"));
    QList<QByteArray> received;
    // Requests 0 and 1 belong to the first opening. The second one made number 2, the login,
    // number 3, the send that failed, and number 4, the repeat.
    for (int i = 2; i < w.server.RequestCount(); ++i)
        received << Command(w.server.RequestFile(i));
    QCOMPARE(received, (QList<QByteArray>{"/INFO", "/PUT_FILE Salvare la inchiderea programului.",
                                          "/PUT_FILE Salvare la inchiderea programului."}));
    // The same bytes both times: the failed send left the pending archive and its note unchanged.
    QCOMPARE(w.server.Request(4), w.server.Request(3));
    QCOMPARE(w.desktop.PendingAnswers(), 0);
}

void TestNetF::pendingSendAfterTheCode() {
    Window w;
    // The login alone must not send the archive, because the code is not confirmed yet.
    w.answers["/INFO"] = "/CODCONF NO\r\n/END\r\n";
    w.answers["/CHECKCOD"] = "/CODCONF OK\r\n/END\r\n";
    const QString pending = w.pf.Root() + "/05032027_0.scf";
    WriteFile(pending, "archive");
    w.Open(
        [&](TNetF* net) {
            w.SignIn(net);
            QCOMPARE(Shown(net), (QStringList{"Panel1", "Panel4"}));
            Type(net, "CodConf", "123456");
            Click(net, "CheckCodB");
            QVERIFY(!net->isVisible()); // a correct code signs in as a login does: the archive went
        },
        pending);
    QCOMPARE(w.commands,
             (QList<QByteArray>{"/INFO", "/CHECKCOD 123456", "/PUT_FILE Salvare la inchiderea programului."}));
}

void TestNetF::closingEndsTheExchange() {
    Window w;
    w.server.SetMode(ScriptedServer::Mode::NeverAnswer);
    w.desktop.AnswerMessage(MessageResult::Ok, "\rOprire fortata.");
    bool closed = false;
    w.Open([&](TNetF* net) {
        // Esc once the server holds the request, while the login panel alone is disabled.
        QTimer watch;
        // The click in SignIn does not return until the exchange ends, so Esc has to come from a
        // timer that fires while it waits. One request at the server means the exchange is past
        // sending and waits for an answer that never comes.
        connect(&watch, &QTimer::timeout, net, [&] {
            if (w.server.RequestCount() == 1) {
                // Stopped before the key press, so that Esc is sent only once.
                watch.stop();
                QVERIFY(!Find(net, "Panel2")->isEnabled());
                QTest::keyClick(net, Qt::Key_Escape);
            }
        });
        watch.start(1);
        w.SignIn(net);
        // Taken here because OpenWindow closes a window that is still open. After Open returns, it
        // would look closed in either case.
        closed = !net->isVisible();
    });
    QVERIFY(closed);
    QCOMPARE(w.desktop.Messages().at(0).title, QString("Transmitere date"));
    QCOMPARE(QDir(w.pf.folders.temp + "/TmpRA").entryList(QDir::Files), QStringList());
}

void TestNetF::textsThroughTranslation() {
    // Under a marking translation the window's own texts show marked; what the server says, and
    // the values put into a sentence, stay as they are.
    const auto M = [](const QString& source) { return QStringLiteral("\u00AB") + source + QStringLiteral("\u00BB"); };
    // Declared before the window so that texts set while it is built are already translated, and
    // kept until the window is gone.
    MarkingTranslation marking;
    Window w;
    // The "100% din" must come through unchanged although it looks like a placeholder. With /WAIT
    // 5, the refusal is reported as a sentence holding the 5, in place of the one about a wrong
    // password.
    w.answers["/INFO"] = "/MSG_DLG Contul a folosit 100% din spatiu\r\n/WAIT 5\r\n/PASS NO\r\n/END\r\n";
    w.desktop.AnswerMessage(MessageResult::Ok, "\rContul a folosit 100% din spatiu");
    w.desktop.AnswerMessage(MessageResult::Ok, "\r" + M("Prea multe incercari; reincercati peste 5 minute"));
    w.desktop.OnModal("EditPassF", [&](QDialog* d) {
        QCOMPARE(d->windowTitle(), M("Schimbare parola"));
        QCOMPARE(Find<QPushButton>(d, "MemoBut")->text(), M("&Memoreaza"));
        Click(d, "MemoBut"); // nothing typed
        Click(d, "CloseBut");
    });
    w.desktop.AnswerMessage(MessageResult::Ok, "\r" + M("Nu aveti internet!"));
    w.Open([&](TNetF* net) {
        QCOMPARE(net->windowTitle(), M("Copie / Recupereaza date la Distanta"));
        QCOMPARE(Find<QPushButton>(net, "LoginB")->text(), M("Conectare la cont"));
        QCOMPARE(Find<QCheckBox>(net, "MemoCheck")->text(), M("Memoreaza-mi datele"));
        Type(net, "Email", "ab@firma.ro");
        Click(net, "LoginB");
        w.SignIn(net);
        // The second sign-in is accepted, so the account panels and their texts can be checked as
        // well.
        w.answers["/INFO"] = kAccount;
        w.SignIn(net);
        QCOMPARE(Shown(net), (QStringList{"Panel4", "Panel5"}));
        QCOMPARE(Find<QPushButton>(net, "PassChangeB")->text(), M("Schimba Parola"));
        Click(net, "PassChangeB");
        // The address is looked up again for each command, so moving the web server to a closed
        // port makes the next one fail before it reaches the scripted server. That is why only the
        // two /INFO commands are recorded.
        w.files->WriteLocalSetting("CONST", "ADRESAWEB", QStringLiteral("127.0.0.1:%1").arg(ClosedPort()));
        Click(net, "LoadBut");
    });
    QStringList notices;
    for (const ScriptedDesktop::NoticeRecord& notice : w.desktop.Notices())
        notices << notice.text;
    QCOMPARE(notices, (QStringList{M("Email incorect!!"), M("Nu ati scris nicio parola!")}));
    QStringList titles;
    for (const ScriptedDesktop::MessageRecord& message : w.desktop.Messages())
        titles << message.title;
    // The server's own sentence stayed unmarked, but the title above it belongs to the window and
    // is marked like the others.
    QCOMPARE(titles, (QStringList{M("Mesaj de la Server"), M("Conectare la server"), M("Transmitere date")}));
    QCOMPARE(w.desktop.PendingAnswers(), 0);
    QCOMPARE(w.commands, (QList<QByteArray>{"/INFO", "/INFO"}));

    // The column titles come from the model itself, so they can be checked without a list from the
    // server, while the marking translation is still in force.
    StocModel list;
    QCOMPARE(list.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), M("Data"));
    QCOMPARE(list.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), M("Ora"));
    QCOMPARE(list.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), M("Observatii"));
}

// The window is made of widgets, so this test needs a full application object and not the one
// without a GUI.
QTEST_MAIN(TestNetF)
#include "test_netf.moc"
