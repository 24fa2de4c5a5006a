// The message dialog and the input error notice, driven as a person would.
#include "core/Desktop.h"
#include "core/ErrorUnit.h"
#include "core/RealDesktop.h"
#include "tests/support/Controls.h"
#include "tests/support/ScriptedDesktop.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

using controls::Find;

namespace {

// Runs Mesaj with the action applied to the dialog once it is on screen.
MessageResult RunMesaj(TErori& erori, const QString& title, const QString& text, MessageKind kind,
                       MessageButtons buttons, std::function<void(TErori*)> action) {
    // Set up first, because Mesaj does not return until the dialog closes, so each action must end
    // it by a button, a key, close or done. The cast is not checked: it relies on the name Erori
    // belonging to a TErori.
    WhenModal when(QStringLiteral("Erori"), [&](QWidget* w) { action(static_cast<TErori*>(w)); });
    return messages::Mesaj(erori, title, text, kind, buttons);
}

QPushButton* Button(TErori* erori, const QString& name) {
    return Find<QPushButton>(erori, name);
}

} // namespace

// Runs the message dialog through messages::Mesaj and the notice through messages::ShowInputError.
// The dialog tests read the window while it is open, copy what they need into locals, close it and
// compare afterwards. The notice tests have no modal loop; most of them move time by hand through
// a ScriptedDesktop. Each _data slot fills the table for the slot of the same name, which runs
// once per row.
class TestErrorUnit : public QObject {
    Q_OBJECT
private slots:
    void kindLooks_data();
    void kindLooks();
    void buttonsPlacedAndAnswered_data();
    void buttonsPlacedAndAnswered();
    void escapeAndCloseBoxCancel();
    void noButtonReturnsCancelWithoutShowing();
    void layoutAndCarriageReturn();
    void answeredWithKeysOnly_data();
    void answeredWithKeysOnly();
    void longFolderNamesStayReadable_data();
    void longFolderNamesStayReadable();
    void longMessagesAreShownWhole();
    void noticePointsAtControlWithoutTakingFocus();
    void newNoticeReplacesOld();
    void noticeClosesAfterFiveSeconds();

private:
    // One dialog serves all the tests, so whatever a message changes in it must be set again by
    // the next. Some tests show two or more messages in a row to check just that.
    TErori m_erori;
};

void TestErrorUnit::kindLooks_data() {
    // The kind is a plain int so that the last row can pass 9, which is no named kind and must
    // look like an error.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("from");
    QTest::addColumn<QColor>("to");
    QTest::newRow("warning") << 0 << "Atentie !" << QColor(0xB7B18A) << QColor(0x383623);
    QTest::newRow("error") << 1 << "Eroare" << QColor(0xFFD5D5) << QColor(0xFF0000);
    QTest::newRow("information") << 2 << "Informatie" << QColor(0xE1DEFA) << QColor(0x0000BB);
    QTest::newRow("confirmation") << 3 << "Confirmare" << QColor(0x81A2D3) << QColor(0x365F9C);
    QTest::newRow("other value is an error") << 9 << "Eroare" << QColor(0xFFD5D5) << QColor(0xFF0000);
}

void TestErrorUnit::kindLooks() {
    QFETCH(int, kind);
    QFETCH(QString, caption);
    QFETCH(QColor, from);
    QFETCH(QColor, to);
    QString shownCaption;
    QImage header;
    QImage footer;
    QImage picture;
    const MessageResult result =
        RunMesaj(m_erori, "Titlu", "Text", MessageKind(kind), MessageButton::Ok, [&](TErori* dialog) {
            shownCaption = dialog->windowTitle();
            header = Find<QWidget>(*dialog, "GradientPanel1")->grab().toImage();
            footer = Find<QWidget>(*dialog, "GradientPanel2")->grab().toImage();
            picture = Find<QLabel>(*dialog, "Image1")->pixmap().toImage();
            // The dialog has to be answered here, or RunMesaj would never return. The pictures are
            // taken before the click, while the panels are on screen.
            QTest::mouseClick(Button(dialog, "BE4"), Qt::LeftButton);
        });
    QCOMPARE(result, MessageResult::Ok);
    QCOMPARE(shownCaption, caption);
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.size(), QSize(32, 32));
    // Drawn right to left: the start colour at the right edge, the end colour at the left.
    for (const QImage& band : {header, footer}) {
        // Row 1 is read at both ends and in the middle. A middle colour equal to neither end shows
        // a gradient and not two flat halves.
        QCOMPARE(band.pixelColor(band.width() - 1, 1), from);
        QCOMPARE(band.pixelColor(0, 1), to);
        const QColor middle = band.pixelColor(band.width() / 2, 1);
        QVERIFY(middle != from && middle != to);
    }
}

