// The browser's register commands as a clerk uses them: add, the outgoing answer from the popup
// menu, modify and delete, with their counters, messages, refresh and buttons.
#include "tests/register/editor/EditorFixture.h"

#include "platform/base/Error.h"
#include "platform/dbase/Table.h"
#include "register/AddRegis.h"
#include "register/EvidenteU.h"
#include "store/AddRegistration.h"
#include "store/UsersStore.h"
#include "tests/support/Controls.h"
#include "tests/support/ScriptedDesktop.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <utility>

using controls::Find;

using editortest::Mode;
using editortest::Register;

namespace {

// Drives the register's browser window through real clicks and key presses and checks what ends up
// on disk. A test builds an Office, seeds rows and counters into its fresh register, opens the
// browser, then queues message answers and a handler for the modal editor. The click comes last,
// because the editor and the messages run inside it and take their script from the desktop.
// Afterwards the test reads rows, counters and recorded messages back from the register and the
// desktop. This fixed date stands for today unless a test sets another before opening the browser.
const QDate kToday(2026, 3, 10);

// A desktop on which something can happen elsewhere while the next message is on screen.
class Desk : public ScriptedDesktop {
public:
    // Holds a single action: a second call before any message appears replaces the first.
    void WhileNextMessage(std::function<void()> action) { m_meanwhile = std::move(action); }
    MessageResult Message(const QString& title, const QString& text, MessageKind kind,
                          MessageButtons buttons) override {
        // The action is taken out and the member emptied before it runs, so it runs once, and a
        // message raised from inside it would not start it again. It finishes before the scripted
        // answer is returned, so the browser continues with the change already made.
        if (auto action = std::exchange(m_meanwhile, {}))
            action();
        return ScriptedDesktop::Message(title, text, kind, buttons);
    }

private:
    std::function<void()> m_meanwhile;
};

// Another station deletes the registration.
void DeleteElsewhere(const Register& reg, qint64 idregis) {
    // Works on the table through its path, not through the browser, so the open window is not
    // told. The browser can learn of the deletion only by looking at the table again.
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(reg.TablePath());
    const qint64 record = regis::FindRegistration(*table, idregis);
    // Must hold before the cast below: a negative position would wrap to a huge record number. A
    // failing QVERIFY leaves only this helper, so the calling test runs on, already marked as
    // failed.
    QVERIFY(record >= 0);
    table->MarkDeleted(quint32(record));
}

// A register with its browser open, signed in as an administrator.
struct Office {
    // Sets only the date and the user. The browser is built later, in Open, so that a test can
    // seed rows and counters or change today's date in between.
    explicit Office(Mode mode) : reg(mode) {
        desktop.SetToday(kToday);
        account.name = QStringLiteral("ION");
        account.rank = 0;
    }

    void Open() {
        browser = std::make_unique<TEvidente>(desktop, reg.GetFolders(), reg.Files(), reg.Settings(), account);
        registrations::RegistrationEditor(*browser);
        browser->PrepareRegister();
        Find<QDateEdit>(*browser, "Data1")->setDate(QDate(2020, 1, 1)); // previous years in view too
        // Applies the new start date to the grid. Without it a row from 2025 would not be sure to
        // be in view, and Locate on it could fail.
        browser->Filtreaza();
        browser->show();
        QApplication::setActiveWindow(browser.get());
    }

    // Opened with that registration current.
    void OpenAt(qint64 idregis) {
        // The row must be in the register before this call, since the browser lists what it finds
        // on opening.
        Open();
        QVERIFY(browser->Locate(idregis));
    }

    // Every scripted answer and window handler must have been used.
    ~Office() {
        // Runs before the members are destroyed, so the desktop can still be asked. An answer left
        // over means the browser showed fewer messages than the test expected, which a look at the
        // rows alone would not reveal.
        if (desktop.PendingAnswers() > 0)
            QTest::qFail("scripted answers left unused", __FILE__, __LINE__);
    }

    // Call only after Open: browser is null until then.
    TAddReg& Editor() { return registrations::RegistrationEditor(*browser); }

    // The editor's part of a command: `drive` acts in it while it is open.
    void InEditor(std::function<void(TAddReg&)> drive) {
        // Set this up before the click that opens the editor. `drive` is captured by value, so a
        // lambda passed as a temporary outlives this call, and the editor is looked up only when
        // its window opens.
        desktop.OnModal(QStringLiteral("AddReg"), [this, drive](QDialog*) { drive(Editor()); });
    }

