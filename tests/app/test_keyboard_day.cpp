// A clerk's whole working day with the keyboard alone: sign in, three incoming registrations, an
// answer to one of them, a correction, a filter, the listing, a new account and the own password
// in the users window, the organisation's name in the administration window, the save and
// restore window, and the end of the day with the automatic backup through "Iesire". No mouse
// event reaches any window.
#include "app/Program.h"
#include "platform/desktop/MachineRecord.h"
#include "register/AddRegis.h"
#include "register/EvidenteU.h"
#include "store/UsersStore.h"
#include "tests/support/Controls.h"
#include "tests/support/DataFolder.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/Witness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using controls::Find;
using controls::FindWindow;

namespace {

// Counts every mouse event the application delivers.
class MouseWatch : public QObject {
public:
    int events = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            ++events;
            break;
        default:
            break;
        }
        return false;
    }
};

// The window is on screen, active, with a control in focus, as a person finds it.
// The offscreen platform has no window manager to hand the activation back to a window when
// the modal window above it closes; done here as the window manager would.
bool Ready(QWidget* window) {
    if (!window->isActiveWindow())
        window->activateWindow();
    return QTest::qWaitForWindowActive(window) && QTest::qWaitFor([window] {
               return QApplication::focusWidget() && QApplication::focusWidget()->window() == window;
           });
}

void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    QVERIFY2(target, "no control has the keyboard focus");
    QTest::keyClick(target, key, modifiers);
}

void Type(const QString& text) {
    QTest::keyClicks(QApplication::focusWidget(), text);
}

// Tab until the control of that name has the focus.
bool TabTo(QWidget* window, const QString& name) {
    for (int i = 0; i < 80; ++i) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() == window && focus->objectName() == name)
            return true;
        QTest::keyClick(focus ? focus : window, Qt::Key_Tab);
    }
    return false;
}

// The editor of a new incoming registration, filled by Enter from field to field: from the
// date to the issuer, the content (left by Tab, as Enter there breaks the line), the page
// count, and Enter on the unticked "Solutionat" stores it.
void EnterIncoming(TAddReg* editor, const QString& issuer, const QString& content, const QString& pages) {
    QVERIFY(Ready(editor));
    QCOMPARE(QApplication::focusWidget(), Find<QDateEdit>(*editor, "DinData"));
    for (int i = 0; i < 4; ++i)
        Key(Qt::Key_Return); // date, mode, kind, type; the deadlines are off
    QCOMPARE(QApplication::focusWidget(), Find<QComboBox>(*editor, "Partener"));
    Type(issuer);
    Key(Qt::Key_Return); // the recipient is the organisation, the department hidden
    QCOMPARE(QApplication::focusWidget(), Find<QPlainTextEdit>(*editor, "Continut"));
    Type(content);
    Key(Qt::Key_Tab);
    Key(Qt::Key_Return); // Repartizat
    Key(Qt::Key_Return); // Nr. inreg. emitent
    Type(pages);
    Key(Qt::Key_Return);
    Key(Qt::Key_Return); // Mod de rezolvare
    QCOMPARE(QApplication::focusWidget(), Find<QCheckBox>(*editor, "Solut"));
    Key(Qt::Key_Return);
}

} // namespace

class TestKeyboardDay : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void workingDayWithoutMouse();
};