void TestErrorUnit::buttonsPlacedAndAnswered_data() {
    // The set is a sum of bits: Yes 1, No 2, OK 4, Cancel 8. So 11 is Yes, No and Cancel, and 12
    // is Cancel and OK. The result column holds the values of MessageResult: OK 1, Cancel 2, Yes
    // 6, No 7.
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QList<int>>("lefts");
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << 4 << QStringList{"BE4"} << QList<int>{134} << "BE4" << 1;
    QTest::newRow("Yes No, Yes") << 3 << QStringList{"BE1", "BE2"} << QList<int>{65, 203} << "BE1" << 6;
    QTest::newRow("Yes No, No") << 3 << QStringList{"BE1", "BE2"} << QList<int>{65, 203} << "BE2" << 7;
    QTest::newRow("Yes No Cancel") << 11 << QStringList{"BE1", "BE2", "BE3"} << QList<int>{30, 133, 236} << "BE3" << 2;
    // Four buttons stand 83 pixels apart: 10, 93, 176, 259. Each is 75 wide, so 8 pixels lie
    // between them and the last ends at 334, inside the dialog's 345.
    QTest::newRow("all four") << 15 << QStringList{"BE1", "BE2", "BE3", "BE4"} << QList<int>{10, 93, 176, 259} << "BE4"
                              << 1;
    // Cancel (bit 3) still comes before OK (bit 2).
    QTest::newRow("OK Cancel order") << 12 << QStringList{"BE3", "BE4"} << QList<int>{65, 203} << "BE3" << 2;
    QTest::newRow("No alone") << 2 << QStringList{"BE2"} << QList<int>{134} << "BE2" << 7;
}

void TestErrorUnit::buttonsPlacedAndAnswered() {
    QFETCH(int, buttons);
    QFETCH(QStringList, visible);
    QFETCH(QList<int>, lefts);
    QFETCH(QString, press);
    QFETCH(int, result);
    QStringList shown;
    QList<int> shownLefts;
    QStringList captions;
    // Gathered in a flag instead of checked on the spot: a failing QVERIFY inside the action would
    // return before the click, and the dialog would stay open.
    bool geometryOk = true;
    const int got = int(RunMesaj(m_erori, "Titlu", "Text", MessageKind::Confirmation, MessageButtons::fromInt(buttons),
                                 [&](TErori* dialog) {
                                     for (const char* name : {"BE1", "BE2", "BE3", "BE4"}) {
                                         QPushButton* b = Button(dialog, name);
                                         // Hidden buttons are skipped, so the three lists stay in
                                         // step, one entry for each visible button in the order
                                         // BE1 to BE4.
                                         if (!b->isVisible())
                                             continue;
                                         shown << name;
                                         shownLefts << b->x();
                                         captions << b->text();
                                         geometryOk = geometryOk && b->y() == 144 && b->size() == QSize(75, 25) &&
                                                      b->cursor().shape() == Qt::PointingHandCursor;
                                     }
                                     QTest::mouseClick(Button(dialog, press), Qt::LeftButton);
                                 }));
    // Compared before the captions, so that the loop below runs over the expected buttons.
    QCOMPARE(shown, visible);
    QCOMPARE(shownLefts, lefts);
    QVERIFY(geometryOk);
    const QHash<QString, QString> captionOf{{"BE1", "DA"}, {"BE2", "NU"}, {"BE3", "RENUNT"}, {"BE4", "OK"}};
    for (int i = 0; i < shown.size(); ++i)
        QCOMPARE(captions[i], captionOf[shown[i]]);
    QCOMPARE(got, result);
}

