// The petitioner's slip: its QR code read back by zbarimg from the rendered page, from the
// painter alone and from the PDF that F9 saves in the browser and in the editor, compared with
// the registration as the table holds it.
#include "tests/register/editor/EditorFixture.h"

#include "register/AddRegis.h"
#include "register/EvidenteU.h"
#include "register/Slip.h"
#include "store/UsersStore.h"
#include "tests/support/Controls.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/Witness.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using controls::Find;
using editortest::Register;

namespace {

const QDate kToday(2026, 3, 10);

// What zbarimg reads from a PNG: the symbol's text, without the line feed it ends with.
QString ReadCode(const QString& png) {
    // --raw leaves out the symbol type that zbarimg otherwise prints before the text, and -q keeps
    // its summary away, so the output is the code's text and can be compared as it stands.
    const witness::Result r = witness::Run(QStringLiteral("zbarimg"), {"--raw", "-q", "-Sqrcode.enable", png});
    // A failure comes back as text in angle brackets, so the caller's QCOMPARE prints the reason
    // beside the expected lines.
    if (r.exitCode != 0)
        return QStringLiteral("<zbarimg %1: %2>").arg(QString::number(r.exitCode), QString::fromUtf8(r.err));
    QString text = QString::fromUtf8(r.out);
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// The first page of a PDF rendered by poppler, then read by zbarimg.
QString ReadCodeOfPdf(const QString& pdf) {
    const QString base = pdf + QStringLiteral("-page");
    // With -singlefile pdftoppm writes exactly base plus .png, without a page number, and that is
    // the name handed to ReadCode.
    const witness::Result r = witness::Run(QStringLiteral("pdftoppm"), {"-r", "150", "-png", "-singlefile", pdf, base});
    if (r.exitCode != 0)
        return QStringLiteral("<pdftoppm: %1>").arg(QString::fromUtf8(r.err));
    return ReadCode(base + QStringLiteral(".png"));
}

// The slip's lines for a stored row, as a person reads them off the paper.
QString Expected(const QString& institution, const QVariantMap& row) {
    // The CURASP flag decides, not the date: a row without "D" gives "fara termen" even if
    // DATARASP holds a day.
    const QString deadline = row.value("CURASP").toString() == "D"
                                 ? row.value("DATARASP").toDate().toString("dd.MM.yyyy")
                                 : QStringLiteral("fara termen");
    // The five lines must stand in the order of the slip itself, since the whole text is compared.
    // Row 7 in browserKeySavesPdf gives "Nr. inregistrare 7 din data 02.03.2026" and "Termen de
    // raspuns: 01.04.2026".
    return QStringList{
        institution,
        QStringLiteral("Nr. inregistrare %1 din data %2")
            .arg(QString::number(row.value("NR").toLongLong()), row.value("DINDATA").toDate().toString("dd.MM.yyyy")),
        "Emitent: " + row.value("PARTENER").toString().trimmed(),
        "Continut: " + row.value("CONTINUT").toString().trimmed(), "Termen de raspuns: " + deadline}
        .join('\n');
}

void RequireWitnesses() {
    SC_REQUIRE_WITNESS(witness::HasProgram("zbarimg"), "zbarimg (zbar-tools)");
    SC_REQUIRE_WITNESS(witness::HasProgram("pdftoppm"), "pdftoppm (poppler-utils)");
}

// The workplace for a single test. The browser is declared last and so destroyed first, while the
// desktop, register and account it was built from still exist; the temporary folder with the saved
// PDFs goes last.
struct Office {
    Office() {
        desktop.SetToday(kToday);
        account.name = QStringLiteral("ION");
        account.rank = 1;
        reg.Settings().socDenum = QStringLiteral("PRIMARIA COMUNEI VALEA LUNGA");
    }
    ~Office() {
        // An answer nobody asked for means that an expected question never came. The destructor
        // also runs when a QCOMPARE has left the test early, so this can be reported on top of the
        // first failure.
        if (desktop.PendingAnswers() > 0)
            QTest::qFail("scripted answers left unused", __FILE__, __LINE__);
    }
    // Opens the register with the row of this IDREGIS selected; a negative value leaves the
    // selection as it is after filtering. The filter runs before Locate, because Locate has to
    // find the row among the browser's rows.
    void OpenAt(qint64 idregis) {
        browser = std::make_unique<TEvidente>(desktop, reg.GetFolders(), reg.Files(), reg.Settings(), account);
        registrations::RegistrationEditor(*browser);
        browser->PrepareRegister();
        browser->Filtreaza();
        browser->show();
        QApplication::setActiveWindow(browser.get());
        if (idregis >= 0)
            QVERIFY(browser->Locate(idregis));
    }
    QString Pdf(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    ScriptedDesktop desktop;
    Register reg;
    UserRecord account;
    std::unique_ptr<TEvidente> browser;
};

} // namespace

class TestSlip : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { RequireWitnesses(); }
    void paintedCodeReadsBack_data();
    void paintedCodeReadsBack();
    void browserKeySavesPdf();
    void browserKeyPrints();
    void outgoingHasNoSlip();
    void editorKeyStoresThenSaves();
};

void TestSlip::paintedCodeReadsBack_data() {
    QTest::addColumn<QString>("issuer");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QDate>("answerBy");
    QTest::newRow("plain") << "SC ALFA SRL"
                           << "cerere de informatii publice" << QDate(2026, 3, 20);
    // The invalid date leads to the "fara termen" line, and the letters outside ASCII must survive
    // the way into the code and back.
    QTest::newRow("diacritics, no deadline") << "ŞCOALA GIMNAZIALĂ „ION CREANGĂ”"
                                             << "adresă privind îndrumarea" << QDate();
    // The stored limit of the content, more than the paper's room: the code still holds it whole.
    QTest::newRow("longest content") << "POPESCU ION"
                                     << QString("petitie privind drumul comunal ").repeated(8).left(254)
                                     << QDate(2026, 4, 9);
}

void TestSlip::paintedCodeReadsBack() {
    QFETCH(QString, issuer);
    QFETCH(QString, content);
    QFETCH(QDate, answerBy);
    const slip::SlipData data{
        "PRIMARIA COMUNEI VALEA LUNGA", "Str. Principala nr. 1", 17, QDate(2026, 3, 5), issuer, content, answerBy};
    // The text is checked on its own first, so the comparison at the end is about drawing and
    // reading the code, not about a mistake shared by both sides.
    const QString lines = slip::Lines(data).join('\n');
    QVERIFY(lines.contains("Nr. inregistrare 17 din data 05.03.2026"));
    QVERIFY(lines.contains("Emitent: " + issuer));
    QVERIFY(lines.contains(answerBy.isValid() ? "Termen de raspuns: " + answerBy.toString("dd.MM.yyyy")
                                              : QString("Termen de raspuns: fara termen")));
    // A5 landscape at 200 dots per inch, inside its margins.
    QImage page(1654, 1165, QImage::Format_RGB32);
    // A new QImage holds undefined pixels; without the fill the code would have no reliable light
    // ground.
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        // 94 dots at 200 per inch are about 12 mm on each side, which leaves 1466 by 977 dots.
        slip::Paint(painter, QRectF(94, 94, 1654 - 188, 1165 - 188), data);
    }
    QTemporaryDir dir;
    const QString png = dir.filePath("slip.png");
    QVERIFY(page.save(png));
    QCOMPARE(ReadCode(png), lines);
}

