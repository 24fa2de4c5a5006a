// A short seeded run of the response harness: thousands of deterministic mutations of a valid
// response with attachments. Nothing may appear outside the temporary folder, and the response
// file never stays.
#include "tests/remote/fuzz/ResponseHarness.h"

#include <QTemporaryDir>
#include <QTest>

#include <random>

// Feeds damaged copies of one valid response to the harness's sandbox and checks what each leaves
// behind. Every round starts again from the same base, makes one to four random edits, reads the
// result and counts the successful reads. A violation fails the test at once; the count is judged
// after the loop.
class TestResponseMutations : public QObject {
    Q_OBJECT

private slots:
    void mutatedResponsesStayContained();
};

void TestResponseMutations::mutatedResponsesStayContained() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    harness::ResponseSandbox sandbox(dir.path());
    // The sizes match the tail: 6 bytes abcdef for Stoc.dbf, then 4 bytes 1234 for 12.
    const QByteArray base = "/CODCONF NO\r\n/DATAIN 01.01.2027\r\n/MSG_DLG Salut\r\n#ATTACH Stoc.dbf : 6\r\n"
                            "#ATTACH 12 : 4\r\n/END\r\nabcdef1234";
    const QList<QByteArray> pieces{"..",   "/",        "\\",      ":",         " ",           "\r",
                                   "\n",   "CON",      "../../x", "-1",        "99999999999", "#ATTACH ",
                                   "/END", "/PASS no", "0",       "a/../../b", "\x00",        "\xFF"};
    const harness::ResponseOutcome plain = sandbox.Read(base);
    QVERIFY2(plain.read, qPrintable(plain.reason));

    // The fixed seed repeats the same edits on each run, so a failing round can be reproduced.
    std::mt19937 random(20271221);
    int read = 0;
    for (int round = 0; round < 4000; ++round) {
        QByteArray bytes = base;
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            // The range includes the end, so inserts can append, and the + 1 keeps the divisor
            // above zero when edits have emptied the array.
            const int at = int(random() % (bytes.size() + 1));
            switch (random() % 4) {
            case 0:
                if (at < bytes.size())
                    bytes[at] = char(random() % 256);
                break;
            case 1:
                bytes.insert(at, pieces.at(int(random() % pieces.size())));
                break;
            case 2:
                bytes.remove(at, int(random() % 8));
                break;
            default:
                // qMin keeps the replacement inside the array: at the last byte one byte is
                // replaced, at the end none.
                bytes.replace(at, qMin<qsizetype>(2, bytes.size() - at), pieces.at(int(random() % pieces.size())));
            }
        }
        const harness::ResponseOutcome outcome = sandbox.Read(bytes);
        QVERIFY2(outcome.violation.isEmpty(), qPrintable(outcome.violation + " in " + bytes.toPercentEncoding()));
        read += outcome.read;
    }
    // The mutations reach both ways out.
    QVERIFY(read > 100);
    QVERIFY(read < 4000);
}

QTEST_GUILESS_MAIN(TestResponseMutations)
#include "test_response_mutations.moc"
