// The register browser driven as a clerk drives it: titles clicked, criteria typed, the popup
// menu opened, Esc pressed, on small registers.
#include "register/EvidenteU.h"

#include "store/AdminSettings.h"

#include "core/NumarF.h"
#include "register/RegisterGrid.h"
#include "register/RegisterModel.h"
#include "tests/register/browser/RegisterFixture.h"
#include "tests/support/Controls.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTest>

using controls::Find;

using fixture::Browser;
using fixture::ClickTitle;
using fixture::ColumnOf;
using fixture::Row;

namespace {

// Year first, so D(2024, 1, 10) is 10.01.2024.
QDate D(int y, int m, int d) {
    return QDate(y, m, d);
}

// The register of the filter cases; today is 15.06.2024.
QList<Row> FilterRows() {
    // The default range runs from 01.01.2024 to 15.06.2024, so rows 4 (30.12.2023) and 5
    // (16.06.2024) fall just outside it and the first view holds 1, 2, 3, 6, 7. Changing a value
    // here changes the expected ids in several tests.
    QList<Row> rows;
    Row r;
    r = Row{};
    // The row that passes most criteria: issuer and issuer number begin with AB, it is solved, and
    // its answer is due on 20.06.2024.
    r.id = 1, r.nr = 1, r.date = D(2024, 1, 10), r.mod = 1, r.fel = 1, r.tipul = 1;
    r.partener = QStringLiteral("ABC SRL"), r.lin2 = QStringLiteral("AB/12");
    r.continut = QStringLiteral("Cerere privind Autorizatia"), r.destinatar = QStringLiteral("PRIMARIA");
    r.solut = QStringLiteral("D"), r.lucrare = QStringLiteral("ARHIVAT");
    r.curasp = QStringLiteral("D"), r.datarasp = D(2024, 6, 20);
    rows.append(r);
    r = Row{};
    r.id = 2, r.nr = 2, r.date = D(2024, 2, 1), r.mod = 2, r.fel = 2, r.tipul = 2;
    // XABY holds AB but does not begin with it, which tells a prefix match from a search anywhere
    // in the text.
    r.partener = QStringLiteral("XABY"), r.lin2 = QStringLiteral("12");
    r.continut = QStringLiteral("raspuns AUTORIZATIE"), r.destinatar = QStringLiteral("CONSILIU");
    // Due after 01.07.2024 but within a year of today, so the two "answer by" cases differ by this
    // row.
    r.curasp = QStringLiteral("D"), r.datarasp = D(2024, 12, 1);
    rows.append(r);
    r = Row{};
    // Shares number 12 with row 4 of the year before; the date range decides which of them a
    // search for 12 shows.
    r.id = 3, r.nr = 12, r.date = D(2024, 3, 5), r.mod = 1, r.fel = 3, r.tipul = 3;
    r.partener = QStringLiteral("AB"), r.continut = QStringLiteral("50% reducere_test");
    r.destinatar = QStringLiteral("PRIMARIA"), r.lucrare = QStringLiteral("REZOLVAT");
    r.curasp = QStringLiteral("N"), r.datarasp = D(2024, 6, 1); // a date without the flag
    rows.append(r);
    r = Row{};
    r.id = 4, r.nr = 12, r.date = D(2023, 12, 30), r.partener = QStringLiteral("ABC SRL");
    rows.append(r);
    r = Row{};
    r.id = 5, r.nr = 5, r.date = D(2024, 6, 16), r.partener = QStringLiteral("ABC SRL");
    rows.append(r);
    r = Row{};
    // Rows 6 and 7 form a pair: where row 6 has a quote, "_" or "%", row 7 has an ordinary
    // character. A criterion that treated those signs as wildcards would bring in row 7 as well,
    // since A_B and A%B would both match AXB.
    r.id = 6, r.nr = 6, r.date = D(2024, 4, 1), r.partener = QStringLiteral("O'BRIEN [X]");
    r.continut = QStringLiteral("it's \"quoted\" [a]"), r.lin2 = QStringLiteral("A_B"),
    r.lucrare = QStringLiteral("A%B");
    rows.append(r);
    r = Row{};
    r.id = 7, r.nr = 7, r.date = D(2024, 5, 1), r.partener = QStringLiteral("ALFA");
    r.continut = QStringLiteral("it s quoted a"), r.lin2 = QStringLiteral("AXB"), r.lucrare = QStringLiteral("AXB");
    rows.append(r);
    return rows;
}

// Reads the text through the grid's model and finds the column by title, so the tests do not
// depend on the order of the columns.
QString Cell(TEvidente& w, int row, const char* title) {
    return Find<RegisterGridView>(w, "SMDBGrid3")->model()->index(row, ColumnOf(title)).data().toString();
}

// One digit for each button in the order of the list below. "1111010" means that all are enabled
// except ViewPDFB and DelPdfB.
QString Enabled(TEvidente& w) {
    QString s;
    for (QWidget* b : {Find<QPushButton>(w, "AddBut"), Find<QPushButton>(w, "ModiBut"), Find<QPushButton>(w, "DelBut"),
                       Find<QPushButton>(w, "ExpBut"), Find<QPushButton>(w, "ViewPDFB"),
                       Find<QPushButton>(w, "AddPdfB"), Find<QPushButton>(w, "DelPdfB")})
        s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

// Opens the grid's popup menu as the right mouse button does; whether "Adauga Iesire" can be
// chosen.
bool PopupOffersAnswer(TEvidente& w) {
    QWidget* vp = Find<RegisterGridView>(w, "SMDBGrid3")->viewport();
    // The point (20, 5) lies in the top visible row, as a row is 17 pixels high. On an empty
    // register it hits no row.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 5), vp->mapToGlobal(QPoint(20, 5)));
    QApplication::sendEvent(vp, &event);
    // Both are read while the menu is open; an enabled action in a menu that never appeared does
    // not count as offered.
    const bool enabled = Find<QAction>(w, "AddOutB")->isEnabled() && Find<QMenu>(w, "Pop1")->isVisible();
    // An open popup would take the mouse and key events meant for the window afterwards.
    Find<QMenu>(w, "Pop1")->close();
    return enabled;
}

} // namespace

// Qt Test runs the slots in this order, and a slot with a _data partner once for each row of that
// table. Each test builds its own Browser with its own temporary folder, so no test sees the
// records or settings of another.
class TestEvidente : public QObject {
    Q_OBJECT
private slots:
    void columnTexts();
    void layout();
    void longNumbersAndContentLinesStayReadable();
    void overdueRowsAndDiacritics();
    void sortByTitle_data();
    void sortByTitle();
    void sortStatesAreKeptPerColumn();
    void availability_data();
    void availability();
    void availabilityFollowsTheCurrentRow();
    void commandsFollowTheRank_data();
    void commandsFollowTheRank();
    void gridScrollsAndSelectsWholeRows();
    void popup_data();
    void popup();
    void criteria_data();
    void criteria();
    void typingRefreshesOnEveryKey();
    void filterBoxesKeepSharpS();
    void currentRowKeptOrFirst();
    void clearSelections();
    void criteriaPersistBetweenOpenings();
    void anotherProcessChangeAppearsAtRefresh();
    void requestDuringRefreshRunsOnceMore();
    void escapeClosesTheWindow();
};

// Three rows cover the texts a cell can show: deadline flags ticked and unticked, codes inside and
// outside their lists, with and without an attachment. The second half closes and reopens the
// window to see the types list read again.
void TestEvidente::columnTexts() {
    Row a;
    a.id = 1, a.nr = 10, a.date = D(2024, 3, 1), a.mod = 1, a.fel = 2, a.tipul = 3, a.nrpag = 4;
    // The date is stored but its flag is N, so the cell must show "-" and not 01.04.2024.
    a.cuscad = QStringLiteral("N"), a.datascad = D(2024, 4, 1);
    a.curasp = QStringLiteral("D"), a.datarasp = D(2024, 6, 20);
    a.solut = QStringLiteral("N"), a.extensie = QStringLiteral(".pdf");
    a.continut = QStringLiteral("Cerere de \"acces\"");
    Row b;
    // Kind 9 and type 7 have no text: the fixture gives four types.
    b.id = 2, b.nr = 11, b.date = D(2024, 3, 2), b.mod = 2, b.fel = 9, b.tipul = 7;
    b.cuscad = QStringLiteral("D"), b.datascad = D(2024, 7, 1), b.solut = QStringLiteral("D");
    // Letters beyond ASCII must come back from the table unchanged.
    b.datasolut = D(2024, 3, 3), b.partener = QStringLiteral("ŞTEFAN ŢURCANU");
    Row c;
    c.id = 3, c.nr = 12, c.date = D(2024, 3, 3), c.mod = 0, c.fel = 4, c.tipul = 0;
    Browser f({a, b, c});
    // Attached before Open, so that the model's signals and resets are checked while the register
    // loads too.
    QAbstractItemModelTester tester(&f.Window().Rx(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.Open();
    TEvidente& w = f.Window();
    QCOMPARE(w.Rx().Count(), 3);

    QCOMPARE(Cell(w, 0, "Nr."), QStringLiteral("10"));
    QCOMPARE(Cell(w, 0, "Din data"), QStringLiteral("01.03.2024"));
    QCOMPARE(Cell(w, 0, "Mod"), QStringLiteral("intrare"));
    QCOMPARE(Cell(w, 0, "Felul"), QStringLiteral("fax"));
    QCOMPARE(Cell(w, 0, "Numar pagini"), QStringLiteral("4"));
    QCOMPARE(Cell(w, 0, "Scadenta"), QStringLiteral("-"));
    QCOMPARE(Cell(w, 0, "Raspuns"), QStringLiteral("20.06.2024"));
    QCOMPARE(Cell(w, 0, "Solutionare"), QStringLiteral("-"));
    // Code 3 is the third entry of the types list, counted from one.
    QCOMPARE(Cell(w, 0, "Tipul"), QStringLiteral("Petitie"));
    // G marks a row whose EXTENSIE is filled; row 1, without an extension, gives an empty text
    // below.
    QCOMPARE(w.Rx().Value(0, QStringLiteral("SCANARE")).toString(), QStringLiteral("G"));
    // The model's field separates its lines with a carriage return, while the tooltip checked next
    // has a line feed in its place.
    QCOMPARE(w.Rx().Value(0, QStringLiteral("HINT")).toString(), QStringLiteral("Continut:\r   Cerere de \"acces\""));
    QCOMPARE(Find<RegisterGridView>(w, "SMDBGrid3")->model()->index(0, 9).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Continut:\n   Cerere de \"acces\""));

    QCOMPARE(Cell(w, 1, "Mod"), QStringLiteral("iesire"));
    QCOMPARE(Cell(w, 1, "Scadenta"), QStringLiteral("01.07.2024"));
    QCOMPARE(Cell(w, 1, "Solutionare"), QStringLiteral("03.03.2024"));
    QCOMPARE(Cell(w, 1, "Emitent"), QStringLiteral("ŞTEFAN ŢURCANU"));
    QCOMPARE(w.Rx().Value(1, QStringLiteral("SCANARE")).toString(), QString());
    // Codes without a text show their number and leave the other rows alone.
    QCOMPARE(Cell(w, 1, "Felul"), QStringLiteral("[9]"));
    QCOMPARE(Cell(w, 1, "Tipul"), QStringLiteral("[7]"));
    // Zero is not a valid code either: counting starts at one, so it shows as a number in
    // brackets.
    QCOMPARE(Cell(w, 2, "Mod"), QStringLiteral("[0]"));
    QCOMPARE(Cell(w, 2, "Tipul"), QStringLiteral("[0]"));
    QCOMPARE(Cell(w, 2, "Felul"), QStringLiteral("scrisoare"));
    Find<RegisterGridView>(w, "SMDBGrid3")->grab(); // paints every visible cell, the marked one included

    // The types list is read at each opening: with its first line removed, code 3 shows what
    // is now the third line.
    w.CloseRegister();
    // Leaves Adresa, Petitie and Contract. The stored code stays 3 and now means Contract.
    f.Settings().tipuri.removeFirst();
    f.Open();
    QCOMPARE(Cell(w, 0, "Tipul"), QStringLiteral("Contract"));
    // Three types and the leading " * indiferent *", which is why Adresa is item 1 and not item 0.
    QCOMPARE(Find<QComboBox>(w, "Tipul")->count(), 4);
    QCOMPARE(Find<QComboBox>(w, "Tipul")->itemText(1), QStringLiteral("Adresa"));
}

namespace {
// Keeps what the view asks a cell to be drawn with.
class RecordingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // paint is const in the base class, so the list it fills has to be mutable.
    mutable QList<Qt::TextElideMode> modes;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        modes << option.textElideMode;
        QStyledItemDelegate::paint(painter, option, index);
    }
};
} // namespace