void TestSlip::browserKeySavesPdf() {
    Office o;
    // A neighbour on the same day: the slip has to come from the located row, not from whichever
    // is first.
    o.reg.AddRow(6, QDate(2026, 3, 2), 1);
    const qint64 id = o.reg.AddRow(7, QDate(2026, 3, 2), 1,
                                   {{"PARTENER", "SC BETA SRL"},
                                    {"CONTINUT", "sesizare privind iluminatul"},
                                    {"CURASP", "D"},
                                    {"DATARASP", QDate(2026, 4, 1)}});
    o.OpenAt(id);
    // No leads to the file name question, so both answers must be queued before F9 is pressed.
    o.desktop.AnswerMessage(MessageResult::No, "Tipariti dovada la imprimanta?\rDA: la imprimanta. NU: salvare ca "
                                               "fisier PDF.");
    o.desktop.AnswerFileName(o.Pdf("dovada")); // the extension is added
    QTest::keyClick(Find<QWidget>(*o.browser, "SMDBGrid3"), Qt::Key_F9);
    QVERIFY(QFile::exists(o.Pdf("dovada.pdf")));
    QCOMPARE(ReadCodeOfPdf(o.Pdf("dovada.pdf")), Expected("PRIMARIA COMUNEI VALEA LUNGA", o.reg.Row(id)));
    const witness::Result info = witness::Run("pdfinfo", {o.Pdf("dovada.pdf")});
    QVERIFY2(info.out.contains("Pages:           1"), info.out.constData());
    QVERIFY2(info.out.contains("595 x 420 pts (A5)"), info.out.constData()); // half an A4 sheet
}

