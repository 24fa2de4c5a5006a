// The desktop seam: the scripted desktop of the tests, the real one reaching the message dialog,
// and the general error report of the application object.
#include "core/DisplaySettings.h"
#include "core/ErrorReportApp.h"
#include "core/ErrorUnit.h"
#include "core/Keyboard.h"
#include "core/RealDesktop.h"
#include "platform/base/Error.h"
#include "tests/support/ScriptedDesktop.h"

#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>
#include <QLibraryInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <memory>
#include <stdexcept>

// Checks the two desktops behind the program's prompts and how failures in handlers are reported.
// The scripted desktop is given its answers first, is then called as the program would call it,
// and is finally asked what it recorded. The real one blocks inside a modal dialog, so those tests
// set up a timer or a WhenModal before the call and answer from there. The failure tests put a
// reporter on the application object and take it off again at the end. The last tests apply the
// display settings to the whole application and read the texts out of Qt's own widgets.
class TestDesktop : public QObject {
    Q_OBJECT
private slots:
    void scriptedRecordsAndAnswers();
    void scriptedRefusesUnexpectedPrompts();
    void scriptedRunsNamedModalWindow();
    void realDesktopShowsMessageDialog();
    void realSaveDialogLeavesTheReplaceQuestionToTheProgram();
    void failureInHandlerIsReportedAndProgramGoesOn();
    void unguardedFailureStillReported();
    void displaySettings();
    void standardDialogsSpeakRomanian();
    void textBoxMenusCalendarsAndFileTypesInRomanian();
};

void TestDesktop::scriptedRecordsAndAnswers() {
    // Answers are queued before any prompt, and each prompt takes the next one of its kind. The
    // text given with an answer ties it to the message it is meant for; the second answer names
    // none and fits any.
    ScriptedDesktop desktop;
    desktop.AnswerMessage(MessageResult::Yes, "Stergeti inregistrarea?");
    desktop.AnswerMessage(MessageResult::Ok);
    desktop.AnswerFileName("/tmp/a.xls");
    desktop.AnswerFolder("/tmp/scan");
    desktop.AnswerInput("cod");
    desktop.CancelInput();
    desktop.SetToday(QDate(2026, 3, 1));

    QCOMPARE(desktop.Message("Confirmare", "Stergeti inregistrarea?", MessageKind::Confirmation,
                             MessageButton::Yes | MessageButton::No),
             MessageResult::Yes);
    QCOMPARE(desktop.Message("Eroare", "Nu", MessageKind::Error, MessageButton::Ok), MessageResult::Ok);
    // No button: nothing is shown, no answer is used.
    QCOMPARE(desktop.Message("Info", "Nimic", MessageKind::Information, MessageButtons()), MessageResult::Cancel);
    QCOMPARE(desktop.SaveFileName(nullptr, "Salvare", "*.xls"), QStringLiteral("/tmp/a.xls"));
    QCOMPARE(desktop.BrowseFolder(nullptr, "Dosar", "/"), QStringLiteral("/tmp/scan"));
    QString value;
    QVERIFY(desktop.InputText(nullptr, "Cod", "Codul:", &value));
    QCOMPARE(value, QStringLiteral("cod"));
    // This prompt meets the queued CancelInput, so it returns false where the one before it
    // returned true.
    QVERIFY(!desktop.InputText(nullptr, "Cod", "Codul:", &value));
    QVERIFY(desktop.OpenDocument("/tmp/a.xls"));

    QLineEdit field;
    field.setObjectName("DinData");
    desktop.InputError("Puteti inregistra maxim cu 5 zile inainte!", &field);

    // Three, because the message without buttons is recorded too, as not shown.
    QCOMPARE(desktop.Messages().size(), 3);
    const auto& first = desktop.Messages().first();
    QCOMPARE(first.title, QStringLiteral("Confirmare"));
    QCOMPARE(first.kind, MessageKind::Confirmation);
    // Yes is 1 and No is 2, so the recorded set of both is 3.
    QCOMPARE(first.buttons, 3);
    QCOMPARE(first.result, MessageResult::Yes);
    QVERIFY(!desktop.Messages().last().shown);
    QCOMPARE(desktop.Notices().size(), 1);
    // A notice is recorded under the object name of the control it points at, which is why the
    // field was named above.
    QCOMPARE(desktop.Notices().first().control, QStringLiteral("DinData"));
    QCOMPARE(desktop.OpenedDocuments(), QStringList{"/tmp/a.xls"});
    QCOMPARE(desktop.Today(), QDate(2026, 3, 1));
    QCOMPARE(desktop.Now().date(), QDate(2026, 3, 1));
    // No answer is left over, so each one queued at the start was asked for.
    QCOMPARE(desktop.PendingAnswers(), 0);
    QVERIFY(desktop.Failures().isEmpty());
}