void TestEvidente::longNumbersAndContentLinesStayReadable() {
    Row a;
    // Seven digits, the longest number the column is expected to show whole.
    a.id = 1, a.nr = 2917912, a.date = D(2024, 3, 1), a.nrpag = 12;
    // The empty line between the second and third lines disappears in the cell, where two marks
    // join three parts, but it stays in the hint.
    a.continut = QStringLiteral("Prima linie\r\nA doua linie\r\n\r\nA treia");
    Browser f({a});
    f.Open();
    TEvidente& w = f.Window();
    // The content's lines joined in the cell, whole in the hint.
    QCOMPARE(Cell(w, 0, "Continut"), QString("Prima linie \u00B6 A doua linie \u00B6 A treia"));
    QCOMPARE(Find<RegisterGridView>(w, "SMDBGrid3")
                 ->model()
                 ->index(0, ColumnOf("Continut"))
                 .data(Qt::ToolTipRole)
                 .toString(),
             QString("Continut:\n   Prima linie\nA doua linie\n\nA treia"));

    // A seven-digit number fits its column; a longer one would lose its first digits.
    const int nr = ColumnOf("Nr.");
    QCOMPARE(Cell(w, 0, "Nr."), QString("2917912"));
    // The space that item views leave on each side of a text: the style's focus margin and one
    // pixel.
    const int margin = Find<RegisterGridView>(w, "SMDBGrid3")->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1;
    QVERIFY(Find<RegisterGridView>(w, "SMDBGrid3")->fontMetrics().horizontalAdvance("2917912") + 2 * margin <
            Find<RegisterGridView>(w, "SMDBGrid3")->horizontalHeader()->sectionSize(nr));
    // The view does not take ownership of a delegate. The grid is passed as the parent so that
    // both are deleted with it.
    auto* numbers = new RecordingDelegate(Find<RegisterGridView>(w, "SMDBGrid3"));
    auto* content = new RecordingDelegate(Find<RegisterGridView>(w, "SMDBGrid3"));
    Find<RegisterGridView>(w, "SMDBGrid3")->setItemDelegateForColumn(nr, numbers);
    Find<RegisterGridView>(w, "SMDBGrid3")->setItemDelegateForColumn(ColumnOf("Continut"), content);
    // Paints at once into a pixmap, so the delegates have recorded their modes before the next
    // line reads them.
    Find<RegisterGridView>(w, "SMDBGrid3")->grab();
    // Checked first because first() on an empty list is not allowed; it also proves that both
    // columns were painted.
    QVERIFY(!numbers->modes.isEmpty() && !content->modes.isEmpty());
    // A number that is too long is cut on the left and keeps its last digits; a text is cut on the
    // right and keeps its beginning.
    QCOMPARE(numbers->modes.first(), Qt::ElideLeft);
    QCOMPARE(content->modes.first(), Qt::ElideRight);
}

// Opens an empty register and compares titles, widths, default criteria and captions with fixed
// values, then walks through the filter controls with Enter. A change of a column width has to be
// repeated in the sums for the bands.
void TestEvidente::layout() {
    Browser f({});
    f.Open();
    TEvidente& w = f.Window();
    QCOMPARE(w.windowTitle(), QStringLiteral("Scriptorelia - PRIMARIA ORASULUI"));
    // Fewer than the table's 21 fields: not every field has a column of its own.
    QCOMPARE(Find<RegisterGridView>(w, "SMDBGrid3")->horizontalHeader()->count(), 17);
    QCOMPARE(Find<RegisterGridView>(w, "SMDBGrid3")->horizontalHeader()->sectionSize(ColumnOf("Emitent")), 164);
    QCOMPARE(Find<RegisterGridView>(w, "SMDBGrid3")->horizontalHeader()->sectionSize(ColumnOf("Felul")), 64);
    QCOMPARE(Find<RegisterGridView>(w, "SMDBGrid3")->RowHeight(), 17);
    auto* titles = qobject_cast<BandHeader*>(Find<RegisterGridView>(w, "SMDBGrid3")->horizontalHeader());
    QVERIFY(titles);
    // Band 0 spans "Nr." and "Din data"; band 2 the three deadlines; band 1 content to number.
    QCOMPARE(titles->BandRect(0).width(), 62 + 74);
    // A band is as wide as the columns under it: 82 + 80 + 95 gives 257 pixels.
    QCOMPARE(titles->BandRect(2).width(), 82 + 80 + 95);
    QCOMPARE(titles->BandRect(1).width(), 241 + 161 + 84);
    QCOMPARE(RegisterModel::BandTitle(0), QStringLiteral("Inregistrarea"));
    QCOMPARE(Find<QLabel>(w, "TotalAfis")->text(), QStringLiteral("0"));
    // The default range goes from the first of January of the current year to today; the answer
    // date starts a year ahead and is disabled while CuRasp is unticked.
    QCOMPARE(Find<QDateEdit>(w, "Data1")->date(), D(2024, 1, 1));
    QCOMPARE(Find<QDateEdit>(w, "Data2")->date(), D(2024, 6, 15));
    QCOMPARE(Find<QDateEdit>(w, "DataRasp")->date(), D(2025, 6, 15));
    QVERIFY(!Find<QDateEdit>(w, "DataRasp")->isEnabled());
    QCOMPARE(Find<TNumericF>(w, "Numar")->text(), QStringLiteral("0"));
    const QStringList names{"AddBut", "ModiBut", "DelBut", "ViewPDFB", "AddPdfB", "DelPdfB", "ExpBut", "Button1"};
    const QStringList captions{"&Adauga", "&Modifica",           "&Sterge",          "Arata", "A&dauga",
                               "Ster&ge", "&Listeaza Registrul", "Sterge selectiile"};
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(Find<QPushButton>(w, names[i])->text(), captions[i]);

    // Enter in a filter control moves to the next one, in the documented order.
    w.activateWindow();
    // The walk starts here and must pass through the controls in exactly the order listed below.
    Find<QDateEdit>(w, "Data1")->setFocus();
    const QStringList expected{"Data1",   "Data2",    "CuRasp",       "Restante", "ModInr",     "FelInr",
                               "Tipul",   "Numar",    "Partener",     "Lin2",     "Destinatar", "Solutionat",
                               "Lucrare", "Continut", "TextDocument", "Button1"};
    QStringList visited;
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        // The focus can sit on an inner widget without a name, so the nearest named parent stands
        // for the control.
        while (focus && focus->objectName().isEmpty())
            focus = focus->parentWidget();
        visited.append(focus ? focus->objectName() : QString());
        // No Enter after the last control: its name is already recorded, and a further key could
        // press Button1.
        if (i + 1 < expected.size())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    }
    QCOMPARE(visited, expected);
}

