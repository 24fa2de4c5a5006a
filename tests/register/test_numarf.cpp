// The numeric edit control, typed into as a person would.
#include "core/NumarF.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Keys of a row: '<' Backspace, '#' Delete, '^' Home, '$' End, '[' Left, ']' Right,
// '{' Shift+Left (extends the selection), '*' Ctrl+A; any other character is typed.
void Press(TNumericF* edit, const QString& keys) {
    // The keys are sent one after another to the same control, so each one meets the text, caret
    // and selection the one before left. "^]0" on "12" goes to the start, one step right, and
    // types 0 between the digits.
    for (QChar k : keys) {
        switch (k.unicode()) {
        case '<':
            QTest::keyClick(edit, Qt::Key_Backspace);
            break;
        case '#':
            QTest::keyClick(edit, Qt::Key_Delete);
            break;
        case '^':
            QTest::keyClick(edit, Qt::Key_Home);
            break;
        case '$':
            QTest::keyClick(edit, Qt::Key_End);
            break;
        case '[':
            QTest::keyClick(edit, Qt::Key_Left);
            break;
        case ']':
            QTest::keyClick(edit, Qt::Key_Right);
            break;
        case '{':
            // From the end of "1234", two of these select "34" and leave the caret before the 3.
            QTest::keyClick(edit, Qt::Key_Left, Qt::ShiftModifier);
            break;
        case '*':
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            break;
        default:
            // The character goes out as a Latin-1 key press, which is enough for the digits,
            // signs, letters and blanks of the rows. The command characters above cannot be typed
            // through this function.
            QTest::keyClick(edit, k.toLatin1());
            break;
        }
    }
}

} // namespace

// Every test function, and every row of a data-driven one, gets a new window with a new control in
// it from init() and loses it in cleanup(), so masks, text and focus never carry over. A slot
// ending in _data fills the table for the slot of the same name without that ending. Refusals are
// observed through the Beeped signal, not through sound.
class TestNumarF : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void defaults();
    void typing_data();
    void typing();
    void value_data();
    void value();
    void isValidText_data();
    void isValidText();
    void enteringSelectsAllWithCaretAtStart();
    void enteringByClickSelectsAll();
    void changeEventForTypedAndAssigned();
    void pasteFollowsTheRules_data();
    void pasteFollowsTheRules();

private:
    // Owns the control and the extra edits that some tests add; deleting it deletes them too.
    QWidget* m_window = nullptr;
    // Belongs to the window through its layout and is good from init() to cleanup(). It must not
    // be deleted on its own.
    TNumericF* m_edit = nullptr;
};

// Runs once, before the first control is made. The rows are written with "." as the decimal
// separator, which is what the C locale uses whatever the machine is set to.
void TestNumarF::initTestCase() {
    QLocale::setDefault(QLocale::c());
}

void TestNumarF::init() {
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    m_edit = new TNumericF;
    m_edit->setObjectName("NrPag");
    layout->addWidget(m_edit);
    m_window->show();
    // Keyboard focus takes effect only in an active window, so setting the focus without waiting
    // could leave the control without it. If the window does not become active, the test function
    // is not run.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    m_edit->setFocus();
}

void TestNumarF::cleanup() {
    // Takes the control along, since it is a child of the window.
    delete m_window;
    m_window = nullptr;
}

void TestNumarF::defaults() {
    // A control of its own, neither shown nor focused, so the values are those the constructor
    // gives and no event has touched them.
    TNumericF fresh;
    QCOMPARE(fresh.text(), QStringLiteral("0"));
    QCOMPARE(fresh.MaskInt(), 0);
    QCOMPARE(fresh.MaskZec(), 0);
    QCOMPARE(fresh.maxLength(), 10);
    QVERIFY(fresh.alignment() & Qt::AlignRight);
    QCOMPARE(fresh.property("MaskInt").toInt(), 0);
}

