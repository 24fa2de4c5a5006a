// The registration editor driven as a clerk drives it: numbers per numbering mode, relabelling,
// refusals and their messages, the answer to an incoming registration, keys, and what reaches
// the table.
#include "tests/register/editor/EditorFixture.h"

#include "platform/base/Error.h"
#include "platform/dbase/Table.h"
#include "register/AddRegis.h"
#include "core/NumarF.h"
#include "tests/support/Controls.h"
#include "tests/support/Files.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/Witness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using controls::Find;
using files::WriteBytes;

using editortest::Mode;
using editortest::Register;

namespace {

// A Tuesday. The desktop hands this day to the editor, so results don't depend on the machine's
// clock, and the dates written out in the expected messages are counted from it: 08.03.2026 is two
// days before.
const QDate kToday(2026, 3, 10);
// The entry for "any" heads two of the browser's lists, where it serves filtering. The editor must
// not offer it as a value to store.
const QString kAny = QStringLiteral(" * indiferent *");

// One station: its desktop, its register, the browser's lists and the editor.
struct Station {
    // The day is set before the editor is made, because the editor fixes the latest selectable
    // date when it is constructed.
    explicit Station(Mode mode = Mode::Single) : reg(mode) {
        desktop.SetToday(kToday);
        felInr.addItems({kAny, QStringLiteral("direct"), QStringLiteral("fax"), QStringLiteral("e-mail"),
                         QStringLiteral("scrisoare")});
        partener.addItems({QStringLiteral("SC ALFA SRL"), QStringLiteral("SC BETA SA")});
        destinatar.addItems({kAny, QStringLiteral("SC GAMA SRL")});
        lucrare.addItems({QStringLiteral("ARHIVAT")});
        editor = std::make_unique<TAddReg>(desktop, reg.GetFolders(), reg.Files(), reg.Settings(),
                                           EditorLists{&felInr, &partener, &destinatar, &lucrare});
    }

    // Every scripted answer and window handler must have been used.
    ~Station() {
        // This also runs when a failed check has ended the test early, so a leftover answer can
        // then be reported as a second failure. Script an answer only where the question is really
        // expected.
        if (desktop.PendingAnswers() > 0)
            QTest::qFail("scripted answers left unused", __FILE__, __LINE__);
    }

    // Opens the editor for a new registration (or the answer to sourceId), lets `drive` act in
    // it, and stores the registration as the add command does when it was accepted. Returns the
    // new IDREGIS, or -1 when nothing was accepted.
    qint64 Add(const std::function<void(TAddReg&)>& drive, qint64 sourceId = -1) {
        // Registered before the editor opens, since EditRegistration returns only once the window
        // is closed and `drive` has to act in between. The copy of `drive` keeps it alive until
        // then.
        desktop.OnModal(QStringLiteral("AddReg"), [this, drive](QDialog*) { drive(*editor); });
        // The first argument is the registration to modify, with -1 for a new one; the second is
        // the registration being answered, with -1 for none.
        if (!editor->EditRegistration(-1, sourceId))
            return -1;
        // Accepting the window writes no row yet. It leaves a pending insert with its checks
        // passed, and Commit then takes the identifier and appends the row, which is why a refused
        // attempt leaves the IDREGIS counter where it was.
        std::unique_ptr<numbering::PendingInsert> pending = editor->TakePendingInsert();
        return pending->Commit(reg.Files(), editor->Rules(), editor->Values());
    }