    Desk desktop;
    Register reg;
    UserRecord account;
    // Declared last, so it is destroyed first, while the desktop, the register and the account
    // given to its constructor still exist.
    std::unique_ptr<TEvidente> browser;
};

// A disabled button ignores the click, and the test would fail later for no visible reason; the
// check names the button at once. It leaves only this helper, not the test.
void Click(QPushButton* button) {
    QVERIFY2(button->isEnabled(), qPrintable(button->objectName() + QStringLiteral(" is disabled")));
    QTest::mouseClick(button, Qt::LeftButton);
}

// One Down key moves the mode from index 0, incoming, to index 1, outgoing. The register stores
// the mode as index plus one, so rows saved after this have MODINR 2. The comparison also catches
// an editor that did not start on incoming.
void PickOutgoing(TAddReg& e) {
    QTest::keyClick(Find<QComboBox>(e, "ModInr"), Qt::Key_Down);
    QCOMPARE(Find<QComboBox>(e, "ModInr")->currentIndex(), 1);
}

// The mode selected at this moment decides which box gets the text: the sender for an incoming
// registration, the recipient for an outgoing one. Call PickOutgoing first where it is wanted.
void Save(TAddReg& e, const QString& party) {
    QComboBox* combo = Find<QComboBox>(e, "ModInr")->currentIndex() == 0 ? Find<QComboBox>(e, "Partener")
                                                                         : Find<QComboBox>(e, "Destinatar");
    QTest::keyClicks(combo->lineEdit(), party);
    Click(Find<QPushButton>(e, "AddBut"));
}

} // namespace

// Qt Test runs a slot named with _data first, then the slot without the suffix once for each row
// it added. Every run builds its own Office, so no test depends on the rows or counters of
// another.
class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void addOutgoingInSeparateRegisters();
    void cancelledAddChangesNothing();
    void answerFromThePopup();
    void modify();
    void modifyPreviousYearRefused();
    void deleteOnlyTheLastNumber_data();
    void deleteOnlyTheLastNumber();
    void deletedAnswerGivesTheNumberBack();
    void deleteAfterTheTurnOfTheYear_data();
    void deleteAfterTheTurnOfTheYear();
    void deleteOfARegistrationDeletedElsewhere_data();
    void deleteOfARegistrationDeletedElsewhere();
    void deleteKeepsANumberTakenMeanwhile();
    void modifyOfARegistrationDeletedElsewhere();
    void modifyIntoAnotherYear_data();
    void modifyIntoAnotherYear();
    void buttonEnabledAfterAnError();
};

// With separate registers, outgoing numbers come from NRACTOUT and incoming ones from NRACT. The
// counters start at 7 and 15, so the new outgoing registration gets 7, NRACTOUT moves to 8 and
// NRACT stays at 15.
void TestCommands::addOutgoingInSeparateRegisters() {
    Office o(Mode::Separate);
    o.reg.AddRow(14, kToday.addDays(-1), 1);
    o.reg.AddRow(6, kToday.addDays(-1), 2);
    o.reg.SetCounter(QStringLiteral("NRACT"), 15);
    o.reg.SetCounter(QStringLiteral("NRACTOUT"), 7);
    // Set after the rows are added, so that the new registration's identifier is known in advance:
    // it takes 50 and leaves 51.
    o.reg.SetCounter(QStringLiteral("IDREGIS"), 50);
    o.Open();
    o.InEditor([&](TAddReg& e) {
        QVERIFY(!Find<QPushButton>(*o.browser, "AddBut")->isEnabled()); // disabled while the command runs
        PickOutgoing(e);
        // The number shown follows the mode: after the switch to outgoing it is the 7 of NRACTOUT,
        // not the 15 of NRACT.
        QCOMPARE(Find<QLabel>(e, "NrInr")->text(), QStringLiteral("7"));
        Save(e, QStringLiteral("sc delta srl"));
    });
    Click(Find<QPushButton>(*o.browser, "AddBut"));

    QCOMPARE(o.reg.Counter("NRACTOUT"), QStringLiteral("8"));
    QCOMPARE(o.reg.Counter("NRACT"), QStringLiteral("15"));
    QCOMPARE(o.reg.Counter("IDREGIS"), QStringLiteral("51"));
    const QVariantMap row = o.reg.Row(50);
    QCOMPARE(row.value("NR").toLongLong(), qint64(7));
    QCOMPARE(row.value("MODINR").toLongLong(), qint64(2));
    // Typed in lower case, stored in upper case.
    QCOMPARE(row.value("DESTINATAR").toString(), QStringLiteral("SC DELTA SRL"));
    // Nobody typed this: on an outgoing registration the institution itself stands as the sender.
    QCOMPARE(row.value("PARTENER").toString(), QStringLiteral("PRIMARIA ORASULUI"));
    QCOMPARE(row.value("EXTENSIE").toString(), QString());
    // Refreshed, with the new registration current; the recipient list learnt it.
    QCOMPARE(o.browser->CurrentId(), qint64(50));
    // The two seeded rows plus the new one.
    QCOMPARE(Find<QLabel>(*o.browser, "TotalAfis")->text(), QStringLiteral("3"));
    QVERIFY(Find<QPushButton>(*o.browser, "AddBut")->isEnabled());
    // findText gives -1 for an absent text; asking for more than 0 also rules out the first
    // position of the list.
    QVERIFY(Find<QComboBox>(*o.browser, "Destinatar")->findText(QStringLiteral("SC DELTA SRL")) > 0);
    QCOMPARE(o.desktop.Messages().size(), 0);
}