// A row gives the two masks, the maximum length, the text at the start, the keys, the text
// afterwards and the number of refusals signalled. MaskInt limits the digits before the separator
// and MaskZec those after it. A negative MaskInt allows a minus, and both at 0 mean no digit
// limit. Keys start at the end of the text unless the row moves the caret.
void TestNumarF::typing_data() {
    QTest::addColumn<int>("maskInt");
    QTest::addColumn<int>("maskZec");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("beeps");

    // The program's instances: unsigned whole numbers.
    QTest::newRow("digit replaces lone 0") << 10 << 0 << 10 << "0"
                                           << "5"
                                           << "5" << 0;
    // The new 0 takes the place of the old one, so this counts as accepted and does not beep,
    // although the text looks the same.
    QTest::newRow("0 into lone 0") << 10 << 0 << 10 << "0"
                                   << "0"
                                   << "0" << 0;
    // Would give "012"; a leading zero before other digits is refused.
    QTest::newRow("0 before 12 refused") << 10 << 0 << 10 << "12"
                                         << "^0"
                                         << "12" << 1;
    QTest::newRow("0 after 12") << 10 << 0 << 10 << "12"
                                << "0"
                                << "120" << 0;
    QTest::newRow("0 inside 12") << 10 << 0 << 10 << "12"
                                 << "^]0"
                                 << "102" << 0;
    // The 6 still fits as the sixth digit and the 7 does not, so two keys give one beep.
    QTest::newRow("seventh digit refused") << 6 << 0 << 6 << "12345"
                                           << "67"
                                           << "123456" << 1;
    // With MaskZec 0 there are no decimals, and so no separator either.
    QTest::newRow("dot refused") << 10 << 0 << 10 << "12"
                                 << "."
                                 << "12" << 1;
    // The selection is gone although the dot was refused: the text ends up empty and there is
    // still a beep. A letter, in a row further down, is turned away before the selection is
    // touched.
    QTest::newRow("dot refused after deleting selection") << 10 << 0 << 10 << "12"
                                                          << "*."
                                                          << "" << 1;
    // At the start a minus would be in its proper place; it is the positive MaskInt that rules it
    // out.
    QTest::newRow("minus refused") << 10 << 0 << 10 << "12"
                                   << "^-"
                                   << "12" << 1;
    QTest::newRow("minus into lone 0 refused") << 8 << 0 << 8 << "0"
                                               << "-"
                                               << "0" << 1;
    QTest::newRow("letter refused, selection kept") << 10 << 0 << 10 << "12"
                                                    << "*a"
                                                    << "12" << 1;
    QTest::newRow("blank refused") << 10 << 0 << 10 << "12"
                                   << " "
                                   << "12" << 1;
    QTest::newRow("digit over selection") << 10 << 0 << 10 << "123"
                                          << "*9"
                                          << "9" << 0;
    // The last digit turns into 0 instead of leaving an empty box, and this is signalled with a
    // beep. Deleting a whole selection, as in the next row, does leave the box empty and makes no
    // sound.
    QTest::newRow("backspace on last char gives 0") << 10 << 0 << 10 << "7"
                                                    << "<"
                                                    << "0" << 1;
    QTest::newRow("backspace over whole selection") << 10 << 0 << 10 << "123"
                                                    << "*<"
                                                    << "" << 0;
    QTest::newRow("backspace over part selection") << 10 << 0 << 10 << "1234"
                                                   << "{{<"
                                                   << "12" << 0;
    // The caret stands behind the 1. Without it the text would be "005", and a number may not
    // begin with 00, so the 1 stays.
    QTest::newRow("backspace leaving 00 refused") << 10 << 0 << 10 << "1005"
                                                  << "^]<"
                                                  << "1005" << 1;
    // Nothing stands before the caret, so there is nothing to refuse and no beep. In front of a
    // minus the same key does beep, as a row near the end shows.
    QTest::newRow("backspace at start does nothing") << 10 << 0 << 10 << "12"
                                                     << "^<"
                                                     << "12" << 0;
    QTest::newRow("backspace ordinary") << 10 << 0 << 10 << "123"
                                        << "<"
                                        << "12" << 0;
    // The Delete key is swallowed without a beep, here in front of a digit and in the next row
    // with everything selected.
    QTest::newRow("delete does nothing") << 10 << 0 << 10 << "123"
                                         << "^#"
                                         << "123" << 0;
    QTest::newRow("delete leaves selection") << 10 << 0 << 10 << "123"
                                             << "*#"
                                             << "123" << 0;
    // This key has no character in the notation of Press, so typing() recognises the row by its
    // name and presses the key itself. Renaming the row here means renaming it there. The beep
    // count of that branch is its own, 1, and the 0 given here is not used.
    QTest::newRow("ctrl+key refused") << 10 << 0 << 10 << "123"
                                      << ""
                                      << "123" << 0;

    // Digit limits without sign limits, fractions, no limit at all.
    QTest::newRow("no limit up to max length") << 0 << 0 << 10 << "123456789"
                                               << "01"
                                               << "1234567890" << 1;
    // The minus takes the place of the lone 0 just as a digit would, and the rest is then typed
    // behind it: "-", "-5", "-5.", "-5.2", "-5.25".
    QTest::newRow("minus replaces lone 0") << -5 << 2 << 10 << "0"
                                           << "-5.25"
                                           << "-5.25" << 0;
    QTest::newRow("third decimal refused") << -5 << 2 << 10 << "-5.25"
                                           << "5"
                                           << "-5.25" << 1;
    // The text has room for ten characters, but "912.5" would have three digits before the
    // separator where MaskInt allows two.
    QTest::newRow("integer digits before separator") << 2 << 2 << 10 << "12.5"
                                                     << "^9"
                                                     << "12.5" << 1;
    // The whole part may be empty, and the two digits now behind the separator are just what
    // MaskZec 2 permits.
    QTest::newRow("separator at start") << 5 << 2 << 10 << "12"
                                        << "^."
                                        << ".12" << 0;
    QTest::newRow("second separator refused") << 5 << 2 << 10 << "1.5"
                                              << "."
                                              << "1.5" << 1;
    QTest::newRow("second minus refused") << -5 << 2 << 10 << "-1"
                                          << "^]-"
                                          << "-1" << 1;
    // The caret is between the 0 and the separator. The minus replaces the entire text, so the
    // ".5" behind the caret goes as well, and no beep is given.
    QTest::newRow("minus after leading 0 empties") << -5 << 2 << 10 << "0.5"
                                                   << "^]-"
                                                   << "-" << 0;
    // The caret is at the end of "12"; the next row types the same minus at the start, where it is
    // accepted.
    QTest::newRow("minus elsewhere refused") << -5 << 2 << 10 << "12"
                                             << "-"
                                             << "12" << 1;
    QTest::newRow("minus at start") << -5 << 2 << 10 << "12"
                                    << "^-"
                                    << "-12" << 0;
    QTest::newRow("nothing before minus") << -5 << 2 << 10 << "-5"
                                          << "^3"
                                          << "-5" << 1;
    // Would give "-05", the signed form of a leading zero.
    QTest::newRow("no 0 between minus and digit") << -5 << 2 << 10 << "-5"
                                                  << "^]0"
                                                  << "-5" << 1;
    // Would give "00.5", which begins with 00 like the refused Backspace above.
    QTest::newRow("0 before separator refused as 00") << 5 << 2 << 10 << "0.5"
                                                      << "^0"
                                                      << "0.5" << 1;
    QTest::newRow("backspace at start behind minus") << -5 << 0 << 10 << "-5"
                                                     << "^<"
                                                     << "-5" << 1;
    // A lone minus is allowed as the beginning of a number, so no 0 is put in its place and there
    // is no beep, unlike Backspace on "7".
    QTest::newRow("backspace to lone minus") << -5 << 0 << 10 << "-5"
                                             << "<"
                                             << "-" << 0;
}