    ScriptedDesktop desktop;
    Register reg;
    QComboBox felInr, partener, destinatar, lucrare;
    // Declared last so that it is destroyed first, while the desktop, the register and the lists
    // it was given still exist.
    std::unique_ptr<TAddReg> editor;
};

void Click(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

void PickMode(TAddReg& e, int index) {
    // The clerk moves through the fixed list with the arrow keys.
    while (Find<QComboBox>(e, "ModInr")->currentIndex() < index)
        QTest::keyClick(Find<QComboBox>(e, "ModInr"), Qt::Key_Down);
    while (Find<QComboBox>(e, "ModInr")->currentIndex() > index)
        QTest::keyClick(Find<QComboBox>(e, "ModInr"), Qt::Key_Up);
}

// Types text key by key, letters outside ASCII included.
void Type(QWidget* widget, const QString& text) {
    // Each event carries the letter as text and no key code, so this suits plain text only; Enter,
    // Backspace and shortcuts go through keyClick.
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

void TypeIssuer(TAddReg& e, const QString& text) {
    QComboBox* party = Find<QComboBox>(e, "ModInr")->currentIndex() == 0 ? Find<QComboBox>(e, "Partener")
                                                                         : Find<QComboBox>(e, "Destinatar");
    party->lineEdit()->selectAll();
    Type(party->lineEdit(), text);
}

// Saves with the defaults: the issuer (or recipient) typed, Memoreaza pressed; the window must
// have closed.
std::function<void(TAddReg&)> SaveAs(int mode, const QDate& date = kToday) {
    return [mode, date](TAddReg& e) {
        PickMode(e, mode);
        Find<QDateEdit>(e, "DinData")->setDate(date);
        TypeIssuer(e, QStringLiteral("sc delta srl"));
        Click(Find<QPushButton>(e, "AddBut"));
        QVERIFY2(!e.isVisible(), "the editor did not accept");
    };
}

// Presses Memoreaza, expects the window to stay open and closes it with Renunt.
void PressExpectingRefusal(TAddReg& e) {
    Click(Find<QPushButton>(e, "AddBut"));
    QVERIFY(e.isVisible());
    QVERIFY(Find<QPushButton>(e, "AddBut")->isEnabled());
    Click(Find<QPushButton>(e, "Button1"));
}

} // namespace

class TestAddReg : public QObject {
    Q_OBJECT
private slots:
    void relabelsForTheMode_data();
    void relabelsForTheMode();
    void numbersOfEachMode_data();
    void numbersOfEachMode();
    void refusalsBeforeTheNumber_data();
    void refusalsBeforeTheNumber();
    void futureDateAccepted();
    void duplicateNumberInTheYear_data();
    void duplicateNumberInTheYear();
    void laterRegistrationRefused_data();
    void laterRegistrationRefused();
    void refusedAttemptUsesTheNumberUp();
    void answerToAnIncomingRegistration();
    void modificationKeepsItsNumber();
    void cancelChangesNothing();
    void keys();
    void enterAfterRefusalNeverCancels();
    void answerDeadlineKeys_data();
    void answerDeadlineKeys();
    void answerDeadlineKeysWhileTypingTheDate();
    void textsAsStoredAndReadBack();
    void continutLimit();
    void missingTypesFile();
    void typesFileAsAnEditorSavedIt();
};

// Single and cumulative numbering show NRACT, 15, for both directions. Only separate numbering
// turns to NRACTOUT, 7, for outgoing registrations.
void TestAddReg::relabelsForTheMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("shownIn");
    QTest::addColumn<QString>("shownOut");
    QTest::newRow("single") << int(Mode::Single) << "15"
                            << "15";
    QTest::newRow("cumulative") << int(Mode::Cumulative) << "15"
                                << "15";
    QTest::newRow("separate") << int(Mode::Separate) << "15"
                              << "7";
}

void TestAddReg::relabelsForTheMode() {
    QFETCH(int, mode);
    QFETCH(QString, shownIn);
    QFETCH(QString, shownOut);
    Station s{Mode(mode)};
    s.reg.SetCounter(QStringLiteral("NRACT"), 15);
    s.reg.SetCounter(QStringLiteral("NRACTOUT"), 7);
    QCOMPARE(s.editor->windowTitle(), QStringLiteral("Scriptorelia - PRIMARIA ORASULUI"));
    QCOMPARE(Find<QDateEdit>(*s.editor, "DinData")->maximumDate(), kToday.addDays(5));

    s.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        TAddReg& e = *s.editor;
        QCOMPARE(Find<QLabel>(e, "TitluL")->text(), QStringLiteral("Inregistrare noua"));
        QCOMPARE(Find<QLabel>(e, "NrInr")->text(), shownIn);
        QCOMPARE(Find<QComboBox>(e, "Destinatar")->currentText(), QStringLiteral("PRIMARIA ORASULUI"));
        QVERIFY(!Find<QComboBox>(e, "Destinatar")->isEnabled());
        QVERIFY(Find<QComboBox>(e, "Partener")->isEnabled());
        QVERIFY(!Find<QComboBox>(e, "CompartC")->isVisible());
        QCOMPARE(Find<QLabel>(e, "Label9")->text(), QStringLiteral("Repartizat"));
        QCOMPARE(Find<QComboBox>(e, "FelInr")->count(), 4);
        QCOMPARE(Find<QComboBox>(e, "FelInr")->currentText(), QStringLiteral("direct"));
        QCOMPARE(Find<QComboBox>(e, "Tipul")->itemText(0), QStringLiteral("adeverinta"));
        QCOMPARE(Find<TNumericF>(e, "NrPag")->text(), QStringLiteral("1"));
        QVERIFY(!Find<QDateEdit>(e, "DataScad")->isEnabled() && !Find<QDateEdit>(e, "DataRasp")->isEnabled() &&
                !Find<QDateEdit>(e, "DataSolut")->isEnabled());

        PickMode(e, 1);
        QCOMPARE(Find<QComboBox>(e, "Partener")->currentText(), QStringLiteral("PRIMARIA ORASULUI"));
        QVERIFY(!Find<QComboBox>(e, "Partener")->isEnabled());
        QCOMPARE(Find<QComboBox>(e, "Destinatar")->currentText(), QString());
        QVERIFY(Find<QComboBox>(e, "Destinatar")->isEnabled());
        QVERIFY(Find<QComboBox>(e, "CompartC")->isVisible() && Find<QLabel>(e, "CompartL")->isVisible());
        QCOMPARE(Find<QLabel>(e, "Label9")->text(), QStringLiteral("Predat"));
        QCOMPARE(Find<QLabel>(e, "Label10")->text(), QStringLiteral("Nr. inreg. destinatar"));
        QCOMPARE(Find<QLabel>(e, "NrInr")->text(), shownOut);
        QCOMPARE(e.CounterKey(), mode == int(Mode::Separate) ? QStringLiteral("NRACTOUT") : QStringLiteral("NRACT"));

        QTest::keyClicks(Find<QComboBox>(e, "CompartC")->lineEdit(), QStringLiteral("contabilitate"));
        PickMode(e, 0);
        QCOMPARE(Find<QLabel>(e, "Label10")->text(), QStringLiteral("Nr. inreg. emitent"));
        QVERIFY(!Find<QComboBox>(e, "CompartC")->isVisible());
        QCOMPARE(Find<QComboBox>(e, "CompartC")->currentText(), QString());
        QCOMPARE(Find<QLabel>(e, "NrInr")->text(), shownIn);

        // The check boxes govern their pickers.
        QTest::mouseClick(Find<QCheckBox>(e, "CuScad"), Qt::LeftButton, {},
                          QPoint(5, Find<QCheckBox>(e, "CuScad")->height() / 2));
        QVERIFY(Find<QDateEdit>(e, "DataScad")->isEnabled());
        Find<QCheckBox>(e, "CuScad")->setChecked(false);
        QVERIFY(!Find<QDateEdit>(e, "DataScad")->isEnabled());
        Click(Find<QPushButton>(e, "Button1"));
    });
    QVERIFY(!s.editor->EditRegistration(-1, -1));
}

