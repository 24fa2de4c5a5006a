// The printed register: its pages read back by poppler (pdftotext -layout, pdfinfo), from the
// painter, from the browser's buttons as a clerk presses them, and from the companion tool.
#include "core/Desktop.h"
#include "platform/base/Error.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "register/EvidenteU.h"
#include "register/RegisterModel.h"
#include "register/RegisterPrint.h"
#include "register/RegisterTexts.h"
#include "tests/register/browser/RegisterFixture.h"
#include "tests/support/Controls.h"
#include "tests/support/DataFolder.h"
#include "tests/support/Files.h"
#include "tests/support/Witness.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QPrintPreviewWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using controls::Find;
using fixture::Row;

namespace {

// The painter test passes this as the heading's institution and the tool test writes it into the
// data folder, so CheckPages can look for one and the same text on the pages of both.
const QString kInstitution = QStringLiteral("PRIMARIA ORASULUI");

// Registration i of a test register: six a day from 01.01.2024, every third one outgoing, every
// seventh with a content long enough to wrap over several lines of its cell.
Row PrintRow(int i) {
    // The number doubles as the id, so a row can be located by its registration number. With i = 7
    // the date is (7 - 1) / 6 = 1 day after 01.01.2024, the mode is 1 because 7 is no multiple of
    // 3, and the content is the long one. Counting starts at 1, which puts registrations 1 to 6 on
    // the first day. The issuer is padded to four digits, so "EMITENT 0003" is not found inside
    // the name of registration 30.
    Row r;
    r.id = i;
    r.nr = i;
    r.date = QDate(2024, 1, 1).addDays((i - 1) / 6);
    r.mod = i % 3 == 0 ? 2 : 1;
    r.partener = QStringLiteral("EMITENT %1").arg(i, 4, 10, QLatin1Char('0'));
    r.continut = i % 7 == 0 ? QStringLiteral("Cerere privind eliberarea unui certificat de urbanism pentru "
                                             "construirea unei locuinte, cu planurile si avizele anexate")
                            : QStringLiteral("Adresa");
    return r;
}

// Numbers and dates both rise with i, so the list is already in the order a listing sorted by date
// and number must print.
QList<Row> PrintRows(int count) {
    QList<Row> rows;
    for (int i = 1; i <= count; ++i)
        rows << PrintRow(i);
    return rows;
}

// Both programs are needed: pdfinfo counts the pages and pdftotext reads them, and the tests hold
// one result against the other.
bool HasPoppler() {
    return witness::HasProgram(QStringLiteral("pdftotext")) && witness::HasProgram(QStringLiteral("pdfinfo"));
}

// Gives -1 when pdfinfo fails or prints no page count, a value that can equal neither a real count
// nor the size of a list of pages. The multiline option lets "^" match at the "Pages:" line, which
// need not be the first one of the output.
int PdfPages(const QString& pdf) {
    const witness::Result info = witness::Run(QStringLiteral("pdfinfo"), {pdf});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(info.out));
    return info.exitCode == 0 && m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The text of each page, as pdftotext lays it out.
QStringList PdfText(const QString& pdf) {
    // The last argument "-" sends the text to standard output, where Run picks it up, instead of
    // to a file beside the PDF.
    const witness::Result text = witness::Run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, "-"});
    if (text.exitCode != 0)
        return {};
    // pdftotext ends a page with a form feed, the last one too, so three pages split into four
    // pieces. The empty piece at the end is dropped, or the list would be one longer than the page
    // count.
    QStringList pages = QString::fromUtf8(text.out).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Every page carries the heading, the column heads and its own foot.
void CheckPages(const QStringList& pages, const QString& title, const QString& period) {
    // An empty list passes without a single check, so the callers first compare the number of
    // pages read with the number pdfinfo reports.
    for (int p = 0; p < pages.size(); ++p) {
        const QString& page = pages.at(p);
        const QString where = QStringLiteral("page %1").arg(p + 1);
        QVERIFY2(page.contains(kInstitution), qPrintable(where));
        QVERIFY2(page.contains(title), qPrintable(where));
        QVERIFY2(page.contains(period), qPrintable(where));
        for (const char* head : {"Inregistrare", "Numar", "Emitent", "Continut", "Solutionare"})
            QVERIFY2(page.contains(QLatin1String(head)), qPrintable(where + QLatin1Char(' ') + QLatin1String(head)));
        // The total comes from the pages read back, so on the third of twelve the foot must say
        // "Pagina 3 din 12". A total taken before the listing was measured to its end would fail
        // here.
        QVERIFY2(page.contains(QStringLiteral("Pagina %1 din %2").arg(p + 1).arg(pages.size())), qPrintable(where));
    }
}