// Opening the editor must not use up a number or an identifier; both are taken on saving only. The
// party typed before the cancel must not enter the browser's list either.
void TestCommands::cancelledAddChangesNothing() {
    Office o(Mode::Single);
    o.reg.AddRow(3, kToday, 1);
    o.reg.SetCounter(QStringLiteral("NRACT"), 4);
    o.Open();
    o.InEditor([](TAddReg& e) {
        QTest::keyClicks(Find<QComboBox>(e, "Partener")->lineEdit(), QStringLiteral("SC DELTA"));
        // Escape goes to the box the clerk was typing in, not to the dialog, so it has to close
        // the editor from there.
        QTest::keyClick(Find<QComboBox>(e, "Partener"), Qt::Key_Escape);
    });
    Click(Find<QPushButton>(*o.browser, "AddBut"));
    QCOMPARE(o.reg.Counter("NRACT"), QStringLiteral("4"));
    // The seeded row took identifier 1, which left the counter at 2, and the cancelled add has not
    // moved it.
    QCOMPARE(o.reg.Counter("IDREGIS"), QStringLiteral("2"));
    QCOMPARE(o.reg.Rows().size(), 1);
    QVERIFY(Find<QPushButton>(*o.browser, "AddBut")->isEnabled());
    QCOMPARE(Find<QComboBox>(*o.browser, "Partener")->findText(QStringLiteral("SC DELTA")), -1);
}

// An answer takes the number of the registration it answers, so 42 is used a second time and NRACT
// stays at 43. The parties change places: the sender SC ALFA SRL becomes the recipient. The type
// is carried over from the source.
void TestCommands::answerFromThePopup() {
    Office o(Mode::Cumulative);
    const qint64 source = o.reg.AddRow(42, kToday.addDays(-2), 1, {{"PARTENER", "SC ALFA SRL"}, {"TIPUL", qint64(2)}});
    o.reg.SetCounter(QStringLiteral("NRACT"), 43);
    o.Open();
    QVERIFY(o.browser->Locate(source));
    // The popup's opening code decides which items are enabled for the current registration, so it
    // has to run before the item is checked or triggered. It is called again at the end, once the
    // answer is current.
    o.browser->Pop1Popup();
    QVERIFY(Find<QAction>(*o.browser, "AddOutB")->isEnabled());
    o.InEditor([](TAddReg& e) {
        QCOMPARE(Find<QLabel>(e, "NrInr")->text(), QStringLiteral("42"));
        // Saves with nothing typed, so whatever the row holds afterwards came from the source
        // registration or from defaults.
        Click(Find<QPushButton>(e, "AddBut"));
    });
    Find<QAction>(*o.browser, "AddOutB")->trigger();

    const qint64 answer = o.browser->CurrentId();
    QVERIFY(answer != source);
    const QVariantMap row = o.reg.Row(answer);
    QCOMPARE(row.value("NR").toLongLong(), qint64(42));
    QCOMPARE(row.value("MODINR").toLongLong(), qint64(2));
    QCOMPARE(row.value("DINDATA").toDate(), kToday);
    QCOMPARE(row.value("PARTENER").toString(), QStringLiteral("PRIMARIA ORASULUI"));
    QCOMPARE(row.value("DESTINATAR").toString(), QStringLiteral("SC ALFA SRL"));
    QCOMPARE(row.value("TIPUL").toLongLong(), qint64(2));
    QCOMPARE(o.reg.Counter("NRACT"), QStringLiteral("43"));
    // The popup item is for incoming registrations only.
    o.browser->Pop1Popup();
    QVERIFY(!Find<QAction>(*o.browser, "AddOutB")->isEnabled());
}