void TestErrorUnit::escapeAndCloseBoxCancel() {
    QCOMPARE(RunMesaj(m_erori, "T", "Esc", MessageKind::Error, MessageButton::Ok,
                      [](TErori* d) {
                          // A person's key goes to the widget with the focus, and to the dialog
                          // itself if none has it. The next case sends Escape straight to the
                          // dialog.
                          QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d,
                                          Qt::Key_Escape);
                      }),
             MessageResult::Cancel);
    QCOMPARE(RunMesaj(m_erori, "T", "Esc", MessageKind::Confirmation, MessageButton::Yes | MessageButton::No,
                      [](TErori* d) { QTest::keyClick(d, Qt::Key_Escape); }),
             MessageResult::Cancel);
    // The close box asks the window to close.
    QCOMPARE(RunMesaj(m_erori, "T", "Close", MessageKind::Confirmation, MessageButton::Yes | MessageButton::No,
                      [](TErori* d) { d->close(); }),
             MessageResult::Cancel);
    // After a Cancel the next answer is the button's again.
    QCOMPARE(RunMesaj(m_erori, "T", "Yes", MessageKind::Confirmation, MessageButton::Yes | MessageButton::No,
                      [](TErori* d) { QTest::mouseClick(Button(d, "BE1"), Qt::LeftButton); }),
             MessageResult::Yes);
}

void TestErrorUnit::noButtonReturnsCancelWithoutShowing() {
    bool appeared = false;
    int looks = 0;
    QTimer probe;
    // The probe looks at the dialog each millisecond for as long as an event loop runs. If Mesaj
    // opened the dialog, its loop would let the probe see it.
    connect(&probe, &QTimer::timeout, [&] {
        appeared = appeared || m_erori.isVisible();
        ++looks;
    });
    probe.start(1);
    QCOMPARE(messages::Mesaj(m_erori, "Titlu", "Nimic", MessageKind::Information, MessageButtons()),
             MessageResult::Cancel);
    // The event loop ran a few rounds after the call: a window it had shown would have been seen.
    const int looksBefore = looks;
    // Waits for three more looks after the call, so a window that was shown late is noticed as
    // well.
    QTRY_VERIFY(looks >= looksBefore + 3);
    QVERIFY(!appeared);
    QVERIFY(!m_erori.isVisible());
}

void TestErrorUnit::layoutAndCarriageReturn() {
    QString text;
    QRect textGeometry;
    QRect titleGeometry;
    QFont titleFont;
    QColor titleColour;
    QSize client;
    Qt::WindowFlags flags;
    RunMesaj(m_erori, "Conectare server", "Baza de date X\rNU este accesibila", MessageKind::Error, MessageButton::Ok,
             [&](TErori* d) {
                 auto* label = Find<QLabel>(*d, "EroText");
                 // The values are copied because the dialog is closed when they are compared, and
                 // it is used again by later messages.
                 text = label->text();
                 textGeometry = label->geometry();
                 auto* title = Find<QLabel>(*d, "Label1");
                 titleGeometry = title->geometry();
                 titleFont = title->font();
                 titleColour = title->palette().color(QPalette::WindowText);
                 client = d->size();
                 flags = d->windowFlags();
                 d->done(1);
             });
    // The program's texts use a carriage return as the line break, and the label must get a line
    // feed in its place.
    QCOMPARE(text, QStringLiteral("Baza de date X\nNU este accesibila"));
    // The label starts at 8 and is 329 wide, so it ends at 337 and leaves the same 8 pixels free
    // on the right of the 345.
    QCOMPARE(textGeometry, QRect(8, 56, 329, 73));
    // For the title only the corner is compared, since its size may follow the font.
    QCOMPARE(titleGeometry.topLeft(), QPoint(48, 16));
    QVERIFY(titleFont.bold());
    QCOMPARE(titleFont.pixelSize(), 13);
    QCOMPARE(titleColour, QColor(Qt::white));
    QCOMPARE(client, QSize(345, 177));
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
}