// The masks and the maximum length are set before the text, so the row's starting text is never
// judged by the limits of a new control.
void TestNumarF::typing() {
    QFETCH(int, maskInt);
    QFETCH(int, maskZec);
    QFETCH(int, maxLength);
    QFETCH(QString, start);
    QFETCH(QString, keys);
    QFETCH(QString, result);
    QFETCH(int, beeps);
    m_edit->SetMaskInt(maskInt);
    m_edit->SetMaskZec(maskZec);
    m_edit->setMaxLength(maxLength);
    // Setting the text drops any selection and puts the caret at its end, which is where the keys
    // of a row begin.
    m_edit->setText(start);
    // Connected after the setup, so just the refusals caused by the keys are counted.
    QSignalSpy beeped(m_edit, &TNumericF::Beeped);
    if (QByteArray(QTest::currentDataTag()) == "ctrl+key refused") {
        // An editing command other than copy, cut, paste, undo and select all.
        QTest::keyClick(m_edit, Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(m_edit->text(), result);
        QCOMPARE(beeped.count(), 1);
        return;
    }
    Press(m_edit, keys);
    QCOMPARE(m_edit->text(), result);
    QCOMPARE(beeped.count(), beeps);
}

// Texts a person passes through while typing, such as an empty box or a lone minus, must give 0
// and not an error.
void TestNumarF::value_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("lone minus") << "-" << 0.0;
    QTest::newRow("whole") << "1005" << 1005.0;
    QTest::newRow("leading separator") << ".5" << 0.5;
    QTest::newRow("minus separator") << "-.5" << -0.5;
    // A separator with nothing behind it still counts as a number, as it is the state just before
    // the first decimal is typed.
    QTest::newRow("trailing separator") << "12." << 12.0;
    QTest::newRow("negative fraction") << "-3.25" << -3.25;
    // A general conversion would read this as 100000. Value() takes plain digits, separator and
    // minus, and gives 0 for anything else, as it does for the blank in the next row.
    QTest::newRow("exponent is no plain number") << "1e5" << 0.0;
    QTest::newRow("blanks are no number") << " 12" << 0.0;
}