void TestDesktop::scriptedRefusesUnexpectedPrompts() {
    ScriptedDesktop desktop;
    // Collected here instead of failing this test, to see what would have failed it.
    desktop.SetFailOnUnexpected(false);
    QCOMPARE(desktop.Message("Eroare", "Neasteptat", MessageKind::Error, MessageButton::Ok), MessageResult::Cancel);
    QCOMPARE(desktop.OpenFileName(nullptr, "Deschide", "*"), QString());
    QString value = "x";
    QVERIFY(!desktop.InputText(nullptr, "T", "L", &value));
    // A refused input leaves the caller's variable as it was.
    QCOMPARE(value, QStringLiteral("x"));
    QDialog stranger;
    stranger.setObjectName("TNetF");
    // No handler was set for this window, so it is answered with Cancel instead of waiting for a
    // person.
    QCOMPARE(desktop.ExecModal(&stranger), int(MessageResult::Cancel));
    // The queued answer expects another text than the message brings. That is the fifth failure,
    // and its report names the expected text.
    desktop.AnswerMessage(MessageResult::Yes, "Alt text");
    desktop.Message("Confirmare", "Text", MessageKind::Confirmation, MessageButton::Yes | MessageButton::No);
    // One failure for each call above, in call order: message, file name, input, window, wrong
    // text. The indexes 3 and 4 below rely on that order.
    QCOMPARE(desktop.Failures().size(), 5);
    QVERIFY(desktop.Failures().first().contains("Neasteptat"));
    QVERIFY(desktop.Failures()[3].contains("TNetF"));
    QVERIFY(desktop.Failures()[4].contains("Alt text"));
}

