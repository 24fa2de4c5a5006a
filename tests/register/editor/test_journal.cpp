// The journal of changes: every command of the browser writes exactly its rows, and a station
// stopped between the journal's row and the register's change leaves neither.
#include "tests/register/editor/EditorFixture.h"

#include "platform/dbase/Table.h"
#include "register/AddRegis.h"
#include "register/Attachments.h"
#include "register/EvidenteU.h"
#include "store/Journal.h"
#include "store/UsersStore.h"
#include "tests/support/Controls.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/Witness.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QMenu>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <tuple>

using controls::Find;

using editortest::Mode;
using editortest::Register;

namespace {

// Checks the journal against the register from several sides: the browser's commands, a helper
// process that stops partway through a change, and a journal file overwritten with junk. Session
// gives a test a ready browser with a fixed clock, and Lines turns journal entries into plain text
// for comparison. WitnessRows reads the same file with a Python library, so that rows which
// journal::Read leaves out can still be seen. Read returns the newest row first, the witness the
// oldest first.
const QDate kToday(2026, 1, 5);

// The check leaves only this helper when it fails; the test goes on, already marked as failed.
void Click(QPushButton* button) {
    QVERIFY2(button->isEnabled(), qPrintable(button->objectName() + QStringLiteral(" is disabled")));
    QTest::mouseClick(button, Qt::LeftButton);
}

// One line per row as the journal stores it: operation, identifier, user and each change as
// "COLUMN: old -> new", an empty value as "-".
QStringList Lines(const QList<journal::Entry>& entries) {
    QStringList lines;
    for (const journal::Entry& e : entries) {
        QStringList changes;
        // The three values go into one arg call, so a percent sign with a digit inside a journal
        // value is not taken for a placeholder.
        for (const journal::Change& c : e.changes)
            changes << QStringLiteral("%1: %2 -> %3")
                           .arg(c.column, c.before.isEmpty() ? QStringLiteral("-") : c.before,
                                c.after.isEmpty() ? QStringLiteral("-") : c.after);
        lines << QStringLiteral("%1 %2 %3 | %4").arg(e.operation).arg(e.idregis).arg(e.user, changes.join("; "));
    }
    return lines;
}

// The journal's rows in file order as an independent reader sees them: operation, identifier,
// user and the mark of the row before.
QString WitnessRows(const QString& path) {
    // The script's error output is appended to the result, so a failing script shows its reason in
    // the comparison. Text fields are padded to a fixed width in the file, hence the strip calls.
    const witness::Result read = witness::RunPython(
        QStringLiteral("import sys, dbfread\n"
                       "t = dbfread.DBF(sys.argv[1], encoding='cp1250')\n"
                       "print(';'.join('%s %d %s %s' % (r['OPERATIE'].strip(), r['IDREGIS'], r['UTILIZ'].strip(),"
                       " r['PREC']) for r in t))\n"),
        {path});
    return QString::fromUtf8(read.out.trimmed() + read.err);
}

} // namespace

// Each test works on a register of its own, so the journals checked here start without rows from
// another test.
class TestJournal : public QObject {
    Q_OBJECT
private slots:
    void everyCommandThroughTheWindows();
    void stoppedBetweenTheTwoWrites_data();
    void stoppedBetweenTheTwoWrites();
    void damagedJournalToldOnce();
};

// A browser opened by ION, of the given rank, on a fresh cumulative register, at 09:30 today.
struct Session {
    explicit Session(int rank) : reg(Mode::Cumulative) {
        desktop.SetToday(kToday);
        // Day and time are set apart and have to agree: the day goes into registrations, the
        // moment into the journal's rows.
        desktop.SetNow(QDateTime(kToday, QTime(9, 30)));
        account.name = QStringLiteral("ION");
        account.rank = rank;
        browser = std::make_unique<TEvidente>(desktop, reg.GetFolders(), reg.Files(), reg.Settings(), account);
        browser->PrepareRegister();
    }
    ScriptedDesktop desktop;
    Register reg;
    UserRecord account;
    // Declared last and so destroyed first, before the desktop, register and account it was built
    // with.
    std::unique_ptr<TEvidente> browser;
};

