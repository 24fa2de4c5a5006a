// The users window and the user editor, driven as a person would.
#include "admin/AddUserU.h"
#include "admin/UsersModel.h"
#include "admin/UtzU.h"
#include "core/Folders.h"
#include "store/UsersStore.h"
#include "tests/support/Controls.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/Witness.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using controls::Find;

namespace {

// Drives the users window and its editor through scripted dialogs, and checks what ends up on
// screen, in the store file and in the working table. A test builds its own temporary program
// folder with a store in it, copies one stored record into the signed-in account, queues handlers
// and message answers on the scripted desktop, and then calls ShowUsers. That call runs the queued
// handlers as the dialogs open, so everything must be queued before it. After it returns, the test
// reads the store back from disk instead of trusting the grid.
struct Fixture {
    // Declaration order matters: members are built from top to bottom, and folders needs the path
    // of dir, while window needs desktop, folders and account. Destruction runs the other way, so
    // the temporary folder is removed only after both windows are gone.
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    Folders folders = Folders::ForProgramFolder(dir.path());
    // The window works on this very object, not on a private copy: after a password change the
    // tests read the new digest from here.
    UserRecord account;
    TUtzF window{desktop, folders, account};
    TAddUser editor{desktop};

    // The temporary directory starts empty, so both subfolders are made first; WriteStore throws
    // when the folder of its target does not exist.
    explicit Fixture(const QList<UserRecord>& store) {
        QDir().mkpath(folders.temp);
        QDir().mkpath(folders.data);
        users::WriteStore(StorePath(), store);
        window.SetEditor(&editor);
    }
    QString StorePath() const { return folders.data + "/ini.mpg"; }
    // Takes the record from the store as it was written, without checking a password. A name that
    // is not stored leaves account as it was, so spell it exactly as in the fixture's list. Call
    // it before ShowUsers.
    void SignIn(const QString& name) {
        for (const UserRecord& u : users::ReadStore(StorePath()))
            if (u.name == name)
                account = u;
    }
    // Names in file order, not sorted here, so comparing the result also checks the order in which
    // the window rewrote the store.
    QStringList StoreNames() const {
        QStringList names;
        for (const UserRecord& u : users::ReadStore(StorePath()))
            names << u.name;
        return names;
    }
    static QPushButton* Button(QWidget* w, const char* name) { return Find<QPushButton>(w, name); }
    static QTableView* Grid(QWidget* w) { return Find<QTableView>(*w, "SMDBGrid3"); }
    static QStringList GridNames(QWidget* w) {
        QStringList names;
        auto* m = Grid(w)->model();
        for (int r = 0; r < m->rowCount(); ++r)
            names << m->index(r, 0).data().toString();
        return names;
    }
    // Compares with the displayed text, so the name must be in its cleaned, upper-case form. When
    // no row matches, the current row stays where it was and the next click acts on that one.
    static void SelectName(QWidget* w, const QString& name) {
        auto* m = Grid(w)->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString() == name)
                Grid(w)->setCurrentIndex(m->index(r, 0));
    }
    // Scripts the editor: types into its boxes as a person would, then presses "Memoreaza".
    void Edit(const QString& name, const QString& pass1, const QString& pass2, int rank = -1) {
        // Captures by value because the handler runs much later, inside ShowUsers, when the
        // arguments of Edit no longer exist. Handlers written with a reference capture elsewhere
        // use only locals of the test, which outlive that call.
        desktop.OnModal("AddUser", [=](QDialog* e) {
            // A null QString skips the name box and keeps the name the editor was opened with;
            // this is how a password change is scripted.
            if (!name.isNull())
                QTest::keyClicks(Find<QLineEdit>(*e, "Utilizator"), name);
            QTest::keyClicks(Find<QLineEdit>(*e, "Pass1"), pass1);
            QTest::keyClicks(Find<QLineEdit>(*e, "Pass2"), pass2);
            // The default of -1 leaves the rank the editor has already selected.
            if (rank >= 0)
                Find<QComboBox>(*e, "Rang")->setCurrentIndex(rank);
            QTest::mouseClick(Button(e, "BitBtn1"), Qt::LeftButton);
        });
    }
};