// The column modInr is the index in the editor's list, not the stored MODINR. Each row expects
// exactly one counter to move: separate outgoing takes 7 and leaves NRACTOUT at 8 with NRACT still
// 15, while the other rows take 15 and leave NRACT at 16 with NRACTOUT still 7.
void TestAddReg::numbersOfEachMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("modInr");
    QTest::addColumn<qint64>("expectedNr");
    QTest::addColumn<QString>("nractAfter");
    QTest::addColumn<QString>("nractoutAfter");
    QTest::newRow("single in") << int(Mode::Single) << 0 << qint64(15) << "16"
                               << "7";
    QTest::newRow("single out") << int(Mode::Single) << 1 << qint64(15) << "16"
                                << "7";
    QTest::newRow("cumulative out") << int(Mode::Cumulative) << 1 << qint64(15) << "16"
                                    << "7";
    QTest::newRow("separate in") << int(Mode::Separate) << 0 << qint64(15) << "16"
                                 << "7";
    QTest::newRow("separate out") << int(Mode::Separate) << 1 << qint64(7) << "15"
                                  << "8";
}

void TestAddReg::numbersOfEachMode() {
    QFETCH(int, mode);
    QFETCH(int, modInr);
    QFETCH(qint64, expectedNr);
    QFETCH(QString, nractAfter);
    QFETCH(QString, nractoutAfter);
    Station s{Mode(mode)};
    s.reg.SetCounter(QStringLiteral("NRACT"), 15);
    s.reg.SetCounter(QStringLiteral("NRACTOUT"), 7);
    // The counter holds the next identifier to give, so the row gets 100 and the counter ends at
    // 101.
    s.reg.SetCounter(QStringLiteral("IDREGIS"), 100);

    const qint64 id = s.Add(SaveAs(modInr));
    QCOMPARE(id, qint64(100));
    const QVariantMap row = s.reg.Row(id);
    QCOMPARE(row.value("NR").toLongLong(), expectedNr);
    QCOMPARE(row.value("MODINR").toLongLong(), qint64(modInr + 1));
    QCOMPARE(row.value("DINDATA").toDate(), kToday);
    QCOMPARE(s.reg.Counter("NRACT"), nractAfter);
    QCOMPARE(s.reg.Counter("NRACTOUT"), nractoutAfter);
    QCOMPARE(s.reg.Counter("IDREGIS"), QStringLiteral("101"));
    QCOMPARE(s.desktop.Messages().size(), 0);
}

// An empty notice means that none may appear. A notice is tied to a control, while the question
// about a future date is a message box, so the two are counted apart.
void TestAddReg::refusalsBeforeTheNumber_data() {
    QTest::addColumn<int>("daysAhead");
    QTest::addColumn<QString>("pages");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("noticeAt");
    QTest::addColumn<bool>("asked");
    // A clock put back after the start makes 6 days ahead selectable.
    QTest::newRow("6 days ahead") << 6 << "1"
                                  << "Puteti inregistra maxim cu 5 zile inainte!"
                                  << "DinData" << false;
    // Five days ahead is still within the limit, so the editor asks instead of refusing outright,
    // and it is the answer No that stops it.
    QTest::newRow("future answered No") << 5 << "1" << QString() << QString() << true;
    QTest::newRow("no pages") << 0 << "0"
                              << "Numar de pagini incorect!"
                              << "NrPag" << false;
    QTest::newRow("pages emptied") << 0 << ""
                                   << "Numar de pagini incorect!"
                                   << "NrPag" << false;
}

void TestAddReg::refusalsBeforeTheNumber() {
    QFETCH(int, daysAhead);
    QFETCH(QString, pages);
    QFETCH(QString, notice);
    QFETCH(QString, noticeAt);
    QFETCH(bool, asked);
    Station s;
    s.reg.SetCounter(QStringLiteral("NRACT"), 15);
    if (daysAhead == 6)
        s.desktop.SetToday(kToday.addDays(-1));
    if (asked)
        s.desktop.AnswerMessage(MessageResult::No);

    s.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        TAddReg& e = *s.editor;
        Find<QDateEdit>(e, "DinData")->setDate(s.desktop.Today().addDays(daysAhead));
        QCOMPARE(Find<QDateEdit>(e, "DinData")->date(), s.desktop.Today().addDays(daysAhead));
        TypeIssuer(e, QStringLiteral("SC DELTA SRL"));
        Find<TNumericF>(e, "NrPag")->setFocus();
        Find<TNumericF>(e, "NrPag")->selectAll();
        QTest::keyClick(Find<TNumericF>(e, "NrPag"), Qt::Key_Backspace);
        QTest::keyClicks(Find<TNumericF>(e, "NrPag"), pages);
        PressExpectingRefusal(e);
    });
    QVERIFY(!s.editor->EditRegistration(-1, -1));

    if (notice.isEmpty()) {
        QCOMPARE(s.desktop.Notices().size(), 0);
    } else {
        QCOMPARE(s.desktop.Notices().size(), 1);
        QCOMPARE(s.desktop.Notices()[0].text, notice);
        QCOMPARE(s.desktop.Notices()[0].control, noticeAt);
    }
    QCOMPARE(s.desktop.Messages().size(), asked ? 1 : 0);
    if (asked) {
        const ScriptedDesktop::MessageRecord& m = s.desktop.Messages()[0];
        QCOMPARE(m.title, QStringLiteral("Adaugare Inregistrare"));
        QCOMPARE(m.text, QStringLiteral("\rData este din viitor!\rContinuam asa?"));
        QCOMPARE(m.kind, MessageKind::Warning);
        QCOMPARE(m.buttons, MessageButton::Yes | MessageButton::No);
    }
    // Refused before the number was taken: the counter has not moved.
    QCOMPARE(s.reg.Counter("NRACT"), QStringLiteral("15"));
    QCOMPARE(s.reg.Rows().size(), 0);
}

