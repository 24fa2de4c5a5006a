// Dates typed into the editor's and the filter's date pickers reach the register as typed, or
// not at all.
#include "tests/register/editor/EditorFixture.h"

#include "register/AddRegis.h"
#include "register/EvidenteU.h"
#include "register/RegisterModel.h"
#include "store/UsersStore.h"
#include "tests/support/Controls.h"
#include "tests/support/ScriptedDesktop.h"

#include <QApplication>
#include <QDateEdit>
#include <QPushButton>
#include <QTest>

using controls::Find;

using editortest::Mode;
using editortest::Register;

namespace {

const QDate kToday(2026, 3, 10); // the editor then takes dates up to 15.03.2026

QDate Day(const QString& text) {
    return QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
}

// Types digits over the selected text as a user would; the picker steps over the dots itself, so
// "20022026" becomes 20.02.2026. The caller then finishes the entry with Return or a click on a
// button.
void TypeOver(QDateEdit* picker, const QString& digits) {
    picker->setFocus(Qt::TabFocusReason);
    picker->selectAll();
    QTest::keyClicks(picker, digits);
}

// The browser is built in the constructor but prepared and shown only in Open(), so a test can add
// rows or move the desktop's date in between.
struct Office {
    Office() : reg(Mode::Single) {
        desktop.SetToday(kToday);
        account.name = QStringLiteral("ION");
        account.rank = 0; // administrator
        browser = std::make_unique<TEvidente>(desktop, reg.GetFolders(), reg.Files(), reg.Settings(), account);
    }
    void Open() {
        registrations::RegistrationEditor(*browser);
        browser->PrepareRegister();
        browser->show();
        QApplication::setActiveWindow(browser.get());
    }

    ScriptedDesktop desktop;
    Register reg;
    UserRecord account;
    std::unique_ptr<TEvidente> browser;
};

} // namespace

class TestTypedDates : public QObject {
    Q_OBJECT
private slots:
    void modificationStoresTypedDate_data();
    void modificationStoresTypedDate();
    void filterTakesTypedRange();
    void storedDatePastTheStartLimitKept();
};

void TestTypedDates::modificationStoresTypedDate_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("notice");
    // Typed over 01.03.2026, the first two digits make 28.03.2026, which lies past 15.03.2026; the
    // picker must let this pass until the month is typed.
    QTest::newRow("a day past the last selectable one on the way") << "28022026"
                                                                   << "28.02.2026"
                                                                   << "";
    // February 2026 has 28 days, so this text is no date, and the row keeps 01.03.2026.
    QTest::newRow("31.02") << "31022026"
                           << "01.03.2026"
                           << "Data nu este valida!";
    // One day past the limit of 15.03.2026: refused with the limit named, and the stored day
    // stays.
    QTest::newRow("after the last selectable day") << "16032026"
                                                   << "01.03.2026"
                                                   << "Data nu poate fi dupa 15.03.2026!";
}

void TestTypedDates::modificationStoresTypedDate() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, notice);
    Office o;
    const qint64 id = o.reg.AddRow(5, Day("01.03.2026"), 1);
    o.Open();
    // The range must start early enough to show the row of 01.03.2026, or Locate fails.
    Find<QDateEdit>(*o.browser, "Data1")->setDate(QDate(2026, 1, 1));
    o.browser->Filtreaza();
    QVERIFY(o.browser->Locate(id));
    o.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        TAddReg& e = registrations::RegistrationEditor(*o.browser);
        QApplication::setActiveWindow(&e);
        TypeOver(Find<QDateEdit>(e, "DinData"), typed);
        // No Return comes before the click, so the editor itself has to take over or refuse the
        // typed text when the button is pressed.
        QTest::mouseClick(Find<QPushButton>(e, "AddBut"), Qt::LeftButton);
        // A refused date leaves the editor open; rejecting it ends the modal loop, or the click on
        // ModiBut would never return.
        if (e.isVisible())
            e.reject();
    });
    QTest::mouseClick(Find<QPushButton>(*o.browser, "ModiBut"), Qt::LeftButton);

    QCOMPARE(o.reg.Row(id).value("DINDATA").toDate(), Day(stored));
    if (notice.isEmpty()) {
        QVERIFY(o.desktop.Notices().isEmpty());
    } else {
        QCOMPARE(o.desktop.Notices().size(), 1);
        QCOMPARE(o.desktop.Notices().first().text, notice);
        QCOMPARE(o.desktop.Notices().first().control, QStringLiteral("DinData"));
    }
}