void TestKeyboardDay::workingDayWithoutMouse() {
    QTemporaryDir dir;
    const QString programFolder = dir.filePath("prog");
    const QString data = programFolder + "/Data";
    const QString backups = dir.filePath("copii");
    QVERIFY(QDir().mkpath(data));
    QVERIFY(QDir().mkpath(backups));
    DataFolder(data)
        .Set("SocDenum", "PRIMARIA TEST")
        .Set("MODLUCRU", "0")
        .Set("CUMULAT", "DA")
        .SetPath("CALESALVARI", backups)
        .Write();

    ScriptedDesktop desktop;
    desktop.SetToday(QDate(2026, 12, 15));
    desktop.SetNow(QDateTime(QDate(2026, 12, 15), QTime(9, 30)));
    SystemMachineRecord machine(dir.filePath("machine.ini"));
    Program program(&desktop, machine, programFolder);
    QVERIFY(program.StartupSequence());
    MouseWatch mouse;
    qApp->installEventFilter(&mouse);

    const QStringList issuers{"ionescu ion", "popa maria", "scoala nr 1"};
    for (int i = 0; i < 3; ++i)
        desktop.OnModal("AddReg", [&, i](QDialog* d) {
            EnterIncoming(static_cast<TAddReg*>(d), issuers[i], QString("cerere %1").arg(i + 1), "2");
        });
    // The answer to the current registration: the parties are swapped, the department follows
    // the recipient in focus order, and Enter on the ticked "Solutionat" goes on to its date.
    desktop.OnModal("AddReg", [&](QDialog* d) {
        auto* editor = static_cast<TAddReg*>(d);
        QVERIFY(Ready(d));
        QVERIFY(TabTo(d, "Destinatar"));
        Key(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), Find<QComboBox>(*editor, "CompartC"));
        Type("contabilitate");
        Key(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), Find<QPlainTextEdit>(*editor, "Continut"));
        QVERIFY(TabTo(d, "Solut"));
        Key(Qt::Key_Space);
        Key(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), Find<QDateEdit>(*editor, "DataSolut"));
        Key(Qt::Key_Return);
    });
    // The correction of the answer's page count.
    desktop.OnModal("AddReg", [&](QDialog* d) {
        QVERIFY(Ready(d));
        QVERIFY(TabTo(d, "NrPag"));
        Type("5"); // entering the box selected its text, so this replaces it
        QVERIFY(TabTo(d, "Solut"));
        Key(Qt::Key_Return); // ticked: on to the date
        Key(Qt::Key_Return);
    });

    QStringList totals;
    desktop.OnModal("Evidente", [&](QDialog* d) {
        auto* browser = static_cast<TEvidente*>(d);
        QVERIFY(Ready(d));
        auto total = [d] { return Find<QLabel>(*d, "TotalAfis")->text(); };
        for (int i = 0; i < 3; ++i) {
            QVERIFY(Ready(d));
            Key(Qt::Key_A, Qt::AltModifier); // a mnemonic presses its button after a short delay
            QTRY_COMPARE(total(), QString::number(i + 1));
        }
        totals << total();
        // The grid's menu holds "Adauga Iesire". The Menu key reaches a window as the context
        // menu event the window system makes of it.
        QVERIFY(Ready(d));
        QVERIFY(TabTo(d, "SMDBGrid3"));
        QWidget* grid = QApplication::focusWidget();
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, grid->rect().center(),
                                  grid->mapToGlobal(grid->rect().center()));
        QApplication::sendEvent(grid, &menuKey);
        auto* menu = Find<QMenu>(*d, "Pop1");
        QVERIFY(menu->isVisible());
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
        QTRY_COMPARE(total(), QString("4"));
        QCOMPARE(browser->CurrentValue("MODINR").toInt(), 2);
        QVERIFY(Ready(d));
        Key(Qt::Key_M, Qt::AltModifier);
        QTRY_COMPARE(browser->CurrentValue("NRPAG").toInt(), 5);
        QVERIFY(Ready(d));
        // Filter by content.
        QVERIFY(TabTo(d, "Continut"));
        Type("cerere 2");
        totals << total();
        Key(Qt::Key_Backspace);
        Key(Qt::Key_Backspace);
        totals << total();
        Key(Qt::Key_L, Qt::AltModifier);
        QTRY_COMPARE(desktop.OpenedDocuments().size(), 1);
        QVERIFY(Ready(d));
        Key(Qt::Key_Escape);
    });
    // The users window: Tab leaves the list for the commands; a new viewer, then the own password.
    desktop.OnModal("UtzF", [&](QDialog* d) {
        QVERIFY(Ready(d));
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("SMDBGrid3"));
        Key(Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("AddBut"));
        Key(Qt::Key_Return);
        QVERIFY(Ready(d));
        QVERIFY(TabTo(d, "SMDBGrid3"));
        Key(Qt::Key_Up); // from the new ANA up to ADMIN, the list being in name order
        QVERIFY(TabTo(d, "ModBut"));
        Key(Qt::Key_Return);
        QVERIFY(Ready(d));
        Key(Qt::Key_Escape);
    });
    desktop.OnModal("AddUser", [&](QDialog* d) {
        QVERIFY(Ready(d));
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("Utilizator"));
        Type("ana");
        Key(Qt::Key_Return);
        Type("unu");
        Key(Qt::Key_Return);
        Type("unu");
        Key(Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("Rang"));
        Key(Qt::Key_Return); // "PRIVITOR", stored
    });
    desktop.OnModal("AddUser", [&](QDialog* d) {
        QVERIFY(Ready(d));
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("Pass1"));
        Type("doi");
        Key(Qt::Key_Return);
        Type("doi");
        Key(Qt::Key_Return); // the rank is fixed: on to "Memoreaza"
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("BitBtn1"));
        Key(Qt::Key_Return);
    });
    // The administration window: Enter goes from field to field; Tab to "Memoreaza".
    QStringList adminFocus;
    desktop.OnModal("Form4", [&](QDialog* d) {
        QVERIFY(Ready(d));
        QVERIFY(TabTo(d, "SocDenum"));
        Key(Qt::Key_A, Qt::ControlModifier);
        Type("primaria noua");
        for (int i = 0; i < 2; ++i) {
            Key(Qt::Key_Return);
            adminFocus << QApplication::focusWidget()->objectName();
        }
        QVERIFY(TabTo(d, "ModLucru"));
        for (int i = 0; i < 3; ++i) {
            Key(Qt::Key_Return);
            adminFocus << QApplication::focusWidget()->objectName();
        }
        QVERIFY(TabTo(d, "Button3"));
        Key(Qt::Key_Return);
    });
    desktop.OnModal("TForm6", [&](QDialog* d) {
        QVERIFY(Ready(d));
        Key(Qt::Key_Escape);
    });
    QString mainCaption;
    desktop.OnModal("Form3", [&](QDialog* d) {
        QVERIFY(Ready(d));
        QCOMPARE(QApplication::focusWidget(), Find<QLineEdit>(*d, "UtzNume"));
        Type("admin");
        Key(Qt::Key_Return);
        Key(Qt::Key_Return);
        // Signed in, the keyboard is on the first command.
        QVERIFY(Ready(d));
        QCOMPARE(QApplication::focusWidget()->objectName(), QString("But1"));
        Key(Qt::Key_F1);
        // "Administrare" by its letter, then "Utilizatori" by its own.
        QVERIFY(Ready(d));
        auto* menu = Find<QMenu>(*d, "Pop1");
        Key(Qt::Key_A, Qt::AltModifier);
        QTRY_VERIFY(menu->isVisible());
        QTest::keyClick(menu, Qt::Key_U);
        QTRY_COMPARE(desktop.ModalWindows().count("AddUser"), 2);
        // "Administrare" reached by Tab and pressed by Enter, then "Setari".
        QVERIFY(Ready(d));
        QVERIFY(TabTo(d, "But2"));
        Key(Qt::Key_Return);
        QTRY_VERIFY(menu->isVisible());
        QTest::keyClick(menu, Qt::Key_S);
        QTRY_VERIFY(desktop.ModalWindows().contains("Form4"));
        mainCaption = d->windowTitle();
        QVERIFY(Ready(d));
        Key(Qt::Key_S, Qt::AltModifier);
        QTRY_VERIFY(desktop.ModalWindows().contains("TForm6"));
        QVERIFY(Ready(d));
        Key(Qt::Key_I, Qt::AltModifier);
        QTRY_VERIFY(!d->isVisible());
    });
    desktop.AnswerMessage(MessageResult::Yes, "\rDoriti sa facem o copie la date?");
    desktop.AnswerMessage(MessageResult::No, "\rDoriti sa transmiteti salvarea si pe Server?");

    program.RunToEnd();
    qApp->removeEventFilter(&mouse);

    QCOMPARE(desktop.ModalWindows(), (QStringList{"Form3", "Evidente", "AddReg", "AddReg", "AddReg", "AddReg", "AddReg",
                                                  "UtzF", "AddUser", "AddUser", "Form4", "TForm6"}));
    QVERIFY(desktop.Failures().isEmpty());
    QCOMPARE(desktop.PendingAnswers(), 0);
    QCOMPARE(mouse.events, 0);
    // Three entered; "cerere 2" leaves one row, "cerere" all four.
    QCOMPARE(totals, (QStringList{"3", "1", "4"}));
    QCOMPARE(desktop.OpenedDocuments().size(), 1);
    QVERIFY(QFileInfo::exists(backups + "/15122026_0.scf"));
    QCOMPARE(users::FindUser(data, "ANA", "UNU").rank, users::kViewer);
    QVERIFY(!users::FindUser(data, "ADMIN", "DOI").IsEmpty());
    QCOMPARE(adminFocus, (QStringList{"SocDetalii", "Tipul", "NrAct", "Cumulat", "BitBtn1"}));
    // The saved name is in the captions at once.
    QCOMPARE(mainCaption, QString("Scriptorelia v.1.42 - PRIMARIA NOUA"));
    QCOMPARE(registrations::RegistrationEditor(*FindWindow<TEvidente>("Evidente")).windowTitle(),
             QString("Scriptorelia - PRIMARIA NOUA"));

    SC_REQUIRE_WITNESS(witness::HasPythonModule("dbfread"), "python3-dbfread");
    const auto table = witness::RunPython("import sys, dbfread\n"
                                          "t = dbfread.DBF(sys.argv[1], encoding='cp1250')\n"
                                          "for r in t: print(r['NR'], r['MODINR'], r['PARTENER'], r['DESTINATAR'],"
                                          " r['COMPART'], r['CONTINUT'], r['NRPAG'], r['SOLUT'], sep='|')\n",
                                          {data + "/REGIS.DBF"});
    QCOMPARE(table.exitCode, 0);
    QCOMPARE(QString::fromUtf8(table.out).trimmed().split('\n'),
             (QStringList{"1|1|IONESCU ION|PRIMARIA TEST||cerere 1|2|N", "2|1|POPA MARIA|PRIMARIA TEST||cerere 2|2|N",
                          "3|1|SCOALA NR 1|PRIMARIA TEST||cerere 3|2|N",
                          "3|2|PRIMARIA TEST|SCOALA NR 1|CONTABILITATE|cerere 3|5|D"}));
}

QTEST_MAIN(TestKeyboardDay)
#include "test_keyboard_day.moc"