void TestAddReg::futureDateAccepted() {
    Station s;
    // The latest selectable date is the start day plus 5; later dates cannot even be picked.
    Find<QDateEdit>(*s.editor, "DinData")->setDate(kToday.addDays(9));
    QCOMPARE(Find<QDateEdit>(*s.editor, "DinData")->date(), kToday.addDays(5));
    s.desktop.AnswerMessage(MessageResult::Yes, QStringLiteral("\rData este din viitor!\rContinuam asa?"));
    const qint64 id = s.Add(SaveAs(0, kToday.addDays(5)));
    QVERIFY(id > 0);
    QCOMPARE(s.reg.Row(id).value("DINDATA").toDate(), kToday.addDays(5));
    // The date and the mode stay for the next opening.
    s.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        QCOMPARE(Find<QDateEdit>(*s.editor, "DinData")->date(), kToday.addDays(5));
        Click(Find<QPushButton>(*s.editor, "Button1"));
    });
    s.editor->EditRegistration(-1, -1);
}

// The new registration is incoming, dated 10 March 2026 and numbered 20. With single numbering a
// 20 in either direction clashes. With cumulative numbering an outgoing 20 does not, since an
// answer carries the number of the registration it answers. With separate numbering only the same
// register counts. The year is that of the date: 31 December 2025 is outside it and 1 January 2026
// inside.
void TestAddReg::duplicateNumberInTheYear_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("existingMode");
    QTest::addColumn<QDate>("existingDate");
    QTest::addColumn<bool>("refused");
    QTest::newRow("single, outgoing has it") << int(Mode::Single) << 2 << kToday.addDays(-3) << true;
    QTest::newRow("single, previous year") << int(Mode::Single) << 1 << QDate(2025, 12, 31) << false;
    QTest::newRow("cumulative, outgoing has it") << int(Mode::Cumulative) << 2 << kToday.addDays(-3) << false;
    QTest::newRow("cumulative, incoming has it") << int(Mode::Cumulative) << 1 << kToday.addDays(-3) << true;
    QTest::newRow("separate, outgoing has it") << int(Mode::Separate) << 2 << kToday.addDays(-3) << false;
    QTest::newRow("separate, incoming has it") << int(Mode::Separate) << 1 << QDate(2026, 1, 1) << true;
}

void TestAddReg::duplicateNumberInTheYear() {
    QFETCH(int, mode);
    QFETCH(int, existingMode);
    QFETCH(QDate, existingDate);
    QFETCH(bool, refused);
    Station s{Mode(mode)};
    s.reg.AddRow(20, existingDate, existingMode);
    s.reg.SetCounter(QStringLiteral("NRACT"), 20); // set back by hand
    s.reg.SetCounter(QStringLiteral("IDREGIS"), 2);

    if (refused)
        s.desktop.AnswerMessage(MessageResult::Ok);
    const qint64 id = s.Add([&](TAddReg& e) {
        TypeIssuer(e, QStringLiteral("SC DELTA SRL"));
        if (refused)
            PressExpectingRefusal(e);
        else
            Click(Find<QPushButton>(e, "AddBut"));
    });
    QCOMPARE(s.reg.Counter("NRACT"), QStringLiteral("21"));
    if (refused) {
        QCOMPARE(id, qint64(-1));
        QCOMPARE(s.desktop.Messages().size(), 1);
        const ScriptedDesktop::MessageRecord& m = s.desktop.Messages()[0];
        QCOMPARE(m.title, QStringLiteral("Adaugare Inregistrare"));
        QCOMPARE(m.text, QStringLiteral("\rAcest numar de inregistrare mai exista in acelasi an!\r"
                                        "Modificati Numarul urmator de inregistrare de la Administrare!"));
        QCOMPARE(m.kind, MessageKind::Error);
        QCOMPARE(m.buttons, MessageButtons(MessageButton::Ok));
        QCOMPARE(s.reg.Rows().size(), 1);
        QCOMPARE(s.reg.Counter("IDREGIS"), QStringLiteral("2"));
    } else {
        QCOMPARE(s.reg.Row(id).value("NR").toLongLong(), qint64(20));
        QCOMPARE(s.desktop.Messages().size(), 0);
    }
}

// Rows 8 and 9, dated 8 and 10 March, get the direction in laterMode. A registration dated 4 days
// back, 6 March, meets number 8 first; one dated 9 March passes number 8 and meets number 9. In
// cumulative mode an outgoing registration does count here, although it does not count for
// duplicate numbers. In separate mode only the same register counts.
void TestAddReg::laterRegistrationRefused_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("laterMode");
    QTest::addColumn<int>("daysBack");      // the new registration's date, before today
    QTest::addColumn<QString>("refusedBy"); // empty: accepted
    QTest::newRow("single") << int(Mode::Single) << 2 << 4 << "nr.8 / 08.03.2026";
    QTest::newRow("cumulative") << int(Mode::Cumulative) << 2 << 4 << "nr.8 / 08.03.2026";
    QTest::newRow("separate, same register") << int(Mode::Separate) << 1 << 4 << "nr.8 / 08.03.2026";
    QTest::newRow("separate, other register") << int(Mode::Separate) << 2 << 4 << "";
    // Strictly later counts: a day before the newest is refused, its own day is in order.
    QTest::newRow("a day before the newest") << int(Mode::Single) << 1 << 1 << "nr.9 / 10.03.2026";
    QTest::newRow("the newest's own day") << int(Mode::Single) << 1 << 0 << "";
}

