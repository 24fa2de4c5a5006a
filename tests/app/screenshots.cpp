// Draws every window and dialog of the program and saves each as a PNG into the folder given:
// the loader, the main window signed out and in (with its command buttons hovered, pressed and
// focused), the message dialog of each kind, the progress window, the register browser, the
// registration editor for incoming and outgoing documents, a registration's history, the
// administration window, the users window, the user editor, the save and restore window, the
// remote backup window in each of its states (sign-in, confirmation code, account, stored copies,
// transfer under way) and its password change window. Under a window manager (the xcb platform)
// each picture is taken from the screen, with the window's frame and caption.
// Prints the names it saved, one a line; exits non-zero when a window could not be drawn.
#include "admin/AddUserU.h"
#include "admin/UtzU.h"
#include "admin/Unit4.h"
#include "app/Program.h"
#include "app/Unit1.h"
#include "app/Unit3.h"
#include "backup/Unit6.h"
#include "core/DisplaySettings.h"
#include "core/ErrorReportApp.h"
#include "core/ErrorUnit.h"
#include "core/Unit7.h"
#include "platform/dbase/Table.h"
#include "platform/desktop/MachineRecord.h"
#include "register/AddRegis.h"
#include "register/EvidenteU.h"
#include "register/IstoricU.h"
#include "remote/EditPassU.h"
#include "remote/NetU.h"
#include "remote/StocList.h"
#include "store/UsersStore.h"
#include "tests/support/Controls.h"
#include "tests/support/ScriptedDesktop.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>

using controls::FindWindow;

using controls::Find;

