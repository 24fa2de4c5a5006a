// The statistics window opened from the browser, driven as a person would.
#include "register/EvidenteU.h"
#include "register/StatisticsU.h"
#include "tests/register/browser/RegisterFixture.h"
#include "tests/support/Controls.h"
#include "tests/support/Witness.h"

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QSpinBox>
#include <QTest>
#include <QValueAxis>

#include <cmath>

using controls::Find;

using fixture::Browser;
using fixture::Row;

namespace {

// The number repeats the id and both parties are the same in every row, so rows differ only in
// date, kind and solution. Without the last two arguments a row is unsolved: "N" and a null date.
Row R(qint64 id, const QDate& date, int mod, const char* solut = "N", const QDate& solved = {}) {
    Row r;
    r.id = id;
    r.nr = id;
    r.date = date;
    r.mod = mod;
    r.solut = QString::fromLatin1(solut);
    r.datasolut = solved;
    r.partener = QStringLiteral("ION");
    r.destinatar = QStringLiteral("PRIMARIA");
    return r;
}

} // namespace

// Each slot builds its own Browser with its own rows, so neither depends on what the other left
// behind.
class TestStatistici : public QObject {
    Q_OBJECT
private slots:
    void periodsChartsAndListing();
    void enterAppliesTheYear();
};