// The field argument goes into the record unchanged: empty for no password, plain text for a
// legacy one, or the result of passwords::Encode for a digest. Passing plain text therefore makes
// a legacy record.
UserRecord User(const QString& name, const QByteArray& field, quint8 rank) {
    UserRecord u;
    u.name = name;
    u.password = field;
    u.rank = rank;
    return u;
}

} // namespace

// Each slot builds its own Fixture, so no store or account carries over between tests. A failing
// QVERIFY or QCOMPARE inside a handler returns from that handler only, and the code after
// ShowUsers still runs.
class TestUsersWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void administratorAddsUsers();
    void longNamesOnOneLine();
    void editorRefusals_data();
    void editorRefusals();
    void userChangesOnlyOwnPassword();
    void deleteKeepsAdminAndMovesToFirst();
    void legacyAndOddRankKeptThroughRewrite();
    void oldWorkingTableInUse();
    void failedRewriteShowsStore();
    void storeLostAfterFailedRewriteClosesWindow();
};

void TestUsersWindow::longNamesOnOneLine() {
    // 31 characters, one below the 32 that a stored name can hold, so it comes back from the store
    // uncut.
    const QString name = "POPESCU-IONESCU MARIA ALEXANDRA"; // wider than its column
    Fixture f({User("ADMIN", "", 0), User(name, "", 1)});
    f.SignIn("ADMIN");
    f.desktop.OnModal("UtzF", [&](QDialog* w) {
        QTableView* grid = Fixture::Grid(w);
        const QModelIndex cell = grid->model()->index(1, 0);
        QCOMPARE(cell.data().toString(), name);
        // A precondition of the test: if the name fitted its column, the elision checked below
        // would never come into play.
        QVERIFY(grid->fontMetrics().horizontalAdvance(name) > grid->columnWidth(0));
        // Drawn on one line, cut at its end; the hint holds the whole name.
        QVERIFY(!grid->wordWrap());
        QCOMPARE(grid->textElideMode(), Qt::ElideRight);
        QCOMPARE(cell.data(Qt::ToolTipRole).toString(), name);
        // The hint belongs to the name column; the rank cell of the same row returns no value for
        // it.
        QVERIFY(!grid->model()->index(1, 1).data(Qt::ToolTipRole).isValid());
        w->reject();
    });
    f.window.ShowUsers();
}

