// Code page conversion, dates and byte-range locks of the base layer.
#include "platform/base/CodePage.h"
#include "platform/base/Dates.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"
#include "platform/base/SystemError.h"
#include "tests/support/Witness.h"

#include <QTemporaryDir>
#include <QTest>

// Checks the base layer's functions and its file class against fixed values, Python's codec and
// files on disk. A method that needs files makes its own temporary folder, removed on return, so
// the slots share no state and need no order. Only encoding is table-driven: encode runs once for
// each row that encode_data adds. File errors are checked by their full Romanian text, so a
// changed wording there fails here.
class TestBase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void decodeMatchesPythonCodec();
    void encode_data();
    void encode();
    void dayNumbers();
    void resolveIgnoresCase();
    void locksExcludeOtherOpens();
    void renameNoReplaceKeepsExistingFile();
    void fileErrorsSayTheSystemReason();
};

void TestBase::decodeMatchesPythonCodec() {
    SC_REQUIRE_WITNESS(witness::HasProgram(witness::Python()), "python3");
    // Every defined byte of the page, decoded by Python's own codec, as UTF-8.
    const auto r = witness::RunPython(QStringLiteral("import sys\n"
                                                     "out=[]\n"
                                                     "for b in range(256):\n"
                                                     "    try: out.append(bytes([b]).decode('cp1250'))\n"
                                                     "    except UnicodeDecodeError: out.append(chr(b))\n"
                                                     "sys.stdout.buffer.write(''.join(out).encode('utf-8'))\n"));
    QCOMPARE(r.exitCode, 0);
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b)
        all[b] = char(b);
    // Bytes the page leaves undefined must decode to the character of the same number, as the
    // script's fallback does: 0x81 gives U+0081.
    QCOMPARE(codepage::Decode1250(all), QString::fromUtf8(r.out));
    // The way back must restore all 256 bytes, which also proves that no two bytes decode to the
    // same character.
    QCOMPARE(codepage::Encode1250(codepage::Decode1250(all)), all);
}

void TestBase::encode_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("REGIS 12") << QByteArray("REGIS 12");
    QTest::newRow("cedilla") << QString::fromUtf8("Ştefan Ţurcanu") << QByteArray("\xAAtefan \xDEurcanu");
    // The page has only the cedilla forms, so letters with a comma below share their bytes: both
    // forms of small s give 0xBA. Decoding therefore returns the cedilla form.
    QTest::newRow("comma below") << QString::fromUtf8("șțȘȚ") << QByteArray("\xBA\xFE\xAA\xDE");
    QTest::newRow("breve circumflex") << QString::fromUtf8("ăâîĂÂÎ") << QByteArray("\xE3\xE2\xEE\xC3\xC2\xCE");
    // The euro sign is in the page as 0x80, while a character outside it becomes one question
    // mark, even the emoji, which takes two UTF-16 units. The expected literal is split because b
    // is a hex digit and would otherwise be read as part of the escape.
    QTest::newRow("outside page") << QString::fromUtf8("a€bЖc😀d")
                                  << QByteArray("a\x80"
                                                "b?c?d");
}

void TestBase::encode() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(codepage::Encode1250(text), bytes);
}

void TestBase::dayNumbers() {
    // Counting back 46371 days from 15 December 2026 makes 30 December 1899 day zero.
    QCOMPARE(dates::DayNumber(QDate(2026, 12, 15)), 46371);
    QCOMPARE(dates::FromDayNumber(46371), QDate(2026, 12, 15));
    QCOMPARE(dates::Format(QDate(2027, 3, 5)), QStringLiteral("05.03.2027"));
    QCOMPARE(dates::Parse(QStringLiteral("05.03.2027")), QDate(2027, 3, 5));
    // Text in another date order must give an invalid date, not a wrongly read one.
    QVERIFY(!dates::Parse(QStringLiteral("2027-03-05")).isValid());
}

void TestBase::resolveIgnoresCase() {
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("Regis.dbf")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    for (const char* name : {"REGIS.DBF", "regis.dbf", "Regis.dbf"})
        QCOMPARE(filenames::Resolve(dir.path(), QString::fromLatin1(name)), dir.filePath(QStringLiteral("Regis.dbf")));
    // With no file matching in any case, the name comes back as given, joined to the folder.
    QCOMPARE(filenames::Resolve(dir.path(), QStringLiteral("ini.mpg")), dir.filePath(QStringLiteral("ini.mpg")));
    QVERIFY(filenames::FileExists(dir.filePath(QStringLiteral("REGIS.DBF"))));
}