// Takes two registrations, an incoming one and its answer, through add, modify, attach, move to
// another year, detach and delete. The same eight journal rows are then checked in four places:
// journal::Read, the history window, the command line tool and the file itself.
void TestJournal::everyCommandThroughTheWindows() {
    Session session(0);
    ScriptedDesktop& desktop = session.desktop;
    Register& reg = session.reg;
    TEvidente& browser = *session.browser;
    TAddReg& editor = registrations::RegistrationEditor(browser);
    Find<QDateEdit>(browser, "Data1")->setDate(QDate(2020, 1, 1));
    browser.Filtreaza();
    browser.show();
    QApplication::setActiveWindow(&browser);
    // Must be called before each command that opens the editor. `drive` is captured by value, as
    // it is used only once the window opens.
    auto inEditor = [&](std::function<void(TAddReg&)> drive) {
        desktop.OnModal(QStringLiteral("AddReg"), [&editor, drive](QDialog*) { drive(editor); });
    };

    // Add an incoming registration, then its answer from the popup.
    inEditor([](TAddReg& e) {
        QTest::keyClicks(Find<QComboBox>(e, "Partener")->lineEdit(), QStringLiteral("sc alfa"));
        Click(Find<QPushButton>(e, "AddBut"));
    });
    Click(Find<QPushButton>(browser, "AddBut"));
    // The new registration is current after the add; its identifier is kept because later commands
    // move the current row.
    const qint64 incoming = browser.CurrentId();
    inEditor([](TAddReg& e) { Click(Find<QPushButton>(e, "AddBut")); });
    browser.Pop1Popup();
    Find<QAction>(browser, "AddOutB")->trigger();
    const qint64 answer = browser.CurrentId();
    QVERIFY(answer != incoming);

    // Modify its content, attach a document, move it into the previous year, detach.
    inEditor([](TAddReg& e) {
        Find<QPlainTextEdit>(e, "Continut")->selectAll();
        QTest::keyClicks(Find<QPlainTextEdit>(e, "Continut"), QStringLiteral("raspuns"));
        Click(Find<QPushButton>(e, "AddBut"));
    });
    Click(Find<QPushButton>(browser, "ModiBut"));
    QTemporaryDir chosen;
    const QString scan = chosen.filePath(QStringLiteral("scan.pdf"));
    QFile file(scan);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("%PDF") == 4);
    // Closed before the attach command, so that the bytes are on disk when the browser reads the
    // file.
    file.close();
    desktop.AnswerFileName(scan);
    Click(Find<QPushButton>(browser, "AddPdfB"));
    // One save, two journal rows: the date change itself, and the move of the attached document
    // from the folder of 2026 to that of 2025.
    inEditor([](TAddReg& e) {
        Find<QDateEdit>(e, "DinData")->setDate(QDate(2025, 12, 30));
        Click(Find<QPushButton>(e, "AddBut"));
    });
    Click(Find<QPushButton>(browser, "ModiBut"));
    QVERIFY(browser.Locate(answer));
    desktop.AnswerMessage(MessageResult::Yes);
    Click(Find<QPushButton>(browser, "DelPdfB"));

    // Delete the incoming registration, the last number of the register.
    QVERIFY(browser.Locate(incoming));
    desktop.AnswerMessage(MessageResult::Yes);
    Click(Find<QPushButton>(browser, "DelBut"));
    QCOMPARE(reg.Rows().size(), 1);

    const QString in = QString::number(incoming);
    const QString out = QString::number(answer);
    // Newest first, so the list runs backwards through the commands above. A deletion records the
    // values the row had, each with nothing after the arrow; empty columns such as CONTINUT do not
    // appear.
    const QStringList expected{
        QStringLiteral("stergere %1 ION | NR: 1 -> -; DINDATA: 05.01.2026 -> -; MODINR: 1 -> -; FELINR: 1 -> -; "
                       "CUSCAD: N -> -; DATASCAD: 05.02.2026 -> -; CURASP: N -> -; DATARASP: 05.02.2026 -> -; "
                       "SOLUT: N -> -; DATASOLUT: 05.01.2026 -> -; PARTENER: SC ALFA -> -; TIPUL: 1 -> -; "
                       "NRPAG: 1 -> -; DESTINATAR: PRIMARIA ORASULUI -> -")
            .arg(in),
        QStringLiteral("detasare %1 ION | EXTENSIE: .pdf -> -").arg(out),
        QStringLiteral("mutare an %1 ION | FISIER: 2026/Scan%1 -> 2025/Scan%1").arg(out),
        QStringLiteral("modificare %1 ION | DINDATA: 05.01.2026 -> 30.12.2025").arg(out),
        QStringLiteral("atasare %1 ION | EXTENSIE: - -> .pdf").arg(out),
        QStringLiteral("modificare %1 ION | CONTINUT: - -> raspuns").arg(out),
        QStringLiteral("adaugare %1 ION | NR: 1 -> -").arg(out),
        QStringLiteral("adaugare %1 ION | NR: 1 -> -").arg(in),
    };
    const QStringList lines = Lines(journal::Read(reg.GetFolders().data));
    QCOMPARE(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) {
        // An add lists every value; its first is enough here.
        const QString line = expected[i].startsWith(QLatin1String("adaugare"))
                                 ? lines[i]
                                       .section(QStringLiteral("; "), 0, 0)
                                       .replace(QStringLiteral("- -> 1"), QStringLiteral("1 -> -"))
                                 : lines[i];
        QCOMPARE(line, expected[i]);
    }
    // "Istoric" from the popup lists the current registration's rows, newest first.
    QVERIFY(browser.Locate(answer));
    QStringList shown;
    QStringList shownAdd;
    // Runs inside the trigger call below, so both lists are filled by the time that call returns.
    desktop.OnModal(QStringLiteral("Istoric"), [&](QDialog* window) {
        auto* grid = Find<QTableWidget>(window, "IstoricGrid");
        // The oldest entry, the add, is in the last grid row. Its changes share one cell, one to a
        // line.
        shownAdd = grid->item(grid->rowCount() - 1, 4)->text().split(u'\n');
        for (int row = 0; row < grid->rowCount(); ++row)
            shown << QStringLiteral("%1 %2 %3 | %4")
                         .arg(grid->item(row, 0)->text(), grid->item(row, 1)->text(), grid->item(row, 3)->text(),
                              grid->item(row, 4)->text().section(u'\n', 0, 0));
        // The year in the title is the one the registration was moved to, not the one it was added
        // in.
        QCOMPARE(window->windowTitle(), QStringLiteral("Istoric inregistrare nr. 1 / 2025"));
        QTest::keyClick(window, Qt::Key_Escape);
    });
    // Brings the popup's items in line with the current registration before one is checked and
    // triggered.
    browser.Pop1Popup();
    auto* istoricB = Find<QAction>(Find<QMenu>(browser, "Pop1"), "IstoricB");
    QVERIFY(istoricB && istoricB->isEnabled());
    istoricB->trigger();
    // The window shows the stored changes in words: EXTENSIE as the attached document, FISIER as
    // the change of its year, and an empty value as nothing.
    QCOMPARE(shown, (QStringList{
                        QStringLiteral("05.01.2026 09:30:00 ION detasare | Document atasat: .pdf -> "),
                        QStringLiteral("05.01.2026 09:30:00 ION mutare an | Anul documentului atasat: 2026 -> 2025"),
                        QStringLiteral("05.01.2026 09:30:00 ION modificare | Din data: 05.01.2026 -> 30.12.2025"),
                        QStringLiteral("05.01.2026 09:30:00 ION atasare | Document atasat: -> .pdf"),
                        QStringLiteral("05.01.2026 09:30:00 ION modificare | Continut: -> raspuns"),
                        QStringLiteral("05.01.2026 09:30:00 ION adaugare | Numar: 1"),
                    }));
    // An add lists its values as the register shows them: codes as their texts, flags as words.
    QCOMPARE(shownAdd.mid(0, 5), (QStringList{QStringLiteral("Numar: 1"), QStringLiteral("Din data: 05.01.2026"),
                                              QStringLiteral("Modul: iesire"), QStringLiteral("Felul: direct"),
                                              QStringLiteral("Cu scadenta: nu")}));
    // Type codes count from 1 and the settings' list from 0, so the stored code 1 is entry 0.
    QVERIFY2(shownAdd.contains(QStringLiteral("Tipul: ") + reg.Settings().tipuri.value(0)),
             qPrintable(shownAdd.join('|')));

    // Filtered by identifier alone. Of the eight rows, the add and the deletion of the incoming
    // registration drop out.
    const QList<journal::Entry> entries = journal::Read(reg.GetFolders().data, {answer, {}, {}});
    QCOMPARE(entries.size(), 6);
    // The journal keeps at most 50 characters of the station's name, so a longer host name has to
    // be cut here too.
    QCOMPARE(entries.front().station, QSysInfo::machineHostName().left(50));
    QCOMPARE(entries.front().when, QDateTime(kToday, QTime(9, 30)));

    // The tool prints the same rows, by registration and by period.
    const QString data = reg.GetFolders().data;
    const witness::Result byId = witness::RunTool({QStringLiteral("journal"), data, QStringLiteral("--id"), out});
    QVERIFY2(byId.exitCode == 0, byId.err.constData());
    const QStringList printed = QString::fromUtf8(byId.out).trimmed().split(u'\n');
    QCOMPARE(printed.size(), 6);
    // Fields are separated by tabs. The line ends in one because the new value of a detached
    // document is empty.
    QCOMPARE(printed.front(), QStringLiteral("05.01.2026 09:30:00\tION\t%1\t%2\tdetasare\tEXTENSIE\t.pdf\t")
                                  .arg(QSysInfo::machineHostName().left(50), out));
    // Both ends of the period count: from and to the same day finds all eight rows. An empty
    // second date leaves out --to, and a period starting the next day finds none.
    for (const auto& [from, to, rows] : {std::tuple{"05.01.2026", "05.01.2026", 8}, {"06.01.2026", "", 0}}) {
        QStringList args{QStringLiteral("journal"), data, QStringLiteral("--from"), QString::fromLatin1(from)};
        if (*to)
            args << QStringLiteral("--to") << QString::fromLatin1(to);
        const witness::Result period = witness::RunTool(args);
        QVERIFY2(period.exitCode == 0, period.err.constData());
        QCOMPARE(int(period.out.count('\n')), rows);
    }
    // There is no 31 February; the tool has to refuse the date, not shift it to a day in March.
    const witness::Result bad =
        witness::RunTool({QStringLiteral("journal"), data, QStringLiteral("--from"), QStringLiteral("31.02.2026")});
    QCOMPARE(bad.exitCode, 1);
    QVERIFY(bad.err.contains("nu este de forma zz.ll.aaaa"));

    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("dbfread")), "python3-dbfread");
    // Oldest first, in the order of the commands. D in every row says that the change belonging to
    // the row before was carried through.
    QCOMPARE(WitnessRows(journal::JournalPath(reg.GetFolders().data)),
             QStringLiteral("adaugare %1 ION D;adaugare %2 ION D;modificare %2 ION D;atasare %2 ION D;"
                            "modificare %2 ION D;mutare an %2 ION D;detasare %2 ION D;stergere %1 ION D")
                 .arg(in, out));
}