// The first click on a title sorts descending and the second ascending. Rows with equal values
// keep the order of date and number both times.
void TestEvidente::sortByTitle_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QList<qint64>>("firstClick");
    QTest::addColumn<QList<qint64>>("secondClick");
    // Rows (id: date, nr, issuer, type code, mode): 1: 02.01 n1 BETA Adresa(2) in; 2: 03.01 n2
    // ALFA Cerere(1) out; 3: 04.01 n3 ŞOIM Contract(4) in; 4: 05.01 n4 SAVA Petitie(3) out.
    QTest::newRow("Emitent, text") << "Emitent" << QList<qint64>{3, 4, 1, 2} << QList<qint64>{2, 1, 4, 3};
    // The codes of rows 1 to 4 are 2, 1, 4, 3, so descending gives 3, 4, 1, 2. By text it would
    // begin with Petitie, row 4.
    QTest::newRow("Tipul, by code") << "Tipul" << QList<qint64>{3, 4, 1, 2} << QList<qint64>{2, 1, 4, 3};
    // Rows 2 and 4 have mode 2, rows 1 and 3 mode 1. Descending gives 2, 4, 1, 3 and ascending 1,
    // 3, 2, 4: the pairs swap places but stay in order inside.
    QTest::newRow("Mod, by code") << "Mod" << QList<qint64>{2, 4, 1, 3} << QList<qint64>{1, 3, 2, 4};
    QTest::newRow("Din data, date") << "Din data" << QList<qint64>{4, 3, 2, 1} << QList<qint64>{1, 2, 3, 4};
    QTest::newRow("Nr., number") << "Nr." << QList<qint64>{4, 3, 2, 1} << QList<qint64>{1, 2, 3, 4};
    // A click on this title must leave the order as it was, both times.
    QTest::newRow("Scan, no sort") << "Scan" << QList<qint64>{1, 2, 3, 4} << QList<qint64>{1, 2, 3, 4};
}

namespace {

// The comment in sortByTitle_data lists these rows, and its expected orders are worked out from
// them; change both together.
QList<Row> SortRows() {
    QList<Row> rows;
    const char* issuers[] = {"BETA", "ALFA", "ŞOIM", "SAVA"};
    const int types[] = {2, 1, 4, 3};
    for (int i = 0; i < 4; ++i) {
        Row r;
        r.id = i + 1, r.nr = i + 1, r.date = D(2024, 1, 2 + i), r.mod = i % 2 ? 2 : 1, r.tipul = types[i];
        // The source text is UTF-8, and ŞOIM would be garbled if it were read as Latin-1.
        r.partener = QString::fromUtf8(issuers[i]);
        // One row has an attachment, so a sort by the Scan column would show as a changed order.
        r.extensie = i == 1 ? QStringLiteral(".pdf") : QString();
        rows.append(r);
    }
    return rows;
}

} // namespace