void TestAddReg::laterRegistrationRefused() {
    QFETCH(int, mode);
    QFETCH(int, laterMode);
    QFETCH(int, daysBack);
    QFETCH(QString, refusedBy);
    const bool refused = !refusedBy.isEmpty();
    Station s{Mode(mode)};
    s.reg.AddRow(3, kToday.addDays(-9), 1);
    s.reg.AddRow(8, kToday.addDays(-2), laterMode);
    s.reg.AddRow(9, kToday, laterMode);
    s.reg.SetCounter(QStringLiteral("NRACT"), 10);
    if (refused)
        s.desktop.AnswerMessage(MessageResult::Ok);
    const qint64 id = s.Add([&](TAddReg& e) {
        Find<QDateEdit>(e, "DinData")->setDate(kToday.addDays(-daysBack));
        TypeIssuer(e, QStringLiteral("SC DELTA SRL"));
        if (refused)
            PressExpectingRefusal(e);
        else
            Click(Find<QPushButton>(e, "AddBut"));
    });
    if (refused) {
        QCOMPARE(id, qint64(-1));
        // The first later registration in the table's order.
        QCOMPARE(s.desktop.Messages().size(), 1);
        QCOMPARE(s.desktop.Messages()[0].text,
                 QStringLiteral("\rExista inregistrarea ") + refusedBy + QStringLiteral(" cu o data mai mare!"));
        QCOMPARE(s.desktop.Messages()[0].kind, MessageKind::Error);
        QCOMPARE(s.reg.Rows().size(), 3);
    } else {
        QCOMPARE(s.reg.Row(id).value("NR").toLongLong(), qint64(10));
        QCOMPARE(s.reg.Row(id).value("DINDATA").toDate(), kToday.addDays(-daysBack));
    }
}

void TestAddReg::refusedAttemptUsesTheNumberUp() {
    Station s(Mode::Cumulative);
    s.reg.AddRow(41, kToday.addDays(-1), 1);
    s.reg.SetCounter(QStringLiteral("NRACT"), 41);
    s.desktop.AnswerMessage(MessageResult::Ok);
    const qint64 id = s.Add([&](TAddReg& e) {
        TypeIssuer(e, QStringLiteral("SC DELTA SRL"));
        Click(Find<QPushButton>(e, "AddBut"));
        QVERIFY(e.isVisible());
        QCOMPARE(Find<QLabel>(e, "NrInr")->text(), QStringLiteral("41"));
        // The second press takes the following number and goes through.
        Click(Find<QPushButton>(e, "AddBut"));
        QVERIFY(!e.isVisible());
    });
    QCOMPARE(s.reg.Row(id).value("NR").toLongLong(), qint64(42));
    QCOMPARE(s.reg.Counter("NRACT"), QStringLiteral("43"));
    QCOMPARE(s.desktop.Messages().size(), 1);
}

void TestAddReg::answerToAnIncomingRegistration() {
    Station s(Mode::Cumulative);
    const qint64 source = s.reg.AddRow(42, kToday.addDays(-7), 1,
                                       {{"PARTENER", "SC ALFA SRL"},
                                        {"FELINR", qint64(4)},
                                        {"TIPUL", qint64(5)},
                                        {"NRPAG", qint64(3)},
                                        {"CUSCAD", "D"},
                                        {"DATASCAD", kToday.addDays(20)},
                                        {"CONTINUT", "cerere de informatii"},
                                        {"LIN1", "Ionescu"},
                                        {"LIN2", "A-17"}});
    s.reg.SetCounter(QStringLiteral("NRACT"), 43);
    s.reg.SetCounter(QStringLiteral("IDREGIS"), 2);
    const qint64 id = s.Add(
        [&](TAddReg& e) {
            QCOMPARE(Find<QComboBox>(e, "ModInr")->currentIndex(), 1);
            QCOMPARE(Find<QLabel>(e, "NrInr")->text(), QStringLiteral("42"));
            QCOMPARE(Find<QDateEdit>(e, "DinData")->date(), kToday);
            QCOMPARE(Find<QComboBox>(e, "Partener")->currentText(), QStringLiteral("PRIMARIA ORASULUI"));
            QCOMPARE(Find<QComboBox>(e, "Destinatar")->currentText(), QStringLiteral("SC ALFA SRL"));
            QCOMPARE(Find<QComboBox>(e, "FelInr")->currentText(), QStringLiteral("scrisoare"));
            QCOMPARE(Find<QComboBox>(e, "Tipul")->currentIndex(), 4);
            QCOMPARE(Find<TNumericF>(e, "NrPag")->text(), QStringLiteral("3"));
            QVERIFY(Find<QCheckBox>(e, "CuScad")->isChecked() && Find<QDateEdit>(e, "DataScad")->isEnabled());
            QCOMPARE(Find<QDateEdit>(e, "DataScad")->date(), kToday.addDays(20));
            QCOMPARE(Find<QPlainTextEdit>(e, "Continut")->toPlainText(), QStringLiteral("cerere de informatii"));
            QCOMPARE(Find<QLineEdit>(e, "Lin2")->text(), QStringLiteral("A-17"));
            // Going back and forth through the modes leaves the answer's number.
            PickMode(e, 0);
            PickMode(e, 1);
            QCOMPARE(Find<QLabel>(e, "NrInr")->text(), QStringLiteral("42"));
            Find<QComboBox>(e, "Destinatar")->setEditText(QStringLiteral("SC ALFA SRL"));
            Click(Find<QPushButton>(e, "AddBut"));
            QVERIFY(!e.isVisible());
        },
        source);
    const QVariantMap row = s.reg.Row(id);
    QCOMPARE(row.value("NR").toLongLong(), qint64(42));
    QCOMPARE(row.value("MODINR").toLongLong(), qint64(2));
    QCOMPARE(row.value("DINDATA").toDate(), kToday);
    QCOMPARE(row.value("PARTENER").toString(), QStringLiteral("PRIMARIA ORASULUI"));
    QCOMPARE(row.value("DESTINATAR").toString(), QStringLiteral("SC ALFA SRL"));
    QCOMPARE(row.value("LIN1").toString(), QStringLiteral("Ionescu"));
    QCOMPARE(s.reg.Counter("NRACT"), QStringLiteral("43"));
    QCOMPARE(s.reg.Counter("IDREGIS"), QStringLiteral("3"));

    // A second answer to the same registration is a duplicate of the first.
    s.desktop.AnswerMessage(MessageResult::Ok);
    QCOMPARE(s.Add([](TAddReg& e) { PressExpectingRefusal(e); }, source), qint64(-1));
    QVERIFY(s.desktop.Messages().last().text.contains(QStringLiteral("mai exista in acelasi an")));
}

