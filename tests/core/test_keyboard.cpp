// Esc and Enter conventions, and the command guard.
#include "core/DateEdit.h"
#include "core/Keyboard.h"
#include "tests/support/ScriptedDesktop.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// A sign-in panel: name, password, the Start button, and a field after it.
struct LoginForm {
    // The dialog is a plain member and owns the controls below once its layout takes them in, so
    // nothing here is deleted by hand.
    QDialog window;
    QLineEdit* UtzNume = new QLineEdit;
    QLineEdit* UtzParola = new QLineEdit;
    QPushButton* StartB = new QPushButton("Start");
    QLineEdit* Other = new QLineEdit;
    int starts = 0;

    // The consume flag goes straight to EnterTab, so one form serves both the test where Enter is
    // swallowed and the one where it also reaches the field. UtzParola is named as the last field
    // although Other comes after it, which lets a test tell "press the button" from "go to the
    // next field".
    explicit LoginForm(bool consume) {
        auto* layout = new QVBoxLayout(&window);
        UtzNume->setObjectName("UtzNume");
        UtzParola->setObjectName("UtzParola");
        StartB->setObjectName("StartB");
        layout->addWidget(UtzNume);
        layout->addWidget(UtzParola);
        layout->addWidget(StartB);
        layout->addWidget(Other);
        QObject::connect(StartB, &QPushButton::clicked, [this] { ++starts; });
        auto* enter = new keys::EnterTab(&window, UtzParola, StartB, consume);
        enter->AddFields({UtzNume, UtzParola, Other});
        window.show();
        window.activateWindow();
    }
};

} // namespace

// Tests that read QApplication::focusWidget() first wait for their window to become active,
// because Qt reports no focus widget for an inactive one. Each test builds its own windows, so no
// focus or count carries over to the next.
class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void enterMovesAndPressesStartInLastField();
    void enterNotConsumedReachesField();
    void enterSkipsControlsNotTakenByTabAndWraps();
    void enterInComboAndDatePicker();
    void typedDateIsTakenWholeOrRefused_data();
    void typedDateIsTakenWholeOrRefused();
    void escapeClosesWindows();
    void enterPressesFocusedButton();
    void commandGuardReenablesOnEveryExit();
};

// The first Enter only moves from name to password and leaves starts at 0; the second, in the
// field named as last, presses Start and brings starts to 1.
void TestKeyboard::enterMovesAndPressesStartInLastField() {
    LoginForm form(true);
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    // The spy sits on the password field because that is where the Enter that presses Start is
    // typed.
    QSignalSpy returned(form.UtzParola, &QLineEdit::returnPressed);
    form.UtzNume->setFocus();
    QTest::keyClicks(form.UtzNume, "ADMIN");
    QTest::keyClick(form.UtzNume, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form.UtzParola);
    QCOMPARE(form.starts, 0);

    QTest::keyClick(form.UtzParola, Qt::Key_Enter); // the keypad's Enter counts too
    // Exactly one press matters here: push buttons in a QDialog are auto-default, so an Enter that
    // got through to the dialog could click Start again.
    QCOMPARE(form.starts, 1);
    QCOMPARE(QApplication::focusWidget(), form.StartB);
    // Consumed: the field never saw its Enter, and the dialog did not close on it.
    QCOMPARE(returned.count(), 0);
    QVERIFY(form.window.isVisible());
}

// With consume false the focus still moves on, but the field that held it also gets the key, so
// returnPressed fires once. The same count is 0 in the consuming form.
void TestKeyboard::enterNotConsumedReachesField() {
    LoginForm form(false);
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    QSignalSpy returned(form.UtzNume, &QLineEdit::returnPressed);
    form.UtzNume->setFocus();
    QTest::keyClick(form.UtzNume, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form.UtzParola);
    QCOMPARE(returned.count(), 1);
}

