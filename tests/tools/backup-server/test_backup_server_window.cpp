// The remote backup window driven as a person would against the real backup-server: a new
// account and its code from the outbox, a forgotten password, a password change, sending with a
// note, the list, deleting, restoring, and the automatic send after the exit backup.
#include "tests/tools/backup-server/ServerProcess.h"

#include "store/AdminSettings.h"
#include "backup/DataFiles.h"
#include "core/Settings.h"
#include "remote/EditPassU.h"
#include "remote/NetU.h"
#include "remote/PassProtect.h"
#include "remote/RemoteCodes.h"
#include "tests/backup/saverestore/Fixture.h"
#include "tests/remote/NetWindowDriving.h"
#include "tests/support/Files.h"
#include "tests/support/ScriptedDesktop.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

using controls::Find;
using files::FilesHolding;

using namespace remote;

namespace {

const QString kEmail = QStringLiteral("maria.ionescu@primaria.ro");

// The program's pieces around the window, talking to the real server.
struct Window {
    ServerProcess server;
    ProgramFolder pf;
    ScriptedDesktop desktop;
    SilentProgress progress;
    AdminSettings inForce;
    std::unique_ptr<SettingsFiles> files;
    FileKeyStore keys{pf.Root() + "/keys/remote.key"};
    TEditPassF editPass{desktop};
    std::unique_ptr<TNetF> net;
    int ended = 0;

    explicit Window(const QByteArray& serverConfig = {}) : server(serverConfig) {
        pf.FillData();
        files = std::make_unique<SettingsFiles>(pf.folders.data, pf.folders.localData);
        inForce.socDenum = QStringLiteral("PRIMARIA COMUNEI");
        files->WriteLocalSetting("CONST", "ADRESAWEB", QStringLiteral("127.0.0.1:%1").arg(server.HttpPort()));
        files->WriteLocalSetting("CONST", "PORTSERVER", QString::number(server.Port()));
        files->WriteLocalSetting("CONST", "CAFILE", server.CaFile());
        net = std::make_unique<TNetF>(desktop, pf.folders, *files, inForce, progress);
        net->SetEditPass(&editPass);
        net->SetKeyStore(&keys);
        QObject::connect(net.get(), &TNetF::ProgramEnding, [this] { ++ended; });
    }
    void Open(const std::function<void(TNetF*)>& drive, const QString& pending = {}) {
        OpenWindow(desktop, *net, drive, pending);
    }
    void SignIn(TNetF* w, const QString& password, bool remember = false) {
        Type(w, "Email", kEmail);
        Type(w, "Pass", password);
        Find<QCheckBox>(w, "MemoCheck")->setChecked(remember);
        Click(w, "LoginB");
    }
    void ServerSays(const QString& text) { desktop.AnswerMessage(MessageResult::Ok, "\r" + text); }
};

} // namespace

class TestBackupServerWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void wholeLife();
    void throttledLoginSaysToWait();
};