void TestNumarF::value() {
    QFETCH(QString, text);
    QFETCH(double, value);
    // Assigned text does not pass through the key rules, so even texts that could not be typed
    // reach Value(). The expected numbers have exact binary forms, so rounding plays no part in
    // the comparison.
    m_edit->setText(text);
    QCOMPARE(m_edit->Value(), value);
}

// IsValidText judges a complete text given to it, not a key press. The rows cover the two things
// it looks at here: a beginning of 00, with or without a minus, and the number of digits on each
// side of the separator.
void TestNumarF::isValidText_data() {
    QTest::addColumn<int>("maskInt");
    QTest::addColumn<int>("maskZec");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty") << 6 << 0 << "" << true;
    QTest::newRow("00 start") << 0 << 0 << "005" << false;
    QTest::newRow("minus 00") << -3 << 0 << "-00" << false;
    // Twelve digits, more than the default maximum length of 10, are still valid: the length limit
    // belongs to the edit box and not to this check.
    QTest::newRow("no limit") << 0 << 0 << "123456789012" << true;
    QTest::newRow("within digits") << 6 << 0 << "123456" << true;
    QTest::newRow("too many digits") << 6 << 0 << "1234567" << false;
    // The sign of the mask only says that a minus is allowed; the number of digits is its absolute
    // value, 3.
    QTest::newRow("negative mask is absolute") << -3 << 0 << "-123" << true;
    QTest::newRow("fraction within") << 3 << 2 << "123.45" << true;
    QTest::newRow("fraction too long") << 3 << 2 << "1.456" << false;
    QTest::newRow("integer part too long") << 3 << 2 << "1234.5" << false;
    // MaskInt 0 means no limit only when MaskZec is 0 too. With two decimals allowed it means no
    // digits before the separator, so ".25" passes here and "1" fails in the next row.
    QTest::newRow("only fraction, MaskInt 0") << 0 << 2 << ".25" << true;
    QTest::newRow("integer digit, MaskInt 0") << 0 << 2 << "1" << false;
}

void TestNumarF::isValidText() {
    QFETCH(int, maskInt);
    QFETCH(int, maskZec);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    m_edit->SetMaskInt(maskInt);
    m_edit->SetMaskZec(maskZec);
    QCOMPARE(m_edit->IsValidText(text), valid);
}

void TestNumarF::enteringSelectsAllWithCaretAtStart() {
    auto* other = new QLineEdit(m_window);
    m_window->layout()->addWidget(other);
    other->show();
    m_edit->setText("1234");
    // The control already has the focus from init(), so the focus has to leave it before it can be
    // entered. The new edit is last in the tab order, and Tab goes round from it to the control.
    other->setFocus();
    QTest::keyClick(other, Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), m_edit);
    QCOMPARE(m_edit->selectedText(), QStringLiteral("1234"));
    // The text is selected backwards, with the caret in front of the first digit, where an
    // ordinary selectAll() would leave it at the end.
    QCOMPARE(m_edit->cursorPosition(), 0);
    // Typing replaces the whole number.
    QTest::keyClick(m_edit, '7');
    QCOMPARE(m_edit->text(), QStringLiteral("7"));
}