void TestBase::locksExcludeOtherOpens() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.bin"));
    // Two opens in one process must exclude each other just as two processes would.
    sc::NativeFile a, b;
    QVERIFY(a.Open(path, sc::NativeFile::OpenOrCreate));
    QVERIFY(b.Open(path, sc::NativeFile::ReadWrite));
    // Nothing is ever written to this file, so the locked byte lies far past its end; a lock needs
    // no data under it.
    const qint64 far = 0x7FFFFFF0;
    QVERIFY(a.TryLock(far, 1, true));
    QVERIFY(!b.TryLock(far, 1, false));
    // Lock must come back with false and not block for good: a belongs to this same thread and
    // cannot let go meanwhile.
    QVERIFY(!b.Lock(far, 1, true, 50));
    {
        // Closing another open of the same file keeps a's lock.
        sc::NativeFile c;
        QVERIFY(c.Open(path, sc::NativeFile::ReadOnly));
    }
    // Plain POSIX record locks belong to the process and are dropped when any of its descriptors
    // for the file closes; with them, this call would succeed after c is gone.
    QVERIFY(!b.TryLock(far, 1, false));
    a.Unlock(far, 1);
    QVERIFY(b.TryLock(far, 1, false));
    QVERIFY(a.TryLock(far, 1, false)); // shared with shared
    // The id names the file, not the open, so it is equal for both handles and for the path.
    QVERIFY(a.Id() == b.Id());
    QVERIFY(a.Id() == sc::FileIdOfPath(path));
}

void TestBase::renameNoReplaceKeepsExistingFile() {
    QTemporaryDir dir;
    const auto write = [](const QString& path, const QByteArray& bytes) {
        // The file object closes at the end of the lambda, so the bytes are written out before the
        // renames start.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    const QString a = dir.filePath(QStringLiteral("a.tmp"));
    const QString b = dir.filePath(QStringLiteral("b.tmp"));
    const QString target = dir.filePath(QStringLiteral("REGIS.DBF"));
    write(a, "first");
    write(b, "second");
    QVERIFY(sc::RenameNoReplace(a, target));
    QString error;
    // The refused rename must leave both sides alone: the target still holds the first bytes and b
    // is still there.
    QVERIFY(!sc::RenameNoReplace(b, target, &error));
    QVERIFY(error.contains(QStringLiteral("REGIS.DBF")));
    QFile t(target);
    QVERIFY(t.open(QIODevice::ReadOnly));
    QCOMPARE(t.readAll(), QByteArray("first"));
    QVERIFY(QFileInfo::exists(b));
    QVERIFY(!QFileInfo::exists(a));
}

// The system's reason reaches the user in Romanian, through Qt's files and our own.
void TestBase::fileErrorsSayTheSystemReason() {
    QTemporaryDir dir;
    const QString missing = dir.filePath("nu/exista.txt");
    QFile absent(missing);
    QVERIFY(!absent.open(QIODevice::ReadOnly));
    QCOMPARE(sc::FileErrorText(absent), QStringLiteral("fisierul sau folderul nu exista"));
    sc::NativeFile native;
    QVERIFY(!native.Open(missing, sc::NativeFile::ReadOnly));
    // Only the end is compared, since the class puts text of its own before the system's reason.
    QVERIFY2(native.ErrorString().endsWith(QStringLiteral(": fisierul sau folderul nu exista")),
             qPrintable(native.ErrorString()));

    QFile folder(dir.path());
    QVERIFY(!folder.open(QIODevice::WriteOnly));
    QCOMPARE(sc::FileErrorText(folder), QStringLiteral("numele este al unui folder"));

#ifdef Q_OS_LINUX
    // A full disk, buffered and unbuffered.
    for (const QIODevice::OpenMode mode :
         {QIODevice::OpenMode(QIODevice::WriteOnly), QIODevice::WriteOnly | QIODevice::Unbuffered}) {
        QFile full("/dev/full");
        // This device opens normally and then fails writes as a full disk does, so the error can
        // only come later.
        QVERIFY(full.open(mode));
        // With buffering the failure may show only at the flush, without it already in the write,
        // so success needs both.
        const bool written = full.write(QByteArray(100000, 'x')) == 100000 && full.flush();
        QVERIFY(!written);
        QCOMPARE(sc::FileErrorText(full), QStringLiteral("nu mai este spatiu pe disc"));
    }
#endif
    // A number with no known text must still give a message that carries the number.
    QCOMPARE(sc::SystemErrorText(12345), QStringLiteral("eroare de sistem 12345"));
}

QTEST_GUILESS_MAIN(TestBase)
#include "test_base.moc"