void TestUsersWindow::administratorAddsUsers() {
    Fixture f({User("ADMIN", "", 0)});
    f.SignIn("ADMIN");
    // Handlers are matched by window name, so the editor's may be queued before the one for UtzF,
    // which opens first. Those for the same name are used in the order queued: the four Edit calls
    // serve the four clicks on AddBut below.
    f.Edit("zoe", "p1", "p1", 2);
    f.Edit("ana", "", "", 1);
    // Cleaning trims the ends, reduces the inner run of spaces to one, turns double quotes into
    // backticks and makes the text upper case, which gives ION `X`. The next entry comes to the
    // same name and so meets the duplicate message.
    f.Edit("  ion  \"x\"", "", "");
    f.Edit("ion `x`", "", ""); // the same name once cleaned
    f.desktop.AnswerMessage(MessageResult::Ok, "Acest utilizator exista deja!!");
    f.desktop.OnModal("UtzF", [&](QDialog* w) {
        // Attached before the first click, so the tester watches the model through every insertion
        // and not just in its final state.
        QAbstractItemModelTester tester(Fixture::Grid(w)->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(Fixture::Button(w, "AddBut")->isVisible());
        QVERIFY(Fixture::Button(w, "DelBut")->isVisible());
        QCOMPARE(Fixture::Grid(w)->model()->headerData(0, Qt::Horizontal).toString(), QString("Numele"));
        QCOMPARE(Fixture::Grid(w)->model()->headerData(1, Qt::Horizontal).toString(), QString("Rang"));
        QCOMPARE(Fixture::Grid(w)->model()->columnCount(), 2); // the password column is never shown
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(Fixture::Button(w, "AddBut"), Qt::LeftButton);
        // Rows are sorted by name, whatever the order of adding: ZOE was typed first and stands
        // last. The refused duplicate left no row.
        QCOMPARE(Fixture::GridNames(w), (QStringList{"ADMIN", "ANA", "ION `X`", "ZOE"}));
        // The current row is still the third addition; the refused fourth attempt did not move it.
        QCOMPARE(Fixture::Grid(w)->currentIndex().data().toString(), QString("ION `X`"));
        QCOMPARE(Fixture::Grid(w)->model()->index(0, 1).data().toString(), QString("Administrator"));

        // The working table is a dBase file an independent reader takes.
        SC_REQUIRE_WITNESS(witness::HasPythonModule("dbfread"), "python3-dbfread");
        {
            // The table has to be read here, while the window is open, because it is deleted on
            // closing. The script sorts the names itself, so the check does not depend on the
            // physical order of the records.
            const auto r = witness::RunPython("import sys, dbfread\n"
                                              "t = dbfread.DBF(sys.argv[1], encoding='cp1250')\n"
                                              "print([(f.name, f.type, f.length) for f in t.fields])\n"
                                              "print(sorted(r['NUME'] for r in t))\n",
                                              {f.folders.temp + "/u.dbf"});
            QCOMPARE(r.exitCode, 0);
            QCOMPARE(r.out, QByteArray("[('NUME', 'C', 32), ('PAROLA', 'C', 32), ('RANG', 'N', 6)]\n"
                                       "['ADMIN', 'ANA', 'ION `X`', 'ZOE']\n"));
        }
        QTest::keyClick(w, Qt::Key_Escape);
    });
    f.window.ShowUsers();
    QCOMPARE(f.StoreNames(), (QStringList{"ADMIN", "ANA", "ION `X`", "ZOE"}));
    const QList<UserRecord> stored = users::ReadStore(f.StorePath());
    // The store is rewritten in name order, so ZOE, the first one added, is at index 3.
    QCOMPARE(stored[3].rank, quint8(2));
    QVERIFY(passwords::IsDigest(stored[3].password));
    QVERIFY(!QFile(f.StorePath()).readAll().contains("P1"));
    // The password was typed as "p1" but signs in as "P1", since the editor's boxes turn the text
    // to upper case.
    QCOMPARE(users::FindUser(f.folders.data, "ZOE", "P1").name, QString("ZOE"));
    QCOMPARE(users::FindUser(f.folders.data, "ANA", "").rank, quint8(1));
    QVERIFY(!QFileInfo::exists(f.folders.temp + "/u.dbf")); // the working table goes with the window
    // No scripted answer is left over, so the duplicate message really was shown.
    QCOMPARE(f.desktop.PendingAnswers(), 0);
}

// Each row breaks one rule and keeps the others, so the notice can come from that rule alone: rank
// 2 keeps the first two clear of the administrator check, and the last has a valid name and equal
// passwords. The control column names the box the notice must point at.
void TestUsersWindow::editorRefusals_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pass1");
    QTest::addColumn<QString>("pass2");
    QTest::addColumn<int>("rank");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("control");
    QTest::newRow("blank name") << "   "
                                << ""
                                << "" << 2 << "Lipseste Numele!"
                                << "Utilizator";
    QTest::newRow("passwords differ") << "ion"
                                      << "abc"
                                      << "abd" << 2 << "Parola nu e scrisa la fel in cele doua casute!"
                                      << "Pass2";
    QTest::newRow("second administrator") << "sef"
                                          << ""
                                          << "" << 0 << "Nu mai puteti adauga inca un Administrator!"
                                          << "Rang";
}