// A modification keeps the number even when it moves the registration to the other register: 5
// stays 5 although NRACTOUT stands at 30, and neither counter changes.
void TestCommands::modify() {
    Office o(Mode::Separate);
    const qint64 id = o.reg.AddRow(5, kToday.addDays(-3), 1, {{"LIN1", "Popescu"}});
    o.reg.AddRow(6, kToday, 1);
    o.reg.SetCounter(QStringLiteral("NRACT"), 7);
    o.reg.SetCounter(QStringLiteral("NRACTOUT"), 30);
    o.Open();
    QVERIFY(o.browser->Locate(id));
    o.InEditor([&](TAddReg& e) {
        QCOMPARE(Find<QLabel>(e, "TitluL")->text(), QStringLiteral("Modificare inregistrare"));
        QCOMPARE(Find<QLabel>(e, "NrInr")->text(), QStringLiteral("5"));
        QCOMPARE(Find<QComboBox>(e, "Lin1")->currentText(), QStringLiteral("Popescu"));
        QVERIFY(!Find<QPushButton>(*o.browser, "ModiBut")->isEnabled());
        PickOutgoing(e);
        QTest::keyClicks(Find<QComboBox>(e, "Destinatar")->lineEdit(), QStringLiteral("sc omega"));
        // Selects the old content so that the typed text replaces it.
        Find<QPlainTextEdit>(e, "Continut")->selectAll();
        QTest::keyClicks(Find<QPlainTextEdit>(e, "Continut"), QStringLiteral("raspuns \"urgent\""));
        Click(Find<QPushButton>(e, "AddBut"));
    });
    Click(Find<QPushButton>(*o.browser, "ModiBut"));

    const QVariantMap row = o.reg.Row(id);
    QCOMPARE(row.value("NR").toLongLong(), qint64(5));
    QCOMPARE(row.value("MODINR").toLongLong(), qint64(2));
    QCOMPARE(row.value("DESTINATAR").toString(), QStringLiteral("SC OMEGA"));
    // Double quotes are stored as backquotes, so the text read back differs from the text typed.
    QCOMPARE(row.value("CONTINUT").toString(), QStringLiteral("raspuns `urgent`"));
    QCOMPARE(o.reg.Counter("NRACT"), QStringLiteral("7"));
    QCOMPARE(o.reg.Counter("NRACTOUT"), QStringLiteral("30"));
    QCOMPARE(o.browser->CurrentId(), id);
    QVERIFY(Find<QPushButton>(*o.browser, "ModiBut")->isEnabled());
    QCOMPARE(o.desktop.Messages().size(), 0);
}

// Only the year counts, not the age: 31 December 2025 is refused on 10 March 2026 although it is
// under three months old.
void TestCommands::modifyPreviousYearRefused() {
    Office o(Mode::Single);
    const qint64 id = o.reg.AddRow(9, QDate(2025, 12, 31), 1);
    o.Open();
    QVERIFY(o.browser->Locate(id));
    o.desktop.AnswerMessage(MessageResult::Ok);
    Click(Find<QPushButton>(*o.browser, "ModiBut"));
    QCOMPARE(o.desktop.Messages().size(), 1);
    const ScriptedDesktop::MessageRecord& m = o.desktop.Messages()[0];
    QCOMPARE(m.title, QStringLiteral("Modificare inregistrare"));
    QCOMPARE(m.text, QStringLiteral("Nu mai puteti modifica inregistrarile din anii precedenti!"));
    QCOMPARE(m.kind, MessageKind::Error);
    QCOMPARE(m.buttons, MessageButtons(MessageButton::Ok));
    // The refusal comes before the editor opens, so no modal window was shown.
    QVERIFY(o.desktop.ModalWindows().isEmpty());
    QVERIFY(Find<QPushButton>(*o.browser, "ModiBut")->isEnabled());
}

// The counters are seeded with NRACT at 42 and NRACTOUT at 7, so the last numbers given out are 41
// and 6. Deleting one of those sets its counter back by one; any other number is refused and the
// counter stays.
void TestCommands::deleteOnlyTheLastNumber_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<qint64>("nr");
    QTest::addColumn<int>("modInr");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<MessageResult>("answer"); // none: refused without a question
    QTest::addColumn<QString>("counterKey");
    QTest::addColumn<QString>("counterAfter");
    QTest::newRow("last number") << int(Mode::Single) << qint64(41) << 1 << kToday << MessageResult::Yes << "NRACT"
                                 << "41";
    QTest::newRow("answered No") << int(Mode::Single) << qint64(41) << 1 << kToday << MessageResult::No << "NRACT"
                                 << "42";
    QTest::newRow("not the last") << int(Mode::Single) << qint64(40) << 1 << kToday << MessageResult{} << "NRACT"
                                  << "42";
    // Deleting has no year limit of its own, unlike modifying: 41 from 2025 can go because no
    // registration of a later year follows it.
    QTest::newRow("previous year, last") << int(Mode::Single) << qint64(41) << 1 << QDate(2025, 12, 30)
                                         << MessageResult::Yes << "NRACT"
                                         << "41";
    QTest::newRow("separate, outgoing last")
        << int(Mode::Separate) << qint64(6) << 2 << kToday << MessageResult::Yes << "NRACTOUT"
        << "6";
    // 41 would be the last number by NRACT, but an outgoing registration is measured against
    // NRACTOUT, where the last is 6.
    QTest::newRow("separate, outgoing not last")
        << int(Mode::Separate) << qint64(41) << 2 << kToday << MessageResult{} << "NRACTOUT"
        << "7";
}