void TestEvidente::sortByTitle() {
    QFETCH(QString, title);
    QFETCH(QList<qint64>, firstClick);
    QFETCH(QList<qint64>, secondClick);
    Browser f(SortRows());
    QAbstractItemModelTester tester(&f.Window().Rx(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.Open();
    TEvidente& w = f.Window();
    QCOMPARE(f.Ids(), QList<qint64>({1, 2, 3, 4}));
    // Picks a row in the middle, so the checks below can tell whether the current row follows the
    // registration or stays at its position.
    w.Locate(3);
    // The byte array lives until the end of this statement, long enough for ColumnOf to read it.
    const int column = ColumnOf(title.toLatin1().constData());
    ClickTitle(w, column);
    QCOMPARE(f.Ids(), firstClick);
    // With Emitent descending, registration 3 moves from the third place to the first and must
    // still be the current one.
    QCOMPARE(w.CurrentId(), 3);
    ClickTitle(w, column);
    QCOMPARE(f.Ids(), secondClick);
    QCOMPARE(w.CurrentId(), 3);
    // The sort survives a refresh of the filter.
    w.Filtreaza();
    QCOMPARE(f.Ids(), secondClick);
}

// Clicks two columns in turn to show that each title remembers its own direction, and that closing
// the register forgets them all.
void TestEvidente::sortStatesAreKeptPerColumn() {
    Browser f(SortRows());
    f.Open();
    TEvidente& w = f.Window();
    ClickTitle(w, ColumnOf("Emitent"));
    QCOMPARE(w.Rx().ColumnSort(ColumnOf("Emitent")), RegisterModel::Descending);
    ClickTitle(w, ColumnOf("Tipul"));
    // Tipul's first click is descending: Emitent's state did not touch it.
    QCOMPARE(f.Ids(), QList<qint64>({3, 4, 1, 2}));
    QCOMPARE(w.Rx().ColumnSort(ColumnOf("Emitent")), RegisterModel::Descending);
    ClickTitle(w, ColumnOf("Emitent"));
    // This is Emitent's second click, so it sorts ascending although Tipul was clicked in between.
    QCOMPARE(f.Ids(), QList<qint64>({2, 1, 4, 3}));
    QCOMPARE(w.Rx().ColumnSort(RegisterModel::kScanColumn), RegisterModel::NoSort);
    // A new opening orders by date and number again.
    w.CloseRegister();
    f.Open();
    QCOMPARE(f.Ids(), QList<qint64>({1, 2, 3, 4}));
}

// Crosses three ranks with three states of the current row. The digits are in the order that
// Enabled builds them.
void TestEvidente::availability_data() {
    QTest::addColumn<int>("rank");
    QTest::addColumn<int>("rows"); // 0 none, 1 a row without attachment, 2 a row with one
    // AddBut ModiBut DelBut ExpBut ViewPDFB AddPdfB DelPdfB
    QTest::addColumn<QString>("enabled");
    // With a document attached, the administrator can show or delete it but not add one.
    QTest::newRow("administrator, attached") << 0 << 2 << "1111101";
    QTest::newRow("administrator, plain") << 0 << 1 << "1111010";
    QTest::newRow("administrator, empty") << 0 << 0 << "1000000";
    // An operator never gets DelBut or DelPdfB, and AddPdfB stays enabled on a row that already
    // has a document.
    QTest::newRow("operator, attached") << 1 << 2 << "1101110";
    QTest::newRow("operator, plain") << 1 << 1 << "1101010";
    QTest::newRow("operator, empty") << 1 << 0 << "1000000";
    // A viewer can list the register and show a document; nothing that changes data is enabled.
    QTest::newRow("viewer, attached") << 2 << 2 << "0001100";
    QTest::newRow("viewer, plain") << 2 << 1 << "0001000";
    // Without a current row even the listing is off, for each rank; AddBut alone remains, and not
    // for the viewer.
    QTest::newRow("viewer, empty") << 2 << 0 << "0000000";
}

void TestEvidente::availability() {
    QFETCH(int, rank);
    QFETCH(int, rows);
    QFETCH(QString, enabled);
    // The underscore is needed because register is a reserved word.
    QList<Row> register_;
    if (rows > 0) {
        Row r;
        // The date is left unset and becomes today, which lies inside the default range, so the
        // row is shown.
        r.id = 1, r.nr = 1, r.partener = QStringLiteral("X");
        r.extensie = rows == 2 ? QStringLiteral(".pdf") : QString();
        register_.append(r);
    }
    Browser f(register_, rank);
    f.Open();
    TEvidente& w = f.Window();
    QCOMPARE(Enabled(w), enabled);
    QCOMPARE(Find<QLabel>(w, "TotalAfis")->text(), QString::number(rows > 0 ? 1 : 0));
    if (rows == 0) {
        ClickTitle(w, ColumnOf("Emitent"));
        // On an empty register the click leaves the column Ascending, whereas the first click on a
        // filled one gives Descending.
        QCOMPARE(w.Rx().ColumnSort(ColumnOf("Emitent")), RegisterModel::Ascending);
        QVERIFY(!PopupOffersAnswer(w));
    }
}

void TestEvidente::availabilityFollowsTheCurrentRow() {
    Row a;
    // The extension is in capitals here: any filled extension counts as an attachment, not just
    // ".pdf".
    a.id = 1, a.nr = 1, a.date = D(2024, 2, 1), a.extensie = QStringLiteral(".PDF");
    Row b;
    b.id = 2, b.nr = 2, b.date = D(2024, 2, 2);
    Browser f({a, b}, 0);
    f.Open();
    TEvidente& w = f.Window();
    QCOMPARE(w.CurrentId(), 2); // the last row after opening
    QCOMPARE(Enabled(w), QStringLiteral("1111010"));
    Find<RegisterGridView>(w, "SMDBGrid3")->setFocus();
    // Moving to row 1, which has a document, must switch ViewPDFB and DelPdfB on and AddPdfB off
    // without a refresh.
    QTest::keyClick(Find<RegisterGridView>(w, "SMDBGrid3"), Qt::Key_Up);
    QCOMPARE(w.CurrentId(), 1);
    QCOMPARE(Enabled(w), QStringLiteral("1111101"));
}

// Unlike availability_data, every command is tried on a row that suits it, so the rank alone
// decides the digit.
void TestEvidente::commandsFollowTheRank_data() {
    QTest::addColumn<int>("rank");
    // Adauga, Adauga Iesire, Modifica, Sterge, Arata, A&dauga, Ster&ge: 1 when the rank may run it.
    QTest::addColumn<QString>("allowed");
    QTest::newRow("administrator") << 0 << "1111111";
    QTest::newRow("operator") << 1 << "1110110";
    QTest::newRow("viewer") << 2 << "0000100";
}

// Every way a command can be reached, for each rank: its button, its key, its popup item and its
// handler called directly (as any other binding would call it). A command that ran shows itself
// by asking something (the editor, a question, the file dialog) or opening a document; a refused
// one does nothing at all.
void TestEvidente::commandsFollowTheRank() {
    QFETCH(int, rank);
    QFETCH(QString, allowed);
    // Two rows, so that each command finds one it applies to: the plain one for adding a document,
    // the other for showing or deleting it. A refusal can then come from nothing but the rank.
    Row plain;
    plain.id = 1, plain.nr = 1, plain.date = D(2024, 2, 1), plain.mod = 1;
    Row attached;
    attached.id = 2, attached.nr = 2, attached.date = D(2024, 3, 1), attached.mod = 1,
    attached.extensie = QStringLiteral(".pdf");
    Browser f({plain, attached}, rank);
    // With an incoming row, these two settings make the popup offer "Adauga Iesire"; popup_data
    // shows the cases where it does not.
    f.Settings().modLucru = 0;
    f.Settings().cumulat = true;
    admin::WriteTypes(admin::TypesPath(QFileInfo(f.TablePath()).path()), f.Settings().tipuri);
    f.Open();
    TEvidente& w = f.Window();
    ScriptedDesktop& desktop = f.Desktop();
    // A dialog that nobody scripted is recorded and does not fail the test, so it can serve as the
    // sign that a command ran.
    desktop.SetFailOnUnexpected(false);
    // Grows when a command asks something or opens a document. The value is compared before and
    // after each try.
    auto asked = [&] { return desktop.Failures().size() + desktop.OpenedDocuments().size(); };

    struct Command {
        const char* name;
        qint64 row;
        QPushButton* button; // null for the popup item
        Qt::Key key;         // the underlined letter, Alt+key; 0 without one
        std::function<void()> handler;
    };
    // The order must match the digits of "allowed", which are read by the same index further down.
    const QList<Command> commands = {
        {"Adauga", 1, Find<QPushButton>(w, "AddBut"), Qt::Key_A,
         [&] { w.AddButClick(Find<QPushButton>(w, "AddBut")); }},
        {"Adauga Iesire", 1, nullptr, Qt::Key(0), [&] { w.AddButClick(Find<QAction>(w, "AddOutB")); }},
        {"Modifica", 1, Find<QPushButton>(w, "ModiBut"), Qt::Key_M, [&] { w.ModiButClick(); }},
        {"Sterge", 2, Find<QPushButton>(w, "DelBut"), Qt::Key_S, [&] { w.DelButClick(); }},
        {"Arata", 2, Find<QPushButton>(w, "ViewPDFB"), Qt::Key(0), [&] { w.ViewPDFBClick(); }},
        {"A&dauga", 1, Find<QPushButton>(w, "AddPdfB"), Qt::Key_D, [&] { w.AddPdfBClick(); }},
        {"Ster&ge", 2, Find<QPushButton>(w, "DelPdfB"), Qt::Key_G, [&] { w.DelPdfBClick(); }},
    };
    for (int i = 0; i < commands.size(); ++i) {
        const Command& c = commands[i];
        // Digit i belongs to command i: for the operator, "1110110" refuses index 3, Sterge, and
        // index 6, Ster&ge.
        const bool may = allowed.at(i) == QLatin1Char('1');
        QVERIFY(w.Locate(c.row));
        QList<std::pair<const char*, std::function<void()>>> ways;
        if (c.button) {
            // The button must already look right for the row just located, before anything is
            // pressed.
            QCOMPARE(c.button->isEnabled(), may);
            ways.append({"button", [&] { QTest::mouseClick(c.button, Qt::LeftButton); }});
        } else {
            ways.append(
                {"popup item", [&] {
                     QWidget* vp = Find<RegisterGridView>(w, "SMDBGrid3")->viewport();
                     QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 5), vp->mapToGlobal(QPoint(20, 5)));
                     QApplication::sendEvent(vp, &event);
                     // A failed check inside a lambda leaves the lambda alone, so the remaining
                     // ways are still tried.
                     QVERIFY(Find<QMenu>(w, "Pop1")->isVisible());
                     QCOMPARE(Find<QAction>(w, "AddOutB")->isEnabled(), may);
                     // Clicks the item where the menu has drawn it; on a disabled item the click
                     // must do nothing.
                     QTest::mouseClick(Find<QMenu>(w, "Pop1"), Qt::LeftButton, Qt::NoModifier,
                                       Find<QMenu>(w, "Pop1")->actionGeometry(Find<QAction>(w, "AddOutB")).center());
                     Find<QMenu>(w, "Pop1")->close();
                 }});
            // Triggers the same action without opening the menu, so the refusal cannot depend on
            // the menu having been prepared first.
            ways.append({"menu action", [&] { Find<QAction>(w, "AddOutB")->trigger(); }});
        }
        // Commands without an underlined letter carry key 0 and skip this way, which also keeps
        // the null button of the popup item from being used here.
        if (c.key)
            ways.append({"key", [&] {
                             // The underlined letter presses the button and lets it go a moment later.
                             // The editor that a scripted desktop never shows may still have taken the activation.
                             QApplication::setActiveWindow(&w);
                             QVERIFY(QTest::qWaitForWindowActive(&w));
                             QTest::keyClick(&w, c.key, Qt::AltModifier);
                             // The next way must not start while the button is still down, or its
                             // effect would be counted there.
                             QTRY_VERIFY(!c.button->isDown());
                         }});
        // Calling the handler goes past the disabled button, so the handler has to check the rank
        // itself.
        ways.append({"handler", c.handler});
        for (const auto& [way, run] : ways) {
            // Located again for each way, because the one before may have moved the current row.
            QVERIFY(w.Locate(c.row));
            const qsizetype before = asked();
            run();
            // Compares growth and not an exact number, since one command may ask more than one
            // thing.
            QVERIFY2((asked() > before) == may,
                     qPrintable(
                         QStringLiteral("%1 by %2: %3")
                             .arg(QString::fromLatin1(c.name), QString::fromLatin1(way), may ? "did not run" : "ran")));
        }
    }
    // A double click on a row runs no command, for any rank.
    const qsizetype before = asked();
    QTest::mouseDClick(Find<RegisterGridView>(w, "SMDBGrid3")->viewport(), Qt::LeftButton, Qt::NoModifier,
                       QPoint(20, 5));
    QCOMPARE(asked(), before);
    // The dialogs went unanswered, so even the commands that ran have added and deleted nothing.
    QCOMPARE(f.Ids(), (QList<qint64>{1, 2}));
}