void TestDesktop::scriptedRunsNamedModalWindow() {
    ScriptedDesktop desktop;
    QDialog dialog;
    dialog.setObjectName("AddReg");
    auto* edit = new QLineEdit(&dialog);
    auto* ok = new QPushButton("Memoreaza", &dialog);
    // Without a layout both children start in the top left corner, so the button is moved clear of
    // the edit.
    ok->move(0, 30);
    // The dialog ends with 1 only if the typed text arrived in the edit; 7 would show that the
    // click came through but the keys did not.
    connect(ok, &QPushButton::clicked, &dialog, [&] { dialog.done(edit->text() == "abc" ? 1 : 7); });
    bool wasModal = false;
    // The handler runs while ExecModal is waiting, and it has to close the window itself. The
    // checks on the window are stored in a variable and verified after the call.
    desktop.OnModal("AddReg", [&](QDialog* d) {
        wasModal = d->isVisible() && QApplication::activeModalWidget() == d;
        QTest::keyClicks(edit, "abc");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    QCOMPARE(desktop.ExecModal(&dialog), 1);
    QVERIFY(wasModal);
    QCOMPARE(desktop.ModalWindows(), QStringList{"AddReg"});

    // A handler that leaves its window open is reported, and the window is closed with Cancel.
    desktop.SetFailOnUnexpected(false);
    desktop.OnModal("AddReg", [](QDialog*) {});
    QCOMPARE(desktop.ExecModal(&dialog), int(MessageResult::Cancel));
    QCOMPARE(desktop.Failures().size(), 1);
}

void TestDesktop::realDesktopShowsMessageDialog() {
    TErori erori;
    RealDesktop desktop(&erori);
    QString title;
    // Set up before the call, because Message does not return until the dialog is answered. BE2 is
    // the NU button, hence the result No.
    WhenModal when("Erori", [&](QWidget* w) {
        title = w->findChild<QWidget*>("Label1")->property("text").toString();
        QTest::mouseClick(w->findChild<QPushButton*>("BE2"), Qt::LeftButton);
    });
    QCOMPARE(desktop.Message("Iesire", "Inchideti programul?", MessageKind::Confirmation,
                             MessageButton::Yes | MessageButton::No),
             MessageResult::No);
    QCOMPARE(title, QStringLiteral("Iesire"));
    QVERIFY(when.Done());
    // No second WhenModal is set up: with no button the call returns at once, and a dialog shown
    // here would wait for an answer that never comes.
    QCOMPARE(desktop.Message("Iesire", "Nimic", MessageKind::Confirmation, MessageButtons()), MessageResult::Cancel);

    QLineEdit field;
    field.show();
    desktop.InputError("Gresit", &field);
    QVERIFY(desktop.Notice()->isVisible());
    QCOMPARE(desktop.Notice()->Text(), QStringLiteral("Gresit"));
    // One day of difference is allowed because midnight may pass between the two readings of the
    // date.
    QVERIFY(qAbs(desktop.Today().daysTo(QDate::currentDate())) <= 1);
}

void TestDesktop::realSaveDialogLeavesTheReplaceQuestionToTheProgram() {
    QTemporaryDir dir;
    const QString existing = dir.filePath("copie.scf");
    QFile file(existing);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    RealDesktop desktop(nullptr);

    // Chooses the existing file in the dialog; a question of the dialog's own would come up as a
    // message box inside it, and is recorded and answered Yes.
    QStringList questions;
    // SaveFileName runs an event loop of its own, so the test can act on the dialog only from a
    // timer that fires inside that loop.
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // A message box opened by the file dialog would be the active modal widget in its place,
        // so each round looks at whichever of the two is in front.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            questions << box->text();
            box->button(QMessageBox::Yes)->click();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            // The name typed whole, then accepted outside this handler, so that a question
            // inside accept finds the poll running; again until the dialog takes it.
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit"))
                name->setText(existing);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        }
    });
    poll.start(20);
    QCOMPARE(desktop.SaveFileName(nullptr, "Unde salvam datele ?", "Arhiva Scriptorelia (*.scf)"), existing);
    // An empty list means the dialog took the name of an existing file without asking about it.
    QCOMPARE(questions, QStringList());
}

void TestDesktop::failureInHandlerIsReportedAndProgramGoesOn() {
    // The cast succeeds because main creates a ScriptoreliaApplication rather than a plain
    // QApplication.
    auto* app = qobject_cast<ScriptoreliaApplication*>(qApp);
    QVERIFY(app);
    QStringList reports;
    // The reporter writes to a list local to this test, so it is removed before the method ends; a
    // later report would otherwise reach a list that is gone.
    app->SetReporter([&](const QString& text) { reports << text; });

    QPushButton button("Memoreaza");
    int runs = 0;
    bool fail = true;
    connect(&button, &QPushButton::clicked, guarded::Guarded([&] {
        // The guard is an object on the stack, so its destructor also runs when the throw below
        // leaves the handler. The check that the button is enabled again depends on this.
        keys::CommandGuard guard(&button);
        ++runs;
        if (fail)
            throw sc::Error("Unable to open REGIS.DBF");
    }));
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QTest::mouseClick(&button, Qt::LeftButton);
    QCOMPARE(reports, QStringList{"Unable to open REGIS.DBF"});
    // The command's button came back, and the next command runs.
    QVERIFY(button.isEnabled());
    fail = false;
    QTest::mouseClick(&button, Qt::LeftButton);
    // Two runs and still one report: the second click reached the handler, and its success
    // reported nothing.
    QCOMPARE(runs, 2);
    QCOMPARE(reports.size(), 1);

    // Any standard exception, with its own text; a handler may take the signal's arguments.
    QTimer::singleShot(0, guarded::Guarded([] { throw std::runtime_error("disk full"); }));
    // The handler runs only when the event loop gets to the timer, so the check waits. The toggled
    // check further down needs no wait, since setChecked calls the handler before it returns.
    QTRY_COMPARE(reports.size(), 2);
    QCOMPARE(reports.last(), QStringLiteral("disk full"));
    QCheckBox box;
    connect(&box, &QCheckBox::toggled, guarded::Guarded([](bool on) {
        if (on)
            throw sc::Error("on");
    }));
    box.setChecked(true);
    QCOMPARE(reports.last(), QStringLiteral("on"));
    app->SetReporter({});
}