void TestCommands::deleteOnlyTheLastNumber() {
    QFETCH(int, mode);
    QFETCH(qint64, nr);
    QFETCH(int, modInr);
    QFETCH(QDate, date);
    QFETCH(MessageResult, answer);
    QFETCH(QString, counterKey);
    QFETCH(QString, counterAfter);
    Office o{Mode(mode)};
    // A second registration, so that after a deletion the grid still has one row and a current
    // registration to check, number 1.
    o.reg.AddRow(1, QDate(2025, 1, 5), 1);
    const qint64 id = o.reg.AddRow(nr, date, modInr);
    o.reg.SetCounter(QStringLiteral("NRACT"), 42);
    o.reg.SetCounter(QStringLiteral("NRACTOUT"), 7);
    o.Open();
    QVERIFY(o.browser->Locate(id));
    // The refusal is a message too and needs its Ok, so each case queues exactly one answer.
    o.desktop.AnswerMessage(answer != MessageResult{} ? answer : MessageResult::Ok);
    Click(Find<QPushButton>(*o.browser, "DelBut"));

    QCOMPARE(o.desktop.Messages().size(), 1);
    const ScriptedDesktop::MessageRecord& m = o.desktop.Messages()[0];
    QCOMPARE(m.title, QStringLiteral("Stergere inregistrare"));
    if (answer != MessageResult{}) {
        QCOMPARE(m.text, QStringLiteral("Doriti sa stergeti inregistrarea nr.%1?").arg(nr));
        QCOMPARE(m.kind, MessageKind::Confirmation);
        QCOMPARE(m.buttons, MessageButton::Yes | MessageButton::No);
    } else {
        QCOMPARE(m.text, QStringLiteral("Nu puteti sterge decat ultima inregistrare!"));
        QCOMPARE(m.kind, MessageKind::Error);
    }
    const bool deleted = answer == MessageResult::Yes;
    // An empty row means that the identifier is no longer in the register.
    QCOMPARE(o.reg.Row(id).isEmpty(), deleted);
    QCOMPARE(o.reg.Counter(counterKey), counterAfter);
    QCOMPARE(o.reg.Counter("IDREGIS"), QString::number(id + 1)); // never given back
    if (deleted) {
        QCOMPARE(Find<QLabel>(*o.browser, "TotalAfis")->text(), QStringLiteral("1"));
        QCOMPARE(o.browser->CurrentValue(QStringLiteral("NR")).toLongLong(), qint64(1));
    }
    QVERIFY(Find<QPushButton>(*o.browser, "DelBut")->isEnabled());
}

void TestCommands::deletedAnswerGivesTheNumberBack() {
    // Cumulative: deleting the answer numbered like the last incoming registration sets NRACT
    // back although the incoming registration keeps that number; the next incoming attempt is
    // refused once and uses the number up, the following one goes through.
    Office o(Mode::Cumulative);
    o.reg.AddRow(42, kToday.addDays(-1), 1);
    const qint64 answer = o.reg.AddRow(42, kToday, 2);
    o.reg.SetCounter(QStringLiteral("NRACT"), 43);
    o.Open();
    QVERIFY(o.browser->Locate(answer));
    o.desktop.AnswerMessage(MessageResult::Yes);
    Click(Find<QPushButton>(*o.browser, "DelBut"));
    // From 43 back to 42, the number the incoming registration still holds.
    QCOMPARE(o.reg.Counter("NRACT"), QStringLiteral("42"));

    // Answers the refusal raised by the first of the two clicks below.
    o.desktop.AnswerMessage(MessageResult::Ok);
    o.InEditor([](TAddReg& e) {
        QTest::keyClicks(Find<QComboBox>(e, "Partener")->lineEdit(), QStringLiteral("SC DELTA"));
        // This click takes 42, finds it used by the incoming registration of the same year and
        // leaves the editor open, with the counter at 43. The second click takes 43, saves and
        // moves the counter to 44.
        Click(Find<QPushButton>(e, "AddBut"));
        QVERIFY(e.isVisible());
        Click(Find<QPushButton>(e, "AddBut"));
        QVERIFY(!e.isVisible());
    });
    Click(Find<QPushButton>(*o.browser, "AddBut"));
    QVERIFY(o.desktop.Messages().last().text.contains(QStringLiteral("mai exista in acelasi an")));
    QCOMPARE(o.browser->CurrentValue(QStringLiteral("NR")).toLongLong(), qint64(43));
    QCOMPARE(o.reg.Counter("NRACT"), QStringLiteral("44"));
}

void TestCommands::deleteAfterTheTurnOfTheYear_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("modInr");    // of the earlier year's registration number 1
    QTest::addColumn<int>("newerMode"); // of the new year's number 1
    QTest::addColumn<bool>("refused");
    QTest::newRow("single") << int(Mode::Single) << 1 << 1 << true;
    // Incoming and outgoing draw on one counter here, so a newer incoming registration also blocks
    // the deletion of an older outgoing one.
    QTest::newRow("cumulative, the other mode") << int(Mode::Cumulative) << 2 << 1 << true;
    QTest::newRow("separate, same register") << int(Mode::Separate) << 2 << 2 << true;
    // The other register's new year does not move this register's counter on.
    QTest::newRow("separate, other register") << int(Mode::Separate) << 2 << 1 << false;
}