// The registrations' lines, in this order: number, date and issuer on one line each.
void CheckRowsInOrder(const QString& text, const QList<Row>& rows) {
    // Each search starts where the previous match ended. A registration printed before its
    // predecessor is therefore not found, even though its line is in the text.
    qsizetype from = 0;
    for (const Row& r : rows) {
        // For registration 7 the pattern is "^\s*7\s+02\.01\.2024\s+(intrare|iesire)\s.*EMITENT
        // 0007". The date format writes the backslashes itself, so the dots are literal ones. The
        // final ".*" does not cross a line end, which keeps the issuer on the line of its mode.
        const QRegularExpression line(
            QStringLiteral("^\\s*%1\\s+%2\\s+(intrare|iesire)\\s.*%3")
                .arg(r.nr)
                .arg(r.date.toString(QStringLiteral("dd\\.MM\\.yyyy")), QRegularExpression::escape(r.partener)),
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch m = line.match(text, from);
        QVERIFY2(m.hasMatch(), qPrintable(QStringLiteral("registration %1 missing or out of order").arg(r.nr)));
        from = m.capturedEnd();
    }
}

} // namespace

// The slots take three roads to a printed register: WritePdf called directly on a table, the
// buttons of a browser window, and the companion tool run as a program of its own. Each slot
// builds its own data, so none depends on what another left behind. The slots that read the text
// back ask for poppler first.
class TestPrint : public QObject {
    Q_OBJECT
private slots:
    void thousandRegistrationsReadBack();
    void cancelledLeavesNoFile();
    void browserSavesTheFilteredRegister();
    void browserPrintPreview();
    void browserCancelFromTheProgress();
    void toolPrintsThePeriodAndMode();
};

void TestPrint::thousandRegistrationsReadBack() {
    SC_REQUIRE_WITNESS(HasPoppler(), "pdftotext, pdfinfo (poppler-utils)");
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("REGIS.DBF"));
    fixture::CreateRegis(table);
    // The last of the thousand falls (1000 - 1) / 6 = 166 days after 01.01.2024, which is
    // 15.06.2024, the end of the period in the heading below.
    const QList<Row> rows = PrintRows(1000);
    fixture::AddRows(table, rows);
    dbase::Query query;
    query.OrderBy(QStringLiteral("DINDATA")).OrderBy(QStringLiteral("NR"));
    dbase::ResultSet result(dbase::Table::Open(table), query);
    RegisterListingSource source(result, {QStringLiteral("Cerere")}, 0);

    const registerprint::Heading heading{kInstitution, QStringLiteral("REGISTRU INTRARI - IESIRI"),
                                         QStringLiteral("01.01.2024 - 15.06.2024")};
    const QString pdf = dir.filePath(QStringLiteral("registru.pdf"));
    int pages = 0;
    // No progress and no question about giving up here; the number of pages comes back through the
    // last argument.
    QVERIFY(registerprint::WritePdf(pdf, source, heading, nullptr, {}, &pages));
    // The source stands at its start again after printing, so it can be printed once more. The
    // cancelling test counts on this when it runs one source several times.
    QCOMPARE(source.Position(), qint64(0));
    QVERIFY2(pages > 10, qPrintable(QString::number(pages)));

    // Three counts must agree: the painter's own, pdfinfo's and the number of pages pdftotext
    // gives.
    QCOMPARE(PdfPages(pdf), pages);
    const QStringList text = PdfText(pdf);
    QCOMPARE(text.size(), pages);
    CheckPages(text, heading.title, heading.period);
    // The pages are joined again because the order has to hold across page breaks, not just within
    // a page.
    CheckRowsInOrder(text.join(QLatin1Char('\f')), rows);
    // A wrapped content keeps its words, the last one on a line of its own row.
    QVERIFY(text.join(QString()).contains(QStringLiteral("anexate")));
}