void TestUsersWindow::editorRefusals() {
    QFETCH(QString, name);
    QFETCH(QString, pass1);
    QFETCH(QString, pass2);
    QFETCH(int, rank);
    QFETCH(QString, notice);
    QFETCH(QString, control);
    Fixture f({User("ADMIN", "", 0)});
    f.SignIn("ADMIN");
    // The raw bytes are kept, not the parsed records, so even a rewrite with equal contents but
    // different bytes would show. QVERIFY cannot check the open inside this lambda, because it
    // returns without a value.
    const QByteArray before = [&] {
        QFile s(f.StorePath());
        s.open(QIODevice::ReadOnly);
        return s.readAll();
    }();
    f.desktop.OnModal("AddUser", [&](QDialog* e) {
        QTest::keyClicks(Find<QLineEdit>(*e, "Utilizator"), name);
        QTest::keyClicks(Find<QLineEdit>(*e, "Pass1"), pass1);
        QTest::keyClicks(Find<QLineEdit>(*e, "Pass2"), pass2);
        Find<QComboBox>(*e, "Rang")->setCurrentIndex(rank);
        // Enter in the last field moves on and presses "Memoreaza".
        Find<QComboBox>(*e, "Rang")->setFocus();
        QTest::keyClick(Find<QComboBox>(*e, "Rang"), Qt::Key_Return);
        QVERIFY(e->isVisible()); // the editor stays open with the typed values
        // The typed text is still there in upper case, "abd" as "ABD", so the user can correct one
        // field without retyping the rest.
        QCOMPARE(Find<QLineEdit>(*e, "Pass2")->text(), pass2.toUpper());
        // Leaves the editor without saving. The refusal keeps it open, so without this click the
        // modal editor would not end.
        QTest::mouseClick(Fixture::Button(e, "LbSpeedButton12"), Qt::LeftButton);
    });
    f.desktop.OnModal("UtzF", [&](QDialog* w) {
        QTest::mouseClick(Fixture::Button(w, "AddBut"), Qt::LeftButton);
        w->reject();
    });
    f.window.ShowUsers();
    QCOMPARE(f.desktop.Notices().size(), 1);
    QCOMPARE(f.desktop.Notices()[0].text, notice);
    QCOMPARE(f.desktop.Notices()[0].control, control);
    QFile s(f.StorePath());
    QVERIFY(s.open(QIODevice::ReadOnly));
    QCOMPARE(s.readAll(), before);
}

void TestUsersWindow::userChangesOnlyOwnPassword() {
    // Both ranks other than administrator get the same limits, each checked with a fresh fixture
    // and its own store.
    for (quint8 rank : {quint8(1), quint8(2)}) {
        Fixture f({User("ADMIN", "", 0), User("ION", passwords::Encode("VECHE"), rank), User("ZOE", "", 2)});
        f.SignIn("ION");
        // Answers the click on ModBut for ZOE. Only one editor handler is queued, and it expects
        // ION, so the refusal has to come before any editor opens.
        f.desktop.AnswerMessage(MessageResult::Ok, "Nu aveti dreptul sa modificati datele altora!");
        f.desktop.OnModal("AddUser", [&](QDialog* e) {
            auto* name = Find<QLineEdit>(*e, "Utilizator");
            QCOMPARE(name->text(), QString("ION"));
            QVERIFY(!name->isEnabled());
            QVERIFY(!Find<QComboBox>(*e, "Rang")->isEnabled());
            // The positions in the rank list are the stored rank values, so the index can be
            // compared with the rank directly.
            QCOMPARE(Find<QComboBox>(*e, "Rang")->currentIndex(), int(rank));
            QTest::keyClicks(Find<QLineEdit>(*e, "Pass1"), "noua");
            QTest::keyClicks(Find<QLineEdit>(*e, "Pass2"), "noua");
            QTest::mouseClick(Fixture::Button(e, "BitBtn1"), Qt::LeftButton);
        });
        f.desktop.OnModal("UtzF", [&](QDialog* w) {
            QVERIFY(!Fixture::Button(w, "AddBut")->isVisible());
            QVERIFY(!Fixture::Button(w, "DelBut")->isVisible());
            Fixture::SelectName(w, "ZOE");
            QTest::mouseClick(Fixture::Button(w, "ModBut"), Qt::LeftButton);
            Fixture::SelectName(w, "ION");
            QTest::mouseClick(Fixture::Button(w, "ModBut"), Qt::LeftButton);
            QCOMPARE(Fixture::Grid(w)->currentIndex().data().toString(), QString("ION"));
            QTest::keyClick(w, Qt::Key_Escape);
        });
        f.window.ShowUsers();
        QVERIFY(users::FindUser(f.folders.data, "ION", "VECHE").IsEmpty());
        // The new password works and the rank is unchanged, so saving through the disabled rank
        // box did not reset it.
        QCOMPARE(users::FindUser(f.folders.data, "ION", "NOUA").rank, rank);
        QVERIFY(passwords::Matches(f.account.password, "NOUA")); // the signed-in account follows
    }
}

