// The progress window over the window that started a long operation.
#include "core/ErrorUnit.h"
#include "core/GradientPanel.h"
#include "core/Unit7.h"
#include "tests/support/Controls.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QVBoxLayout>

using controls::Find;

// Drives a TContor, directly and through Progress, over a real window that must be active before
// the progress window is shown. Showing disables that window and gives it the wait cursor; one
// hide must undo both and return the focus, even after two shows. The last test checks the fixed
// layout and the painted background.
class TestUnit7 : public QObject {
    Q_OBJECT
private slots:
    void showTwiceHideOnceRestoresStartingWindow();
    void hideWithoutShowDoesNothing();
    void layoutAndGradient();
};

void TestUnit7::showTwiceHideOnceRestoresStartingWindow() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // A second field, so that focus falling back to the first one in the window would fail the
    // last check.
    auto* other = new QLineEdit;
    auto* field = new QLineEdit;
    layout->addWidget(other);
    layout->addWidget(field);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    TContor contor;
    Progress& progress = contor;
    progress.SetText("Salvez datele...");
    progress.Show();
    QVERIFY(contor.isVisible());
    QCOMPARE(contor.RememberedWindow(), &window);
    QVERIFY(!window.isEnabled());
    QCOMPARE(window.cursor().shape(), Qt::WaitCursor);

    auto* bar = Find<QProgressBar>(contor, "Bar");
    // Any value but 0 here lets the reset by the second show be seen.
    progress.SetPosition(40);
    // A second show only resets the bar.
    progress.Show();
    QCOMPARE(bar->value(), 0);
    QCOMPARE(contor.RememberedWindow(), &window);
    QVERIFY(!window.isEnabled());

    progress.Hide();
    QVERIFY(!contor.isVisible());
    QVERIFY(window.isEnabled());
    QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(contor.RememberedWindow(), nullptr);
    // Focus returns only once the window system has made the window active again, so this check
    // retries while events are processed.
    QTRY_COMPARE(QApplication::focusWidget(), field);
}

void TestUnit7::hideWithoutShowDoesNothing() {
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Disabled by the test itself: a hide that enabled a window it had not disabled would show.
    window.setEnabled(false);
    TContor contor;
    contor.HideProgress();
    QVERIFY(!contor.isVisible());
    // Not shown, so it enables nothing either.
    QVERIFY(!window.isEnabled());
}

void TestUnit7::layoutAndGradient() {
    TContor contor;
    contor.SetText("Pregatesc datele...");
    contor.ShowProgress();
    QCOMPARE(contor.size(), QSize(331, 73));
    QVERIFY(contor.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(contor.windowFlags() & Qt::WindowStaysOnTopHint);
    auto* descr = Find<QLabel>(contor, "Descr");
    QCOMPARE(descr->pos(), QPoint(16, 20));
    QVERIFY(descr->font().bold());
    QCOMPARE(descr->text(), QStringLiteral("Pregatesc datele..."));
    auto* bar = Find<QProgressBar>(contor, "Bar");
    QCOMPARE(bar->geometry(), QRect(16, 36, 297, 25));
    QCOMPARE(bar->maximum(), 100);
    contor.SetMaximum(250);
    QCOMPARE(bar->maximum(), 250);

    // Samples one column at its top, middle and bottom: the colour must go from 0x025282 at both
    // edges to white at half height.
    const QImage back = Find<GradientPanel>(contor, "Fundal")->grab().toImage();
    const int x = back.width() / 2;
    QCOMPARE(back.pixelColor(x, back.height() / 2), QColor(Qt::white));
    QCOMPARE(back.pixelColor(x, 0), QColor(0x025282));
    QCOMPARE(back.pixelColor(x, back.height() - 1), QColor(0x025282));
    contor.HideProgress();
}

QTEST_MAIN(TestUnit7)
#include "test_unit7.moc"