// The window holds one control for each reason to be passed over: disabled, hidden, and focusable
// by click only. From a, Enter goes past these three to check; from last it wraps round to a.
void TestKeyboard::enterSkipsControlsNotTakenByTabAndWraps() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* a = new QLineEdit;
    auto* disabled = new QLineEdit;
    disabled->setEnabled(false);
    auto* hidden = new QLineEdit;
    auto* clickOnly = new QPushButton("x");
    clickOnly->setFocusPolicy(Qt::ClickFocus);
    auto* check = new QCheckBox("c");
    auto* last = new QLineEdit;
    // Widgets join the Tab order as they are added to the window, so the order of this list is the
    // order Enter walks.
    for (QWidget* w : std::initializer_list<QWidget*>{a, disabled, hidden, clickOnly, check, last})
        layout->addWidget(w);
    // An explicit hide() before the window is shown keeps this field hidden, since show() on the
    // parent leaves such children alone.
    hidden->hide();
    keys::EnterTab enter(&window);
    // Called only after the layout has given the window its controls; the entry fields are not
    // listed by the caller here, unlike with AddFields in LoginForm.
    enter.AddEntryFields();
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    a->setFocus();
    QTest::keyClick(a, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), check);
    last->setFocus();
    QTest::keyClick(last, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), a);
    // The check box is no entry field: Enter there is its own business.
    QVERIFY(enter.NextControl(check) == last);
}

// Two controls with their own use for Enter are checked: an editable combo, which would add the
// typed text as an item, and a date field. The date is named as the last field although a line
// edit follows it, so Enter there has to go to the button.
void TestKeyboard::enterInComboAndDatePicker() {
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->addItems({"A", "B"});
    auto* date = new QDateEdit;
    auto* last = new QLineEdit;
    auto* button = new QPushButton("Memoreaza");
    layout->addWidget(combo);
    layout->addWidget(date);
    layout->addWidget(last);
    layout->addWidget(button);
    int pressed = 0;
    connect(button, &QPushButton::clicked, [&] { ++pressed; });
    keys::EnterTab enter(&window, date, button, true);
    enter.AddEntryFields();
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    combo->setFocus();
    // "Nou" is not among the items A and B, so an Enter handled by the combo itself would raise
    // its count from 2 to 3 under the default insert policy.
    QTest::keyClicks(combo, "Nou");
    QTest::keyClick(combo, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), date);
    // Consumed: the editable combo did not take the typed text in as an item.
    QCOMPARE(combo->count(), 2);
    // A key sent straight to the combo's inner line edit is still the combo's Enter.
    combo->setFocus();
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), date);

    // From the last field the focus goes to the confirming button, not to the next field: a
    // refused entry is tried again by the next Enter.
    QTest::keyClick(date, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), button);
    // One press in all: the two Enters sent to the combo only moved the focus, and the one in date
    // clicked the button.
    QCOMPARE(pressed, 1);
}