// The grid lays its rows out by arithmetic: the current row in view, scrolling by rows, clicks
// and keys that pick whole rows, the titles following a horizontal scroll.
void TestEvidente::gridScrollsAndSelectsWholeRows() {
    QList<Row> rows;
    for (int i = 1; i <= 300; ++i) {
        Row r;
        // Integer division puts up to three rows on one day, and row 300 on 10.04.2024. All lie
        // inside the default range, and the number orders the rows of one day.
        r.id = i, r.nr = i, r.date = D(2024, 1, 1).addDays(i / 3), r.partener = QStringLiteral("P%1").arg(i);
        rows << r;
    }
    Browser f(rows);
    f.Open();
    TEvidente& w = f.Window();
    RegisterGridView* grid = Find<RegisterGridView>(w, "SMDBGrid3");
    QWidget* vp = grid->viewport();
    const int visible = grid->VisibleRows();
    // The sums below need a grid that shows several rows but not all of them.
    QVERIFY(visible > 3 && visible < 300);
    // Rows count from zero, so this is the last of 300.
    QCOMPARE(w.CurrentRow(), 299);
    // The bar counts rows and not pixels: with 20 visible rows it would stop at 280, where the
    // last row is at the bottom.
    QCOMPARE(grid->verticalScrollBar()->maximum(), 300 - visible);
    QVERIFY(vp->rect().contains(grid->visualRect(grid->currentIndex())));

    // A click picks the row under the mouse, all its cells.
    const QModelIndex clicked = grid->indexAt(QPoint(10, 2 * grid->RowHeight() + 3));
    // The grid is scrolled to its end, so its top row is 300 - visible. The point is at height 2 *
    // 17 + 3 = 37, inside the third visible row, hence + 2.
    QCOMPARE(clicked.row(), 300 - visible + 2);
    QTest::mouseClick(vp, Qt::LeftButton, Qt::NoModifier, QPoint(10, 2 * grid->RowHeight() + 3));
    QCOMPARE(w.CurrentRow(), clicked.row());
    QCOMPARE(grid->selectionModel()->selectedIndexes().size(), RegisterModel::kColumnCount);
    QVERIFY(grid->selectionModel()->isRowSelected(clicked.row(), {}));

    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_PageUp);
    // A page is one row less than what is visible, so one row of the old page stays in view.
    QCOMPARE(w.CurrentRow(), clicked.row() - (visible - 1));
    QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(w.CurrentRow(), 0);
    QCOMPARE(grid->verticalScrollBar()->value(), 0);
    // Height 3 is inside the top row, which must be the first registration after the jump.
    QCOMPARE(Cell(w, grid->indexAt(QPoint(10, 3)).row(), "Emitent"), QStringLiteral("P1"));
    QTest::keyClick(grid, Qt::Key_Up); // stays on the first row
    QCOMPARE(w.CurrentRow(), 0);
    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(w.CurrentRow(), 299);
    QCOMPARE(w.CurrentId(), 300);

    // Scrolled to the right, the titles move with the cells.
    grid->resize(400, grid->height());
    // Lets the resize reach the grid, so the scroll ranges fit the narrower width before scrollTo
    // uses them.
    QApplication::processEvents();
    const int column = ColumnOf("Continut");
    grid->scrollTo(grid->model()->index(299, column));
    QVERIFY(grid->horizontalScrollBar()->value() > 0);
    // The cell and its title must start at the same x; if the header did not follow the scroll,
    // the two would differ by the scrolled distance.
    QCOMPARE(grid->visualRect(grid->model()->index(299, column)).left(),
             grid->horizontalHeader()->sectionViewportPosition(column));
    QVERIFY(vp->rect().contains(grid->visualRect(grid->model()->index(299, column)).topLeft()));
}

// "Adauga Iesire" needs three things at once: modLucru 0, cumulat on and an incoming row, mode 1.
// The first case has them all, and each of the others breaks just one.
void TestEvidente::popup_data() {
    QTest::addColumn<int>("modLucru");
    QTest::addColumn<bool>("cumulat");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("offered");
    QTest::newRow("single, cumulative, incoming") << 0 << true << 1 << true;
    QTest::newRow("outgoing row") << 0 << true << 2 << false;
    QTest::newRow("cumulative off") << 0 << false << 1 << false;
    QTest::newRow("separate registers") << 1 << true << 1 << false;
}

void TestEvidente::popup() {
    QFETCH(int, modLucru);
    QFETCH(bool, cumulat);
    QFETCH(int, mode);
    QFETCH(bool, offered);
    Row r;
    r.id = 1, r.nr = 1, r.mod = mode;
    // Rank 1, the operator, may answer, so a refusal here comes from the settings or from the row.
    Browser f({r}, 1);
    // Set before Open; the window was built over this same settings object.
    f.Settings().modLucru = modLucru;
    f.Settings().cumulat = cumulat;
    f.Open();
    QCOMPARE(PopupOffersAnswer(f.Window()), offered);
}

namespace {

// One criterion as the clerk sets it: "Partener=text" types text, "ModInr#2" chooses item 2,
// "Data1@01.02.2024" picks a date, "CuRasp!" ticks the box.
void Apply(TEvidente& w, const QString& step) {
    // The first of the four signs splits the step, and the rest belongs to the value:
    // "Lucrare=A%B" gives Lucrare and A%B. Each step must contain one of the signs.
    const qsizetype at = step.indexOf(QRegularExpression(QStringLiteral("[=#@!]")));
    const QString name = step.left(at);
    const QChar op = step.at(at);
    const QString value = step.mid(at + 1);
    QWidget* control = Find(w, name);
    if (op == QLatin1Char('=')) {
        // Keys for a combo box go to its inner edit line, where a clerk's typing lands.
        QWidget* target = control;
        if (auto* c = qobject_cast<QComboBox*>(control))
            target = c->lineEdit();
        target->setFocus();
        // The number box starts with 0; selecting it makes the typed digits replace it.
        if (auto* numeric = qobject_cast<TNumericF*>(control))
            numeric->selectAll();
        // Sends the text key by key, so the filter goes through each shorter text as well: "AB"
        // passes through "A".
        QTest::keyClicks(target, value);
    } else if (op == QLatin1Char('#')) {
        // Item 0 is " * indiferent *", so for these lists item 2 is the second real choice.
        qobject_cast<QComboBox*>(control)->setCurrentIndex(value.toInt());
    } else if (op == QLatin1Char('@')) {
        qobject_cast<QDateEdit*>(control)->setDate(QDate::fromString(value, QStringLiteral("dd.MM.yyyy")));
    } else {
        // Clicks six pixels from the left edge, on the box itself. The middle of a wide check box
        // can lie beyond its text, where a click has no effect.
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(6, control->height() / 2));
    }
}

} // namespace