void TestSlip::browserKeyPrints() {
    Office o;
    const qint64 id = o.reg.AddRow(3, QDate(2026, 3, 9), 1, {{"PARTENER", "IONESCU MARIA"}});
    o.OpenAt(id);
    o.desktop.AnswerMessage(MessageResult::Yes);
    // The print dialog, answered by a printer that prints to a file.
    const QString out = o.Pdf("printed.pdf");
    // The cast holds only because the window named SlipPrintDialog is a QPrintDialog. The printer
    // is redirected before done(), as printing follows the acceptance.
    o.desktop.OnModal("SlipPrintDialog", [out](QDialog* dialog) {
        auto* print = static_cast<QPrintDialog*>(dialog);
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(out);
        dialog->done(QDialog::Accepted);
    });
    QTest::keyClick(Find<QWidget>(*o.browser, "SMDBGrid3"), Qt::Key_F9);
    QCOMPARE(o.desktop.ModalWindows(), QStringList{"SlipPrintDialog"});
    QCOMPARE(ReadCodeOfPdf(out), Expected("PRIMARIA COMUNEI VALEA LUNGA", o.reg.Row(id)));
}

void TestSlip::outgoingHasNoSlip() {
    Office o;
    // The third argument is the direction: 2 is outgoing, 1 in the other tests incoming.
    const qint64 id = o.reg.AddRow(4, QDate(2026, 3, 9), 2);
    o.OpenAt(id);
    o.desktop.AnswerMessage(MessageResult::Ok, "Dovada se elibereaza doar pentru documentele de intrare!");
    QTest::keyClick(Find<QWidget>(*o.browser, "SMDBGrid3"), Qt::Key_F9);
    QCOMPARE(o.desktop.Messages().size(), 1);
    QVERIFY(o.desktop.ModalWindows().isEmpty());
}

void TestSlip::editorKeyStoresThenSaves() {
    Office o;
    o.reg.AddRow(11, QDate(2026, 3, 9), 1);
    // The counter gives the next number, so the row stored by the editor must get 12, after the
    // existing 11.
    o.reg.SetCounter("NRACT", 12);
    o.OpenAt(-1);
    // The click on AddBut returns only after the modal editor closes, so the handler and both
    // answers are set up beforehand. F9 inside the editor has to store the registration first: the
    // slip needs its number.
    o.desktop.OnModal("AddReg", [&o](QDialog*) {
        TAddReg& e = registrations::RegistrationEditor(*o.browser);
        QApplication::setActiveWindow(&e);
        // Typed in small letters; Expected is built from the row as stored, so any change of case
        // made on the way is followed.
        QTest::keyClicks(Find<QComboBox>(e, "Partener")->lineEdit(), "sc gama srl");
        QTest::keyClicks(Find<QPlainTextEdit>(e, "Continut"), "solicitare aviz");
        QTest::keyClick(Find<QPlainTextEdit>(e, "Continut"), Qt::Key_F9);
    });
    o.desktop.AnswerMessage(MessageResult::No);
    o.desktop.AnswerFileName(o.Pdf("noua.pdf"));
    QTest::mouseClick(Find<QPushButton>(*o.browser, "AddBut"), Qt::LeftButton);
    const QList<QVariantMap> rows = o.reg.Rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.last().value("NR").toLongLong(), 12);
    QCOMPARE(ReadCodeOfPdf(o.Pdf("noua.pdf")), Expected("PRIMARIA COMUNEI VALEA LUNGA", rows.last()));
}

QTEST_MAIN(TestSlip)
#include "test_slip.moc"