void TestErrorUnit::noticePointsAtControlWithoutTakingFocus() {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* first = new QLineEdit;
    auto* field = new QLineEdit;
    field->setObjectName("DinData");
    layout->addWidget(first);
    layout->addWidget(field);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The focus is put in the other field on purpose: the notice points at the second one, and the
    // checks below show that it moved neither the focus nor the active window.
    first->setFocus();
    QCOMPARE(QApplication::focusWidget(), first);

    InputErrorNotice notice(desktop::SystemTimers());
    messages::ShowInputError(notice, "Puteti inregistra maxim cu 5 zile inainte!", field);
    QVERIFY(notice.isVisible());
    QCOMPARE(notice.Title(), QStringLiteral("Problema !"));
    QCOMPARE(notice.Text(), QStringLiteral("Puteti inregistra maxim cu 5 zile inainte!"));
    // The anchor lies 10 pixels in from the field's top left corner, in screen coordinates.
    QCOMPARE(notice.AnchorPoint(), field->mapToGlobal(QPoint(10, 10)));
    // The arrow's tip is the window's point nearest the anchor: inside the balloon's top edge.
    const QPoint tip = notice.mapFromGlobal(notice.AnchorPoint());
    QVERIFY(notice.rect().contains(tip));
    QVERIFY(tip.y() == 0 || tip.y() == notice.height());
    QVERIFY(notice.width() <= InputErrorNotice::kPreferredWidth + 40);
    // Once the notice is on screen, any focus or activation it caused has been delivered.
    QVERIFY(QTest::qWaitForWindowExposed(&notice));
    QCOMPARE(QApplication::focusWidget(), first);
    QCOMPARE(QApplication::activeWindow(), &window);

    // Long text wraps at the preferred width rather than widening the balloon.
    messages::ShowInputError(notice, QString(40, 'x').append(' ').repeated(8), field);
    QVERIFY(notice.width() <= InputErrorNotice::kPreferredWidth + 40);
    QVERIFY(notice.height() > 60);
}

void TestErrorUnit::newNoticeReplacesOld() {
    QLineEdit a;
    a.setObjectName("A");
    a.show();
    ScriptedDesktop desktop;
    // The notice gets its timer from the scripted desktop, whose clock moves only with Advance, so
    // the test needs no real waiting.
    InputErrorNotice notice(desktop);
    messages::ShowInputError(notice, "Primul", &a);
    desktop.Advance(1000);
    // After 1000 of the 5000 milliseconds, 4000 are left.
    QCOMPARE(notice.CloseTimer().RemainingMs(), InputErrorNotice::kTimeoutMs - 1000);
    messages::ShowInputError(notice, "Al doilea", &a);
    QCOMPARE(notice.Text(), QStringLiteral("Al doilea"));
    // The timer started again with the second notice.
    QCOMPARE(notice.CloseTimer().RemainingMs(), InputErrorNotice::kTimeoutMs);
    int noticesOnScreen = 0;
    // The list of top-level widgets also holds hidden ones, so visibility is checked as well. One
    // visible notice means that the second text did not open a second balloon.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<InputErrorNotice*>(w) && w->isVisible())
            ++noticesOnScreen;
    QCOMPARE(noticesOnScreen, 1);
}

void TestErrorUnit::noticeClosesAfterFiveSeconds() {
    QLineEdit a;
    a.show();
    ScriptedDesktop desktop;
    InputErrorNotice notice(desktop);
    messages::ShowInputError(notice, "Text", &a);
    QCOMPARE(InputErrorNotice::kTimeoutMs, 5000);
    QCOMPARE(notice.CloseTimer().Interval(), 5000);
    // One millisecond short of the limit the notice must still be there, and the next step must
    // close it.
    desktop.Advance(4999);
    QVERIFY(notice.isVisible());
    desktop.Advance(1);
    QVERIFY(!notice.isVisible());

    // A new notice before the time is up starts the five seconds again.
    messages::ShowInputError(notice, "Primul", &a);
    // At the check below 3000 + 4999 = 7999 milliseconds have passed since the first notice. A
    // timer not started again would have closed the window at 5000.
    desktop.Advance(3000);
    messages::ShowInputError(notice, "Al doilea", &a);
    desktop.Advance(4999);
    QVERIFY(notice.isVisible());
    desktop.Advance(1);
    QVERIFY(!notice.isVisible());

    // The system clock's timer fires once, from the event loop.
    int fired = 0;
    // This one is a real timer, so the check waits for the event loop. The caller owns it, and the
    // handler refers to the local counter.
    const std::unique_ptr<DesktopTimer> timer = desktop::SystemTimers().NewTimer(1, [&] { ++fired; });
    timer->Start();
    QCOMPARE(timer->Interval(), 1);
    QTRY_COMPARE(fired, 1);
    // A timer that has fired once is no longer running, and reports -1 instead of a remaining
    // time.
    QCOMPARE(timer->RemainingMs(), -1);
}