// Six cases: three operations, each stopped once at the register, with the journal's row already
// written, and once at the journal, with nothing written yet.
void TestJournal::stoppedBetweenTheTwoWrites_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("stopAt");
    for (const char* op : {"add", "modify", "delete"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 before the register").arg(op))) << op << "REGIS";
        QTest::newRow(qPrintable(QStringLiteral("%1 before the journal").arg(op))) << op << "JOURNAL";
    }
}

// A helper process plays the station that stops. The register must be unchanged, the journal must
// show nothing, and the next change from another station must not bring the stopped one back into
// view.
void TestJournal::stoppedBetweenTheTwoWrites() {
#ifndef __linux__
    QSKIP("the stop inside a write needs Linux");
#endif
    QFETCH(QString, operation);
    QFETCH(QString, stopAt);
    Register reg(Mode::Single);
    const qint64 id = reg.AddRow(1, QDate(2026, 1, 5), 1);
    reg.SetCounter(QStringLiteral("NRACT"), 2);
    const QString data = reg.GetFolders().data;
    // Created beforehand, so that the stop falls on the writing of a row and not on the making of
    // the table.
    journal::CreateJournalTable(data);
    const QList<QVariantMap> before = reg.Rows();

    QProcess station;
    // The helper program has to lie beside the test's own executable. It is told the data folder,
    // where to stop, what to do and on which registration.
    station.start(QCoreApplication::applicationDirPath() + QStringLiteral("/journal_crash"),
                  {data, stopAt, operation, QString::number(id)});
    QVERIFY(station.waitForFinished(60000));
    // Only exit code 3 counts as the intended stop; a helper that finished its work or failed in
    // another way ends the test here.
    QVERIFY2(station.exitCode() == 3, station.readAllStandardError().constData());
    QCOMPARE(reg.Rows(), before);
    // When the stop was at the register, a row is physically in the file, as the witness shows
    // below. Read must leave it out because its change never reached the register.
    QCOMPARE(journal::Read(data).size(), 0);

    // The next change on another station: its row, and still nothing of the stopped one.
    QVERIFY(attachments::SetExtension(reg.TablePath(), id, QStringLiteral(".pdf"), {QStringLiteral("ION"), {}, {}}));
    QCOMPARE(Lines(journal::Read(data)), QStringList{QStringLiteral("atasare %1 ION | EXTENSIE: - -> .pdf").arg(id)});

    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("dbfread")), "python3-dbfread");
    // The row the stopped station leaves behind. An add was taking a new identifier, one above the
    // existing registration; the other operations keep its own.
    const QString stopped = QStringLiteral("%1 %2 CRASH D;")
                                .arg(operation == QLatin1String("add")      ? QStringLiteral("adaugare")
                                     : operation == QLatin1String("modify") ? QStringLiteral("modificare")
                                                                            : QStringLiteral("stergere"))
                                .arg(operation == QLatin1String("add") ? id + 1 : id);
    // Each row's mark speaks of the row before it. For a modification of registration 1 stopped at
    // the register, the file holds "modificare 1 CRASH D;atasare 1 ION N": the N is what cancels
    // the stopped row. Stopped at the journal there is no such row, and the new one carries D.
    QCOMPARE(WitnessRows(journal::JournalPath(data)),
             (stopAt == QLatin1String("REGIS") ? stopped : QString()) +
                 QStringLiteral("atasare %1 ION %2").arg(id).arg(stopAt == QLatin1String("REGIS") ? "N" : "D"));
}