void TestNumarF::enteringByClickSelectsAll() {
    auto* other = new QLineEdit(m_window);
    m_window->layout()->addWidget(other);
    other->show();
    m_edit->setText("1");
    other->setFocus();
    // A click at the end of "1": the box takes the focus with its whole text selected, so "25"
    // replaces it instead of giving "251" or "125".
    QTest::mouseClick(m_edit, Qt::LeftButton, {}, QPoint(m_edit->width() - 4, m_edit->height() / 2));
    QCOMPARE(QApplication::focusWidget(), m_edit);
    QCOMPARE(m_edit->selectedText(), QStringLiteral("1"));
    // The 2 replaces the selected "1" and the 5 follows it. Had the click placed the caret after
    // taking the focus, the old digit would still be there.
    QTest::keyClicks(m_edit, "25");
    QCOMPARE(m_edit->text(), QStringLiteral("25"));
    // Once inside, a click places the caret as usual and selects nothing.
    m_edit->selectAll();
    QTest::mouseClick(m_edit, Qt::LeftButton, {}, QPoint(m_edit->width() - 4, m_edit->height() / 2));
    QCOMPARE(m_edit->selectedText(), QString());
}

// textChanged must come once for each real change, whether typed or assigned by the program.
void TestNumarF::changeEventForTypedAndAssigned() {
    m_edit->SetMaskInt(6);
    m_edit->setText("0");
    QSignalSpy changed(m_edit, &QLineEdit::textChanged);
    QTest::keyClick(m_edit, '4');
    QTest::keyClick(m_edit, '2');
    m_edit->setText("17");
    // The three are "4", "42" and "17". Replacing the lone 0 by 4 counts once, so a listener never
    // sees an empty text in between.
    QCOMPARE(changed.count(), 3);
    QCOMPARE(changed.last().first().toString(), QStringLiteral("17"));
    QTest::keyClick(m_edit, 'x');
    // A refused key leaves the text alone and must not set off a recalculation in whoever listens.
    QCOMPARE(changed.count(), 3);
}

void TestNumarF::pasteFollowsTheRules_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("beeps");
    QTest::newRow("digits over selected 0") << "0"
                                            << "123"
                                            << "123" << 0;
    // All or nothing: a refused character leaves the text and its selection as they were.
    QTest::newRow("letter inside") << "0"
                                   << "12a3"
                                   << "0" << 1;
    // The control has a positive MaskInt in this test, so a pasted minus is refused like a typed
    // one.
    QTest::newRow("minus refused") << "0"
                                   << "-5"
                                   << "0" << 1;
    // Eight digits against a limit of six: the paste is refused as a whole and not cut down to
    // "123456".
    QTest::newRow("too many digits") << "0"
                                     << "12345678"
                                     << "0" << 1;
    // The characters act as if typed in turn: 0, 0 over it, 1 in its place, then 2, which gives
    // "12" without a beep.
    QTest::newRow("leading zeros go as when typed") << "0"
                                                    << "0012"
                                                    << "12" << 0;
    // Outer blanks are cut off before the rules are applied, although a typed blank is refused.
    QTest::newRow("blanks around are dropped") << "0"
                                               << " 42 "
                                               << "42" << 0;
}

void TestNumarF::pasteFollowsTheRules() {
    QFETCH(QString, start);
    QFETCH(QString, clipboard);
    QFETCH(QString, result);
    QFETCH(int, beeps);
    m_edit->SetMaskInt(6);
    m_edit->setMaxLength(6);
    m_edit->setText(start);
    // Everything is selected, as it is when the box has just been entered, so an accepted paste
    // replaces the old text.
    m_edit->selectAll();
    QApplication::clipboard()->setText(clipboard);
    QSignalSpy beeped(m_edit, &TNumericF::Beeped);
    QTest::keyClick(m_edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_edit->text(), result);
    QCOMPARE(beeped.count(), beeps);
    // A beep means the paste was refused. The selection must then still cover the whole starting
    // text, so that the next key replaces it.
    if (beeps)
        QCOMPARE(m_edit->selectedText(), start);
    // Shift+Insert is paste as well on this desktop; it must take the same road.
    m_edit->setText("0");
    m_edit->selectAll();
    QApplication::clipboard()->setText("x");
    QTest::keyClick(m_edit, Qt::Key_Insert, Qt::ShiftModifier);
    // An ordinary edit box would have taken the "x" in place of the 0. The rules therefore have to
    // cover each way of pasting and not just Ctrl+V.
    QCOMPARE(m_edit->text(), QStringLiteral("0"));
}

// Creates the application object that the widgets and the clipboard need, then runs the tests. The
// moc file included below belongs to the class declared in this .cpp.
QTEST_MAIN(TestNumarF)
#include "test_numarf.moc"