void TestCommands::deleteAfterTheTurnOfTheYear() {
    // In 2027 the counter numbers 2027: number 1 of 2026 holds the counter's value less one, but
    // it is not the last number given out, and giving it back would give 2027's number 1 again.
    QFETCH(int, mode);
    QFETCH(int, modInr);
    QFETCH(int, newerMode);
    QFETCH(bool, refused);
    const QDate today(2027, 1, 15);
    Office o{Mode(mode)};
    // Replaces the date set by Office and must come before the browser is opened.
    o.desktop.SetToday(today);
    const qint64 old = o.reg.AddRow(1, QDate(2026, 12, 20), modInr);
    o.reg.AddRow(1, QDate(2027, 1, 11), newerMode);
    o.reg.SetCounter(QStringLiteral("NRACT"), 2);
    o.reg.SetCounter(QStringLiteral("NRACTOUT"), 2);
    // Outgoing registrations in separate registers are the one case counted by NRACTOUT.
    const QString key =
        mode == int(Mode::Separate) && modInr == 2 ? QStringLiteral("NRACTOUT") : QStringLiteral("NRACT");
    o.OpenAt(old);
    o.desktop.AnswerMessage(refused ? MessageResult::Ok : MessageResult::Yes);
    Click(Find<QPushButton>(*o.browser, "DelBut"));

    QCOMPARE(o.desktop.Messages().size(), 1);
    QCOMPARE(o.desktop.Messages()[0].text, refused ? QStringLiteral("Nu puteti sterge decat ultima inregistrare!")
                                                   : QStringLiteral("Doriti sa stergeti inregistrarea nr.1?"));
    QCOMPARE(o.reg.Row(old).isEmpty(), !refused);
    QCOMPARE(o.reg.Counter(key), refused ? QStringLiteral("2") : QStringLiteral("1"));
    // What follows concerns the refused cases, where the counter stayed at 2. The next
    // registration must then get 2 without a further message.
    if (!refused)
        return;
    // The next registration of that register goes on from the new year's number 1.
    o.InEditor([&](TAddReg& e) {
        if (modInr == 2)
            PickOutgoing(e);
        Save(e, QStringLiteral("SC DELTA"));
        QVERIFY2(!e.isVisible(), "the new registration was refused");
    });
    Click(Find<QPushButton>(*o.browser, "AddBut"));
    QCOMPARE(o.browser->CurrentValue(QStringLiteral("NR")).toLongLong(), qint64(2));
    QCOMPARE(o.desktop.Messages().size(), 1);
}

void TestCommands::deleteOfARegistrationDeletedElsewhere_data() {
    QTest::addColumn<bool>("whileAsking"); // deleted during the question, or before the command
    QTest::newRow("before the command") << false;
    QTest::newRow("while the question is shown") << true;
}

// The row can vanish at two moments. If it is gone before the command, the clerk sees the notice
// and no question; if it goes during the question, the Yes is followed by the notice, which makes
// two messages.
void TestCommands::deleteOfARegistrationDeletedElsewhere() {
    QFETCH(bool, whileAsking);
    Office o(Mode::Single);
    o.reg.AddRow(40, kToday.addDays(-1), 1);
    const qint64 id = o.reg.AddRow(41, kToday, 1);
    o.reg.SetCounter(QStringLiteral("NRACT"), 42);
    o.OpenAt(id);
    if (whileAsking) {
        // The lambda refers to locals of this test, which is sound because it runs inside the
        // click below.
        o.desktop.WhileNextMessage([&] { DeleteElsewhere(o.reg, id); });
        o.desktop.AnswerMessage(MessageResult::Yes, QStringLiteral("Doriti sa stergeti inregistrarea nr.41?"));
    } else {
        DeleteElsewhere(o.reg, id);
    }
    // Queued after the Yes, if there is one, because the notice is the last message in both cases.
    o.desktop.AnswerMessage(MessageResult::Ok);
    Click(Find<QPushButton>(*o.browser, "DelBut"));

    const ScriptedDesktop::MessageRecord& m = o.desktop.Messages().last();
    QCOMPARE(m.title, QStringLiteral("Stergere inregistrare"));
    QCOMPARE(m.text, QStringLiteral("Inregistrarea a fost stearsa de pe alt calculator.\r"
                                    "Lista inregistrarilor a fost reimprospatata."));
    QCOMPARE(m.buttons, MessageButtons(MessageButton::Ok));
    QCOMPARE(o.desktop.Messages().size(), whileAsking ? 2 : 1);
    // No number goes back for a delete this station did not do; the grid shows what is left.
    QCOMPARE(o.reg.Counter("NRACT"), QStringLiteral("42"));
    QCOMPARE(o.reg.Rows().size(), 1);
    QCOMPARE(Find<QLabel>(*o.browser, "TotalAfis")->text(), QStringLiteral("1"));
    // The refresh has to move the current registration off the deleted one.
    QVERIFY(o.browser->CurrentId() != id);
    QVERIFY(Find<QPushButton>(*o.browser, "DelBut")->isEnabled());
}