void TestAddReg::modificationKeepsItsNumber() {
    Station s(Mode::Separate);
    const qint64 id = s.reg.AddRow(5, QDate(2025, 6, 1), 1, {{"SOLUT", "D"}, {"DATASOLUT", QDate(2025, 6, 9)}});
    s.reg.AddRow(6, kToday, 1); // later: a modification is not checked against it
    s.reg.SetCounter(QStringLiteral("NRACTOUT"), 30);
    s.editor->PrepareEditor();
    s.editor->ShowRegistration(s.reg.Row(id));
    s.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        TAddReg& e = *s.editor;
        QCOMPARE(Find<QLabel>(e, "TitluL")->text(), QStringLiteral("Modificare inregistrare"));
        QCOMPARE(Find<QLabel>(e, "NrInr")->text(), QStringLiteral("5"));
        QVERIFY(Find<QCheckBox>(e, "Solut")->isChecked() && Find<QDateEdit>(e, "DataSolut")->isEnabled());
        PickMode(e, 1);
        QCOMPARE(Find<QLabel>(e, "NrInr")->text(), QStringLiteral("5"));
        QTest::keyClicks(Find<QComboBox>(e, "Destinatar")->lineEdit(), QStringLiteral("SC OMEGA"));
        Click(Find<QPushButton>(e, "AddBut"));
        QVERIFY(!e.isVisible());
    });
    QVERIFY(s.editor->EditRegistration(id, -1));
    QVERIFY(!s.editor->TakePendingInsert());
    QVERIFY(s.editor->TakePendingUpdate()->Commit(id, s.editor->Values()));
    const QVariantMap row = s.reg.Row(id);
    QCOMPARE(row.value("NR").toLongLong(), qint64(5));
    QCOMPARE(row.value("MODINR").toLongLong(), qint64(2));
    QCOMPARE(row.value("DESTINATAR").toString(), QStringLiteral("SC OMEGA"));
    QCOMPARE(row.value("DATASOLUT").toDate(), QDate(2025, 6, 9));
    QCOMPARE(s.reg.Counter("NRACTOUT"), QStringLiteral("30"));
    QCOMPARE(s.desktop.Messages().size(), 0);
}

void TestAddReg::cancelChangesNothing() {
    Station s(Mode::Separate);
    s.reg.SetCounter(QStringLiteral("NRACT"), 15);
    s.reg.SetCounter(QStringLiteral("NRACTOUT"), 7);
    const QByteArray settingsBefore = [&] {
        QFile f(s.reg.Files().SettingsPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Renunt, Esc, and Esc after a refusal.
    s.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        PickMode(*s.editor, 1);
        TypeIssuer(*s.editor, QStringLiteral("SC DELTA"));
        Click(Find<QPushButton>(*s.editor, "Button1"));
    });
    s.desktop.OnModal(QStringLiteral("AddReg"),
                      [&](QDialog*) { QTest::keyClick(Find<QComboBox>(*s.editor, "Partener"), Qt::Key_Escape); });
    s.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        Find<TNumericF>(*s.editor, "NrPag")->setText(QStringLiteral("0"));
        Click(Find<QPushButton>(*s.editor, "AddBut"));
        QTest::keyClick(Find<TNumericF>(*s.editor, "NrPag"), Qt::Key_Escape);
    });
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!s.editor->EditRegistration(-1, -1));
        QCOMPARE(s.editor->result(), int(MessageResult::Cancel));
        QVERIFY(!s.editor->TakePendingInsert());
    }
    QFile f(s.reg.Files().SettingsPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), settingsBefore);
    QCOMPARE(s.reg.Rows().size(), 0);
}

void TestAddReg::keys() {
    Station s;
    s.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        TAddReg& e = *s.editor;
        QApplication::setActiveWindow(&e);
        QVERIFY(QTest::qWaitForWindowActive(&e));
        Find<QDateEdit>(e, "DinData")->setFocus();
        QTest::keyClick(Find<QDateEdit>(e, "DinData"), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Find<QComboBox>(e, "ModInr")));
        QTest::keyClick(Find<QComboBox>(e, "Partener")->lineEdit(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Continut"));
        // Enter in the content is a line break, not a move.
        QTest::keyClicks(Find<QPlainTextEdit>(e, "Continut"), QStringLiteral("rand unu"));
        QTest::keyClick(Find<QPlainTextEdit>(e, "Continut"), Qt::Key_Return);
        QTest::keyClicks(Find<QPlainTextEdit>(e, "Continut"), QStringLiteral("rand doi"));
        QCOMPARE(Find<QPlainTextEdit>(e, "Continut")->toPlainText(), QStringLiteral("rand unu\nrand doi"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Find<QPlainTextEdit>(e, "Continut")));
        QTest::keyClick(Find<TNumericF>(e, "NrPag"), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Find<QComboBox>(e, "Lucrare")));
        TypeIssuer(e, QStringLiteral("SC DELTA"));
        Find<QCheckBox>(e, "Solut")->setChecked(true);
        // Enter in the last field presses Memoreaza.
        Find<QDateEdit>(e, "DataSolut")->setFocus();
        QTest::keyClick(Find<QDateEdit>(e, "DataSolut"), Qt::Key_Return);
        QVERIFY(!e.isVisible());
    });
    QVERIFY(s.editor->EditRegistration(-1, -1));
    std::unique_ptr<numbering::PendingInsert> pending = s.editor->TakePendingInsert();
    const qint64 id = pending->Commit(s.reg.Files(), s.editor->Rules(), s.editor->Values());
    QCOMPARE(s.reg.Row(id).value("CONTINUT").toString(), QStringLiteral("rand unu\r\nrand doi"));
    QCOMPARE(s.reg.Row(id).value("SOLUT").toString(), QStringLiteral("D"));
}

