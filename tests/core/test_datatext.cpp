// The data folder's line lists (types, holidays) read with the settings file's checks: the text as
// an editor may have saved it, and nothing that is not a small regular file.
#include "core/DataTextFile.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

// Writes small files into a temporary folder and checks what datatext::ReadLines makes of them.
// The encoding test pairs a table of byte strings with one expected result, so each row must give
// the same two lines whatever its code page, byte mark or line ends. The other test takes one path
// through a missing file, sizes at and past the limit, a folder and a pipe, so its steps depend on
// their order.
class TestDataText : public QObject {
    Q_OBJECT
private slots:
    void encodingsAndLineEnds_data();
    void encodingsAndLineEnds();
    void notReadable();
};

void TestDataText::encodingsAndLineEnds_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QString text = QStringLiteral("Adresă\nŞcoală");
    // In code page 1250 the byte E3 is ă and AA is Ş. The literal is split after \xAA because the
    // hex escape would otherwise take the c of "coal" as another digit.
    QTest::newRow("code page 1250, CR LF") << QByteArray("Adres\xE3\r\n\xAA"
                                                         "coal\xE3\r\n");
    QTest::newRow("code page 1250, CR only, no last line end") << QByteArray("Adres\xE3\r\xAA"
                                                                             "coal\xE3");
    QTest::newRow("UTF-8 mark, LF") << QByteArray("\xEF\xBB\xBF") + text.toUtf8() + "\n";
    // The encoder writes no byte mark unless asked to, so the mark is put in front by hand.
    QTest::newRow("UTF-16 LE mark") << QByteArray("\xFF\xFE") + QStringEncoder(QStringConverter::Utf16LE)(text);
    QTest::newRow("UTF-16 BE mark, CR LF")
        << QByteArray("\xFE\xFF") + QStringEncoder(QStringConverter::Utf16BE)(text + QStringLiteral("\r\n"));
    // The length is given because a QByteArray made from a pointer alone ends at the first NUL,
    // here after six bytes.
    QTest::newRow("NUL bytes") << QByteArray("Adres\xE3\0\r\n\xAA"
                                             "coal\xE3\0\0",
                                             16);
}

void TestDataText::encodingsAndLineEnds() {
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tip.txt"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    const datatext::Lines read = datatext::ReadLines(path);
    QCOMPARE(int(read.state), int(datatext::State::Read));
    QCOMPARE(read.lines, QStringList({QStringLiteral("Adresă"), QStringLiteral("Şcoală")}));
}

void TestDataText::notReadable() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sarbatori.txt"));
    QCOMPARE(int(datatext::ReadLines(path).state), int(datatext::State::Missing));
    {
        QFile big(path);
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(profile::kMaxFileSize)); // the largest taken
    }
    QCOMPARE(int(datatext::ReadLines(path).state), int(datatext::State::Read));
    {
        QFile big(path);
        QVERIFY(big.open(QIODevice::ReadWrite));
        QVERIFY(big.resize(profile::kMaxFileSize + 1));
    }
    const datatext::Lines large = datatext::ReadLines(path);
    QCOMPARE(int(large.state), int(datatext::State::TooLarge));
    // The refused file still reports its real size, one byte past the limit.
    QCOMPARE(large.size, profile::kMaxFileSize + 1);
    QVERIFY(large.lines.isEmpty());
    // The path is used again for a folder and then for a pipe, and neither can be made while the
    // name is taken.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    QCOMPARE(int(datatext::ReadLines(path).state), int(datatext::State::NotRegular));
    QVERIFY(QDir().rmdir(path));
#ifndef Q_OS_WIN
    // A named pipe with no writer: opening it for reading would wait for ever.
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QCOMPARE(int(datatext::ReadLines(path).state), int(datatext::State::NotRegular));
#endif
}

QTEST_GUILESS_MAIN(TestDataText)
#include "test_datatext.moc"