// Each row types digits over a starting date and leaves the field. An accepted date is shown with
// an empty notice; a refused one brings the starting date back, with the notice that says why.
void TestKeyboard::typedDateIsTakenWholeOrRefused_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("latest"); // the picker's last date, "" for none
    QTest::addColumn<QString>("over");   // what the digits are typed over: all, day, year, or
                                         // what the keyboard selected coming back by Shift+Tab
    QTest::addColumn<QString>("keys");   // digits; "<" is Backspace
    QTest::addColumn<bool>("byEnter");   // leave by Enter, else by a click elsewhere
    QTest::addColumn<QString>("shown");  // the date after leaving
    QTest::addColumn<QString>("notice"); // "" for none

    const QString invalid = QStringLiteral("Data nu este valida!");
    QTest::newRow("whole date") << "21.12.2026"
                                << ""
                                << "all"
                                << "28122026" << true << "28.12.2026"
                                << "";
    // After "31" the month still reads 02, and 31.02 does not exist. The digits can only be judged
    // once all are typed, when they give 31.01.2026.
    QTest::newRow("past a month of 28 days on the way") << "21.02.2026"
                                                        << ""
                                                        << "all"
                                                        << "31012026" << false << "31.01.2026"
                                                        << "";
    // 2024 is a leap year but the year standing in the field is 2026, so "2902" makes no valid
    // date until the new year has been typed too.
    QTest::newRow("29.02 of a leap year") << "21.12.2026"
                                          << ""
                                          << "all"
                                          << "29022024" << true << "29.02.2024"
                                          << "";
    QTest::newRow("29.02 of another year") << "21.12.2026"
                                           << ""
                                           << "all"
                                           << "29022025" << true << "21.12.2026" << invalid;
    // 29.02.2027 would also be past the last date, 08.01.2027, yet the expected notice is the one
    // for an invalid date: whether the day exists is settled before the limit.
    QTest::newRow("29.02 not leap, back by Shift+Tab") << "03.01.2027"
                                                       << "08.01.2027"
                                                       << "backtab"
                                                       << "29022027" << true << "03.01.2027" << invalid;
    QTest::newRow("31.02") << "21.12.2026"
                           << ""
                           << "all"
                           << "31022026" << false << "21.12.2026" << invalid;
    QTest::newRow("00.00") << "21.12.2026"
                           << ""
                           << "all"
                           << "00002026" << true << "21.12.2026" << invalid;
    QTest::newRow("month 13") << "21.12.2026"
                              << ""
                              << "all"
                              << "01132026" << true << "21.12.2026" << invalid;
    // The digits make a real date, two days past the limit, so the notice names the limit instead
    // of calling the date invalid.
    QTest::newRow("after the last date") << "21.12.2026"
                                         << "26.12.2026"
                                         << "all"
                                         << "28122026" << true << "21.12.2026"
                                         << "Data nu poate fi dupa 26.12.2026!";
    // The limit is inclusive: 26.12.2026 is accepted when it is itself the last date.
    QTest::newRow("the last date itself") << "21.12.2026"
                                          << "26.12.2026"
                                          << "all"
                                          << "26122026" << false << "26.12.2026"
                                          << "";
    QTest::newRow("year typed over its section") << "29.02.2028"
                                                 << ""
                                                 << "year"
                                                 << "2024" << true << "29.02.2024"
                                                 << "";
    // The day is not moved to 28.02 to suit 2027; the whole entry is refused and 29.02.2028 comes
    // back.
    QTest::newRow("year of a 29.02 not leap") << "29.02.2028"
                                              << ""
                                              << "year"
                                              << "2027" << true << "29.02.2028" << invalid;
    // A short day is completed on leaving: "5" becomes 05, with month and year kept and no notice.
    QTest::newRow("one digit in the day") << "21.12.2026"
                                          << ""
                                          << "day"
                                          << "5" << true << "05.12.2026"
                                          << "";
    // Two digits are not stretched into a year such as 2020 or 0020. As the year is unfinished,
    // the refusal comes on leaving and not while typing.
    QTest::newRow("half a year") << "21.12.2026"
                                 << ""
                                 << "year"
                                 << "20" << false << "21.12.2026" << invalid;
    // An emptied field is no way to say "no date": leaving it brings back the old date and a
    // notice.
    QTest::newRow("erased") << "21.12.2026"
                            << ""
                            << "all"
                            << "<" << true << "21.12.2026" << invalid;
}