// Each case lists the steps for Apply and the ids left, in the order of date and number. Unless a
// step moves the dates, rows 4 and 5 stay outside the range whatever else they match.
void TestEvidente::criteria_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("initial: this year to today") << QStringList{} << QList<qint64>{1, 2, 3, 6, 7};
    QTest::newRow("from") << QStringList{"Data1@01.02.2024"} << QList<qint64>{2, 3, 6, 7};
    QTest::newRow("to") << QStringList{"Data2@01.03.2024"} << QList<qint64>{1, 2};
    // Row 4 comes first because the order is by date: 30.12.2023 is before all the others.
    QTest::newRow("previous year") << QStringList{"Data1@01.12.2023"} << QList<qint64>{4, 1, 2, 3, 6, 7};
    // Row 1 is due on 20.06 and passes. Row 2 is due on 01.12, too late, and row 3 has a date but
    // not the flag, so it does not count.
    QTest::newRow("answer by") << QStringList{"CuRasp!", "DataRasp@01.07.2024"} << QList<qint64>{1};
    // The answer date stays at its default, 15.06.2025, which lets row 2 in too.
    QTest::newRow("answer by, a year ahead") << QStringList{"CuRasp!"} << QList<qint64>{1, 2};
    QTest::newRow("mode iesire") << QStringList{"ModInr#2"} << QList<qint64>{2};
    QTest::newRow("kind e-mail") << QStringList{"FelInr#3"} << QList<qint64>{3};
    QTest::newRow("type Adresa") << QStringList{"Tipul#2"} << QList<qint64>{2};
    // Row 4 also has number 12 but belongs to the year before; the next case widens the dates and
    // finds both.
    QTest::newRow("number 12") << QStringList{"Numar=12"} << QList<qint64>{3};
    QTest::newRow("number 12 over two years") << QStringList{"Data1@01.12.2023", "Numar=12"} << QList<qint64>{4, 3};
    // Zero means that no number is asked for, not a search for number 0.
    QTest::newRow("number 0") << QStringList{"Numar=0"} << QList<qint64>{1, 2, 3, 6, 7};
    // The box turns the text into AB. ABC SRL and AB begin with it; XABY just contains it.
    QTest::newRow("issuer prefix, typed in lower case") << QStringList{"Partener=ab"} << QList<qint64>{1, 3};
    QTest::newRow("issuer number prefix") << QStringList{"Lin2=AB"} << QList<qint64>{1};
    QTest::newRow("content, any case, anywhere") << QStringList{"Continut=autoriz"} << QList<qint64>{1, 2};
    // Content made of blanks is no criterion, so all five rows stay.
    QTest::newRow("content blank") << QStringList{"Continut=   "} << QList<qint64>{1, 2, 3, 6, 7};
    QTest::newRow("recipient") << QStringList{"Destinatar#1"} << QList<qint64>{2}; // CONSILIU sorts first
    // Rows that never set solut carry the default N and count as not solved.
    QTest::newRow("solved NU") << QStringList{"Solutionat#2"} << QList<qint64>{2, 3, 6, 7};
    QTest::newRow("solved DA") << QStringList{"Solutionat#1"} << QList<qint64>{1};
    QTest::newRow("resolution") << QStringList{"Lucrare=REZOLVAT"} << QList<qint64>{3};
    QTest::newRow("resolution is whole, not a prefix") << QStringList{"Lucrare=REZ"} << QList<qint64>{};
    // Criteria narrow each other: the issuer leaves 1 and 3, the mode keeps both, and the content
    // leaves 1.
    QTest::newRow("together") << QStringList{"Partener=AB", "ModInr#1", "Continut=autoriz"} << QList<qint64>{1};
    QTest::newRow("together, nothing") << QStringList{"Partener=AB", "ModInr#2"} << QList<qint64>{};
    // Typed texts are values: quotes, brackets, "%" and "_" match themselves.
    QTest::newRow("quote and bracket in issuer") << QStringList{"Partener=O'BRIEN ["} << QList<qint64>{6};
    QTest::newRow("quotes in content") << QStringList{"Continut=\"quoted\" [a]"} << QList<qint64>{6};
    // Row 6 has "it's" and row 7 "it s", so an apostrophe that was dropped or changed on the way
    // would show here.
    QTest::newRow("apostrophe in content") << QStringList{"Continut='s"} << QList<qint64>{6};
    QTest::newRow("percent in content") << QStringList{"Continut=%"} << QList<qint64>{3};
    // Row 3 contains "reducere_test", where e_t stands letter for letter.
    QTest::newRow("underscore in content") << QStringList{"Continut=e_t"} << QList<qint64>{3};
    // As a wildcard the sign would also let in AB/12 of row 1 and AXB of row 7.
    QTest::newRow("underscore in issuer number") << QStringList{"Lin2=A_"} << QList<qint64>{6};
    // No issuer begins with a percent sign; as a wildcard it would have matched them all.
    QTest::newRow("percent in issuer") << QStringList{"Partener=%"} << QList<qint64>{};
    QTest::newRow("percent in resolution") << QStringList{"Lucrare=A%B"} << QList<qint64>{6};
    QTest::newRow("bracket in resolution") << QStringList{"Lucrare=[A]"} << QList<qint64>{};
}