void TestPrint::cancelledLeavesNoFile() {
    QTemporaryDir dir;
    const QString table = dir.filePath(QStringLiteral("REGIS.DBF"));
    fixture::CreateRegis(table);
    fixture::AddRows(table, PrintRows(300));
    dbase::ResultSet result(dbase::Table::Open(table), dbase::Query());
    RegisterListingSource source(result, {}, 0);
    const registerprint::Heading heading{kInstitution, QStringLiteral("REGISTRU INTRARI"), QString()};

    // Given up while measuring, and while painting (the second walk): a file already there stays
    // as it was, and none is made where there was none.
    for (const int askedBeforeGivingUp : {1, 6}) {
        const QString kept = dir.filePath(QStringLiteral("kept%1.pdf").arg(askedBeforeGivingUp));
        files::WriteBytes(kept, "an older register");
        const QString fresh = dir.filePath(QStringLiteral("fresh%1.pdf").arg(askedBeforeGivingUp));
        for (const QString& path : {kept, fresh}) {
            // The callback counts how often it is asked and answers true from the given time on.
            // Count and progress start afresh for each file, so the four runs are alike apart from
            // the path and the moment of giving up.
            int asked = 0;
            SilentProgress progress;
            QVERIFY(!registerprint::WritePdf(path, source, heading, &progress,
                                             [&] { return ++asked >= askedBeforeGivingUp; }));
            // Once told to give up, WritePdf must not ask again; a further question would make the
            // count larger.
            QCOMPARE(asked, askedBeforeGivingUp);
            // Giving up halfway must put the source back to its start as well, or the next run
            // would begin in the middle of the register.
            QCOMPARE(source.Position(), qint64(0));
        }
        QCOMPARE(files::ReadBytes(kept), QByteArray("an older register"));
        QVERIFY(!QFileInfo::exists(fresh));
    }
    // The two PDF files are kept1.pdf and kept6.pdf. A half-written one left under another name
    // ending in .pdf would make it three.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.pdf")}, QDir::Files).size(), 2);

    // A file that cannot be written is named in the failure.
    const QString nowhere = dir.filePath(QStringLiteral("no such folder/r.pdf"));
    // Giving up is reported by a false return, but a path that cannot be written throws sc::Error,
    // and its message has to show the path with the system's own separators.
    try {
        registerprint::WritePdf(nowhere, source, heading);
        QFAIL("no failure");
    } catch (const sc::Error& e) {
        QVERIFY2(e.Message().contains(QDir::toNativeSeparators(nowhere)), qPrintable(e.Message()));
    }
}

void TestPrint::browserSavesTheFilteredRegister() {
    SC_REQUIRE_WITNESS(HasPoppler(), "pdftotext, pdfinfo (poppler-utils)");
    const QList<Row> rows = PrintRows(60);
    fixture::Browser b(rows, 2); // a viewer may list, so may print
    b.Open();
    TEvidente& w = b.Window();
    for (const char* name : {"PrintBut", "PdfBut"})
        QVERIFY2(Find<QPushButton>(w, name)->isEnabled(), name);
    Find<QComboBox>(w, "ModInr")->setCurrentIndex(1); // intrare
    // The expected rows are worked out from the test data and not from the browser: of 60
    // registrations every third is outgoing, which leaves 40.
    QList<Row> incoming;
    for (const Row& r : rows)
        if (r.mod == 1)
            incoming << r;
    QCOMPARE(w.Rx().Count(), int(incoming.size()));
    // Registration 10 is an incoming one, so the filter holds it. It is made current here to see
    // below that printing, which goes through the whole list, brings the browser back to it.
    QVERIFY(w.Locate(10));

    // A name without its extension gets ".pdf"; the file is opened once written.
    QTemporaryDir out;
    // The answer must be in place before the click, since the file name is asked for while the
    // click is being handled.
    b.Desktop().AnswerFileName(out.filePath(QStringLiteral("registru")));
    QTest::mouseClick(Find<QPushButton>(w, "PdfBut"), Qt::LeftButton);
    const QString pdf = out.filePath(QStringLiteral("registru.pdf"));
    QCOMPARE(b.Desktop().OpenedDocuments(), QStringList{pdf});
    QCOMPARE(w.CurrentId(), qint64(10));
    QVERIFY(Find<QPushButton>(w, "PdfBut")->isEnabled());
    const QStringList text = PdfText(pdf);
    QCOMPARE(PdfPages(pdf), int(text.size()));
    // The sixty registrations end on 10.01.2024, so the period expected here is not the span of
    // the rows.
    CheckPages(text, QStringLiteral("REGISTRU INTRARI"), QStringLiteral("01.01.2024 - 15.06.2024"));
    CheckRowsInOrder(text.join(QLatin1Char('\f')), incoming);
    // CheckRowsInOrder finds the rows it expects but does not notice extra ones. Registration 3 is
    // outgoing, and its absence shows that the filter reached the paper.
    QVERIFY(!text.join(QString()).contains(QStringLiteral("EMITENT 0003")));

    // Saving over it asks first; "NU" leaves it as it was.
    const QByteArray before = files::ReadBytes(pdf);
    b.Desktop().AnswerFileName(pdf);
    b.Desktop().AnswerMessage(MessageResult::No);
    QTest::mouseClick(Find<QPushButton>(w, "PdfBut"), Qt::LeftButton);
    QCOMPARE(b.Desktop().Messages().last().kind, MessageKind::Confirmation);
    QVERIFY(b.Desktop().Messages().last().text.contains(QDir::toNativeSeparators(pdf)));
    QCOMPARE(files::ReadBytes(pdf), before);
    // Still the one document from the first save: after a refusal nothing is opened.
    QCOMPARE(b.Desktop().OpenedDocuments().size(), 1);

    // With no registration in the filter there is nothing to print.
    Find<QComboBox>(w, "ModInr")->setCurrentIndex(0);
    // The mode filter was taken off just before, so it is this text alone that empties the list.
    Find<QComboBox>(w, "Lucrare")->setEditText(QStringLiteral("NIMIC ASA"));
    QCOMPARE(w.Rx().Count(), 0);
    for (const char* name : {"PrintBut", "PdfBut", "ExpBut"})
        QVERIFY2(!Find<QPushButton>(w, name)->isEnabled(), name);
}