// The steps are: set the date, select what the row says, type, check that nothing has been taken
// yet, leave, then check date, text, signals and notices. The checks before leaving matter as much
// as those after.
void TestKeyboard::typedDateIsTakenWholeOrRefused() {
    QFETCH(QString, start);
    QFETCH(QString, latest);
    QFETCH(QString, over);
    QFETCH(QString, keys);
    QFETCH(bool, byEnter);
    QFETCH(QString, shown);
    QFETCH(QString, notice);
    const auto day = [](const QString& text) { return QDate::fromString(text, "dd.MM.yyyy"); };

    // Declared before the window, so it is still there when the window deletes the DateEdit that
    // was given it.
    ScriptedDesktop desktop;
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* date = new DateEdit(desktop, "DinData");
    auto* other = new QLineEdit;
    layout->addWidget(date);
    layout->addWidget(other);
    keys::EnterTab enter(&window);
    enter.AddEntryFields();
    if (!latest.isEmpty())
        date->setMaximumDate(day(latest));
    // The limit is set before the date, so the date goes into a field that already has its final
    // range.
    date->setDate(day(start));
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The spy is made after setDate, so the starting date is not counted as a change.
    QSignalSpy changed(date, &QDateEdit::dateChanged);

    // For "backtab" the test selects nothing itself: the typed digits must replace whatever the
    // field selects when Shift+Tab brings the focus back from the control after it.
    if (over == "backtab") {
        other->setFocus(Qt::TabFocusReason);
        QTest::keyClick(other, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), date);
    } else {
        date->setFocus(Qt::TabFocusReason);
    }
    if (over == "all")
        date->selectAll();
    else if (over != "backtab")
        date->setSelectedSection(over == "day" ? QDateTimeEdit::DaySection : QDateTimeEdit::YearSection);
    for (const QChar c : keys) {
        if (c == u'<')
            QTest::keyClick(date, Qt::Key_Backspace);
        else
            QTest::keyClick(date, c.toLatin1());
    }
    // Nothing is taken while typing, so that no half-typed date reaches a filter; a date typed
    // up to its last place that cannot be taken is refused at once.
    QCOMPARE(date->date(), day(start));
    QCOMPARE(changed.count(), 0);
    // True when the digits fill what they are typed over: eight for a whole date, four for the
    // year. "28122026" over all qualifies; "20" over the year, "5" over the day and a lone
    // Backspace do not.
    const bool toTheEnd = (over != "day" && over != "year" && keys.size() == 8) || (over == "year" && keys.size() == 4);
    // A refused entry typed to its end has given its notice already here; an unfinished one, such
    // as half a year, gives it only on leaving.
    QCOMPARE(desktop.Notices().size(), toTheEnd && !notice.isEmpty() ? 1 : 0);
    // A refusal while typing also puts the old text back at once, before the focus moves.
    if (!desktop.Notices().isEmpty())
        QCOMPARE(date->text(), start);
    // Both ways out must end in the other field, even after a refusal: the user is told but not
    // held in the date.
    if (byEnter)
        QTest::keyClick(date, Qt::Key_Return);
    else
        QTest::mouseClick(other, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), other);

    QCOMPARE(date->date(), day(shown));
    QCOMPARE(date->text(), shown);
    // One signal for the whole entry, not one per digit or section, and none when the starting
    // date comes back.
    QCOMPARE(changed.count(), shown == start ? 0 : 1);
    if (notice.isEmpty()) {
        QVERIFY(desktop.Notices().isEmpty());
    } else {
        // Still one notice: after a refusal while typing the field holds the valid starting date
        // again, so leaving it does not complain a second time.
        QCOMPARE(desktop.Notices().size(), 1);
        QCOMPARE(desktop.Notices().first().text, notice);
        QCOMPARE(desktop.Notices().first().control, QStringLiteral("DinData"));
    }
}