void TestErrorUnit::answeredWithKeysOnly_data() {
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<MessageButtons>("buttons");
    // The object name of the button that has the focus when the dialog opens, before any key is
    // pressed.
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("result");
    const int ret = Qt::Key_Return;
    QTest::newRow("OK alone, Enter") << MessageKind::Error << MessageButtons(MessageButton::Ok) << "BE4"
                                     << QList<int>{ret} << 1;
    QTest::newRow("keypad Enter") << MessageKind::Information << MessageButtons(MessageButton::Ok) << "BE4"
                                  << QList<int>{Qt::Key_Enter} << 1;
    QTest::newRow("question, Enter is DA")
        << MessageKind::Confirmation << MessageButtons(MessageButton::Yes | MessageButton::No) << "BE1"
        << QList<int>{ret} << 6;
    QTest::newRow("question, Tab Enter is NU")
        << MessageKind::Confirmation << MessageButtons(MessageButton::Yes | MessageButton::No) << "BE1"
        << QList<int>{Qt::Key_Tab, ret} << 7;
    // FocusNo moves the first focus from DA to NU, so that a hasty Enter refuses.
    QTest::newRow("destroying question, Enter is NU")
        << MessageKind::Warning << MessageButtons(MessageButton::Yes | MessageButton::No | MessageButton::FocusNo)
        << "BE2" << QList<int>{ret} << 7;
    // With the focus on NU, one Tab goes round to DA, and Space presses it like Enter.
    QTest::newRow("destroying question, Tab Space is DA")
        << MessageKind::Confirmation << MessageButtons(MessageButton::Yes | MessageButton::No | MessageButton::FocusNo)
        << "BE2" << QList<int>{Qt::Key_Tab, Qt::Key_Space} << 6;
    // Without "NU" the flag has nothing to point at.
    QTest::newRow("flag without NU") << MessageKind::Error << MessageButtons(MessageButton::Ok | MessageButton::FocusNo)
                                     << "BE4" << QList<int>{ret} << 1;
}

void TestErrorUnit::answeredWithKeysOnly() {
    QFETCH(MessageKind, kind);
    QFETCH(MessageButtons, buttons);
    QFETCH(QString, focused);
    QFETCH(QList<int>, keys);
    QFETCH(int, result);
    QString focusAtOpen;
    const int got = int(RunMesaj(m_erori, "Titlu", "Text", kind, buttons, [&](TErori* d) {
        // Read before the keys, since Tab moves the focus. With no focus at all the name stays
        // empty, and the comparison below fails instead of crashing.
        focusAtOpen = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        // The focused widget is asked for again before each key, so an Enter after Tab goes to the
        // button that Tab reached.
        for (int key : keys)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        // If the keys did nothing, the dialog would wait without end. It is closed with -1, which
        // is no row's expected result, so the row fails.
        if (d->isVisible())
            d->done(-1); // the keys did not answer
    }));
    QCOMPARE(focusAtOpen, focused);
    QCOMPARE(got, result);
}

void TestErrorUnit::longFolderNamesStayReadable_data() {
    QTest::addColumn<QString>("folder");
    QTest::newRow("wraps at its separators")
        << "/srv/registratura/ArhivaDocumentelorPrimite/Anul2026/Scriptorelia/SalvariAutomate/DataBAK";
    // The repeated part is 22 characters long, so the name passes 528 characters and cannot fit
    // the label even when broken at each separator.
    QTest::newRow("too long even wrapped")
        << "/srv/" + QString("SubdirectorFoarteLung/").repeated(24) + "UltimulDirectorDataBAK";
    QTest::newRow("Windows separators") << "\\\\server\\registratura\\" + QString("DosareArhivate\\").repeated(8) +
                                               "\\Sfarsit";
}