void TestJournal::damagedJournalToldOnce() {
    // A journal spoiled on disk: the clerk's add goes through, the message dialog tells once what
    // was set aside, and the next add says nothing more.
    Session session(1);
    ScriptedDesktop& desktop = session.desktop;
    Register& reg = session.reg;
    TEvidente& browser = *session.browser;
    TAddReg& editor = registrations::RegistrationEditor(browser);
    browser.show();
    const QString volume = journal::JournalPath(reg.GetFolders().data);
    QFile file(volume);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The whole file becomes one repeated byte, so no table header is left to read.
    QVERIFY(file.write(QByteArray(3000, '\x5A')) == 3000);
    file.close();

    // Nothing is typed in the editor; its default values are enough for a save.
    desktop.OnModal(QStringLiteral("AddReg"), [&editor](QDialog*) { Click(Find<QPushButton>(editor, "AddBut")); });
    desktop.AnswerMessage(MessageResult::Ok);
    Click(Find<QPushButton>(browser, "AddBut"));
    QCOMPARE(reg.Rows().size(), 1);
    QCOMPARE(desktop.Messages().size(), 1);
    const ScriptedDesktop::MessageRecord& told = desktop.Messages().front();
    QCOMPARE(told.title, QStringLiteral("Jurnalul modificarilor"));
    QCOMPARE(told.kind, MessageKind::Warning);
    // The message has to name the damaged journal and the other two files, so that the clerk can
    // pass them on.
    QVERIFY2(told.text.contains("REGISJUR.DBF") && told.text.contains("REGISJUR_DETERIORAT.DBF") &&
                 told.text.contains("REGISJUR_0002.DBF"),
             qPrintable(told.text));

    // No answer is queued this time, because the second add must not show a message; the count
    // below stays at 1.
    desktop.OnModal(QStringLiteral("AddReg"), [&editor](QDialog*) { Click(Find<QPushButton>(editor, "AddBut")); });
    Click(Find<QPushButton>(browser, "AddBut"));
    QCOMPARE(reg.Rows().size(), 2);
    QCOMPARE(desktop.Messages().size(), 1);
    // The two adds account for two of the rows; the new journal holds one more besides them.
    QCOMPARE(Lines(journal::Read(reg.GetFolders().data)).size(), 3);
}

// Needs the QApplication this macro sets up, since the tests open real windows. The moc output
// follows because the test class is defined in this source file.
QTEST_MAIN(TestJournal)
#include "test_journal.moc"
