// Cleaning of typed values and joining of the filter's condition groups.
#include "core/TextOps.h"

#include <QTest>

// Qt calls cleanText once for each row that cleanText_data adds, and a row pairs a typed text with
// the exact result textops::CleanText must give. No row needs a window, so the program runs
// without a GUI application.
class TestTextOps : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanText_data();
    void cleanText();
};

void TestTextOps::cleanText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks at ends and inside") << "  SC  ALFA   SRL  "
                                               << "SC ALFA SRL";
    QTest::newRow("tabs and line ends at ends") << "\t\r\nALFA \n"
                                                << "ALFA";
    QTest::newRow("quotes become backquotes") << "SC \"ALFA\" SRL"
                                              << "SC `ALFA` SRL";
    // Blanks vanish only at the ends. The two after the opening quote lie inside the text, so they
    // shrink to one.
    QTest::newRow("quote next to blanks") << " \"  A\" "
                                          << "` A`";
    QTest::newRow("blanks only") << "   "
                                 << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("Romanian letters kept") << "Ştefan  Ţară"
                                           << "Ştefan Ţară";
    // Tabs are dropped at the ends but kept inside, where only blanks are merged.
    QTest::newRow("a tab inside is no blank run") << "A\t\tB"
                                                  << "A\t\tB";
}

void TestTextOps::cleanText() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(textops::CleanText(text), expected);
}

QTEST_GUILESS_MAIN(TestTextOps)
#include "test_textops.moc"