// Applies the steps to a newly opened window and compares the result in three places: the model's
// ids, the total label and the grid's row count.
void TestEvidente::criteria() {
    QFETCH(QStringList, steps);
    QFETCH(QList<qint64>, ids);
    Browser f(FilterRows());
    // Checks the model's rules through all the refreshes that the steps cause.
    QAbstractItemModelTester tester(&f.Window().Rx(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.Open();
    TEvidente& w = f.Window();
    w.activateWindow();
    for (const QString& step : steps)
        Apply(w, step);
    QCOMPARE(f.Ids(), ids);
    QCOMPARE(Find<QLabel>(w, "TotalAfis")->text(), QString::number(ids.size()));
    QCOMPARE(Find<RegisterGridView>(w, "SMDBGrid3")->model()->rowCount(), int(ids.size()));
}

void TestEvidente::typingRefreshesOnEveryKey() {
    Browser f(FilterRows());
    f.Open();
    TEvidente& w = f.Window();
    // Created after Open, so the refresh done at opening is not counted.
    QSignalSpy refreshed(&w, &TEvidente::Refreshed);
    QLineEdit* edit = Find<QComboBox>(w, "Partener")->lineEdit();
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A);
    QCOMPARE(refreshed.count(), 1);
    // ABC SRL, AB and ALFA begin with A. Row 5 would match too, but it is dated tomorrow.
    QCOMPARE(f.Ids(), QList<qint64>({1, 3, 7}));
    QTest::keyClick(edit, Qt::Key_B);
    QCOMPARE(refreshed.count(), 2);
    QCOMPARE(f.Ids(), QList<qint64>({1, 3})); // not XABY, which holds AB further on
    // The box must hold just what was typed; completing AB to ABC SRL from the list would change
    // the filter.
    QCOMPARE(Find<QComboBox>(w, "Partener")->currentText(), QStringLiteral("AB"));
}

// The filter boxes turn letters upper case by the editor's rule: a letter whose capital is longer
// (the German sharp s) stays as typed.
void TestEvidente::filterBoxesKeepSharpS() {
    Browser f(FilterRows());
    f.Open();
    TEvidente& w = f.Window();
    auto* partener = Find<QComboBox>(w, "Partener");
    QVERIFY(partener);
    // Both kinds of box are tried: a plain edit line and the one inside an editable combo box.
    for (QLineEdit* edit : {Find<QLineEdit>(w, "Lin2"), partener->lineEdit()}) {
        QVERIFY(edit);
        edit->setFocus();
        // The letters travel as the text of the event, since these characters have no simple key
        // code. QString::toUpper would turn the sharp s into SS and make the text one letter
        // longer.
        for (QChar ch : QStringLiteral("\u0103s\u00df"))
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QCOMPARE(edit->text(), QStringLiteral("\u0102S\u00df"));
    }
}

void TestEvidente::currentRowKeptOrFirst() {
    Browser f(FilterRows());
    f.Open();
    TEvidente& w = f.Window();
    QCOMPARE(w.CurrentId(), 7); // last row after opening
    QVERIFY(w.Locate(3));
    // Rows 1, 3, 6 and 7 have mode 1, so registration 3 is still shown and stays current.
    Apply(w, QStringLiteral("ModInr#1"));
    QCOMPARE(w.CurrentId(), 3);
    Apply(w, QStringLiteral("Continut=autoriz"));
    QCOMPARE(f.Ids(), QList<qint64>({1}));
    QCOMPARE(w.CurrentId(), 1); // 3 no longer passes: the first row
    // The content criterion still applies, so of the outgoing rows just number 2, with
    // AUTORIZATIE, is left and becomes current.
    Apply(w, QStringLiteral("ModInr#2"));
    QCOMPARE(f.Ids(), QList<qint64>({2}));
    QCOMPARE(w.CurrentId(), 2);
    Apply(w, QStringLiteral("Partener=ZZ"));
    // With no rows shown there is no current registration, which is reported as -1.
    QCOMPARE(w.CurrentId(), -1);
    QCOMPARE(Find<QLabel>(w, "TotalAfis")->text(), QStringLiteral("0"));
}

void TestEvidente::clearSelections() {
    Browser f(FilterRows());
    f.Open();
    TEvidente& w = f.Window();
    // Sets the dates, the lists, the texts and the tick box away from their defaults, so a control
    // that the reset forgets is noticed below.
    for (const char* step :
         {"Data1@01.02.2024", "Data2@01.03.2024", "CuRasp!", "ModInr#1", "FelInr#2", "Tipul#3", "Numar=12",
          "Partener=AB", "Lin2=A", "Continut=x", "Destinatar#1", "Solutionat#1", "Lucrare=A"})
        Apply(w, QString::fromLatin1(step));
    QCOMPARE(f.Ids(), QList<qint64>{});
    // Starts counting here, after the many refreshes that the steps caused.
    QSignalSpy refreshed(&w, &TEvidente::Refreshed);
    QTest::mouseClick(Find<QPushButton>(w, "Button1"), Qt::LeftButton);
    QCOMPARE(refreshed.count(), 1); // the resets refresh once, together
    for (QComboBox* c : {Find<QComboBox>(w, "ModInr"), Find<QComboBox>(w, "FelInr"), Find<QComboBox>(w, "Tipul"),
                         Find<QComboBox>(w, "Destinatar"), Find<QComboBox>(w, "Solutionat")})
        QCOMPARE(c->currentText(), QStringLiteral(" * indiferent *"));
    // The reset leaves the number box empty, while a newly opened window shows 0; both mean no
    // number.
    QCOMPARE(Find<TNumericF>(w, "Numar")->text(), QString());
    QCOMPARE(Find<QComboBox>(w, "Partener")->currentText(), QString());
    QCOMPARE(Find<QComboBox>(w, "Lucrare")->currentText(), QString());
    QCOMPARE(Find<QLineEdit>(w, "Lin2")->text(), QString());
    QCOMPARE(Find<QLineEdit>(w, "Continut")->text(), QString());
    QVERIFY(!Find<QCheckBox>(w, "CuRasp")->isChecked());
    QVERIFY(!Find<QDateEdit>(w, "DataRasp")->isEnabled());
    QCOMPARE(Find<QDateEdit>(w, "Data1")->date(), D(2024, 1, 1));
    QCOMPARE(Find<QDateEdit>(w, "Data2")->date(), D(2024, 6, 15));
    QCOMPARE(Find<QDateEdit>(w, "DataRasp")->date(), D(2024, 7, 15)); // one month ahead, not twelve
    QCOMPARE(f.Ids(), QList<qint64>({1, 2, 3, 6, 7}));
}

// Separates what a second opening keeps from what it resets, and checks that the lists are built
// again from the table. The new row and the new type are added while the register is closed.
void TestEvidente::criteriaPersistBetweenOpenings() {
    Browser f(FilterRows());
    f.Open();
    TEvidente& w = f.Window();
    for (const char* step : {"Data1@01.02.2024", "ModInr#1", "FelInr#3", "Solutionat#2", "Partener=AB", "Lin2=X",
                             "Continut=50", "Lucrare=REZOLVAT", "Tipul#3", "Destinatar#2"})
        Apply(w, QString::fromLatin1(step));
    // Nothing passes all the criteria together, so any row shown after reopening proves that some
    // of them were dropped.
    QCOMPARE(f.Ids(), QList<qint64>{});
    w.hide();
    w.CloseRegister();
    QVERIFY(!w.Rx().IsOpen());

    // Passes the criteria that are kept, mode 1, kind 3 and unsolved, and brings an issuer, a
    // recipient and a resolution that the lists did not have.
    Row extra;
    extra.id = 8, extra.nr = 8, extra.date = D(2024, 6, 1), extra.mod = 1, extra.fel = 3;
    extra.partener = QStringLiteral("NOU EMITENT"), extra.destinatar = QStringLiteral("ALT DESTINATAR");
    extra.lucrare = QStringLiteral("CLASAT");
    fixture::AddRows(f.TablePath(), {extra});
    f.Settings().tipuri.append(QStringLiteral("Decizie"));
    f.Open();
    // Kept: dates, mode, kind, solved. Reset: the lists and the texts.
    QCOMPARE(Find<QDateEdit>(w, "Data1")->date(), D(2024, 2, 1));
    QCOMPARE(Find<QComboBox>(w, "ModInr")->currentIndex(), 1);
    QCOMPARE(Find<QComboBox>(w, "FelInr")->currentIndex(), 3);
    QCOMPARE(Find<QComboBox>(w, "Solutionat")->currentIndex(), 2);
    QCOMPARE(Find<QComboBox>(w, "Partener")->currentText(), QString());
    QCOMPARE(Find<QLineEdit>(w, "Lin2")->text(), QString());
    QCOMPARE(Find<QLineEdit>(w, "Continut")->text(), QString());
    QCOMPARE(Find<QComboBox>(w, "Lucrare")->currentText(), QString());
    QCOMPARE(Find<QComboBox>(w, "Tipul")->currentIndex(), 0);
    // Four types, the added Decizie and the leading " * indiferent *" make six.
    QCOMPARE(Find<QComboBox>(w, "Tipul")->count(), 6);
    QCOMPARE(Find<QComboBox>(w, "Destinatar")->currentIndex(), 0);
    QStringList issuers;
    for (int i = 0; i < Find<QComboBox>(w, "Partener")->count(); ++i)
        issuers.append(Find<QComboBox>(w, "Partener")->itemText(i));
    // Each issuer once and in order, although ABC SRL occurs in three rows. The list is not
    // limited to the dates shown.
    QCOMPARE(issuers, QStringList({"AB", "ABC SRL", "ALFA", "NOU EMITENT", "O'BRIEN [X]", "XABY"}));
    QStringList recipients;
    for (int i = 0; i < Find<QComboBox>(w, "Destinatar")->count(); ++i)
        recipients.append(Find<QComboBox>(w, "Destinatar")->itemText(i));
    // Rows without a recipient add no blank item.
    QCOMPARE(recipients, QStringList({" * indiferent *", "ALT DESTINATAR", "CONSILIU", "PRIMARIA"}));
    QCOMPARE(Find<QComboBox>(w, "Lucrare")->count(), 5); // A%B, ARHIVAT, AXB, CLASAT, REZOLVAT
    // From 01.02.2024 on, mode 1, kind 3 and unsolved leave rows 3 and 8.
    QCOMPARE(f.Ids(), QList<qint64>({3, 8}));
}

// A second program changes the same table while the window is open. The window must keep its old
// view until it refreshes, then show an update, a deletion and an addition together.
void TestEvidente::anotherProcessChangeAppearsAtRefresh() {
    Browser f(FilterRows());
    f.Open();
    TEvidente& w = f.Window();
    QCOMPARE(f.Ids(), QList<qint64>({1, 2, 3, 6, 7}));
    // The helper program is expected in the same folder as the test's own executable.
    const QString station = QCoreApplication::applicationDirPath() + QStringLiteral("/browser_station");
    QProcess p;
    p.start(station, {f.TablePath(), QStringLiteral("STAŢIA DOI")});
    // Also false when the program could not be started, so a helper that was not built fails here.
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 0);
    // Nothing changes on screen until the next refresh.
    QCOMPARE(f.Ids(), QList<qint64>({1, 2, 3, 6, 7}));
    w.Filtreaza();
    // 2 moved out of the year in place, 6 deleted, 9 appended.
    QCOMPARE(f.Ids(), QList<qint64>({1, 3, 7, 9}));
    // Index 3 is registration 9, the one added. Its issuer is the name given on the command line,
    // so the accented letter survived both processes and the table.
    QCOMPARE(w.Rx().Value(3, QStringLiteral("PARTENER")).toString(), QStringLiteral("STAŢIA DOI"));
    QCOMPARE(Find<QLabel>(w, "TotalAfis")->text(), QStringLiteral("4"));
}

// A refresh lets events through while it runs, so typing can ask for another one in the middle.
// The test types at that moment and checks that the request waits for the end of the first refresh
// and then runs once.
void TestEvidente::requestDuringRefreshRunsOnceMore() {
    Browser f(FilterRows());
    f.Open();
    TEvidente& w = f.Window();
    QSignalSpy refreshed(&w, &TEvidente::Refreshed);
    QStringList events;
    const QMetaObject::Connection started =
        QObject::connect(&w, &TEvidente::RefreshStarted, &w, [&] { events << QStringLiteral("start"); });
    const QMetaObject::Connection ended =
        QObject::connect(&w, &TEvidente::Refreshed, &w, [&] { events << QStringLiteral("end"); });
    int probes = 0;
    // Stays at -1 if the probe never runs, so the comparison with 0 below also proves that it did.
    int nestedRefreshes = -1;
    const QMetaObject::Connection probe = QObject::connect(&w, &TEvidente::RefreshLettingMessagesThrough, &w, [&] {
        // The second refresh sends the same signal; typing again there would ask for a third.
        if (probes++ > 0)
            return;
        // A key typed while the first refresh runs.
        QTest::keyClicks(Find<QLineEdit>(w, "Continut"), QStringLiteral("autoriz"));
        // Seven keys have been handled by now, and none of them may have finished a refresh of its
        // own.
        nestedRefreshes = int(refreshed.count());
    });
    Apply(w, QStringLiteral("ModInr#1"));
    // The three handlers use local variables, and the last part of the test counts with the spy
    // alone.
    QObject::disconnect(probe);
    QObject::disconnect(started);
    QObject::disconnect(ended);
    QCOMPARE(nestedRefreshes, 0); // no refresh ran inside the first one
    // One refresh for the mode and one for all seven keys together, not eight.
    QCOMPARE(refreshed.count(), 2);
    // The folded requests ran after the first refresh, never inside it.
    QCOMPARE(events, QStringList({"start", "end", "start", "end"}));
    QCOMPARE(f.Ids(), QList<qint64>({1}));
    QCOMPARE(Find<QLabel>(w, "TotalAfis")->text(), QStringLiteral("1"));
    // Nothing is left pending: the next request refreshes at once, and once.
    w.Filtreaza();
    QCOMPARE(refreshed.count(), 3);
    QCOMPARE(f.Ids(), QList<qint64>({1}));
}