void TestDesktop::unguardedFailureStillReported() {
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("an exception through Qt's event code leaks what Qt held; the leak check runs this build");
#endif
    auto* app = qobject_cast<ScriptoreliaApplication*>(qApp);
    QStringList reports;
    app->SetReporter([&](const QString& text) { reports << text; });
    // No Guarded here: the exception leaves the handler and passes through Qt's event code, and
    // must still arrive at the application's reporter.
    QTimer::singleShot(0, [] { throw std::runtime_error("disk full"); });
    QTRY_COMPARE(reports, QStringList{"disk full"});
    app->SetReporter({});
}

void TestDesktop::displaySettings() {
    display::ApplyDisplaySettings(*qApp);
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral("."));
    // The number has no group separator: a locale with one would give "1,234.5".
    QCOMPARE(QLocale().toString(1234.5, 'f', 1), QStringLiteral("1234.5"));
    QCOMPARE(QToolTip::palette().color(QPalette::ToolTipBase), QColor(Qt::white));
    QPushButton button("x");
    button.setToolTip("Evidenta inregistrari.");
    button.show();
    // The button set no duration of its own, so it must have the program's once shown. The next
    // button chose 900 before it was shown and must keep it.
    QCOMPARE(button.toolTipDuration(), tooltip::kToolTipDurationMs);
    QPushButton own("y");
    own.setToolTipDuration(900);
    own.show();
    QCOMPARE(own.toolTipDuration(), 900);
}

void TestDesktop::standardDialogsSpeakRomanian() {
    display::ApplyDisplaySettings(*qApp);
    QTemporaryDir dir;
    // The folder browser as Qt draws it itself.
    QFileDialog browser(nullptr, "Indicati calea salvarilor automate", dir.path());
    // Qt's own dialog is needed, because the label, the button box and the name edit looked up
    // below are its child widgets; a native dialog has none of them.
    browser.setOption(QFileDialog::DontUseNativeDialog);
    browser.setFileMode(QFileDialog::Directory);
    browser.setOption(QFileDialog::ShowDirsOnly);
    browser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&browser));
    // Qt's own Romanian file, where the system has one, may word them otherwise; the English
    // texts must be gone either way.
    const bool ownTexts = !QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_ro.qm");
    const QString lookIn = browser.findChild<QLabel*>("lookInLabel")->text();
    // Two checks in one: the English text must be gone in any case, and the program's exact
    // wording is required only where the system has no qtbase_ro.qm.
    QVERIFY2(lookIn != "Look in:" && (!ownTexts || lookIn == "Cauta in:"), qPrintable(lookIn));
    auto* box = browser.findChild<QDialogButtonBox*>("buttonBox");
    // When choosing a folder, the accepting button is still the box's Open button, only with
    // another text.
    const QString choose = box->button(QDialogButtonBox::Open)->text();
    QVERIFY2(choose != "&Choose" && (!ownTexts || choose == "&Alege"), qPrintable(choose));
    const QString cancel = box->button(QDialogButtonBox::Cancel)->text();
    QVERIFY2(cancel != "Cancel" && (!ownTexts || cancel == "Renunt"), qPrintable(cancel));

    // A folder that is not there: Qt's own notice, in Romanian.
    QString notice;
    WhenModal when("", [&](QWidget* w) {
        if (auto* m = qobject_cast<QMessageBox*>(w)) {
            notice = m->text();
            m->done(QMessageBox::Ok);
        }
    });
    auto* name = browser.findChild<QLineEdit*>("fileNameEdit");
    name->setText(dir.filePath("lipsa"));
    // Return in the name edit accepts the dialog. The folder "lipsa" was never made, so Qt answers
    // with its notice instead of closing.
    QTest::keyClick(name, Qt::Key_Return);
    QTRY_VERIFY(!notice.isEmpty());
    QVERIFY2(!notice.contains("Directory not found") && (!ownTexts || notice.contains("Directorul nu a fost gasit.")),
             qPrintable(notice));
}

namespace {

// The texts of a menu's commands, without their key names and separators.
QStringList Commands(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section(QLatin1Char('\t'), 0, 0);
    return texts;
}

} // namespace