namespace {

// Drives one Program through its windows in a single main and hands each window to Save, which
// writes the picture and notes the result. Modal windows block their caller, so main first
// registers a handler with the ScriptedDesktop and then makes the call that opens the window; the
// handler fills the controls, saves and closes it. Later pictures build on earlier steps, such as
// the settings written before startup, the sign-in and the three registrations. g_saved and
// g_failures gather the outcome, and the exit code is drawn from them and from the desktop's own
// list of failures.
QString g_out;
int g_failures = 0;
// Holds a name only once its file has been written, so the check against kExpected at the end also
// finds windows whose handler never ran.
QStringList g_saved;

// Every window and dialog of the program that is built.
const QStringList kExpected{"loader",
                            "main-signin",
                            "main-signed-in",
                            "main-button-hover",
                            "main-button-pressed",
                            "main-button-focused",
                            "message-error",
                            "message-information",
                            "message-confirmation",
                            "message-warning",
                            "message-long-folder",
                            "progress",
                            "editor-incoming",
                            "editor-outgoing",
                            "browser",
                            "history",
                            "administration",
                            "users",
                            "user-editor",
                            "save-restore",
                            "remote-signin",
                            "remote-code",
                            "remote-account",
                            "remote-copies",
                            "remote-transfer",
                            "remote-password"};

// A failure is counted and reported but does not stop the run, so the remaining windows are still
// drawn. A name that fails here is counted again by the final check; only zero or non-zero
// matters.
void Save(QWidget* w, const QString& name) {
    // Runs the event loop, so that pending show, layout and paint events are handled before the
    // picture is taken.
    QTest::qWait(150);
    QPixmap picture;
    if (QGuiApplication::platformName() == QLatin1String("xcb") && w->isWindow()) {
        // From the screen, so that the frame and the caption the window manager draws show.
        w->raise();
        w->activateWindow();
        // Raising and activating are requests that the window manager carries out later. The
        // screen is copied as it stands, so without this wait another window could still cover
        // this one.
        QTest::qWait(150);
        // frameGeometry takes in the caption and borders, which geometry would leave out. Window 0
        // makes grabWindow read from the screen instead of from one window.
        const QRect frame = w->frameGeometry();
        picture = w->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    } else {
        // Renders the widget itself, so it needs no window manager and shows no frame.
        picture = w->grab();
    }
    // QPixmap::save takes the format from the file's suffix and does not create folders, so main
    // must have made g_out before the first call.
    if (picture.isNull() || !picture.save(g_out + "/" + name + ".png")) {
        std::fprintf(stderr, "could not draw %s\n", qPrintable(name));
        ++g_failures;
        return;
    }
    g_saved << name;
    std::printf("%s\n", qPrintable(name));
}

void Messages(QWidget* parent) {
    TErori erori(parent);
    struct Shot {
        const char* name;
        QString title;
        QString text;
        MessageKind kind;
        MessageButtons buttons;
    };
    const QList<Shot> shots{
        {"message-error", "Salvare", "\rNu puteti salva aici!", MessageKind::Error, MessageButton::Ok},
        {"message-information", "Informatie", "\rSalvare incheiata cu succes !", MessageKind::Information,
         MessageButton::Ok},
        {"message-confirmation", "Copie de siguranta", "\rDoriti sa facem o copie la date?", MessageKind::Confirmation,
         MessageButton::Yes | MessageButton::No},
        {"message-warning", "Incarcare date",
         "Prin preluarea datelor dintr-o salvare anterioara,\rse sterg datele curente si sunt inlocuite cu cele din "
         "salvare!\rContinuam operatiunea?",
         MessageKind::Warning, MessageButton::Yes | MessageButton::No | MessageButton::FocusNo},
        {"message-long-folder", "Atentionare",
         "\rVreti sa inlocuiti salvarea "
         "/srv/registratura/ArhivaDocumentelorPrimite/Anul2026/Scriptorelia/SalvariAutomate/15122026_0.scf?",
         MessageKind::Warning, MessageButton::Yes | MessageButton::No | MessageButton::FocusNo},
    };
    for (const Shot& shot : shots) {
        // Set up before Mesaj opens the dialog, and new for each turn of the loop. It lives until
        // the end of the turn, so the captured reference to shot stays valid while the handler
        // runs.
        WhenModal when(QStringLiteral("Erori"), [&](QWidget* w) {
            Save(w, QLatin1String(shot.name));
            // Closes the dialog without pressing a button, so the same code serves each set of
            // buttons. The result is not used by the loop.
            static_cast<QDialog*>(w)->done(int(MessageResult::Cancel));
        });
        erori.Mesaj(shot.title, shot.text, shot.kind, shot.buttons);
    }
}

// Sets each state on the button directly instead of moving the pointer, so the pictures do not
// depend on where the mouse is. The hover state stays on for the pressed picture, and both are
// removed before the focused one.
void CommandButtonStates(TForm3& main) {
    auto* button = Find<QToolButton>(main, "But1");
    // Qt's style options read this attribute to decide on the hover look. Setting it does not
    // repaint the button, hence the update that follows.
    button->setAttribute(Qt::WA_UnderMouse, true);
    button->update();
    Save(&main, "main-button-hover");
    // Changes only the look: setDown emits no clicked signal, so the button's command does not
    // run.
    button->setDown(true);
    Save(&main, "main-button-pressed");
    button->setDown(false);
    button->setAttribute(Qt::WA_UnderMouse, false);
    // With the Tab reason Qt notes that focus moved by keyboard, which some styles require before
    // they draw a focus frame.
    button->setFocus(Qt::TabFocusReason);
    Save(&main, "main-button-focused");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    display::ApplyDisplaySettings(app);
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(g_out);
    // Declared before the program, as are the desktop and the machine record, so all three outlive
    // it: locals are destroyed in reverse order. The folder and its files go last.
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    // The run carries on past something unexpected, but whatever Failures() holds at the end is
    // printed and makes the exit code 1.
    desktop.SetFailOnUnexpected(false);
    // A fixed day and time, so that dates taken from the desktop are the same in the pictures of
    // every run.
    desktop.SetToday(QDate(2026, 12, 15));
    desktop.SetNow(QDateTime(QDate(2026, 12, 15), QTime(9, 30)));
    SystemMachineRecord machine(dir.filePath("machine.ini"));
    StartupSteps steps = StartupSteps::Store();
    steps.packTable = nullptr;
    Program program(&desktop, machine, dir.path(), steps);

    program.Loader().show();
    program.Loader().SetProgress(100, 50);
    Save(&program.Loader(), "loader");
    // The waits inside Save run the event loop, where a live timer of the loader could fire during
    // later pictures.
    program.Loader().Timer().stop();
    // The folder and settings must be in place before StartupSequence runs below.
    QDir().mkpath(dir.filePath("Data"));
    program.Files().WriteSetting("CONST", "SocDenum", "PRIMARIA COMUNEI EXEMPLU");
    program.Files().WriteSetting("CONST", "MODLUCRU", "0");
    program.Files().WriteSetting("CONST", "CUMULAT", "DA");
    program.StartupSequence();
    program.Loader().hide();

    UserRecord ion;
    ion.name = "ION POPESCU";
    ion.rank = 1;
    UserRecord maria;
    maria.name = "POPESCU-IONESCU MARIA ALEXANDRA";
    maria.rank = 2;
    UserRecord admin;
    admin.name = "ADMIN";
    admin.rank = 0;
    // Written before the sign-in below, with one account for each of the ranks 0, 1 and 2 and one
    // long name to fill the column in the users window.
    users::WriteStore(program.GetFolders().data + "/ini.mpg", {admin, ion, maria});

    TForm3& main = *FindWindow<TForm3>("Form3");
    main.setFixedWidth(1280);
    main.show();
    Find<QLineEdit>(main, "UtzNume")->setText("ADMIN");
    // Filled in only for the picture. The ADMIN record above was given no password, so the field
    // is cleared again before StartB is clicked.
    Find<QLineEdit>(main, "UtzParola")->setText("SECRET");
    Save(&main, "main-signin");
    Find<QLineEdit>(main, "UtzParola")->clear();
    Find<QPushButton>(main, "StartB")->click();
    // Goes through the property system, so the label's exact class need not be known here. The
    // text matches the day set on the desktop.
    Find<QWidget>(main, "Label1")->setProperty("text", "15.12.2026");
    Save(&main, "main-signed-in");
    CommandButtonStates(main);

    Messages(&main);

    TContor& progress = *FindWindow<TContor>("Contor");
    progress.SetText("Salvez datele...");
    progress.SetMaximum(100);
    progress.ShowProgress();
    progress.SetPosition(40);
    Save(&progress, "progress");
    progress.HideProgress();

    // The register with a few registrations entered through the editor, as a clerk enters them.
    const QStringList issuers{"IONESCU ION", "SCOALA GIMNAZIALA NR 1", "DIRECTIA DE SANATATE PUBLICA"};
    const QStringList contents{"Cerere eliberare adeverinta de rol",
                               "Adresa privind situatia scolara\r\nanexa 2 pagini", "Solicitare informatii"};
    // Queues one handler for each coming opening of the editor, used in the order they are
    // registered. The index is captured by value because the loop variable is gone by the time a
    // handler runs.
    for (int i = 0; i < issuers.size(); ++i)
        desktop.OnModal("AddReg", [&, i](QDialog* d) {
            auto* editor = static_cast<TAddReg*>(d);
            Find<QComboBox>(*editor, "Partener")->setEditText(issuers[i]);
            Find<QPlainTextEdit>(*editor, "Continut")->setPlainText(contents[i]);
            if (i == 0)
                Save(d, "editor-incoming");
            Find<QPushButton>(*editor, "AddBut")->click();
        });
    // The fourth handler, for the outgoing document. It rejects the editor, so the register keeps
    // just the three incoming registrations.
    desktop.OnModal("AddReg", [&](QDialog* d) {
        auto* editor = static_cast<TAddReg*>(d);
        Find<QComboBox>(*editor, "CompartC")->setEditText("SECRETARIAT");
        Save(d, "editor-outgoing");
        d->reject();
    });
    desktop.OnModal("Evidente", [&](QDialog* d) {
        auto* browser = static_cast<TEvidente*>(d);
        // Each click opens the editor and uses up one queued handler: three clicks take the three
        // incoming ones, which leaves the fourth for AddOutB. A changed number of clicks would
        // pair the wrong handler with a window.
        for (int i = 0; i < issuers.size(); ++i)
            Find<QPushButton>(*browser, "AddBut")->click();
        Find<QAction>(*browser, "AddOutB")->trigger(); // the answer to the last one, left unsaved
        Save(d, "browser");
        desktop.OnModal("Istoric", [&](QDialog* w) {
            Save(w, "history");
            w->reject();
        });
        history::ShowRegistrationHistory(*browser);
        d->reject();
    });
    // The browser handler, and the editor and history handlers nested in it, run inside this call.
    // The lists they capture by reference are still alive then.
    FindWindow<TEvidente>("Evidente")->ShowRegister();

    desktop.OnModal("Form4", [&](QDialog* w) {
        Save(w, "administration");
        w->reject();
    });
    FindWindow<TForm4>("Form4")->ShowAdministration();
    desktop.OnModal("UtzF", [&](QDialog* w) {
        Save(w, "users");
        w->reject();
    });
    FindWindow<TUtzF>("UtzF")->ShowUsers();
    desktop.OnModal("AddUser", [&](QDialog* w) {
        Find<QLineEdit>(*w, "Pass1")->setText("ABC");
        Save(w, "user-editor");
        w->reject();
    });
    // Clearing comes before opening, so it cannot wipe the Pass1 text that the handler enters once
    // the editor is up.
    FindWindow<TAddUser>("AddUser")->ClearUserFields();
    FindWindow<TAddUser>("AddUser")->EditUser("Adaugare Utilizator", true);
    desktop.OnModal("TForm6", [&](QDialog* w) {
        Save(w, "save-restore");
        w->reject();
    });
    FindWindow<TForm6>("TForm6")->ShowSaveRestore();

    // The remote backup window in each state its panels take, with a signed-in account's details
    // and three stored copies in its list.
    const QString stoc = program.GetFolders().temp + "/Stoc.dbf";
    // Removes any earlier table, so the list shows only the rows added below.
    QFile::remove(stoc);
    dbase::Table::Create(stoc, {{"IDSTOC", 'N', 10, 0}, {"DATAORA", 'F', 20, 10}, {"OBS", 'C', 120, 0}});
    {
        // The block ends the table's scope before the remote window opens the same file through
        // S1().
        auto table = dbase::Table::Open(stoc);
        const QStringList notes{"***", "Copie inainte de inchiderea anului", "Salvare automata"};
        // Gives IDSTOC 1041, 1042 and 1043 with DATAORA 46360.375, 46362.475 and 46364.575, each
        // 2.1 above the one before.
        for (int i = 0; i < notes.size(); ++i)
            table->Append({{"IDSTOC", 1041 + i}, {"DATAORA", 46360.375 + 2 * i + 0.1 * i}, {"OBS", notes[i]}});
    }
    TNetF& net = *FindWindow<TNetF>("NetF");
    desktop.OnModal("NetF", [&](QDialog* w) {
        Find<QLineEdit>(*w, "Email")->setText("registratura@primaria-exemplu.ro");
        Find<QLineEdit>(*w, "Pass")->setText("PAROLA");
        Save(w, "remote-signin");
        // One window serves all the states. Each ShowPanels call switches the panels before the
        // next picture, while the texts are set on the controls directly.
        net.ShowPanels("011000");
        Save(w, "remote-code");
        Find<QLabel>(*w, "EmailL")->setText("registratura@primaria-exemplu.ro");
        Find<QLabel>(*w, "DataInL")->setText("03.11.2026");
        net.ShowPanels("001100");
        Save(w, "remote-account");
        net.S1().Open(stoc);
        net.ShowPanels("00101");
        Save(w, "remote-copies");
        auto* transfer = Find<QWidget>(*w, "Panel3");
        Find<QLabel>(*w, "Descr")->setText("Transmit comanda...");
        auto* bar = Find<QProgressBar>(*w, "Bar1");
        // The maximum goes first because QProgressBar ignores a value outside its range: with a
        // maximum below 40 the next call would have no effect.
        bar->setMaximum(100);
        bar->setValue(40);
        // Panel3 is shown by hand, on top of the same "001100" state as the account picture, and
        // hidden again after the picture so that it does not linger.
        transfer->show();
        net.ShowPanels("001100");
        Save(w, "remote-transfer");
        transfer->hide();
        net.ShowPanels("100000");
        w->reject();
    });
    net.OpenRemoteBackup(QString());
    desktop.OnModal("EditPassF", [&](QDialog* w) {
        Find<QLineEdit>(*w, "PassN")->setText("PAROLANOUA");
        Save(w, "remote-password");
        w->reject();
    });
    FindWindow<TEditPassF>("EditPassF")->AskNewPassword();
    for (const QString& failure : desktop.Failures())
        std::fprintf(stderr, "unexpected: %s\n", qPrintable(failure));
    // Catches a window that never opened, which Save cannot report. If the history handler did not
    // run, for example, "history" is missing from g_saved and is counted here.
    for (const QString& name : kExpected)
        if (!g_saved.contains(name)) {
            std::fprintf(stderr, "not drawn: %s\n", qPrintable(name));
            ++g_failures;
        }
    return g_failures == 0 && desktop.Failures().isEmpty() ? 0 : 1;
}