void TestAddReg::enterAfterRefusalNeverCancels() {
    // A clerk who keeps pressing Enter after a refusal retries the entry; "Renunt", next in
    // focus order, is never pressed and nothing typed is lost.
    Station s;
    s.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        TAddReg& e = *s.editor;
        QApplication::setActiveWindow(&e);
        QVERIFY(QTest::qWaitForWindowActive(&e));
        TypeIssuer(e, QStringLiteral("SC DELTA"));
        Find<TNumericF>(e, "NrPag")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Find<TNumericF>(e, "NrPag"), Qt::Key_Backspace); // no pages: refused
        QTest::keyClick(Find<TNumericF>(e, "NrPag"), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // Mod de rezolvare
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Find<QCheckBox>(e, "Solut")));
        QTest::keyClick(Find<QCheckBox>(e, "Solut"), Qt::Key_Return); // unticked: the last field, stores
        QCOMPARE(s.desktop.Notices().size(), 1);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Find<QPushButton>(e, "AddBut")));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(s.desktop.Notices().size(), 2);
        QVERIFY(e.isVisible());
        QCOMPARE(Find<QComboBox>(e, "Partener")->currentText(), QStringLiteral("SC DELTA"));
        // Corrected, the next Enter from the ticked box goes to its date and stores from there.
        Find<TNumericF>(e, "NrPag")->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(Find<TNumericF>(e, "NrPag"), QStringLiteral("3"));
        Find<QCheckBox>(e, "Solut")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Find<QCheckBox>(e, "Solut"), Qt::Key_Space);
        QTest::keyClick(Find<QCheckBox>(e, "Solut"), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(Find<QDateEdit>(e, "DataSolut")));
        QVERIFY(e.isVisible());
        QTest::keyClick(Find<QDateEdit>(e, "DataSolut"), Qt::Key_Return);
        QVERIFY(!e.isVisible());
    });
    QVERIFY(s.editor->EditRegistration(-1, -1));
    std::unique_ptr<numbering::PendingInsert> pending = s.editor->TakePendingInsert();
    const qint64 id = pending->Commit(s.reg.Files(), s.editor->Rules(), s.editor->Values());
    QCOMPARE(s.reg.Row(id).value("NRPAG").toInt(), 3);
    QCOMPARE(s.reg.Row(id).value("SOLUT").toString(), QStringLiteral("D"));
}

void TestAddReg::answerDeadlineKeys_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("key");
    QTest::addColumn<QDate>("deadline");
    // The holidays list makes Thursday 9 and Friday 10 April 2026 days off.
    QTest::newRow("10 days, a working day") << QDate(2026, 3, 2) << int(Qt::Key_1) << QDate(2026, 3, 12);
    QTest::newRow("10 days, a Saturday moves to Monday") << QDate(2026, 3, 4) << int(Qt::Key_1) << QDate(2026, 3, 16);
    QTest::newRow("30 days, two holidays, the weekend and Easter Monday after them")
        << QDate(2026, 3, 10) << int(Qt::Key_3) << QDate(2026, 4, 14);
    QTest::newRow("30 days, a working day") << QDate(2026, 3, 9) << int(Qt::Key_3) << QDate(2026, 4, 8);
}

void TestAddReg::answerDeadlineKeys() {
    QFETCH(QDate, date);
    QFETCH(int, key);
    QFETCH(QDate, deadline);
    Station s;
    WriteBytes(s.reg.GetFolders().data + QStringLiteral("/Sarbatori.txt"), "09.04.2026\r\n10.04.2026\r\n");
    s.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        TAddReg& e = *s.editor;
        QApplication::setActiveWindow(&e);
        QVERIFY(QTest::qWaitForWindowActive(&e));
        QVERIFY(Find<QCheckBox>(e, "CuRasp")->toolTip().contains(QStringLiteral("Ctrl+1")));
        QVERIFY(Find<QCheckBox>(e, "CuRasp")->toolTip().contains(QStringLiteral("Ctrl+3")));
        Find<QDateEdit>(e, "DinData")->setDate(date);
        QVERIFY(!Find<QCheckBox>(e, "CuRasp")->isChecked());
        Find<QComboBox>(e, "Partener")->lineEdit()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::ControlModifier);
        QVERIFY(Find<QCheckBox>(e, "CuRasp")->isChecked());
        QVERIFY(Find<QDateEdit>(e, "DataRasp")->isEnabled());
        QCOMPARE(Find<QDateEdit>(e, "DataRasp")->date(), deadline);
        Click(Find<QPushButton>(e, "Button1"));
    });
    QVERIFY(!s.editor->EditRegistration(-1, -1));
}

// Ctrl+1 pressed while the registration date is being typed counts from the typed date, or
// refuses it at the field; it never counts from the date the field had before.
void TestAddReg::answerDeadlineKeysWhileTypingTheDate() {
    Station s; // today 10.03.2026: dates up to 15.03.2026
    s.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        TAddReg& e = *s.editor;
        QApplication::setActiveWindow(&e);
        QVERIFY(QTest::qWaitForWindowActive(&e));
        auto typeOver = [&](const char* digits) {
            Find<QDateEdit>(e, "DinData")->setFocus(Qt::TabFocusReason);
            Find<QDateEdit>(e, "DinData")->selectAll();
            QTest::keyClicks(Find<QDateEdit>(e, "DinData"), QString::fromLatin1(digits));
        };
        // Half a date, then the key: refused at the field, no deadline.
        typeOver("1303");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(s.desktop.Notices().size(), 1);
        QCOMPARE(s.desktop.Notices().first().control, QStringLiteral("DinData"));
        QVERIFY(!Find<QCheckBox>(e, "CuRasp")->isChecked());
        // Friday 13.03.2026 + 10 days is Monday 23 March; from the date before, Friday 20 March.
        typeOver("13032026");
        QCOMPARE(QApplication::focusWidget(), Find<QDateEdit>(e, "DinData"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
        QVERIFY(Find<QCheckBox>(e, "CuRasp")->isChecked());
        QCOMPARE(Find<QDateEdit>(e, "DinData")->date(), QDate(2026, 3, 13));
        QCOMPARE(Find<QDateEdit>(e, "DataRasp")->date(), QDate(2026, 3, 23));
        QCOMPARE(s.desktop.Notices().size(), 1);
        Click(Find<QPushButton>(e, "Button1"));
    });
    QVERIFY(!s.editor->EditRegistration(-1, -1));
}