void TestEvidente::escapeClosesTheWindow() {
    Browser f(FilterRows());
    bool sawRows = false;
    // The script has to be registered before ShowRegister, which runs the window as a modal dialog
    // and returns when it has closed.
    f.Desktop().OnModal(QStringLiteral("Evidente"), [&](QDialog* d) {
        auto* w = static_cast<TEvidente*>(d);
        // Kept in a variable and checked outside, because a failed check inside the script would
        // return before Esc is sent and leave the dialog open.
        sawRows = w->Rx().Count() == 5 && w->CurrentId() == 7;
        // Sent to the grid, which must let Esc through to the window.
        QTest::keyClick(Find<RegisterGridView>(*w, "SMDBGrid3"), Qt::Key_Escape);
    });
    f.Window().ShowRegister();
    QVERIFY(sawRows);
    QVERIFY(!f.Window().isVisible());
    QVERIFY(!f.Window().Rx().IsOpen());
    // Esc gives the result 2, not the 0 of QDialog::Rejected.
    QCOMPARE(f.Window().result(), 2);
}

// Today is Saturday 15.06.2024; the holidays list makes Monday 17.06 a day off.
void TestEvidente::overdueRowsAndDiacritics() {
    // Five rows for five cases: overdue, due soon, solved, due later and overdue from last year.
    // The texts mix letters with and without diacritics for the searches further down.
    QList<Row> rows;
    Row r;
    r.id = 1, r.nr = 1, r.date = D(2024, 3, 1), r.partener = QStringLiteral("ŞCOALA NR 1");
    r.continut = QStringLiteral("Şedinţa consiliului"), r.cuscad = QStringLiteral("D"), r.datascad = D(2024, 6, 14);
    rows.append(r);
    r = Row{};
    // The answer is due on Monday 17.06, which the holidays file turns into a day off.
    r.id = 2, r.nr = 2, r.date = D(2024, 3, 2), r.partener = QStringLiteral("SCOALA GIMNAZIALA");
    r.continut = QStringLiteral("sedinta"), r.curasp = QStringLiteral("D"), r.datarasp = D(2024, 6, 17);
    r.datascad = D(2024, 1, 1); // a date without the flag
    rows.append(r);
    r = Row{};
    // Its deadline passed on 01.06, but the registration is solved and must not be marked.
    r.id = 3, r.nr = 3, r.date = D(2024, 3, 3), r.cuscad = QStringLiteral("D"), r.datascad = D(2024, 6, 1);
    r.solut = QStringLiteral("D"), r.datasolut = D(2024, 6, 10), r.partener = QStringLiteral("ŞCOALA NR 2");
    rows.append(r);
    r = Row{};
    // Tuesday 18.06 is the first working day after today, so Friday 21.06 is the fourth.
    r.id = 4, r.nr = 4, r.date = D(2024, 3, 4), r.curasp = QStringLiteral("D"), r.datarasp = D(2024, 6, 21);
    rows.append(r);
    r = Row{};
    r.id = 5, r.nr = 9, r.date = D(2023, 12, 1), r.cuscad = QStringLiteral("D"), r.datascad = D(2023, 12, 30);
    rows.append(r); // last year's: outside the default date range
    Browser f(rows);
    // The list lies beside the table in the data folder and is written before Open, so it is there
    // when the rows are loaded.
    QFile holidays(QFileInfo(f.TablePath()).absolutePath() + QStringLiteral("/Sarbatori.txt"));
    QVERIFY(holidays.open(QIODevice::WriteOnly));
    holidays.write("17.06.2024\r\n");
    holidays.close();
    QAbstractItemModelTester tester(&f.Window().Rx(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.Open();
    TEvidente& w = f.Window();
    QAbstractItemModel* m = Find<RegisterGridView>(w, "SMDBGrid3")->model();
    // Returns the bare variant, so that a row without a colour of its own can be told from a
    // coloured one.
    auto colour = [&](int row) { return m->index(row, ColumnOf("Emitent")).data(Qt::ForegroundRole); };
    auto tip = [&](int row, const char* title) {
        return m->index(row, ColumnOf(title)).data(Qt::ToolTipRole).toString();
    };
    QCOMPARE(f.Ids(), QList<qint64>({1, 2, 3, 4}));
    QCOMPARE(colour(0).value<QColor>(), QColor(0xC0, 0x00, 0x00)); // Friday's deadline has passed
    // From 14.06 to 15.06 is one day, with the singular "zi".
    QCOMPARE(tip(0, "Scadenta"), QStringLiteral("Termen depasit cu 1 zi"));
    QCOMPARE(colour(1).value<QColor>(), QColor(0xB8, 0x6E, 0x00)); // the holiday moves it to Tuesday
    // Counted to the moved date: from Saturday 15.06 to Tuesday 18.06 is three days.
    QCOMPARE(tip(1, "Raspuns"), QStringLiteral("Termen peste 3 zile"));
    QVERIFY(tip(1, "Scadenta").startsWith(QStringLiteral("Continut:"))); // unticked: the row's hint
    QVERIFY(!colour(2).isValid());                                       // solved
    QVERIFY(!colour(3).isValid());                                       // the fourth working day
    // The hint counts calendar days, 21 - 15 = 6, while the colour goes by working days.
    QCOMPARE(tip(3, "Raspuns"), QStringLiteral("Termen peste 6 zile"));

    // "Restante" keeps the overdue ones and combines with the typed criteria, which ignore
    // the diacritics.
    QTest::mouseClick(Find<QCheckBox>(w, "Restante"), Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, Find<QCheckBox>(w, "Restante")->height() / 2));
    QVERIFY(Find<QCheckBox>(w, "Restante")->isChecked());
    QCOMPARE(f.Ids(), QList<qint64>({1}));
    QCOMPARE(Find<QLabel>(w, "TotalAfis")->text(), QStringLiteral("1"));
    QTest::mouseClick(Find<QCheckBox>(w, "Restante"), Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, Find<QCheckBox>(w, "Restante")->height() / 2));
    QCOMPARE(f.Ids(), QList<qint64>({1, 2, 3, 4}));
    Find<QComboBox>(w, "Partener")->lineEdit()->setFocus();
    // Typed in lower case and without diacritics, it finds ŞCOALA NR 1 and ŞCOALA NR 2. SCOALA
    // GIMNAZIALA fails at the letter after the space.
    QTest::keyClicks(Find<QComboBox>(w, "Partener")->lineEdit(), QStringLiteral("scoala n"));
    QCOMPARE(f.Ids(), QList<qint64>({1, 3}));
    // Emptied so that the content is tried without the issuer.
    Find<QComboBox>(w, "Partener")->setEditText(QString());
    Find<QLineEdit>(w, "Continut")->setFocus();
    // These letters have a comma below, while row 1 is stored with cedillas and row 2 with plain
    // letters; the search must treat all three spellings alike.
    for (const QChar ch : QStringLiteral("ȘEDINȚA")) // letters beyond ASCII, as a keyboard types them
        QTest::sendKeyEvent(QTest::Click, Find<QLineEdit>(w, "Continut"), Qt::Key_unknown, QString(ch), Qt::NoModifier);
    QCOMPARE(Find<QLineEdit>(w, "Continut")->text(), QStringLiteral("ȘEDINȚA"));
    QCOMPARE(f.Ids(), QList<qint64>({1, 2}));
    QTest::mouseClick(Find<QCheckBox>(w, "Restante"), Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, Find<QCheckBox>(w, "Restante")->height() / 2));
    // Rows 1 and 2 match the content, and of these row 1 alone is overdue.
    QCOMPARE(f.Ids(), QList<qint64>({1}));
    // "Sterge selectiile" clears it with the rest.
    QTest::mouseClick(Find<QPushButton>(w, "Button1"), Qt::LeftButton);
    QVERIFY(!Find<QCheckBox>(w, "Restante")->isChecked());
    QCOMPARE(f.Ids(), QList<qint64>({1, 2, 3, 4}));

    // Opened from the main window's panel: "Restante" ticked and the dates widened to the
    // oldest overdue registration.
    w.hide();
    // ShowOverdue opens the register itself, so the earlier opening is ended first.
    w.CloseRegister();
    bool shown = false;
    f.Desktop().OnModal(QStringLiteral("Evidente"), [&](QDialog*) {
        shown = true;
        QVERIFY(Find<QCheckBox>(w, "Restante")->isChecked());
        QCOMPARE(Find<QDateEdit>(w, "Data1")->date(), D(2023, 12, 1));
        // Row 5, due on 30.12.2023, comes into view with the wider range and stands first by date.
        // Rows 2, 3 and 4 are not overdue.
        QCOMPARE(f.Ids(), QList<qint64>({5, 1}));
        QTest::keyClick(Find<RegisterGridView>(w, "SMDBGrid3"), Qt::Key_Escape);
    });
    w.ShowOverdue(D(2023, 12, 1));
    // Without this check, the test would pass even if the window had never been shown and the
    // script had not run.
    QVERIFY(shown);
}

// Supplies main with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestEvidente)
#include "test_evidente.moc"