// The rows sit on the edges of the periods asked for: a leap day, the first of a month and the
// last day of the year before. All figures are checked while the window is open, inside the
// handler given to OnModal.
void TestStatistici::periodsChartsAndListing() {
    // A viewer, the lowest rank, opens it too.
    Browser f({R(1, QDate(2024, 2, 29), 1, "D", QDate(2024, 3, 4)), R(2, QDate(2024, 2, 1), 2),
               R(3, QDate(2024, 5, 10), 1), R(4, QDate(2023, 12, 31), 1)},
              2);
    f.Open();
    const QString png = QDir(QFileInfo(f.TablePath()).path()).filePath(QStringLiteral("grafic"));
    // A failed QCOMPARE inside the handler leaves only the handler, and a handler never called
    // fails nothing. The flag is set after the last check, so it proves that all of them were
    // reached.
    bool ran = false;
    f.Desktop().OnModal(QStringLiteral("Statistici"), [&](QDialog* d) {
        auto* w = static_cast<TStatistici*>(d);
        // Rows 1, 2 and 3; row 4, dated 31.12.2023, misses the year by one day.
        QCOMPARE(w->Figures().total, 3); // this year, 2024
        QCOMPARE(w->Figures().months.size(), 12);
        // The month of February.
        w->StatPerioada->setFocus();
        QTest::keyClick(w->StatPerioada, Qt::Key_Down);
        QCOMPARE(w->StatPerioada->currentText(), QStringLiteral("Luna"));
        // The index counts from 0, so 1 is February.
        w->StatLuna->setCurrentIndex(1);
        QCOMPARE(w->Figures().total, 2);
        // Only row 1 is solved, from 29.02.2024 to 04.03.2024: 4 days across the leap day, and the
        // median of a single value is that value.
        QCOMPARE(w->Figures().months.front().medianDays, 4);
        w->StatModInr->setCurrentIndex(2);
        QCOMPARE(w->Figures().total, 1);
        // Left on, this filter would also shorten the counts below, since the rows expected there
        // are of both kinds.
        w->StatModInr->setCurrentIndex(0);
        // Two dates, the wrong way round: a notice, the figures kept.
        w->StatPerioada->setCurrentIndex(2);
        w->StatDe->setDate(QDate(2023, 12, 31));
        w->StatPana->setDate(QDate(2023, 12, 30));
        QCOMPARE(f.Desktop().Notices().size(), 1);
        QCOMPARE(f.Desktop().Notices().front().control, QStringLiteral("StatPana"));
        // Both ends belong to the period: row 4 falls on its first day and row 1 on its last, with
        // row 2 between them, which makes 3.
        w->StatPana->setDate(QDate(2024, 2, 29));
        QCOMPARE(w->Figures().total, 3);

        // Every page's charts, not only the page shown: one PNG each at the size of its area,
        // and one PDF page each.
        f.Desktop().AnswerFileName(png);
        QTest::mouseClick(w->GrafBut, Qt::LeftButton);
        const int pages = w->StatPagini->count();
        QCOMPARE(pages, 4);
        for (int p = 0; p < pages; ++p) {
            // The areas and the files are numbered from 1, the loop from 0.
            QWidget* area = Find<QWidget>(w, qPrintable(QStringLiteral("Grafice%1").arg(p + 1)));
            const QImage image(png + QStringLiteral("-%1.png").arg(p + 1));
            QVERIFY2(!image.isNull(), qPrintable(QString::number(p)));
            // The widget's size is in logical pixels, the image's in device pixels: at a ratio of
            // 2, an area of 400 x 300 gives 800 x 600.
            QCOMPARE(image.size(), area->size() * area->devicePixelRatio());
            // The equality above would also hold for a page never laid out, with a tiny area and
            // an equally tiny image.
            QVERIFY(area->width() > 300);
            // A chart was drawn there, not an empty page: more than the background's colour.
            QSet<QRgb> colours;
            // Every fourth pixel both ways, a sixteenth of the image, is enough to meet the
            // chart's colours.
            for (int y = 0; y < image.height(); y += 4)
                for (int x = 0; x < image.width(); x += 4)
                    colours.insert(image.pixel(x, y));
            QVERIFY2(colours.size() > 3, qPrintable(QString::number(p)));
        }
        QVERIFY(!QFileInfo::exists(png + QStringLiteral("-5.png")));
        // The same button writes a PDF when the chosen name ends in .pdf. Where pdfinfo is not
        // installed this part is passed over and the test goes on.
        if (witness::HasProgram(QStringLiteral("pdfinfo"))) {
            f.Desktop().AnswerFileName(png + QStringLiteral(".pdf"));
            QTest::mouseClick(w->GrafBut, Qt::LeftButton);
            const auto info = witness::Run(QStringLiteral("pdfinfo"), {png + QStringLiteral(".pdf")});
            QVERIFY2(info.out.contains("Pages:           4"), info.out.constData());
            // 842 points wide by 595 high is A4 lying on its side.
            QVERIFY2(info.out.contains("842 x 595 pts (A4)"), info.out.constData());
            // Each page under its tab's title, the charts drawn as text and lines.
            const auto text = witness::Run(QStringLiteral("pdftotext"), {png + QStringLiteral(".pdf"), "-"});
            for (const char* words :
                 {"Pe luni", "Tipuri si feluri", "Emitenti si destinatari", "Termene", "Zile pana la solutie, pe luni"})
                QVERIFY2(text.out.contains(words), words);
            // pdftotext ends each page with a form feed, so four of them mean four pages.
            QCOMPARE(text.out.count('\f'), 4);
        }

        QTest::mouseClick(w->ListBut, Qt::LeftButton);
        QCOMPARE(f.Desktop().OpenedDocuments().size(), 1);
        if (witness::HasPythonModule(QStringLiteral("xlrd"))) {
            const auto r = witness::RunPython(
                QStringLiteral("import sys,xlrd\nb=xlrd.open_workbook(sys.argv[1])\ns=b.sheet_by_index(0)\n"
                               "print(b.nsheets,s.name,s.cell_value(2,0),s.cell_value(5,0),s.cell_value(5,1))"),
                {f.Desktop().OpenedDocuments().front()});
            // xlrd counts rows and columns from 0 and gives numbers as floats: the sixth row is
            // December 2023 with its one registration, row 4, read as 1.0.
            QCOMPARE(r.out.trimmed(), QByteArray("7 Pe luni Perioada 31.12.2023 - 29.02.2024 12.2023 1.0"));
        }
        ran = true;
        QTest::mouseClick(w->CloseBut, Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>(f.Window(), "StatBut"), Qt::LeftButton);
    QVERIFY(ran);
    QVERIFY(f.Desktop().Failures().isEmpty());
}

// Enter in "Anul" takes the year and lists nothing; every count axis steps by whole numbers (an
// empty year's charts read 0 and 1). A spoiled holidays list is told, and the window opens.
void TestStatistici::enterAppliesTheYear() {
    Browser f({R(1, QDate(2024, 2, 29), 1), R(2, QDate(2023, 12, 31), 1), R(3, QDate(2023, 11, 2), 2)});
    QFile holidays(QFileInfo(f.TablePath()).absolutePath() + QStringLiteral("/Sarbatori.txt"));
    QVERIFY(holidays.open(QIODevice::WriteOnly));
    holidays.write("17.06.2024\r\nieri\r\n");
    holidays.close();
    f.Desktop().AnswerMessage(MessageResult::Ok); // the browser tells
    f.Open();
    f.Desktop().AnswerMessage(MessageResult::Ok); // and so does the statistics window
    bool ran = false;
    f.Desktop().OnModal(QStringLiteral("Statistici"), [&](QDialog* d) {
        auto* w = static_cast<TStatistici*>(d);
        // Keyboard focus takes effect only in the active window, and the typing below relies on
        // it.
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCOMPARE(w->Figures().request.from, QDate(2024, 1, 1));
        auto typeYear = [&](const char* year) {
            w->StatAn->setFocus();
            // With the old year selected, the typed digits replace it instead of being added to
            // it.
            w->StatAn->selectAll();
            QTest::keyClicks(w->StatAn, QString::fromLatin1(year));
            QTest::keyClick(w->StatAn, Qt::Key_Return);
        };
        typeYear("2023");
        QCOMPARE(w->Figures().request.from, QDate(2023, 1, 1));
        QCOMPARE(w->Figures().total, 2);
        // In a dialog, Return can also press a default button; no document opened and a window
        // still visible show that it did neither listing nor closing here.
        QVERIFY(f.Desktop().OpenedDocuments().isEmpty());
        QVERIFY(w->isVisible());
        typeYear("1999");
        QCOMPARE(w->Figures().total, 0);
        QVERIFY(f.Desktop().OpenedDocuments().isEmpty());
        for (QChartView* view : w->findChildren<QChartView*>()) {
            for (QAbstractAxis* axis : view->chart()->axes()) {
                // Axes of other types, such as categories, give null here and are skipped.
                auto* counts = qobject_cast<QValueAxis*>(axis);
                if (!counts)
                    continue;
                QCOMPARE(counts->min(), 0.0);
                QCOMPARE(counts->max(), 1.0);
                // Two ticks from 0 to 1 make one step of 1; more ticks would label fractions of a
                // registration.
                QCOMPARE(counts->tickCount(), 2);
            }
        }
        typeYear("2024");
        for (QChartView* view : w->findChildren<QChartView*>())
            for (QAbstractAxis* axis : view->chart()->axes())
                if (auto* counts = qobject_cast<QValueAxis*>(axis)) {
                    // The ticks enclose one interval fewer than their number: 0 to 4 with 5 ticks
                    // steps by 1, while 4 ticks would step by 1.33 and fail.
                    const double step = (counts->max() - counts->min()) / (counts->tickCount() - 1);
                    QVERIFY2(step >= 1 && step == std::floor(step), qPrintable(view->objectName()));
                }
        // Enter on a focused button still presses it.
        w->ListBut->setFocus();
        QTest::keyClick(w->ListBut, Qt::Key_Return);
        QCOMPARE(f.Desktop().OpenedDocuments().size(), 1);
        ran = true;
        QTest::mouseClick(w->CloseBut, Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>(f.Window(), "StatBut"), Qt::LeftButton);
    QVERIFY(ran);
    QVERIFY(f.Desktop().Failures().isEmpty());
    // One message from the browser and one from the statistics window, both checked below for the
    // same title and the same bad line.
    QCOMPARE(f.Desktop().Messages().size(), 2);
    for (const ScriptedDesktop::MessageRecord& m : f.Desktop().Messages()) {
        QCOMPARE(m.title, QStringLiteral("Zile de sarbatoare"));
        QVERIFY2(m.text.contains(QStringLiteral("linia 2: \"ieri\"")), qPrintable(m.text));
    }
}

QTEST_MAIN(TestStatistici)
#include "test_statistici.moc"
