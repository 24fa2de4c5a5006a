// The request and response files of the remote backup service, the three-digit form and the
// e-mail check.
#include "remote/RemoteCodes.h"
#include "platform/base/Error.h"
#include "remote/RemoteFiles.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

using files::ReadBytes;
using files::WriteBytes;

using namespace remote;

namespace {

// Exercises the request writer, the response reader, the digit coding and the e-mail check on real
// files. init() gives each test a fresh m_dir; Response() stores the bytes of a server answer
// there, and ReadResponse is pointed at that file with m_temp as the folder for attachments. The
// _data methods supply rows that the method of the same name runs one at a time. Refusals are
// checked from two sides: an sc::Error must come out and the folder must keep its contents. Tree()
// lists what lies under a folder, sorted so that two listings can be compared.
QStringList Tree(const QString& folder) {
    QStringList entries;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        entries.append(it.next());
    entries.sort();
    return entries;
}

} // namespace

class TestRemoteFiles : public QObject {
    Q_OBJECT

private slots:
    void init();
    void requestBytes();
    void requestWrittenWhileRead();
    void tagParsing_data();
    void tagParsing();
    void attachmentsLandInTheTemporaryFolder();
    void hostileNames_data();
    void hostileNames();
    void badSizesStopBeforeWriting_data();
    void badSizesStopBeforeWriting();
    void longLinesAreBounded();
    void digits();
    void email_data();
    void email();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_temp;
    QString Response(const QByteArray& bytes);
};

// Qt Test calls this before each test function and again before each data row, so files left by
// one row do not reach the next.
void TestRemoteFiles::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Two levels down, so that a name climbing out would still land inside m_dir.
    m_temp = m_dir->filePath("a/b/Temp");
    QVERIFY(QDir().mkpath(m_temp + "/TmpRA"));
}

// The answer lies in TmpRA, below m_temp rather than directly in it: ReadResponse clears the files
// of m_temp before it writes attachments but leaves its subfolders alone, so the file being read
// survives. Needs the folders made by init().
QString TestRemoteFiles::Response(const QByteArray& bytes) {
    const QString path = m_temp + "/TmpRA/Primit0.cmd";
    WriteBytes(path, bytes);
    return path;
}

void TestRemoteFiles::requestBytes() {
    const QString path = m_dir->filePath("Comanda0cmd");
    WriteRequestFile(path, {"/GET_STOC"}, {});
    QCOMPARE(ReadBytes(path), QByteArray("/GET_STOC\r\n/END\r\n"));
    // 9 characters and a line break, then 4 and a line break: 11 + 6 = 17 bytes, so nothing
    // follows /END when there is no attachment.
    QCOMPARE(ReadBytes(path).size(), 17);

    WriteRequestFile(path, {"/CHECKCOD 000042", "/INFO"}, {});
    QCOMPARE(ReadBytes(path), QByteArray("/CHECKCOD 000042\r\n/INFO\r\n/END\r\n"));

    // An attachment that exists gets its line and its bytes; a missing one gets neither.
    const QString srv = m_dir->filePath("Srv");
    WriteBytes(srv, "12345");
    WriteRequestFile(path, {QString::fromUtf8("/PUT_FILE Notă")}, {m_dir->filePath("missing"), srv});
    // The ă leaves as the single byte E3 of the Windows-1250 code page, not as its two UTF-8
    // bytes. Srv appears without its folder, and its 5 bytes start right after the line break of
    // /END.
    QCOMPARE(ReadBytes(path), QByteArray("/PUT_FILE Not\xE3\r\n#ATTACH Srv : 5\r\n/END\r\n12345"));
}