void TestUsersWindow::deleteKeepsAdminAndMovesToFirst() {
    Fixture f({User("ADMIN", "", 0), User("ANA", "", 1), User("ZOE", passwords::Encode("Z"), 2)});
    f.SignIn("ADMIN");
    // The three answers are used in this order: the refusal for ADMIN, then No and Yes for ZOE.
    f.desktop.AnswerMessage(MessageResult::Ok, "Nu puteti sterge ADMIN-ul!");
    f.desktop.AnswerMessage(MessageResult::No, "Stergeti pe ZOE ?");
    f.desktop.AnswerMessage(MessageResult::Yes, "Stergeti pe ZOE ?");
    f.desktop.OnModal("AddUser", [&](QDialog* e) {
        QTest::mouseClick(Fixture::Button(e, "BitBtn1"), Qt::LeftButton); // both boxes empty
    });
    f.desktop.OnModal("UtzF", [&](QDialog* w) {
        Fixture::SelectName(w, "ADMIN");
        QTest::mouseClick(Fixture::Button(w, "DelBut"), Qt::LeftButton);
        Fixture::SelectName(w, "ZOE");
        QTest::mouseClick(Fixture::Button(w, "DelBut"), Qt::LeftButton);
        // Answering No keeps all three rows and leaves ZOE current, which is why the next click
        // needs no new selection.
        QCOMPARE(Fixture::GridNames(w).size(), 3);
        QTest::mouseClick(Fixture::Button(w, "DelBut"), Qt::LeftButton);
        QCOMPARE(Fixture::GridNames(w), (QStringList{"ADMIN", "ANA"}));
        // The deleted row was the last one; the current row goes to the top and not to the
        // neighbour ANA.
        QCOMPARE(Fixture::Grid(w)->currentIndex().row(), 0);
        // The administrator changes another user's password, here to the empty one.
        Fixture::SelectName(w, "ANA");
        QTest::mouseClick(Fixture::Button(w, "ModBut"), Qt::LeftButton);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    f.window.ShowUsers();
    QCOMPARE(f.desktop.Messages().size(), 3);
    QCOMPARE(f.StoreNames(), (QStringList{"ADMIN", "ANA"}));
    QVERIFY(users::ReadStore(f.StorePath())[1].password.isEmpty());
    QCOMPARE(f.desktop.PendingAnswers(), 0);
}

void TestUsersWindow::legacyAndOddRankKeptThroughRewrite() {
    // Deliberately out of name order: CIUDAT is stored third but shown in row 1, and VECHI moves
    // behind it.
    Fixture f({User("ADMIN", "", 0), User("VECHI", "TEXT1", 1), User("CIUDAT", "", 7)});
    f.SignIn("ADMIN");
    // Adding an unrelated user is enough to rewrite the whole store, which is what puts the two
    // unusual records to the test.
    f.Edit("nou", "", "", 2);
    f.desktop.OnModal("UtzF", [&](QDialog* w) {
        auto* m = Fixture::Grid(w)->model();
        QCOMPARE(m->index(0, 0).data().toString(), QString("ADMIN"));
        QCOMPARE(m->index(1, 0).data().toString(), QString("CIUDAT"));
        QCOMPARE(m->index(1, 1).data().toString(), QString()); // no name for rank 7
        QFile table(f.folders.temp + "/u.dbf");
        QVERIFY(table.open(QIODevice::ReadOnly));
        QVERIFY(!table.readAll().contains("TEXT1")); // the legacy password is not copied in the clear
        QTest::mouseClick(Fixture::Button(w, "AddBut"), Qt::LeftButton);
        w->reject();
    });
    f.window.ShowUsers();
    const QList<UserRecord> stored = users::ReadStore(f.StorePath());
    QCOMPARE(f.StoreNames(), (QStringList{"ADMIN", "CIUDAT", "NOU", "VECHI"}));
    // Rank 7 has no display text, yet its number survives the trip through the working table and
    // back.
    QCOMPARE(stored[1].rank, quint8(7));
    // VECHI, now at index 3, was never edited, but the rewrite turned its legacy text into a
    // digest. The same password still signs in, as the next check shows.
    QVERIFY(passwords::IsDigest(stored[3].password));
    QCOMPARE(users::FindUser(f.folders.data, "VECHI", "TEXT1").name, QString("VECHI"));
}

void TestUsersWindow::oldWorkingTableInUse() {
    Fixture f({User("ADMIN", "", 0)});
    f.SignIn("ADMIN");
    // Something of that name that cannot be removed as a file.
    QDir().mkpath(f.folders.temp + "/u.dbf/busy");
    // No expected text is given here; title and text are compared after the call, where the path
    // can be put in its native form.
    f.desktop.AnswerMessage(MessageResult::Ok);
    f.window.ShowUsers();
    // The window must not open at all: ShowUsers reports the table in use and returns.
    QCOMPARE(f.desktop.ModalWindows(), QStringList());
    QCOMPARE(f.desktop.Messages().size(), 1);
    QCOMPARE(f.desktop.Messages()[0].title, QString("Setari"));
    QCOMPARE(f.desktop.Messages()[0].text,
             "Fisierul " + QDir::toNativeSeparators(f.folders.temp + "/u.dbf") + " este in utilizare!");
}

void TestUsersWindow::failedRewriteShowsStore() {
    Fixture f({User("ADMIN", "", 0), User("ZOE", "", 2)});
    f.SignIn("ADMIN");
    // A folder where the rewrite puts its new file: the store cannot be written, though it reads.
    const QString blocker =
        QStringLiteral("%1/ini.mpg.%2.new").arg(f.folders.data).arg(QCoreApplication::applicationPid());
    // The name carries the process id, and the test shares its process with the code that writes
    // the store, so the two names agree. The inner folder keeps the blocker from being empty, so
    // it cannot be replaced by a file or removed as an empty folder.
    QVERIFY(QDir().mkpath(blocker + "/x"));
    f.Edit("ion", "", "", 1);
    f.Edit(QString(), "noua", "noua"); // the own password
    f.Edit("ana", "", "", 1);
    // Four messages are expected: one error for the failed addition, one for the failed password
    // change, then the delete question and its error. The last addition succeeds and needs no
    // answer.
    f.desktop.AnswerMessage(MessageResult::Ok);
    f.desktop.AnswerMessage(MessageResult::Ok);
    f.desktop.AnswerMessage(MessageResult::Yes, "Stergeti pe ZOE ?");
    f.desktop.AnswerMessage(MessageResult::Ok);
    const QStringList stored = {"ADMIN", "ZOE"};
    f.desktop.OnModal("UtzF", [&](QDialog* w) {
        QTest::mouseClick(Fixture::Button(w, "AddBut"), Qt::LeftButton);
        // After the failed save the grid shows what the store holds, so ION is gone from it again.
        QCOMPARE(Fixture::GridNames(w), stored);
        Fixture::SelectName(w, "ADMIN");
        QTest::mouseClick(Fixture::Button(w, "ModBut"), Qt::LeftButton);
        QCOMPARE(Fixture::Grid(w)->currentIndex().data().toString(), QString("ADMIN"));
        Fixture::SelectName(w, "ZOE");
        QTest::mouseClick(Fixture::Button(w, "DelBut"), Qt::LeftButton);
        QCOMPARE(Fixture::GridNames(w), stored);
        // Once the store can be written again, the next change takes only itself along.
        QVERIFY(QDir(blocker).removeRecursively());
        QTest::mouseClick(Fixture::Button(w, "AddBut"), Qt::LeftButton);
        // ANA alone is new. ION does not come back from the first failed attempt, and ZOE, whose
        // deletion was confirmed but not saved, is still there.
        QCOMPARE(Fixture::GridNames(w), (QStringList{"ADMIN", "ANA", "ZOE"}));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    f.window.ShowUsers();
    const QStringList titles = {"Adaugare Utilizator", "Modificare Utilizator", "Stergere Utilizator",
                                "Stergere Utilizator"};
    QCOMPARE(f.desktop.Messages().size(), titles.size());
    for (int i = 0; i < titles.size(); ++i) {
        const auto& m = f.desktop.Messages()[i];
        QCOMPARE(m.title, titles[i]);
        // Index 2 is the question about deleting ZOE. It has the same title as the error after it,
        // but it is neither an error nor about writing.
        if (i != 2) {
            QCOMPARE(m.kind, MessageKind::Error);
            QVERIFY2(m.text.startsWith("Nu pot scrie fisierul " + QDir::toNativeSeparators(f.StorePath())),
                     qPrintable(m.text));
        }
    }
    QCOMPARE(f.StoreNames(), (QStringList{"ADMIN", "ANA", "ZOE"}));
    // The successful addition of ANA saved the whole list after the password change had failed, so
    // a leftover "NOUA" would have reached the store by then. ADMIN still signs in with the empty
    // password.
    QVERIFY(!users::FindUser(f.folders.data, "ADMIN", "").IsEmpty()); // the failed change is nowhere
    QVERIFY(f.account.password.isEmpty());                            // nor in the signed-in account
    QCOMPARE(f.desktop.PendingAnswers(), 0);
}

void TestUsersWindow::storeLostAfterFailedRewriteClosesWindow() {
    // The store can neither be written nor read back: the list can no longer show what it holds,
    // so no further change may be saved from it.
    Fixture f({User("ADMIN", "", 0), User("ZOE", "", 2)});
    f.SignIn("ADMIN");
    const QString blocker =
        QStringLiteral("%1/ini.mpg.%2.new").arg(f.folders.data).arg(QCoreApplication::applicationPid());
    f.Edit("ion", "", "", 1);
    f.desktop.AnswerMessage(MessageResult::Ok);
    f.desktop.AnswerMessage(MessageResult::Ok);
    // Set only at the end of the handler, so it stays false when a check in there fails early, and
    // the test then fails after ShowUsers.
    bool closed = false;
    f.desktop.OnModal("UtzF", [&](QDialog* w) {
        // Unlike in the previous test, the damage is done inside the handler: the window must
        // first open on a readable store.
        QVERIFY(QDir().mkpath(blocker + "/x"));
        // A folder now stands in place of the store, so reading it back is refused as not a
        // regular file. The rename has to come first, because mkdir fails while the file is there.
        QVERIFY(QFile::rename(f.StorePath(), f.StorePath() + ".away") && QDir().mkdir(f.StorePath()));
        QTest::mouseClick(Fixture::Button(w, "AddBut"), Qt::LeftButton);
        closed = !w->isVisible();
        // If the window stayed open, it is closed by hand so that ShowUsers returns and the test
        // reports a failure instead of hanging.
        if (!closed)
            w->reject();
    });
    f.window.ShowUsers();
    QVERIFY(closed);
    // One message for the failed write, then one for the failed read back, both raised by the
    // single click on AddBut.
    QCOMPARE(f.desktop.Messages().size(), 2);
    QVERIFY(f.desktop.Messages()[0].text.startsWith("Nu pot scrie fisierul "));
    QCOMPARE(f.desktop.Messages()[1].text, "Fisierul " + QDir::toNativeSeparators(f.StorePath()) +
                                               " nu este un fisier obisnuit, deci nu poate tine utilizatorii "
                                               "programului.");
    QCOMPARE(f.desktop.Messages()[1].title, QString("Adaugare Utilizator"));
    // The working table is removed on this forced closing too, not only when the user leaves the
    // window.
    QVERIFY(!QFileInfo::exists(f.folders.temp + "/u.dbf"));
}

// These tests show real widgets and need a full QApplication, unlike the store tests, which run
// without a GUI.
QTEST_MAIN(TestUsersWindow)
#include "test_users_window.moc"