void TestDesktop::textBoxMenusCalendarsAndFileTypesInRomanian() {
    display::ApplyDisplaySettings(*qApp);
    const QStringList editing{"&Anuleaza", "&Refa", "&Taie", "&Copiaza", "&Lipeste", "Sterge", "Selecteaza tot"};
    QLineEdit line("abc");
    // The caller owns the menu that Qt returns, so a unique_ptr holds it until its texts are
    // compared.
    QCOMPARE(Commands(std::unique_ptr<QMenu>(line.createStandardContextMenu()).get()), editing);
    QPlainTextEdit text("abc");
    QCOMPARE(Commands(std::unique_ptr<QMenu>(text.createStandardContextMenu()).get()), editing);

    // A date picker's menu, as the right button opens it.
    QDateEdit date(QDate(2027, 1, 5));
    date.setCalendarPopup(true);
    date.show();
    QVERIFY(QTest::qWaitForWindowExposed(&date));
    QStringList dateMenu;
    // Queued before the event is sent, because the menu runs its own loop inside sendEvent. The
    // timer fires in that loop, reads the commands and closes the menu, which lets sendEvent
    // return.
    QTimer::singleShot(0, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            dateMenu = Commands(menu);
            menu->close();
        }
    });
    QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(4, 4), date.mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(&date, &right);
    // The brackets around the list keep the macro from taking its commas as separate arguments.
    // "&Selecteaza tot" has a key mark here and none in the list above, since the date box adds a
    // command of its own.
    QCOMPARE(dateMenu, (QStringList{"&Anuleaza", "&Refa", "&Taie", "&Copiaza", "&Lipeste", "Sterge", "&Selecteaza tot",
                                    "&Creste", "&Scade"}));

    // Its calendar, as its drop-down shows it: months and days in Romanian, the week from
    // Monday; numbers elsewhere keep ".".
    QCalendarWidget* calendar = date.calendarWidget();
    calendar->window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(calendar->window()));
    QCOMPARE(calendar->findChild<QToolButton*>("qt_calendar_monthbutton")->text(), QString("ianuarie"));
    const QAbstractItemModel* days = calendar->findChild<QTableView*>("qt_calendar_calendarview")->model();
    QStringList heads; // the first row names the days; a week-number column has no head
    for (int column = 0; column < days->columnCount(); ++column)
        if (const QString head = days->data(days->index(0, column)).toString(); !head.isEmpty())
            heads << head;
    const QLocale romanian(QLocale::Romanian);
    // Checked before first() and last(), which must not be called on an empty list.
    QCOMPARE(heads.size(), 7);
    // QLocale counts days from Monday as 1 to Sunday as 7, so this pair of checks also proves that
    // the week starts on Monday.
    QCOMPARE(heads.first(), romanian.dayName(1, QLocale::ShortFormat));
    QCOMPARE(heads.last(), romanian.dayName(7, QLocale::ShortFormat));
    QCOMPARE(calendar->firstDayOfWeek(), Qt::Monday);
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral("."));
    calendar->window()->close();

    // The type column of the file dialog.
    QTemporaryDir dir;
    QFile listing(dir.filePath("Rap0.xls"));
    QVERIFY(listing.open(QIODevice::WriteOnly));
    listing.close();
    QVERIFY(QDir(dir.path()).mkdir("Scanari"));
    QFileDialog dialog(nullptr, "Salvare", dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* model = dialog.findChild<QFileSystemModel*>();
    QVERIFY(model);
    // Column 2 of the file system model is the type. The model reads the folder in the background,
    // so the first look has to wait for the entry.
    QTRY_COMPARE(model->index(dir.filePath("Rap0.xls"), 2).data().toString(), QString("Fisier XLS"));
    QCOMPARE(model->index(dir.filePath("Scanari"), 2).data().toString(), QString("Director"));
    QCOMPARE(model->headerData(2, Qt::Horizontal).toString(), QString("Tip"));
}

int main(int argc, char** argv) {
    // Written out instead of QTEST_MAIN, which would create a plain QApplication; the tests that
    // cast qApp would then get a null pointer.
    ScriptoreliaApplication app(argc, argv);
    TestDesktop test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_desktop.moc"