void TestAddReg::textsAsStoredAndReadBack() {
    Station s;
    const qint64 id = s.Add([](TAddReg& e) {
        Type(Find<QComboBox>(e, "Partener")->lineEdit(), QStringLiteral("  sc \"ştefan  ţurcanu\"  srl "));
        Type(Find<QComboBox>(e, "Lin1")->lineEdit(), QStringLiteral("Ştefan Ţurcanu"));
        Type(Find<QLineEdit>(e, "Lin2"), QStringLiteral("nr \"7\""));
        Type(Find<QPlainTextEdit>(e, "Continut"), QStringLiteral("  adresă  privind ș/ț şi Ș/Ț  "));
        QTest::keyClicks(Find<QComboBox>(e, "Lucrare")->lineEdit(), QStringLiteral("raspuns scris"));
        Click(Find<QPushButton>(e, "AddBut"));
    });
    QVERIFY(id > 0);
    // The issuer, cleaned, upper case, quotes turned into back quotes; comma-below letters as
    // their cedilla forms, which code page 1250 has.
    const QVariantMap row = s.reg.Row(id);
    QCOMPARE(row.value("PARTENER").toString(), QStringLiteral("SC `ŞTEFAN ŢURCANU` SRL"));
    QCOMPARE(row.value("LIN1").toString(), QStringLiteral("Ştefan Ţurcanu"));
    QCOMPARE(row.value("LIN2").toString(), QStringLiteral("NR `7`"));
    QCOMPARE(row.value("CONTINUT").toString(), QStringLiteral("adresă privind ş/ţ şi Ş/Ţ"));
    // The browser's lists learnt the new values; what they show is unchanged.
    QVERIFY(s.partener.findText(QStringLiteral("SC `ŞTEFAN ŢURCANU` SRL")) >= 0);
    QVERIFY(s.lucrare.findText(QStringLiteral("RASPUNS SCRIS")) >= 0);
    QCOMPARE(s.partener.currentText(), QStringLiteral("SC ALFA SRL"));

    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("dbfread")), "python3-dbfread");
    const witness::Result read = witness::RunPython(
        QStringLiteral("import sys, dbfread\n"
                       "t = dbfread.DBF(sys.argv[1], encoding='cp1250')\n"
                       "for r in t:\n"
                       "    sys.stdout.buffer.write(('|'.join([str(r['NR']), r['PARTENER'], r['LIN1'], "
                       "r['CONTINUT'], str(r['DINDATA'])]) + '\\n').encode('utf-8'))\n"),
        {s.reg.TablePath()});
    QVERIFY2(read.exitCode == 0, read.err.constData());
    QCOMPARE(QString::fromUtf8(read.out).trimmed(),
             QStringLiteral("1|SC `ŞTEFAN ŢURCANU` SRL|Ştefan Ţurcanu|adresă privind ş/ţ şi Ş/Ţ|2026-03-10"));
}

void TestAddReg::continutLimit() {
    Station s;
    const qint64 id = s.Add([](TAddReg& e) {
        QTest::keyClicks(Find<QComboBox>(e, "Partener")->lineEdit(), QStringLiteral("SC DELTA"));
        QTest::keyClicks(Find<QPlainTextEdit>(e, "Continut"), QString(250, QLatin1Char('a')));
        QTest::keyClick(Find<QPlainTextEdit>(e, "Continut"), Qt::Key_Return); // a line break counts twice
        QTest::keyClicks(Find<QPlainTextEdit>(e, "Continut"), QStringLiteral("bcdef"));
        QCOMPARE(Find<QPlainTextEdit>(e, "Continut")->toPlainText(),
                 QString(250, QLatin1Char('a')) + QStringLiteral("\nbc"));
        Click(Find<QPushButton>(e, "AddBut"));
    });
    QCOMPARE(s.reg.Row(id).value("CONTINUT").toString().size(), 254);
}

// A types list saved by a text editor (UTF-8 with its mark, CR-only line ends) gives the same
// types; a Tab pasted into the administration window's list is never stored.
void TestAddReg::typesFileAsAnEditorSavedIt() {
    Station s;
    WriteBytes(admin::TypesPath(s.reg.GetFolders().data), "\xEF\xBB\xBF"
                                                          "adres\xC4\x83\rcerere\r");
    s.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        QStringList shown;
        for (int i = 0; i < Find<QComboBox>(*s.editor, "Tipul")->count(); ++i)
            shown << Find<QComboBox>(*s.editor, "Tipul")->itemText(i);
        QCOMPARE(shown, QStringList({QStringLiteral("adresă"), QStringLiteral("cerere")}));
        Click(Find<QPushButton>(*s.editor, "Button1"));
    });
    QVERIFY(!s.editor->EditRegistration(-1, -1));

    QStringList types;
    QVERIFY(admin::TypesOfLines(QStringLiteral("adresa\tnoua\n\tcerere\t\n"), &types));
    QCOMPARE(types, QStringList({QStringLiteral("adresa noua"), QStringLiteral("cerere")}));
    QVERIFY(!admin::TypesOfLines(QStringLiteral("adresa\n\t\ncerere"), &types)); // a blank line between types
}

void TestAddReg::missingTypesFile() {
    Station s;
    // Removed once the editor exists, so it is the opening that has to read the types and fail.
    QVERIFY(QFile::remove(admin::TypesPath(s.reg.GetFolders().data)));
    QVERIFY_THROWS_EXCEPTION(sc::Error, s.editor->EditRegistration(-1, -1));
    // The error has to come before the window is shown, so the clerk is not left with an editor
    // that has no types to choose from.
    QVERIFY(s.desktop.ModalWindows().isEmpty());
}

QTEST_MAIN(TestAddReg)
#include "test_addreg.moc"
