// scan-text and query --document-text of scriptorelia-tool, on documents made in the test and
// read by the real extractor.
#include "platform/base/Dates.h"
#include "store/DocumentTexts.h"
#include "store/Registrations.h"
#include "tests/support/DataFolder.h"
#include "tests/support/Documents.h"
#include "tests/support/Files.h"
#include "tests/support/Witness.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Sets up eight register rows with a scan folder, has the tool turn the scans into searchable
// text, then searches that text. The test is one chain: the file names must match the register
// rows, the second scan shows its zero counts only because the first has finished, and the queries
// rely on what the first scan stored. The expected counts and id lists follow from the rows and
// files made at the top.
class TestDocumentTool : public QObject {
    Q_OBJECT
private slots:
    void scanThenQuery();
};

void TestDocumentTool::scanThenQuery() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString data = dir.filePath(QStringLiteral("Data"));
    const QString scans = dir.filePath(QStringLiteral("Scanari"));
    QVERIFY(QDir().mkpath(scans + QStringLiteral("/2026")));
    // The id doubles as NR and as the day of February 2026, so it must stay within 1 to 28 to give
    // a valid date. Row 8 is dated 8 February 2026, inside the range the queries ask for.
    auto row = [](qint64 id, const QString& extension, const QString& content) {
        return QVariantMap{{regis::IDREGIS, id},
                           {regis::NR, id},
                           {regis::DINDATA, QDate(2026, 2, int(id))},
                           {regis::EXTENSIE, extension},
                           {regis::CONTINUT, content}};
    };
    DataFolder(data)
        .Registration(row(1, QStringLiteral(".pdf"), QStringLiteral("Adresa")))
        .Registration(row(2, QStringLiteral(".png"), QStringLiteral("Cerere")))
        .Registration(row(3, QStringLiteral(".pdf"), QStringLiteral("Sesizare")))
        .Registration(row(4, QStringLiteral(".docx"), QStringLiteral("Contract")))
        .Registration(row(5, QString(), QStringLiteral("Convocare: ședința de mâine")))
        .Registration(row(6, QStringLiteral(".pdf"), QStringLiteral("Raport")))
        .Registration(row(7, QStringLiteral(".pdf"), QStringLiteral("Scanare")))
        .Registration(row(8, QStringLiteral(".jpg"), QStringLiteral("Fotografie")))
        .Write();
    auto scan = [&](qint64 id, const QString& extension) {
        return QStringLiteral("%1/2026/Scan%2%3").arg(scans).arg(id).arg(extension);
    };
    // Attaching stores a document as "Scan<IDREGIS>", its extension in EXTENSIE alone.
    QVERIFY(!documents::TextPdf(scan(1, QStringLiteral(".pdf"))).isEmpty());
    QVERIFY(QFile::rename(scan(1, QStringLiteral(".pdf")), scan(1, QString())));
    QVERIFY(!documents::Image(scan(2, QStringLiteral(".png")), documents::PageImage({documents::Phrase()})).isEmpty());
    QVERIFY(QFile::rename(scan(2, QStringLiteral(".png")), scan(2, QString())));
    // Bytes of no known kind under a PDF's EXTENSIE: a damaged document, not another kind.
    files::WriteBytes(scan(3, QString()), "nu mai este un PDF");
    files::WriteBytes(scan(4, QStringLiteral(".docx")), "PK\x03\x04 nu este citit");
    // Here the extension stays in the file name and a query below still expects the text, so the
    // tool must find Scan6.pdf as well as a bare Scan1. The different wording keeps 6 out of the
    // phrase searches.
    QVERIFY(!documents::TextPdf(scan(6, QStringLiteral(".pdf")), {{QStringLiteral("Raportul anual al activitatii")}})
                 .isEmpty());
    // A scan-only PDF and a photo of the page, read by OCR.
    const QImage page = documents::PageImage({documents::Phrase()});
    QVERIFY(!documents::ScanPdf(scan(7, QStringLiteral(".pdf")), page).isEmpty());
    QVERIFY(QFile::rename(scan(7, QStringLiteral(".pdf")), scan(7, QString())));
    QVERIFY(!documents::Image(scan(8, QStringLiteral(".jpg")), page).isEmpty());
    QVERIFY(QFile::rename(scan(8, QStringLiteral(".jpg")), scan(8, QString())));

    const witness::Result first =
        witness::RunTool({QStringLiteral("scan-text"), data, QStringLiteral("--scans"), scans, "--workers", "2"});
    QVERIFY2(first.exitCode == 0, first.err.constData());
    // Row 5 has neither extension nor file, which leaves seven documents. The seven include the
    // failed 3 and the untreated 4, so text comes from 1, 2, 6, 7 and 8.
    QVERIFY2(first.out.contains("documente citite 7 din 7, esuate 1, netratate 1"), first.out.constData());
    QVERIFY2(first.err.contains("documente citite 7 din 7"), first.err.constData()); // the progress line
    // Nothing new: nothing read, the damaged one not tried again.
    const witness::Result second = witness::RunTool({QStringLiteral("scan-text"), data, "--scans", scans});
    QVERIFY2(second.out.contains("documente citite 0 din 0, esuate 0, netratate 0"), second.out.constData());

    // A failed run comes back as text starting with "failed: ", so the comparison that called it
    // fails and shows the tool's own error. On success each id has its line, with a tab and a star
    // when the document's text matched.
    auto query = [&](const QStringList& extra) {
        const witness::Result r = witness::RunTool(
            QStringList{QStringLiteral("query"), data, "--from", "01.01.2026", "--to", "31.12.2026", "--ids"} + extra);
        return r.exitCode == 0 ? QString::fromUtf8(r.out) : QStringLiteral("failed: ") + QString::fromUtf8(r.err);
    };
    // Found in the text layer and by OCR of the image, with and without diacritics; 5 by its
    // content alone, so not marked.
    QCOMPARE(query({"--document-text", documents::PlainPhrase().section(u' ', 2, 4)}),
             QStringLiteral("1\t*\n2\t*\n5\n7\t*\n8\t*\n"));
    QCOMPARE(query({"--document-text", QStringLiteral("ȘEDINȚA DE MÂINE")}),
             QStringLiteral("1\t*\n2\t*\n5\n7\t*\n8\t*\n"));
    // The same phrase limited to the register's content leaves out 1, 2, 7 and 8, whose match lies
    // in their documents.
    QCOMPARE(query({"--content", QStringLiteral("sedinta de maine")}), QStringLiteral("5\n"));
    QCOMPARE(query({"--document-text", QStringLiteral("raportul anual"), "--order", "NR", "--desc"}),
             QStringLiteral("6\t*\n"));
    // The .docx was not read, so 4 is found through its content "Contract" and carries no star.
    QCOMPARE(query({"--document-text", QStringLiteral("contract")}), QStringLiteral("4\n"));
    const witness::Result both =
        witness::RunTool({QStringLiteral("query"), data, "--content", "a", "--document-text", "b", "--ids"});
    // The two search options exclude each other, and giving both must end with exit code 1.
    QCOMPARE(both.exitCode, 1);
}

QTEST_MAIN(TestDocumentTool)
#include "test_document_tool.moc"