// Three ways out of a modal dialog are compared, then a plain window is taken through its own
// keys, a failing key and Esc.
void TestKeyboard::escapeClosesWindows() {
    // A modal dialog returns 2 on Esc, whichever of its controls has the focus.
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit;
    layout->addWidget(edit);
    new keys::FormKeyDown(&dialog);
    // exec() blocks until the dialog ends, so the key is queued first and is delivered by the
    // dialog's own event loop. The two cases below work the same way.
    QTimer::singleShot(0, [&] {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    // Plain QDialog behaviour would give Rejected, which is 0, so 2 can only come from the
    // window's key handling.
    QCOMPARE(dialog.exec(), 2);
    // The close box too.
    QTimer::singleShot(0, [&] { dialog.close(); });
    QCOMPARE(dialog.exec(), 2);
    // Its own buttons still give their results.
    QTimer::singleShot(0, [&] { dialog.done(6); });
    // The value 2 stands for Esc and the close box only; a result passed to done() comes through
    // unchanged.
    QCOMPARE(dialog.exec(), 6);

    // A plain window closes; window-specific keys come first.
    QWidget window;
    auto* field = new QLineEdit(&window);
    int f12 = 0;
    // The handler returns true for a key it has used and false to let the key go on. F12 is taken
    // here; Esc gets false and so reaches the general rule that closes the window.
    new keys::FormKeyDown(&window, [&](QKeyEvent* key) {
        if (key->key() == Qt::Key_F5)
            throw std::runtime_error("esec"); // a window key whose command fails
        if (key->key() != Qt::Key_F12)
            return false;
        ++f12;
        return true;
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_F12);
    QCOMPARE(f12, 1);
    QVERIFY(window.isVisible());
    // The failure stops at the key's edge: the key is taken, nothing reaches the field, the window
    // goes on.
    QTest::ignoreMessage(QtWarningMsg, "esec");
    // The warning announced above must come from this key: ignoreMessage makes the test fail if
    // the message does not appear.
    QTest::keyClick(field, Qt::Key_F5);
    QVERIFY(window.isVisible());
    QTest::keyClick(field, Qt::Key_F12);
    // The handler still works after the exception, so one failed command does not switch off the
    // window's keys.
    QCOMPARE(f12, 2);
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

// Enter is sent to each kind of control in turn, and each spy shows whether that control was
// clicked.
void TestKeyboard::enterPressesFocusedButton() {
    // Buttons are not the dialog's default (autoDefault off), so only the window's convention
    // makes Enter press them; check boxes keep Space alone.
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    auto* push = new QPushButton("Memoreaza");
    push->setAutoDefault(false);
    auto* tool = new QToolButton;
    tool->setFocusPolicy(Qt::StrongFocus);
    auto* disabled = new QPushButton("Sterge");
    disabled->setAutoDefault(false);
    auto* box = new QCheckBox("Solutionat");
    for (QWidget* w : std::initializer_list<QWidget*>{push, tool, disabled, box})
        layout->addWidget(w);
    new keys::FormKeyDown(&window);
    QSignalSpy pushed(push, &QPushButton::clicked);
    QSignalSpy tooled(tool, &QToolButton::clicked);
    QSignalSpy refused(disabled, &QPushButton::clicked);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    push->setFocus();
    QTest::keyClick(push, Qt::Key_Return);
    // The keypad's Enter carries KeypadModifier, which must not count as a modifier held by the
    // user; Ctrl, tried below on the tool button, must.
    QTest::keyClick(push, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(pushed.count(), 2);
    tool->setFocus();
    QTest::keyClick(tool, Qt::Key_Return);
    QCOMPARE(tooled.count(), 1);
    // With a modifier it is another key.
    QTest::keyClick(tool, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(tooled.count(), 1);
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Return);
    QVERIFY(!box->isChecked());
    // keyClick addresses the widget directly, so the key is aimed even at a button that could not
    // hold the focus. It must still give no click.
    disabled->setEnabled(false);
    QTest::keyClick(disabled, Qt::Key_Return);
    QCOMPARE(refused.count(), 0);
    QVERIFY(window.isVisible());
}

// The button must be disabled while the command runs and enabled again after both a normal return
// and an exception.
void TestKeyboard::commandGuardReenablesOnEveryExit() {
    QPushButton button;
    bool disabledInside = false;
    // The guard lives for one call of the lambda, so its destructor ends the disabled state, on
    // return as well as during unwinding.
    auto command = [&](bool fail) {
        keys::CommandGuard guard(&button);
        disabledInside = !button.isEnabled();
        if (fail)
            throw std::runtime_error("esec");
    };
    command(false);
    QVERIFY(disabledInside);
    QVERIFY(button.isEnabled());
    // Reset so that the second run has to prove the disabling again and cannot pass on the value
    // left by the first.
    disabledInside = false;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, command(true));
    QVERIFY(disabledInside);
    QVERIFY(button.isEnabled());
}

// Widgets need a QApplication, which this macro creates; the guiless variant would not do here.
QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