// The writer that copies the attachments on a thread of its own makes the same file, and a wait
// for some bytes returns only once the file holds them.
void TestRemoteFiles::requestWrittenWhileRead() {
    QByteArray archive(3 * 1024 * 1024 + 11, Qt::Uninitialized);
    // The i / 7 term keeps the bytes from repeating every 256, so a block copied to the wrong
    // power-of-two offset would show in the comparison.
    for (qsizetype i = 0; i < archive.size(); ++i)
        archive[i] = char(i * 131 + i / 7);
    const QString srv = m_dir->filePath("Srv");
    const QString one = m_dir->filePath("one");
    WriteBytes(srv, archive);
    WriteBytes(one, "1");
    const QString path = m_dir->filePath("Comanda0cmd");
    WriteRequestFile(path, {"/PUT_FILE x"}, {srv, one});
    const QByteArray expected = ReadBytes(path);
    // Without this the complete file of the first writer would still be there, and the size checks
    // below could pass before the thread had written anything.
    QFile::remove(path);

    RequestFileWriter writer(path, {"/PUT_FILE x"}, {srv, one});
    // The full size is available before Finish(), so a reader can announce the length while the
    // attachments are still being copied.
    QCOMPARE(writer.Size(), qint64(expected.size()));
    // The waits rise from the first byte to the whole file. The archive's own size falls inside
    // the first attachment, because the tag lines come before it.
    for (const qint64 bytes : {qint64(1), qint64(70000), qint64(archive.size()), writer.Size()}) {
        QVERIFY(writer.WaitFor(bytes));
        QVERIFY2(QFileInfo(path).size() >= bytes, qPrintable(QString::number(bytes)));
    }
    writer.Finish();
    QCOMPARE(ReadBytes(path), expected);
}

void TestRemoteFiles::tagParsing_data() {
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<bool>("passRefused");
    // 1 when the value is exactly NO, 0 for the other value tried here, -1 when no /CODCONF line
    // was read.
    QTest::addColumn<int>("codConf");
    QTest::addColumn<QString>("dataIn");
    QTest::addColumn<QStringList>("messages");

    // The value of /DATAIN loses the spaces around it and the control character at its end.
    QTest::newRow("account") << QByteArray("/PASS ok\r\n/CODCONF NO\r\n/DATAIN  01.02.2027 \x01\r\n/END\r\n") << false
                             << 1 << "01.02.2027" << QStringList();
    // A refused password ends the reading: the message after it is not shown and the /CODCONF NO
    // further down leaves codConf at -1.
    QTest::newRow("pass no in lower case counts")
        << QByteArray("/msg_dlg before\r\n/pass no\r\n/MSG_DLG after\r\n/CODCONF NO\r\n/END\r\n") << true << -1 << ""
        << QStringList{"before"};
    QTest::newRow("codconf no in lower case does not")
        << QByteArray("/CODCONF no\r\n/END\r\n") << false << 0 << "" << QStringList();
    QTest::newRow("without codconf") << QByteArray("/DATAIN x\r\n/END\r\n") << false << -1 << "x" << QStringList();
    // The end tag is recognised in lower case and with spaces around it.
    QTest::newRow("nothing after end") << QByteArray("/MSG_DLG a\r\n /end \r\n/MSG_DLG b\r\n/CODCONF NO\r\n") << false
                                       << -1 << "" << QStringList{"a"};
    QTest::newRow("last line never read")
        << QByteArray("/MSG_DLG a\r\n/CODCONF NO") << false << -1 << "" << QStringList{"a"};
    // A lone \r and a lone \n each end a line. The message c is dropped although it has its line
    // break, because nothing follows it: without /END the final line of the file is not acted on.
    QTest::newRow("last line with its line break")
        << QByteArray("/MSG_DLG a\r/MSG_DLG b\n/MSG_DLG c\r\n") << false << -1 << "" << QStringList{"a", "b"};
    QTest::newRow("value cut at 1000") << QByteArray("/MSG_DLG " + QByteArray(1200, 'v') + "\r\n/END\r\n") << false
                                       << -1 << "" << QStringList{QString(1000, 'v')};
}

void TestRemoteFiles::tagParsing() {
    QFETCH(QByteArray, response);
    QStringList shown;
    const QString path = Response(response);
    const ResponseTags tags = ReadResponse(path, m_temp, [&](const QString& text) { shown << text; });
    QTEST(tags.passRefused, "passRefused");
    QTEST(tags.codConf, "codConf");
    QTEST(tags.dataIn, "dataIn");
    QTEST(shown, "messages");
    // Reading consumes the answer: the file is deleted once its tags are taken.
    QVERIFY(!QFile::exists(path));
}