void TestCommands::deleteKeepsANumberTakenMeanwhile() {
    // While the question is on screen another station takes number 42: the registration is
    // deleted, but 41 is not given back, or 42 would be given out a second time after it.
    Office o(Mode::Single);
    const qint64 id = o.reg.AddRow(41, kToday, 1);
    o.reg.SetCounter(QStringLiteral("NRACT"), 42);
    o.OpenAt(id);
    // The other station gets 42 and leaves the counter at 43. When the Yes arrives, 41 is no
    // longer the counter less one, so the counter must stay at 43.
    o.desktop.WhileNextMessage(
        [&] { QCOMPARE(o.reg.Files().NextCounter(QStringLiteral("NRACT")), QStringLiteral("42")); });
    o.desktop.AnswerMessage(MessageResult::Yes, QStringLiteral("Doriti sa stergeti inregistrarea nr.41?"));
    Click(Find<QPushButton>(*o.browser, "DelBut"));
    QVERIFY(o.reg.Row(id).isEmpty());
    QCOMPARE(o.reg.Counter("NRACT"), QStringLiteral("43"));
    QCOMPARE(o.desktop.Messages().size(), 1);
}

// The save finds no row to change. The editor closes all the same, the clerk gets the notice under
// the modification's title, and the list is refreshed to the one registration left.
void TestCommands::modifyOfARegistrationDeletedElsewhere() {
    // Another station deletes the registration while this one has it open in the editor.
    Office o(Mode::Single);
    o.reg.AddRow(40, kToday.addDays(-1), 1);
    const qint64 id = o.reg.AddRow(41, kToday, 1);
    o.OpenAt(id);
    o.InEditor([&](TAddReg& e) {
        // Runs with the editor already filled from the row, so what is on screen is older than the
        // register.
        DeleteElsewhere(o.reg, id);
        QTest::keyClicks(Find<QLineEdit>(e, "Lin2"), QStringLiteral("A-17"));
        Click(Find<QPushButton>(e, "AddBut"));
        QVERIFY(!e.isVisible());
    });
    o.desktop.AnswerMessage(MessageResult::Ok, QStringLiteral("Inregistrarea a fost stearsa de pe alt calculator.\r"
                                                              "Lista inregistrarilor a fost reimprospatata."));
    Click(Find<QPushButton>(*o.browser, "ModiBut"));
    QCOMPARE(o.desktop.Messages().size(), 1);
    QCOMPARE(o.desktop.Messages()[0].title, QStringLiteral("Modificare inregistrare"));
    QCOMPARE(o.reg.Rows().size(), 1);
    QCOMPARE(Find<QLabel>(*o.browser, "TotalAfis")->text(), QStringLiteral("1"));
    QVERIFY(Find<QPushButton>(*o.browser, "ModiBut")->isEnabled());
}

// The registration being modified is always an incoming number 1 of 2026, and a second number 1
// sits elsewhere. Whether they clash depends on the year and, outside the single register, on the
// mode as well.
void TestCommands::modifyIntoAnotherYear_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("otherMode"); // of the other registration number 1
    QTest::addColumn<QDate>("otherDate");
    QTest::addColumn<QDate>("newDate");
    QTest::addColumn<bool>("outgoing"); // the modification also makes it outgoing
    QTest::addColumn<bool>("refused");
    const QDate lastYear(2025, 12, 31), before(2025, 6, 1);
    // In a single register the mode does not matter: an outgoing number 1 of 2025 blocks an
    // incoming number 1 moved into 2025.
    QTest::newRow("into a year that has the number") << int(Mode::Single) << 2 << before << lastYear << false << true;
    QTest::newRow("within its year") << int(Mode::Single) << 2 << before << QDate(2026, 1, 1) << false << false;
    // In a cumulative register an incoming registration and its answer share a number, so only one
    // with the same mode clashes.
    QTest::newRow("cumulative, the other mode has it")
        << int(Mode::Cumulative) << 2 << before << lastYear << false << false;
    QTest::newRow("cumulative, into the mode that has it")
        << int(Mode::Cumulative) << 2 << before << lastYear << true << true;
    QTest::newRow("separate, same register has it") << int(Mode::Separate) << 1 << before << lastYear << false << true;
    QTest::newRow("separate, other register has it")
        << int(Mode::Separate) << 2 << before << lastYear << false << false;
    // Here the year stays the same; the change of mode alone brings the registration into a
    // register where number 1 of 2026 is taken.
    QTest::newRow("separate, into the register that has it this year")
        << int(Mode::Separate) << 2 << QDate(2026, 1, 1) << QDate(2026, 1, 2) << true << true;
}

