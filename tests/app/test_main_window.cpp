// The main window driven as a person would: sign-in, command bar, keys and the exit questions.
#include "store/AdminSettings.h"
#include "app/Unit3.h"
#include "core/Folders.h"
#include "platform/dbase/Table.h"
#include "store/Registrations.h"
#include "store/UsersStore.h"
#include "tests/support/DataFolder.h"
#include "tests/support/Controls.h"
#include "tests/support/ScriptedDesktop.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using controls::Find;

namespace {

// Each test builds its own temporary program folder, scripted desktop and main window, sends the
// window key and mouse events, then checks its widgets, the account and what the desktop recorded.
// The window works on the desktop, folders, settings and account declared before it, so these must
// stay above it: members are built in this order and destroyed in reverse. A test that needs users
// or registrations writes them before it signs in.
struct Fixture {
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    Folders folders = Folders::ForProgramFolder(dir.path());
    AdminSettings settings;
    UserRecord account;
    TForm3 window{desktop, folders, settings, account};
    int registerOpened = 0;

    Fixture() {
        // The temporary folder starts empty, so the data folder has to exist before a test writes
        // a store or table there.
        QDir().mkpath(folders.data);
        // A fixed day keeps the date label and the deadline counts the same on every run.
        desktop.SetToday(QDate(2026, 12, 15));
        QObject::connect(&window, &TForm3::RegisterWanted, [this] { ++registerOpened; });
    }
    // This member hides the imported Find inside the struct, so the call must name its namespace.
    template <class T> T* Find(const char* name) { return controls::Find<T>(window, name); }
    QLineEdit* Name() { return Find<QLineEdit>("UtzNume"); }
    QLineEdit* Password() { return Find<QLineEdit>("UtzParola"); }
    // QApplication::focusWidget() gives a widget only while a window of the program is active, so
    // the focus tests depend on this wait.
    void Show() {
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        Name()->setFocus();
    }
    // Both boxes are emptied first, so a test can call this again after a refused attempt. The
    // text is typed rather than set, which sends it through the boxes' own key handling; an empty
    // password types nothing.
    void SignIn(const QString& name, const QString& password) {
        Name()->clear();
        Password()->clear();
        QTest::keyClicks(Name(), name);
        QTest::keyClicks(Password(), password);
        QTest::mouseClick(Find<QPushButton>("StartB"), Qt::LeftButton);
    }
    // This is the same file that enterSignsInOnFreshFolder reads back after the first sign-in.
    void WriteStore(const QList<UserRecord>& records) { users::WriteStore(folders.data + "/ini.mpg", records); }
};

// Takes the password in plain form and encodes it for the record; it must be upper case, because
// that is how typed text arrives.
UserRecord User(const QString& name, const QString& password, quint8 rank) {
    UserRecord u;
    u.name = name;
    u.password = passwords::Encode(password);
    u.rank = rank;
    return u;
}

} // namespace

// Qt Test runs the private slots in declaration order and uses the slot ending in _data to supply
// rows to the one with the same name before the suffix.
class TestMainWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void enterSignsInOnFreshFolder();
    void wrongPasswordShowsNotice();
    void enterOnStartTriesAgain();
    void commandCaptionsReadableInEveryState();
    void settingsOnlyForAdminName();
    void f1OnlyAfterSignIn();
    void closeQuestions_data();
    void closeQuestions();
    void restoreClosesWithoutQuestion();
    void layout();
    void deadlinePanel();
};