void TestErrorUnit::longFolderNamesStayReadable() {
    QFETCH(QString, folder);
    // The text begins with a carriage return, so its first line is empty and takes up room in the
    // label too.
    const QString text = "\rNu puteti salva in " + folder + " !";
    QString shown;
    QRect laidOut;
    QSize box;
    RunMesaj(m_erori, "Salvare", text, MessageKind::Error, MessageButton::Ok, [&](TErori* d) {
        auto* label = Find<QLabel>(*d, "EroText");
        shown = label->text();
        box = label->size();
        // Lays the shown text out again with the label's own font and width, in a box 10000 high
        // that cannot cut it off. The result is the space the text really needs.
        laidOut = label->fontMetrics().boundingRect(QRect(0, 0, box.width(), 10000), Qt::AlignCenter | Qt::TextWordWrap,
                                                    shown);
        d->done(1);
    });
    // Nothing sticks out of the label, and both ends of the folder's name are on screen.
    QVERIFY2(laidOut.width() <= box.width() && laidOut.height() <= box.height(), qPrintable(shown));
    // U+200B is a space of no width that allows a line break. It is not seen, so it is taken out
    // before the text is compared.
    const QString visible = QString(shown).remove(QChar(0x200B));
    // Only the two ends are compared, since the middle of a very long name need not be shown. For
    // the first row these are "/srv/reg" and "/DataBAK".
    QVERIFY2(visible.contains("Nu puteti salva in " + folder.left(8)), qPrintable(visible));
    QVERIFY2(visible.endsWith(folder.right(8) + " !"), qPrintable(visible));
}

void TestErrorUnit::longMessagesAreShownWhole() {
    // A failure's own description after the program's text, with a folder name in it.
    const QString text = "\rRestaurarea intrerupta a datelor nu poate fi anulata:\rNu pot muta fisierul "
                         "/srv/registratura/Scriptorelia/DataBAK/.restaurare/anterior/REGIS.DBF in "
                         "/srv/registratura/Scriptorelia/DataBAK/REGIS.DBF: fisierul nu poate fi mutat pe alt "
                         "disc\rInchideti programul pe celelalte calculatoare si porniti-l din nou!";
    QString shown;
    QRect label;
    QRect laidOut;
    QRect footer;
    QRect button;
    QSize client;
    RunMesaj(m_erori, "Restaurare date", text, MessageKind::Error, MessageButton::Ok, [&](TErori* d) {
        auto* l = Find<QLabel>(*d, "EroText");
        shown = l->text();
        label = l->geometry();
        laidOut =
            l->fontMetrics().boundingRect(QRect(0, 0, label.width(), 10000), Qt::AlignCenter | Qt::TextWordWrap, shown);
        footer = Find<QWidget>(*d, "GradientPanel2")->geometry();
        button = Button(d, "BE4")->geometry();
        client = d->size();
        d->done(1);
    });
    // Every word is there, all of it fits in the label, and the label ends above the buttons'
    // band, which stays at the foot of the taller dialog.
    QCOMPARE(QString(shown).remove(QChar(0x200B)), QString(text).replace('\r', '\n'));
    QVERIFY2(laidOut.height() <= label.height() && laidOut.width() <= label.width(), qPrintable(shown));
    // 73 is the label's height for a short message, so the label must have grown.
    QVERIFY(label.height() > 73);
    QCOMPARE(label.topLeft(), QPoint(8, 56));
    // QRect::bottom() is the last row inside the rectangle, so the label and the band may touch
    // but not overlap. For the same reason the band's bottom is compared with the height less one.
    QVERIFY(label.bottom() < footer.top());
    QCOMPARE(footer.bottom(), client.height() - 1);
    QCOMPARE(client.width(), 345);
    QVERIFY(footer.contains(button));

    // A short message after it has the dialog's own size again.
    RunMesaj(m_erori, "Salvare", "\rGata", MessageKind::Information, MessageButton::Ok, [&](TErori* d) {
        client = d->size();
        label = Find<QLabel>(*d, "EroText")->geometry();
        button = Button(d, "BE4")->geometry();
        d->done(1);
    });
    QCOMPARE(client, QSize(345, 177));
    QCOMPARE(label, QRect(8, 56, 329, 73));
    QCOMPARE(button.top(), 144);
}

// The tests show real widgets, so they need the full QApplication that this macro creates.
QTEST_MAIN(TestErrorUnit)
#include "test_errorunit.moc"