void TestPrint::browserPrintPreview() {
    fixture::Browser b(PrintRows(200));
    b.Open();
    // Stays at -1 if the preview never comes up, which the comparison with 1 further down then
    // reports.
    int previewPages = -1;
    // The preview paints while it is being shown, and the progress lets window messages through
    // meanwhile: the pages are read once it is up.
    std::function<void(QDialog*)> readAndClose = [&](QDialog* dialog) {
        // While the dialog is not yet visible the function puts itself off by a millisecond and
        // looks again. The timer is bound to the dialog, so it does not fire for one already
        // destroyed. Being a std::function with a name is what lets the lambda call itself.
        if (!dialog->isVisible()) {
            QTimer::singleShot(1, dialog, [&readAndClose, dialog] { readAndClose(dialog); });
            return;
        }
        QPrintPreviewWidget* preview = dialog->findChild<QPrintPreviewWidget*>();
        QVERIFY(preview);
        previewPages = preview->pageCount();
        // Closing the dialog ends its modal run, so the mouse click that opened it can return and
        // the test go on.
        dialog->reject();
    };
    // Registered before the click, because the click does not come back until the preview is
    // closed.
    b.Desktop().OnModal(QStringLiteral("PrintPreview"), [&](QDialog* dialog) { readAndClose(dialog); });
    QTest::mouseClick(Find<QPushButton>(b.Window(), "PrintBut"), Qt::LeftButton);
    QCOMPARE(b.Desktop().ModalWindows(), QStringList{QStringLiteral("PrintPreview")});

    // The preview shows the pages the PDF file has.
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("r.pdf"));
    b.Desktop().AnswerFileName(pdf);
    QTest::mouseClick(Find<QPushButton>(b.Window(), "PdfBut"), Qt::LeftButton);
    QVERIFY(QFileInfo::exists(pdf));
    QVERIFY(previewPages > 1);
    // Without poppler the test still checks the preview and the saved file; just this comparison
    // is left out.
    if (HasPoppler())
        QCOMPARE(previewPages, PdfPages(pdf));
    QVERIFY(Find<QPushButton>(b.Window(), "PrintBut")->isEnabled());
}