// No store is written beforehand, so the file checked at the end comes from the window itself.
void TestMainWindow::enterSignsInOnFreshFolder() {
    Fixture f;
    f.Show();
    QTest::keyClicks(f.Name(), "admin");
    QCOMPARE(f.Name()->text(), QString("ADMIN"));
    QTest::keyClick(f.Name(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f.Password());
    QTest::keyClicks(f.Password(), "x");
    // displayText() returns what is seen on screen, so this would also fail if the box masked its
    // text. The Backspace that follows leaves the password empty.
    QCOMPARE(f.Password()->displayText(), QString("X"));
    QTest::keyClick(f.Password(), Qt::Key_Backspace);
    QTest::keyClick(f.Password(), Qt::Key_Return); // moves on and presses "Start"

    QVERIFY(f.desktop.Notices().isEmpty());
    QFile store(f.folders.data + "/ini.mpg");
    QVERIFY(store.open(QIODevice::ReadOnly));
    const QByteArray bytes = store.readAll();
    // One record: 33 bytes for the name (a length byte and up to 32 characters), 33 for the
    // password and one for the rank, 33 + 33 + 1 = 67.
    QCOMPARE(bytes.size(), 67);
    // The literal is split because A and D are hexadecimal digits: joined, the escape would run on
    // as \x05AD.
    QCOMPARE(bytes.left(6), QByteArray("\x05"
                                       "ADMIN"));
    // Offset 33 is the password's length byte, zero for an empty password; offset 66 below is the
    // rank.
    QCOMPARE(bytes.at(33), '\0');
    QCOMPARE(bytes.at(66), '\0');
    QVERIFY(f.window.SignedIn());
    QCOMPARE(f.account.name, QString("ADMIN"));
    QVERIFY(!f.Find<QWidget>("Panel2")->isVisible());
    QVERIFY(f.Find<QWidget>("PanelB")->isVisible());
    QVERIFY(f.Find<QAction>("Setari1")->isEnabled());
    QVERIFY(f.Find<QAction>("Utilizatori1")->isEnabled());
}

void TestMainWindow::wrongPasswordShowsNotice() {
    Fixture f;
    f.WriteStore({User("ADMIN", "", 0), User("ION", "PAROLA", 1)});
    f.Show();
    // One letter short of the stored password, so a comparison of only the typed part would be
    // caught.
    f.SignIn("ion", "parol");
    QCOMPARE(f.desktop.Notices().size(), 1);
    QCOMPARE(f.desktop.Notices()[0].text, QString("Nume sau parola incorecta!"));
    QCOMPARE(f.desktop.Notices()[0].control, QString("UtzNume"));
    QVERIFY(f.Find<QWidget>("Panel2")->isVisible());
    QVERIFY(!f.window.SignedIn());
    // No limit on attempts; lower-case typing reaches the store upper case.
    f.SignIn("ion", "parola");
    QVERIFY(f.window.SignedIn());
    QCOMPARE(f.account.rank, quint8(1));
    QVERIFY(!f.Find<QAction>("Setari1")->isEnabled());
}

void TestMainWindow::enterOnStartTriesAgain() {
    Fixture f;
    f.WriteStore({User("ADMIN", "", 0), User("ION", "PAROLA", 1)});
    f.Show();
    QTest::keyClicks(f.Name(), "ion");
    QTest::keyClick(f.Name(), Qt::Key_Return);
    QTest::keyClicks(f.Password(), "gresit");
    QTest::keyClick(f.Password(), Qt::Key_Return);
    QCOMPARE(f.desktop.Notices().size(), 1);
    // The focus is on "Start": Enter presses it again.
    QCOMPARE(QApplication::focusWidget(), f.Find<QWidget>("StartB"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(f.desktop.Notices().size(), 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), f.Password());
    // Typing replaces the selection; without it, a leftover GRESIT would turn the new entry into
    // GRESITPAROLA.
    f.Password()->selectAll();
    QTest::keyClicks(f.Password(), "parola");
    QTest::keyClick(f.Password(), Qt::Key_Return);
    QVERIFY(f.window.SignedIn());
}

void TestMainWindow::commandCaptionsReadableInEveryState() {
    // White captions need a dark face: the face behind the caption stays dark when the mouse is
    // over a button, while it is pressed and when it is disabled.
    Fixture f;
    f.Show();
    f.SignIn("admin", "");
    QVERIFY(f.window.SignedIn());
    // Draws the button in its current state and returns the lightness, 0 to 255, of the colour
    // that fills most of the caption strip. Counting pixels avoids picking one that happens to lie
    // on a letter.
    auto faceLightness = [](QToolButton* b) {
        const QImage image = b->grab().toImage();
        // The caption's strip, under the picture; its commonest colour is the face.
        QHash<QRgb, int> counts;
        // For a button of 90 by 63 pixels this covers rows 45 to 59 and columns 3 to 86, leaving
        // out the border.
        for (int y = image.height() - 18; y < image.height() - 3; ++y)
            for (int x = 3; x < image.width() - 3; ++x)
                ++counts[image.pixel(x, y)];
        QRgb face = 0;
        int most = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            if (it.value() > most)
                most = it.value(), face = it.key();
        // Lightness is the mean of the largest and smallest channel: the window colour 2C3756
        // gives (86 + 44) / 2 = 65, well under the limit of 120.
        return QColor(face).lightness();
    };
    for (const char* name : {"But1", "But2", "But3", "But5"}) {
        auto* b = f.Find<QToolButton>(name);
        QVERIFY(b);
        QVERIFY2(faceLightness(b) < 120, name);
        // Styles take the hover state from this attribute, so it can be tested without moving the
        // real pointer.
        b->setAttribute(Qt::WA_UnderMouse, true);
        QVERIFY2(faceLightness(b) < 120, name);
        // setDown() changes only the look and emits no clicked signal, so the button's command
        // does not run.
        b->setDown(true);
        QVERIFY2(faceLightness(b) < 120, name);
        b->setDown(false);
        b->setAttribute(Qt::WA_UnderMouse, false);
    }
}

void TestMainWindow::settingsOnlyForAdminName() {
    Fixture f;
    // SEF has the same rank as ADMIN, so only the name can explain the disabled action below.
    f.WriteStore({User("ADMIN", "A", 0), User("SEF", "B", 0)});
    f.Show();
    // Forty letters are cut to 32, the longest name the store's record can hold.
    QTest::keyClicks(f.Name(), QString(40, 'n'));
    QCOMPARE(f.Name()->text(), QString(32, 'N'));
    f.SignIn("sef", "b");
    QVERIFY(f.window.SignedIn());
    QCOMPARE(f.account.rank, quint8(0));
    QVERIFY(!f.Find<QAction>("Setari1")->isEnabled());
    QVERIFY(f.Password()->text().isEmpty()); // the password is not kept in the box
}

void TestMainWindow::f1OnlyAfterSignIn() {
    Fixture f;
    f.Show();
    QTest::keyClick(f.Name(), Qt::Key_F1);
    QCOMPARE(f.registerOpened, 0);
    f.SignIn("ADMIN", "");
    QTest::keyClick(&f.window, Qt::Key_F1);
    QCOMPARE(f.registerOpened, 1);
    // The button and F1 lead to the same signal, hence one shared counter.
    QTest::mouseClick(f.Find<QToolButton>("But1"), Qt::LeftButton);
    QCOMPARE(f.registerOpened, 2);
}

// Each answer belongs to one attempt to close, and the last answer in a row is the one that
// closes. Yes and No change meaning with the backup folder: without one, No keeps the window open;
// with one, No closes it without a copy.
void TestMainWindow::closeQuestions_data() {
    QTest::addColumn<bool>("backupFolder");
    QTest::addColumn<QList<MessageResult>>("answers");
    QTest::addColumn<bool>("backupMade");
    const QList<MessageResult> keep{MessageResult::No, MessageResult::Yes};
    QTest::newRow("no folder: No keeps, Yes closes") << false << keep << false;
    QTest::newRow("folder: Esc keeps, No closes")
        << true << QList<MessageResult>{MessageResult::Cancel, MessageResult::No} << false;
    QTest::newRow("folder: Yes closes with backup") << true << QList<MessageResult>{MessageResult::Yes} << true;
}

void TestMainWindow::closeQuestions() {
    QFETCH(bool, backupFolder);
    QFETCH(QList<MessageResult>, answers);
    QFETCH(bool, backupMade);
    Fixture f;
    QTemporaryDir backups;
    // A path of "-" stands for no backup folder. It is set after the window was built, so the
    // window has to read the setting when it closes.
    f.settings.caleSalvari = backupFolder ? backups.path() : QStringLiteral("-");
    int backupRuns = 0;
    QObject::connect(&f.window, &TForm3::AutomaticBackupWanted, [&] { ++backupRuns; });
    // The answers are queued before the window runs, because the questions come up inside
    // RunMainWindow().
    for (MessageResult a : answers)
        f.desktop.AnswerMessage(a);
    f.desktop.OnModal("Form3", [&](QDialog* w) {
        Find<QLineEdit>(*w, "UtzNume")->setText("ADMIN");
        Find<QPushButton>(*w, "StartB")->click();
        QVERIFY(f.window.SignedIn());
        // Even attempts use Escape and odd ones F12, so rows with two answers cover both keys. For
        // No, Yes: Escape gets No and the next pass finds the window still visible, then F12 gets
        // Yes and the check after the run finds it closed.
        for (int i = 0; i < answers.size(); ++i) {
            QVERIFY(w->isVisible());
            QTest::keyClick(w, i % 2 ? Qt::Key_F12 : Qt::Key_Escape);
        }
    });
    f.window.RunMainWindow();
    QVERIFY(!f.window.isVisible());
    // Exactly one question for each attempt, with none skipped or repeated.
    QCOMPARE(f.desktop.Messages().size(), answers.size());
    const QString text = backupFolder ? "\rDoriti sa facem o copie la date?" : "\rDoriti sa inchideti programul?";
    for (const auto& m : f.desktop.Messages()) {
        QCOMPARE(m.text, text);
        QCOMPARE(m.kind, MessageKind::Confirmation);
        QCOMPARE(m.buttons, MessageButton::Yes | MessageButton::No);
    }
    QCOMPARE(backupRuns, backupMade ? 1 : 0);
    QCOMPARE(f.window.BackupChosen(), backupMade);
}

void TestMainWindow::restoreClosesWithoutQuestion() {
    Fixture f;
    // The callback reports a completed restore. No answer is queued, since But3 must then close
    // the window without asking.
    f.window.SetSaveRestore([] { return true; });
    f.desktop.OnModal("Form3", [&](QDialog* w) {
        Find<QLineEdit>(*w, "UtzNume")->setText("ADMIN");
        Find<QPushButton>(*w, "StartB")->click();
        QCOMPARE(Find<QLabel>(*w, "Label1")->text(), QString("15.12.2026"));
        QTest::mouseClick(Find<QToolButton>(*w, "But3"), Qt::LeftButton);
    });
    f.window.RunMainWindow();
    QVERIFY(f.desktop.Messages().isEmpty());
    QVERIFY(!f.Find<QToolButton>("But1")->isEnabled());
}

void TestMainWindow::layout() {
    Fixture f;
    f.Show();
    QCOMPARE(f.window.height(), 81);
    QCOMPARE(f.window.palette().color(QPalette::Window), QColor(0x2C, 0x37, 0x56));
    QCOMPARE(f.Find<QWidget>("Panel2")->width(), 269);
    // QRect::right() is left + width - 1, so a panel that touches the window's edge ends at width
    // - 1.
    QCOMPARE(f.Find<QWidget>("Panel2")->geometry().right(), f.window.width() - 1);
    QCOMPARE(f.Find<QWidget>("PanelB")->width(), 481);
    // The buttons stand side by side without gaps, at 0, 90, 180 and 270.
    int left = 0;
    for (const char* name : {"But1", "But2", "But3", "But5"}) {
        auto* b = f.Find<QToolButton>(name);
        QCOMPARE(b->geometry(), QRect(left, 0, 90, 63));
        QCOMPARE(b->cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(!b->toolTip().isEmpty());
        left += 90;
    }
    QCOMPARE(Find<QLabel>(f.window, "StatusPanel2")->text(), QString("*  Lucru local  *"));
    f.window.SetNetworkFolder("//srv/data");
    QCOMPARE(Find<QLabel>(f.window, "StatusPanel2")->text(), QString("* LUCRU IN RETEA: //srv/data"));
}

// Today is Tuesday 15.12.2026: Friday 18.12 is the third working day ahead.
void TestMainWindow::deadlinePanel() {
    Fixture f;
    const QString path = regis::TablePath(f.folders.data);
    // Record 1 is unsolved and past its date, so it counts as overdue. Record 2 is unsolved and
    // falls on 18.12, so it counts as due soon. Record 3 is also past its date but solved, so it
    // counts in neither.
    DataFolder(f.folders.data)
        .Registration({{regis::IDREGIS, 1},
                       {regis::DINDATA, QDate(2025, 11, 2)},
                       {regis::CUSCAD, "D"},
                       {regis::DATASCAD, QDate(2025, 12, 1)},
                       {regis::CURASP, "N"},
                       {regis::SOLUT, "N"}})
        .Registration({{regis::IDREGIS, 2},
                       {regis::DINDATA, QDate(2026, 12, 1)},
                       {regis::CUSCAD, "N"},
                       {regis::CURASP, "D"},
                       {regis::DATARASP, QDate(2026, 12, 18)},
                       {regis::SOLUT, "N"}})
        .Registration({{regis::IDREGIS, 3},
                       {regis::DINDATA, QDate(2026, 10, 1)},
                       {regis::CUSCAD, "D"},
                       {regis::DATASCAD, QDate(2026, 11, 1)},
                       {regis::SOLUT, "D"}})
        .Write();
    QList<QDate> opened;
    // This runs while the signal is being emitted, so the table has already changed when the
    // window counts again. Index 0 is the first record written, the overdue one.
    QObject::connect(&f.window, &TForm3::RegisterWanted, [&] {
        // Meanwhile the clerk solves the overdue registration.
        dbase::Table::Open(path)->Update(0, {{regis::SOLUT, "D"}});
    });
    QObject::connect(&f.window, &TForm3::OverdueWanted, [&](const QDate& oldest) { opened.append(oldest); });
    f.Show();
    auto* panel = f.Find<QPushButton>("StatusRestante");
    QVERIFY(!panel->isVisible());
    QTest::keyClick(&f.window, Qt::Key_F2); // nothing before sign-in
    QVERIFY(opened.isEmpty());

    f.SignIn("ADMIN", "");
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->text(), QStringLiteral("Restante: 1  \u00B7  Scadente in 3 zile: 1"));
    QVERIFY(panel->toolTip().contains(QStringLiteral("F2")));
    QTest::mouseClick(panel, Qt::LeftButton);
    QTest::keyClick(&f.window, Qt::Key_F2);
    // The click and F2 each send the signal once. The date is the overdue record's DINDATA,
    // 2.11.2025, not its DATASCAD of 1.12.2025.
    QCOMPARE(opened, QList<QDate>({QDate(2025, 11, 2), QDate(2025, 11, 2)}));

    // Counted again when the register closes.
    QTest::keyClick(&f.window, Qt::Key_F1);
    // Solving record 1 takes the overdue count from 1 to 0; record 2 is untouched and still
    // counts.
    QCOMPARE(panel->text(), QStringLiteral("Restante: 0  \u00B7  Scadente in 3 zile: 1"));
}

// The macro supplies main() with a QApplication, which widgets need. The class with Q_OBJECT is
// defined in a .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