void TestRemoteFiles::attachmentsLandInTheTemporaryFolder() {
    WriteBytes(m_temp + "/old.txt", "old");
    QVERIFY(QDir().mkpath(m_temp + "/sub"));
    WriteBytes(m_temp + "/sub/kept", "kept");
    // The contents follow /END with no separators, in the order of the #ATTACH lines: 3 bytes
    // "abc" for Stoc.dbf, 4 bytes "1234" for 17, none for empty. Both kinds of slash count as
    // folder separators, so x/y\Stoc.dbf is stored as Stoc.dbf.
    const QString path =
        Response("/MSG_DLG Gata\r\n#ATTACH x/y\\Stoc.dbf : 3\r\n#ATTACH 17 : 4\r\n#ATTACH empty : 0\r\n"
                 "/END\r\nabc1234");
    QStringList shown;
    const ResponseTags tags = ReadResponse(path, m_temp, [&](const QString& text) { shown << text; });
    QCOMPARE(shown, QStringList{"Gata"});
    QCOMPARE(ReadBytes(m_temp + "/Stoc.dbf"), QByteArray("abc"));
    QCOMPARE(ReadBytes(m_temp + "/17"), QByteArray("1234"));
    // An attachment of size 0 still makes a file when the sizes together are above 0, here 7.
    QVERIFY(QFile::exists(m_temp + "/empty"));
    QVERIFY(!QFile::exists(m_temp + "/old.txt")); // emptied first
    QCOMPARE(ReadBytes(m_temp + "/sub/kept"), QByteArray("kept"));
    QCOMPARE(tags.written.size(), 3);

    // Sizes adding up to 0 write nothing and leave the folder as it is.
    WriteBytes(m_temp + "/old.txt", "old");
    ReadResponse(Response("#ATTACH a : 0\r\n/END\r\n"), m_temp, {});
    QVERIFY(QFile::exists(m_temp + "/old.txt"));
    QVERIFY(!QFile::exists(m_temp + "/a"));
}

void TestRemoteFiles::hostileNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("lands"); // "" refused
    QTest::newRow("dot dot") << QByteArray("..") << "";
    QTest::newRow("device") << QByteArray("CON") << "";
    QTest::newRow("device with extension") << QByteArray("lpt1.txt") << "";
    // Only the part after the last slash or backslash is used, so a climbing or absolute path
    // lands as a plain file in m_temp.
    QTest::newRow("climbing") << QByteArray("a/../../b") << "b";
    QTest::newRow("windows climbing") << QByteArray("..\\..\\c") << "c";
    QTest::newRow("absolute") << QByteArray("/etc/passwd") << "passwd";
    // Nothing is left after the last slash, and an empty name is refused.
    QTest::newRow("ends in folder") << QByteArray("a/") << "";
}

void TestRemoteFiles::hostileNames() {
    QFETCH(QByteArray, name);
    QFETCH(QString, lands);
    const QString path = Response("#ATTACH " + name + " : 2\r\n/END\r\nzz");
    const QStringList before = Tree(m_dir->path());
    QStringList expected = before;
    // ReadResponse deletes the answer file whether or not it refuses the name, so that path is
    // expected to go missing.
    expected.removeAll(path);
    bool refused = false;
    try {
        ReadResponse(path, m_temp, {});
    } catch (const sc::Error& error) {
        refused = true;
        // Makes sure the refusal is about the name and not some other error, such as a bad size.
        QVERIFY(error.Message().contains("nepermis"));
    }
    QCOMPARE(refused, lands.isEmpty());
    if (!lands.isEmpty())
        QCOMPARE(ReadBytes(m_temp + "/" + lands), QByteArray("zz"));
    // Nothing else anywhere around the temporary folder.
    QStringList after = Tree(m_dir->path());
    // For a refused name this path is m_temp with a slash at its end, which the listing does not
    // contain, so nothing is removed and the tree must match exactly.
    after.removeAll(m_temp + "/" + lands);
    QCOMPARE(after, expected);
    QVERIFY(!QFile::exists(path));
}