void TestCommands::modifyIntoAnotherYear() {
    // Early in 2026 a registration numbered 1 is moved back into 2025, which has its own number 1,
    // or into the other register, which has its own number 1 too.
    QFETCH(int, mode);
    QFETCH(int, otherMode);
    QFETCH(QDate, otherDate);
    QFETCH(QDate, newDate);
    QFETCH(bool, outgoing);
    QFETCH(bool, refused);
    Office o{Mode(mode)};
    o.desktop.SetToday(QDate(2026, 1, 2));
    o.reg.AddRow(1, otherDate, otherMode);
    const qint64 id = o.reg.AddRow(1, QDate(2026, 1, 2), 1);
    o.OpenAt(id);
    // Queued only when a message is due, since Office fails the test over an unused answer.
    if (refused)
        o.desktop.AnswerMessage(MessageResult::Ok);
    o.InEditor([&](TAddReg& e) {
        if (outgoing)
            PickOutgoing(e);
        Find<QDateEdit>(e, "DinData")->setDate(newDate);
        Click(Find<QPushButton>(e, "AddBut"));
        // A refusal leaves the editor open for a correction; a save closes it.
        QCOMPARE(e.isVisible(), refused);
        // Leaves the refused editor without saving, so that the command can end; the row must then
        // be as it was.
        if (refused)
            Click(Find<QPushButton>(e, "Button1"));
    });
    Click(Find<QPushButton>(*o.browser, "ModiBut"));

    const QVariantMap row = o.reg.Row(id);
    QCOMPARE(row.value("DINDATA").toDate(), refused ? QDate(2026, 1, 2) : newDate);
    // Outgoing, stored as 2, only if the change was asked for and accepted; otherwise the row
    // keeps its 1.
    QCOMPARE(row.value("MODINR").toLongLong(), qint64(outgoing && !refused ? 2 : 1));
    QCOMPARE(row.value("NR").toLongLong(), qint64(1));
    QCOMPARE(o.desktop.Messages().size(), refused ? 1 : 0);
    if (refused) {
        const ScriptedDesktop::MessageRecord& m = o.desktop.Messages()[0];
        // Worded for the modification: the register's next number has nothing to do with it.
        QCOMPARE(m.title, QStringLiteral("Modificare inregistrare"));
        QCOMPARE(m.text, QStringLiteral("\rAcest numar de inregistrare mai exista in acelasi an!\r"
                                        "Modificati numarul, data sau modul inregistrarii!"));
        QCOMPARE(m.kind, MessageKind::Error);
    }
    QVERIFY(Find<QPushButton>(*o.browser, "ModiBut")->isEnabled());
}

// An add that fails halfway must not leave the browser unusable: the button has to come back and a
// later add has to work.
void TestCommands::buttonEnabledAfterAnError() {
    Office o(Mode::Single);
    o.reg.SetCounter(QStringLiteral("NRACT"), 3);
    // Written as text through the register's files, since the fixture's own SetCounter is given
    // numbers.
    o.reg.Files().SetCounter(QStringLiteral("IDREGIS"), QStringLiteral("x1"));
    o.Open();
    o.InEditor([](TAddReg& e) {
        QTest::keyClicks(Find<QComboBox>(e, "Partener")->lineEdit(), QStringLiteral("SC DELTA"));
        Click(Find<QPushButton>(e, "AddBut"));
    });
    try {
        // Calls the handler directly instead of clicking, because Qt does not support exceptions
        // passing through its event delivery.
        o.browser->AddButClick(Find<QPushButton>(*o.browser, "AddBut"));
        // Reached only if nothing was thrown.
        QFAIL("the broken identifier counter was not reported");
    } catch (const sc::Error& e) {
        QCOMPARE(e.Message(), QStringLiteral("'x1' is not a valid integer value"));
    }
    QVERIFY(Find<QPushButton>(*o.browser, "AddBut")->isEnabled());
    // The number taken stays taken; nothing was inserted, and the table is free again.
    QCOMPARE(o.reg.Counter("NRACT"), QStringLiteral("4"));
    QCOMPARE(o.reg.Rows().size(), 0);
    o.reg.SetCounter(QStringLiteral("IDREGIS"), 1);
    o.InEditor([](TAddReg& e) {
        QTest::keyClicks(Find<QComboBox>(e, "Partener")->lineEdit(), QStringLiteral("SC DELTA"));
        Click(Find<QPushButton>(e, "AddBut"));
    });
    Click(Find<QPushButton>(*o.browser, "AddBut"));
    // The second add would not get its row in if the failed one had left the table locked.
    QCOMPARE(o.reg.Rows().size(), 1);
}

// Supplies a main with a QApplication, which widgets need. The test class is defined in this
// source file, so its moc output has to be included after it.
QTEST_MAIN(TestCommands)
#include "test_commands.moc"