void TestPrint::browserCancelFromTheProgress() {
    fixture::Browser b(PrintRows(400));
    b.Open();
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("r.pdf"));
    b.Desktop().AnswerFileName(pdf);

    // The clerk presses "Renunta" as soon as the progress window shows.
    bool seen = false, browserBlocked = false;
    // With an interval of 0 the timer fires each time events are processed. Printing runs inside
    // the click below and lets events through for its progress window, and that is when the probe
    // gets its turn.
    QTimer probe;
    probe.setInterval(0);
    connect(&probe, &QTimer::timeout, &b.Window(), [&] {
        auto* contor = b.Window().findChild<QProgressDialog*>(QStringLiteral("ContorTiparire"));
        if (!contor || !contor->isVisible() || seen)
            return;
        // Set before the button is pressed, so a further timeout during or after the press finds
        // it true and does nothing.
        seen = true;
        // Noted while the window is up, since it may be hidden or gone when the click returns. The
        // clerk must not be able to change the register's filter while it is being printed.
        browserBlocked = contor->isModal() || contor->windowModality() == Qt::WindowModal;
        for (QPushButton* button : contor->findChildren<QPushButton*>())
            if (button->text() == QStringLiteral("&Renunta"))
                QTest::mouseClick(button, Qt::LeftButton);
    });
    probe.start();
    QTest::mouseClick(Find<QPushButton>(b.Window(), "PdfBut"), Qt::LeftButton);
    probe.stop();
    // If printing finished without the progress window showing, nothing was cancelled and the
    // checks below would say nothing about cancelling.
    QVERIFY(seen);
    QVERIFY(browserBlocked);
    // Cancelling is quiet: no file, no document opened and no message, because the clerk asked for
    // it.
    QVERIFY(!QFileInfo::exists(pdf));
    QVERIFY(b.Desktop().OpenedDocuments().isEmpty());
    QVERIFY(b.Desktop().Messages().isEmpty());
    auto* contor = b.Window().findChild<QProgressDialog*>(QStringLiteral("ContorTiparire"));
    // Both are accepted: the window destroyed, or kept hidden for the next printing.
    QVERIFY(!contor || !contor->isVisible());
    QVERIFY(Find<QPushButton>(b.Window(), "PdfBut")->isEnabled());
}

void TestPrint::toolPrintsThePeriodAndMode() {
    SC_REQUIRE_WITNESS(HasPoppler(), "pdftotext, pdfinfo (poppler-utils)");
    QTemporaryDir dir;
    // The tool is a separate program and takes the institution's name from the data folder, so the
    // folder must be written to disk before the tool starts.
    DataFolder(dir.path()).Set("SocDenum", kInstitution.toLatin1()).Write();
    fixture::CreateRegis(dir.filePath(QStringLiteral("REGIS.DBF")));
    const QList<Row> rows = PrintRows(600);
    fixture::AddRows(dir.filePath(QStringLiteral("REGIS.DBF")), rows);
    // Both ends of the period count. The 600 registrations run to 09.04.2024, so some lie before
    // the period and some after it. Numbers 187 to 546 fall inside, and every third of these is
    // outgoing, which makes 120.
    QList<Row> expected;
    for (const Row& r : rows)
        if (r.mod == 2 && r.date >= QDate(2024, 2, 1) && r.date <= QDate(2024, 3, 31))
            expected << r;

    const QString pdf = dir.filePath(QStringLiteral("iesiri.pdf"));
    const witness::Result run = witness::RunTool(
        {QStringLiteral("print"), dir.path(), pdf, QStringLiteral("--from"), QStringLiteral("01.02.2024"),
         QStringLiteral("--to"), QStringLiteral("31.03.2024"), QStringLiteral("--mode"), QStringLiteral("2")});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const int pages = PdfPages(pdf);
    // The tool's one line of output must name the file, the 120 registrations and the page count
    // that pdfinfo finds.
    QCOMPARE(QString::fromUtf8(run.out).trimmed(),
             QStringLiteral("%1: %2 registrations on %3 pages").arg(pdf).arg(expected.size()).arg(pages));
    const QStringList text = PdfText(pdf);
    QCOMPARE(text.size(), pages);
    CheckPages(text, QStringLiteral("REGISTRU IESIRI"), QStringLiteral("01.02.2024 - 31.03.2024"));
    CheckRowsInOrder(text.join(QLatin1Char('\f')), expected);
    // A row prints its mode as a word, so the absence of "intrare" shows that no incoming
    // registration slipped in.
    QVERIFY(!text.join(QString()).contains(QStringLiteral("intrare")));

    // A mode the register does not have is refused before anything is written.
    const witness::Result bad = witness::RunTool(
        {QStringLiteral("print"), dir.path(), dir.filePath(QStringLiteral("x.pdf")), QStringLiteral("--mode"), "5"});
    QCOMPARE(bad.exitCode, 1);
    QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("x.pdf"))));
}

// The main made here creates the application object that the browser windows need. The moc file
// included after it is required because the class with Q_OBJECT is declared in this .cpp and not
// in a header.
QTEST_MAIN(TestPrint)
#include "test_print.moc"