void TestTypedDates::filterTakesTypedRange() {
    Office o;
    // Both ends of the range count: 20.02 and 28.02 stay, 15.01 and 02.03 fall out, which makes
    // the two rows expected below.
    for (const char* date : {"15.01.2026", "20.02.2026", "28.02.2026", "02.03.2026"})
        o.reg.AddRow(0, Day(QString::fromLatin1(date)), 1);
    o.Open();
    TypeOver(Find<QDateEdit>(*o.browser, "Data1"), QStringLiteral("20022026"));
    QTest::keyClick(Find<QDateEdit>(*o.browser, "Data1"), Qt::Key_Return);
    TypeOver(Find<QDateEdit>(*o.browser, "Data2"), QStringLiteral("28022026"));
    QTest::keyClick(Find<QDateEdit>(*o.browser, "Data2"), Qt::Key_Return);
    QCOMPARE(Find<QDateEdit>(*o.browser, "Data1")->date(), Day("20.02.2026"));
    QCOMPARE(Find<QDateEdit>(*o.browser, "Data2")->date(), Day("28.02.2026"));
    QCOMPARE(o.browser->Rx().rowCount(), 2);

    // 31.02 keeps the range and says why.
    TypeOver(Find<QDateEdit>(*o.browser, "Data2"), QStringLiteral("31022026"));
    QTest::keyClick(Find<QDateEdit>(*o.browser, "Data2"), Qt::Key_Return);
    QCOMPARE(Find<QDateEdit>(*o.browser, "Data2")->date(), Day("28.02.2026"));
    QCOMPARE(o.browser->Rx().rowCount(), 2);
    QCOMPARE(o.desktop.Notices().size(), 1);
    QCOMPARE(o.desktop.Notices().first().text, QStringLiteral("Data nu este valida!"));
    QCOMPARE(o.desktop.Notices().first().control, QStringLiteral("Data2"));
}

void TestTypedDates::storedDatePastTheStartLimitKept() {
    // Started on 10.03, still running on 19.03: another station registered on 20.03.
    Office o;
    const qint64 id = o.reg.AddRow(5, Day("20.03.2026"), 1);
    // The editor is made while the date is still 10.03, so its limit is 15.03 and the stored 20.03
    // lies past it.
    registrations::RegistrationEditor(*o.browser); // made at the start
    o.desktop.SetToday(Day("19.03.2026"));
    o.Open();
    // The upper end of the range is moved so that the row of 20.03 is listed and can be located.
    Find<QDateEdit>(*o.browser, "Data2")->setDate(Day("31.12.2026"));
    o.browser->Filtreaza();
    QVERIFY(o.browser->Locate(id));
    // 20.03 is still after the desktop's 19.03, so saving asks for confirmation first.
    o.desktop.AnswerMessage(MessageResult::Yes, QStringLiteral("\rData este din viitor!\rContinuam asa?"));
    o.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        TAddReg& e = registrations::RegistrationEditor(*o.browser);
        // If the picker cut the date to its limit, saving an untouched registration would move it
        // to 15.03.
        QCOMPARE(Find<QDateEdit>(e, "DinData")->date(), Day("20.03.2026"));
        QTest::mouseClick(Find<QPushButton>(e, "AddBut"), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>(*o.browser, "ModiBut"), Qt::LeftButton);
    QCOMPARE(o.reg.Row(id).value("DINDATA").toDate(), Day("20.03.2026"));
}

QTEST_MAIN(TestTypedDates)
#include "test_typed_dates.moc"
