// Esc and Enter conventions, and the command guard.
#include "core/Keyboard.h"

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
    QDialog window;
    QLineEdit* UtzNume = new QLineEdit;
    QLineEdit* UtzParola = new QLineEdit;
    QPushButton* StartB = new QPushButton("Start");
    QLineEdit* Other = new QLineEdit;
    int starts = 0;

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

class TestKeyboard : public QObject {
    Q_OBJECT
private slots:
    void enterMovesAndPressesStartInLastField();
    void enterNotConsumedReachesField();
    void enterSkipsControlsNotTakenByTabAndWraps();
    void enterInComboAndDatePicker();
    void escapeClosesWindows();
    void enterPressesFocusedButton();
    void commandGuardReenablesOnEveryExit();
};

void TestKeyboard::enterMovesAndPressesStartInLastField() {
    LoginForm form(true);
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    QSignalSpy returned(form.UtzParola, &QLineEdit::returnPressed);
    form.UtzNume->setFocus();
    QTest::keyClicks(form.UtzNume, "ADMIN");
    QTest::keyClick(form.UtzNume, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form.UtzParola);
    QCOMPARE(form.starts, 0);

    QTest::keyClick(form.UtzParola, Qt::Key_Enter); // the keypad's Enter counts too
    QCOMPARE(form.starts, 1);
    QCOMPARE(QApplication::focusWidget(), form.StartB);
    // Consumed: the field never saw its Enter, and the dialog did not close on it.
    QCOMPARE(returned.count(), 0);
    QVERIFY(form.window.isVisible());
}

void TestKeyboard::enterNotConsumedReachesField() {
    LoginForm form(false);
    QVERIFY(QTest::qWaitForWindowActive(&form.window));
    QSignalSpy returned(form.UtzNume, &QLineEdit::returnPressed);
    form.UtzNume->setFocus();
    QTest::keyClick(form.UtzNume, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), form.UtzParola);
    QCOMPARE(returned.count(), 1);
}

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
    for (QWidget* w : std::initializer_list<QWidget*>{a, disabled, hidden, clickOnly, check, last})
        layout->addWidget(w);
    hidden->hide();
    keys::EnterTab enter(&window);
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
    QCOMPARE(pressed, 1);
}

void TestKeyboard::escapeClosesWindows() {
    // A modal dialog returns 2 on Esc, whichever of its controls has the focus.
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit;
    layout->addWidget(edit);
    new keys::FormKeyDown(&dialog);
    QTimer::singleShot(0, [&] {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    QCOMPARE(dialog.exec(), 2);
    // The close box too.
    QTimer::singleShot(0, [&] { dialog.close(); });
    QCOMPARE(dialog.exec(), 2);
    // Its own buttons still give their results.
    QTimer::singleShot(0, [&] { dialog.done(6); });
    QCOMPARE(dialog.exec(), 6);

    // A plain window closes; window-specific keys come first.
    QWidget window;
    auto* field = new QLineEdit(&window);
    int f12 = 0;
    new keys::FormKeyDown(&window, [&](QKeyEvent* key) {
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
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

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
    disabled->setEnabled(false);
    QTest::keyClick(disabled, Qt::Key_Return);
    QCOMPARE(refused.count(), 0);
    QVERIFY(window.isVisible());
}

void TestKeyboard::commandGuardReenablesOnEveryExit() {
    QPushButton button;
    bool disabledInside = false;
    auto command = [&](bool fail) {
        keys::CommandGuard guard(&button);
        disabledInside = !button.isEnabled();
        if (fail)
            throw std::runtime_error("esec");
    };
    command(false);
    QVERIFY(disabledInside);
    QVERIFY(button.isEnabled());
    disabledInside = false;
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, command(true));
    QVERIFY(disabledInside);
    QVERIFY(button.isEnabled());
}

QTEST_MAIN(TestKeyboard)
#include "test_keyboard.moc"