void TestBackupServerWindow::wholeLife() {
    Window w;
    QVERIFY2(w.server.Start(), qPrintable(w.server.Error()));
    w.files->WriteLocalSetting("CONST", "PORTSERVER", QString::number(w.server.Port()));

    // First login: the account is made and its code mailed; a wrong code, then the right one.
    w.ServerSays("Am creat contul. Codul de confirmare a fost trimis la adresa " + kEmail + ".");
    w.ServerSays("Codul de verificare este gresit!");
    w.desktop.AnswerMessage(MessageResult::Ok, "\rCodul introdus este incorect!");
    w.Open([&](TNetF* net) {
        w.SignIn(net, "INCEPUT1");
        QCOMPARE(Shown(net), (QStringList{"Panel1", "Panel4"}));
        QCOMPARE(Find<QLabel>(net, "DataInL")->text(), QDate::currentDate().toString("dd.MM.yyyy"));
        const QString code = w.server.LastCode();
        Type(net, "CodConf", code == "000000" ? "1" : "0");
        Click(net, "CheckCodB");
        QCOMPARE(Shown(net), (QStringList{"Panel1", "Panel4"}));
        Type(net, "CodConf", code);
        Click(net, "CheckCodB");
        QCOMPARE(Shown(net), (QStringList{"Panel4", "Panel5"}));
    });

    // A wrong password, then "Trimte-mi parola pe email !", then the mailed password.
    w.desktop.AnswerMessage(MessageResult::Ok, "\rParola este incorecta!");
    w.ServerSays("O parola noua a fost trimisa la adresa " + kEmail + ".");
    w.Open([&](TNetF* net) {
        w.SignIn(net, "UITATA");
        QVERIFY(Find(net, "SendPassB")->isVisibleTo(net));
        QCOMPARE(Find<QPushButton>(net, "SendPassB")->text(), QString("Trimte-mi parola pe email !"));
        Click(net, "SendPassB");
    });
    const QString mailed = w.server.LastPassword();
    QVERIFY(!mailed.isEmpty());

    // Signed in with it, the password changed. The window goes on sending the password typed in
    // its login panel, so the new one is typed at the next opening.
    w.desktop.OnModal("EditPassF", [](QDialog* d) {
        Type(d, "PassN", "parola noua");
        Click(d, "MemoBut");
    });
    w.ServerSays("Parola a fost schimbata.");
    w.Open([&](TNetF* net) {
        w.SignIn(net, mailed);
        QCOMPARE(Shown(net), (QStringList{"Panel4", "Panel5"}));
        Click(net, "PassChangeB");
    });

    // Two copies sent with notes, the data folder changed between them.
    w.desktop.AnswerInput("copie de dimineata");
    w.ServerSays("Copia a fost salvata pe server.");
    w.Open([&](TNetF* net) {
        w.SignIn(net, "parola noua", true);
        QCOMPARE(Shown(net), (QStringList{"Panel4", "Panel5"}));
        Click(net, "SaveBut");
    });
    const QMap<QString, QByteArray> sent = DataFilesOf(w.pf.folders.data);
    WriteFile(w.pf.folders.data + "/Tip.txt", "schimbat dupa salvare");
    w.desktop.AnswerInput("a doua copie");
    w.ServerSays("Copia a fost salvata pe server.");
    w.desktop.AnswerMessage(MessageResult::Yes, "\rDoriti sa stergeti salvarea selectata?");
    w.ServerSays("Copia a fost stearsa.");
    w.desktop.AnswerMessage(MessageResult::Yes, "\rDoriti sa inlocuim datele cu cele din Salvarea selectata?");
    w.desktop.AnswerMessage(MessageResult::Ok,
                            "\rRestaurare incheiata cu succes !\rVa rog sa porniti programul din nou !");
    w.Open([&](TNetF* net) {
        Click(net, "LoginB"); // the remembered details
        QCOMPARE(Shown(net), (QStringList{"Panel4", "Panel5"}));
        Click(net, "SaveBut");
        Click(net, "LoadBut");
        auto* grid = Find<QTableView>(net, "SMDBGrid3");
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->index(0, 2).data().toString(), QString("copie de dimineata"));
        QCOMPARE(grid->model()->index(1, 2).data().toString(), QString("a doua copie"));
        grid->selectRow(1);
        Click(net, "DelSB");
        QCOMPARE(grid->model()->rowCount(), 1);
        grid->selectRow(0);
        Click(net, "LoadSB");
        QVERIFY(!net->isVisible());
    });
    QCOMPARE(w.ended, 1);
    // Restored: the data files are the first copy's again (the settings file aside, which the
    // window writes at each login).
    const QMap<QString, QByteArray> restored = DataFilesOf(w.pf.folders.data);
    QCOMPARE(restored.value("Tip.txt"), QByteArray("Adresa\r\nCerere\r\nA"));
    QCOMPARE(restored.value("ini.mpg"), sent.value("ini.mpg"));
    QCOMPARE(restored.value("REGIS.DBF").size(), sent.value("REGIS.DBF").size());

    // The automatic send after the exit backup: sent after the login, the window closes.
    const QString pending = w.pf.Root() + "/21122026_0.scf";
    QCOMPARE(backup::PackDataFolder(w.pf.folders, pending, w.progress), PackResult::Written);
    w.ServerSays("Copia a fost salvata pe server.");
    w.Open(
        [&](TNetF* net) {
            Click(net, "LoginB");
            QVERIFY(!net->isVisible());
        },
        pending);
    w.Open([&](TNetF* net) {
        Click(net, "LoginB");
        Click(net, "LoadBut");
        auto* grid = Find<QTableView>(net, "SMDBGrid3");
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->index(1, 2).data().toString(), QString("Salvare la inchiderea programului."));
    });
    QCOMPARE(w.desktop.PendingAnswers(), 0);

    // Nothing the server keeps or logs holds a password or the code in the clear.
    w.server.Stop();
    for (const QByteArray& secret :
         {QByteArray("INCEPUT1"), QByteArray("UITATA"), QByteArray("PAROLA NOUA"), mailed.toLatin1()}) {
        QCOMPARE(FilesHolding(w.server.Storage(), secret), QStringList());
        QVERIFY2(!w.server.Log().contains(secret), secret.constData());
    }
}

// After a wrong password the right one is refused for a while from this computer: the window
// says how long to wait, not that the password is wrong.
void TestBackupServerWindow::throttledLoginSaysToWait() {
    Window w("login_delay_ms=600000\n");
    QVERIFY2(w.server.Start(), qPrintable(w.server.Error()));
    w.files->WriteLocalSetting("CONST", "PORTSERVER", QString::number(w.server.Port()));
    w.ServerSays("Am creat contul. Codul de confirmare a fost trimis la adresa " + kEmail + ".");
    w.desktop.AnswerMessage(MessageResult::Ok, "\rParola este incorecta!");
    w.desktop.AnswerMessage(MessageResult::Ok, "\rPrea multe incercari; reincercati peste 5 minute");
    w.Open([&](TNetF* net) {
        w.SignIn(net, "CORECTA");
        QCOMPARE(Shown(net), (QStringList{"Panel1", "Panel4"}));
    });
    w.Open([&](TNetF* net) {
        w.SignIn(net, "GRESITA");
        w.SignIn(net, "CORECTA");
        QCOMPARE(Shown(net), QStringList{"Panel2"});
    });
}

QTEST_MAIN(TestBackupServerWindow)
#include "test_backup_server_window.moc"