void TestRemoteFiles::badSizesStopBeforeWriting_data() {
    QTest::addColumn<QByteArray>("response");
    // The first line is valid and the second is not: all sizes are checked before the first
    // attachment is written, so a must not appear either.
    QTest::newRow("not a number") << QByteArray("#ATTACH a : 2\r\n#ATTACH b : 1x\r\n/END\r\nzzz");
    QTest::newRow("negative") << QByteArray("#ATTACH a : -2\r\n/END\r\nzz");
    QTest::newRow("hexadecimal") << QByteArray("#ATTACH a : $10\r\n/END\r\nzz");
    QTest::newRow("no colon") << QByteArray("#ATTACH a 2\r\n/END\r\nzz");
    QTest::newRow("past the end") << QByteArray("#ATTACH a : 2\r\n#ATTACH b : 40\r\n/END\r\nzz");
    // This number fits in 64 bits and fails because the file holds just two bytes of content; the
    // next row does not fit in 64 bits at all.
    QTest::newRow("huge") << QByteArray("#ATTACH a : 999999999999999999\r\n/END\r\nzz");
    QTest::newRow("overflow") << QByteArray("#ATTACH a : 99999999999999999999999\r\n/END\r\nzz");
}

void TestRemoteFiles::badSizesStopBeforeWriting() {
    QFETCH(QByteArray, response);
    WriteBytes(m_temp + "/old.txt", "old");
    QVERIFY_THROWS_EXCEPTION(sc::Error, ReadResponse(Response(response), m_temp, {}));
    // The refusal comes before the temporary folder is emptied, so an old file outlives a bad
    // answer.
    QVERIFY(QFile::exists(m_temp + "/old.txt"));
    QVERIFY(!QFile::exists(m_temp + "/a"));
}

void TestRemoteFiles::longLinesAreBounded() {
    // A tag line of 8 MB without end and a huge value: only the first bytes of a line count.
    QByteArray big = "/MSG_DLG " + QByteArray(8 * 1024 * 1024, 'x') + "\r\n/DATAIN d\r\n/END\r\n";
    QStringList shown;
    const ResponseTags tags = ReadResponse(Response(big), m_temp, [&](const QString& t) { shown << t; });
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().size(), 1000);
    // The rest of the long line is skipped up to its line break and not taken for further lines,
    // so the tag after it is still found.
    QCOMPARE(tags.dataIn, QString("d"));
}

void TestRemoteFiles::digits() {
    QCOMPARE(EncodeDigits("abc"), QString("097098099"));
    QCOMPARE(DecodeDigits("097098099"), QString("abc"));
    // Three digits make one character: 097 and 098 give "ab", and the remaining 09 is too short
    // for a third.
    QCOMPARE(DecodeDigits("09709809"), QString("ab")); // leftovers ignored
    QCOMPARE(DecodeDigits("0970"), QString("a"));
    const QString romanian = QString::fromUtf8("Ţară ăîâ");
    QCOMPARE(DecodeDigits(EncodeDigits(romanian)), romanian);
    QCOMPARE(EncodeDigits(QString::fromUtf8("ș")), QString("186")); // comma below stored as cedilla
    // QCOMPARE treats a null and an empty QString as equal, so callers cannot rely on getting one
    // or the other.
    QCOMPARE(DecodeDigits(""), QString());
}

void TestRemoteFiles::email_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "ion.pop@firma.ro" << true;
    // The shortest accepted forms: three characters before the @ and five after it. The rows "two
    // before" and "four after" each fall one short.
    QTest::newRow("three before") << "abc@ab.ro" << true;
    QTest::newRow("three letter tld") << "abc_d-e@firm.com" << true;
    QTest::newRow("two before") << "ab@firma.ro" << false;
    QTest::newRow("four after") << "abcd@a.ro" << false;
    QTest::newRow("plus") << "ab+c@firma.ro" << false;
    QTest::newRow("two dots in domain") << "abc@mail.firma.ro" << false;
    QTest::newRow("second at") << "abc@fir@ma.ro" << false;
    QTest::newRow("no at") << "abcfirma.ro" << false;
    QTest::newRow("no dot") << "abc@firmaro" << false;
    // Two and three letters after the dot pass above; four do not.
    QTest::newRow("long tld") << "abc@firma.info" << false;
    QTest::newRow("letter outside ascii") << QString::fromUtf8("ăbc@firma.ro") << false;
}

void TestRemoteFiles::email() {
    QFETCH(QString, text);
    QTEST(IsValidEmail(text), "valid");
}

// No window is opened, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestRemoteFiles)
#include "test_remote_files.moc"
