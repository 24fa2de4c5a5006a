// The settings files: private profile reading and writing, counters, locking between processes
// and crash safety.
#include "core/Settings.h"
#include "platform/base/CodePage.h"
#include "platform/base/Error.h"
#include "platform/base/NativeFile.h"
#include "tests/support/Files.h"
#include "tests/support/Witness.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>

using files::ReadBytes;
using files::WriteBytes;
#endif

namespace {

// Runs the action and returns the message of the sc::Error it throws, or an empty string when it
// throws none. Comparing the result with an expected text therefore also fails when the action
// went through. An exception of another type is not caught here and reaches the test.
QString ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const sc::Error& e) {
        return e.Message();
    }
    return QString();
}

// A file as another program or a person with an editor leaves it. 0xBA is "ş" in code page 1250.
const QList<QByteArray> kForeignLines = {
    "; settings kept by hand",
    "",
    "[const]",
    "  socdenum =  SC ALFA SRL  ",
    "CALESALVARI=D:\\Salvari",
    "Expr = a=b=c",
    ";LASTPACK=999",
    "lastpack\t=46000",
    "LASTPACK=1",
    "SocDetalii=Bucure\xba ti",
    "EMPTY=",
    "no equals sign here",
    "",
    "; counters",
    "[ Index ]",
    "NrAct = 41",
};

// Puts the line end after each line, the last one included, so the result is a fully terminated
// file and an empty entry becomes a blank line.
QByteArray Join(const QList<QByteArray>& lines, const QByteArray& eol) {
    QByteArray out;
    for (const QByteArray& line : lines)
        out += line + eol;
    return out;
}

// The settings text in one of the forms a text editor saves: code page 1250 without a mark, or
// UTF-8 / UTF-16 behind a byte-order mark.
QByteArray Encoded(const QString& text, const QByteArray& form) {
    if (form == "1250")
        return codepage::Encode1250(text);
    // The byte-order mark is put in front by hand because toUtf8 does not add one.
    if (form == "UTF-8")
        return "\xEF\xBB\xBF" + text.toUtf8();
    // A form other than the two handled above and "UTF-16LE" ends up as big-endian.
    const bool le = form == "UTF-16LE";
    // A QStringEncoder made without flags writes no byte-order mark, so the mark on the next line
    // is the only one in the result.
    QStringEncoder encode(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return QByteArray(le ? "\xFF\xFE" : "\xFE\xFF") + QByteArray(encode(text));
}

// The full text expected when something other than a regular file, such as a folder or a pipe,
// sits at the path. It is compared for equality, so wording and native separators must match the
// library's message exactly.
QString NotRegular(const QString& file) {
    return "Fisierul " + QDir::toNativeSeparators(file) +
           " nu este un fisier obisnuit, deci nu poate tine setarile programului.";
}

// Writer child for the crash test: loops writing two large values in turn until it is killed.
const QByteArray kWriterSwitch = "--settings-writer";
// Length in characters of the repeated part of the value. In code page 1250 that is about 200 KB
// for each write, well under the limit of 4194304 bytes, yet enough work for a kill to land in the
// middle of it.
const int kBigSize = 200000;

// 200000 equal letters followed by the digit 0 or 1, so "AAA...A0" or "BBB...B1". A value cut
// short lacks its digit, and a mixture of two writes holds both letters, so comparing with the two
// whole values detects either.
QString BigValue(int which) {
    return QString(kBigSize, which ? u'B' : u'A') + QString::number(which);
}

// Has no way out of the loop: the parent test ends the process by killing it. Since i % 2
// alternates, each write changes the content, and a reader can meet either value.
int RunWriter(const QString& file) {
    for (int i = 0;; ++i)
        profile::Write(file, QStringLiteral("CONST"), QStringLiteral("BIG"), BigValue(i % 2));
}

} // namespace

// QTest runs the private slots in the order they are declared here, and calls a slot named with
// _data first to fill the rows for the test of the same name. Each test works in a temporary
// folder of its own, so none relies on files left by another.
class TestSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void counterReplacedOnlyWhenUnchanged();
    void editorSavedForms_data();
    void editorSavedForms();
    void oversizedFileRefused();
    void pipeInPlaceOfFileRefused();
    void readsForeignFile_data();
    void readsForeignFile();
    void writeChangesOnlyItsLine_data();
    void writeChangesOnlyItsLine();
    void unterminatedLastLine();
    void valuesRoundTrip_data();
    void valuesRoundTrip();
    void counterSteps_data();
    void counterSteps();
    void counterOnMissingFile();
    void counterRefusesNonInteger_data();
    void counterRefusesNonInteger();
    void settingsAndLocalFiles();
    void writeFailures();
    void lockedFileExcludesOtherSteps();
    void staleTempFileIsHarmless();
    void parallelCounterSteps();
    void killedWriterLeavesWholeFile();
    void toolCommands();
};

// Each row is added once per line end, so the 11 lookups give 22 runs. The names asked for differ
// in case from those in kForeignLines in several rows, which makes the lookups depend on matching
// without regard to case.
void TestSettings::readsForeignFile_data() {
    QTest::addColumn<QByteArray>("eol");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const QList<QByteArray> ends = {"\r\n", "\n"};
    for (const QByteArray& eol : ends) {
        const char* tag = eol == "\n" ? "LF" : "CRLF";
        auto row = [&](const char* name, const char* section, const char* key, const QString& expected) {
            QTest::addRow("%s %s", tag, name) << eol << section << key << expected;
        };
        row("blanks around key and value", "CONST", "SocDenum", "SC ALFA SRL");
        row("lower-case names", "const", "calesalvari", "D:\\Salvari");
        row("value after the first =", "CONST", "EXPR", "a=b=c");
        // Three lines compete here: ";LASTPACK=999" is skipped as a comment, "lastpack\t=46000"
        // matches once the tab is trimmed and case is ignored, and the later "LASTPACK=1" is not
        // reached.
        row("comment is no key, first duplicate wins", "CONST", "LASTPACK", "46000");
        row("code page 1250 text", "CONST", "SocDetalii", QString::fromUtf8("Bucureş ti"));
        row("empty value", "CONST", "EMPTY", "");
        // The text is in the section, but without "=" it is no key, so it reads the same as a
        // missing one.
        row("line without =", "CONST", "no equals sign here", "");
        row("section name with blanks", "INDEX", "NRACT", "41");
        // SocDenum exists only under [const]. A lookup that ran past the section it was asked for
        // would return "SC ALFA SRL" here.
        row("key of another section", "INDEX", "SocDenum", "");
        row("missing key", "CONST", "MEMOPASS", "");
        row("missing section", "OTHER", "NrAct", "");
    }
}

void TestSettings::readsForeignFile() {
    QFETCH(QByteArray, eol);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    const QString file = dir.filePath("Scriptorelia.set");
    WriteBytes(file, Join(kForeignLines, eol));
    QCOMPARE(profile::Read(file, section, key), expected);
}

// Each row holds the complete list of lines expected after one write. The indexes count from 0 in
// kForeignLines: 7 is "lastpack\t=46000", 11 is "no equals sign here" and 15 is "NrAct = 41".
// Adding or removing a line there means adjusting them.
void TestSettings::writeChangesOnlyItsLine_data() {
    QTest::addColumn<QByteArray>("eol");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<QByteArray>>("expected");
    const QList<QByteArray> ends = {"\r\n", "\n"};
    for (const QByteArray& eol : ends) {
        const char* tag = eol == "\n" ? "LF" : "CRLF";
        QList<QByteArray> replaced = kForeignLines;
        // The key keeps the spelling found in the file, but the tab before "=" is dropped. The
        // second LASTPACK at index 8 stays as it was, because the write goes to the same line a
        // read would take.
        replaced[7] = "lastpack=46371";
        QTest::addRow("%s replace in place, file's spelling kept", tag) << eol << "CONST"
                                                                        << "LASTPACK"
                                                                        << "46371" << replaced;

        QList<QByteArray> appended = kForeignLines;
        // Index 10, "EMPTY=", is the last real key of [const]. The line without "=" does not count
        // as a key, so the new one goes in front of it, and also ahead of the blank line and the
        // comment that precede [ Index ].
        appended.insert(11, "MEMOPASS=DA"); // after the section's last key, before its trailing lines
        QTest::addRow("%s new key at end of its section", tag) << eol << "Const"
                                                               << "MEMOPASS"
                                                               << "DA" << appended;

        QList<QByteArray> counter = kForeignLines;
        counter.append("IDREGIS=7");
        QTest::addRow("%s new key in last section", tag) << eol << "INDEX"
                                                         << "IDREGIS"
                                                         << "7" << counter;

        QList<QByteArray> section = kForeignLines;
        section.append({"[NEW]", "X=1"});
        QTest::addRow("%s new section at end", tag) << eol << "NEW"
                                                    << "X"
                                                    << "1" << section;

        QList<QByteArray> empty = kForeignLines;
        // An empty value does not remove the line. The blanks around "=" go, as they do for other
        // replaced values.
        empty[15] = "NrAct=";
        QTest::addRow("%s empty value stays a key", tag) << eol << "INDEX"
                                                         << "NRACT"
                                                         << "" << empty;
    }
}

// Comparing the whole file shows that every other line kept its bytes, including blanks, comments
// and the 0xBA character. Reading back alone could not tell an empty value from a removed key,
// since both read as empty.
void TestSettings::writeChangesOnlyItsLine() {
    QFETCH(QByteArray, eol);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QList<QByteArray>, expected);
    QTemporaryDir dir;
    const QString file = dir.filePath("Scriptorelia.set");
    WriteBytes(file, Join(kForeignLines, eol));
    profile::Write(file, section, key, value);
    QCOMPARE(ReadBytes(file), Join(expected, eol));
    QCOMPARE(profile::Read(file, section, key), value);
}

void TestSettings::unterminatedLastLine() {
    // The last line keeps its missing line end unless a line follows it.
    QTemporaryDir dir;
    const QString file = dir.filePath("Scriptorelia.set");
    for (const QByteArray& eol : {QByteArray("\r\n"), QByteArray("\n")}) {
        WriteBytes(file, "[INDEX]" + eol + "A=1");
        profile::Write(file, "INDEX", "A", "3");
        // Only the value changes: the replaced line is still the last one and gets no line end.
        QCOMPARE(ReadBytes(file), "[INDEX]" + eol + "A=3");
        profile::Write(file, "INDEX", "B", "2");
        // Now a line follows A=3, so A=3 receives the line end used by the file, and the added
        // line is written with one too.
        QCOMPARE(ReadBytes(file), "[INDEX]" + eol + "A=3" + eol + "B=2" + eol);
        WriteBytes(file, "[INDEX]" + eol + "A=1");
        profile::Write(file, "CONST", "C", "x");
        // A new section has the same need: without a line end after A=1, the header would become
        // part of that value.
        QCOMPARE(ReadBytes(file), "[INDEX]" + eol + "A=1" + eol + "[CONST]" + eol + "C=x" + eol);
    }
}

void TestSettings::valuesRoundTrip_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("with =") << "a=b" << QByteArray("K=a=b");
    QTest::newRow("quotes kept") << "\"quoted\"" << QByteArray("K=\"quoted\"");
    QTest::newRow("looks like a section") << "[X]" << QByteArray("K=[X]");
    QTest::newRow("looks like a comment") << ";x" << QByteArray("K=;x");
    QTest::newRow("path") << "\\\\server\\share\\date" << QByteArray("K=\\\\server\\share\\date");
    // Code page 1250 has only the cedilla form of this letter, at 0xAA, so the comma-below form is
    // mapped to it when stored.
    QTest::newRow("comma below stored as cedilla") << QString::fromUtf8("Ștefan") << QByteArray("K=\xaatefan");
}

void TestSettings::valuesRoundTrip() {
    QFETCH(QString, value);
    QFETCH(QByteArray, line);
    QTemporaryDir dir;
    const QString file = dir.filePath("Scriptorelia.set");
    profile::Write(file, "CONST", "K", value);
    // The file does not exist before the write. It is created with the section header first, and
    // with CRLF because there is no existing line end to follow.
    QCOMPARE(ReadBytes(file), "[CONST]\r\n" + line + "\r\n");
    // Both sides are compared as code page 1250 bytes because the comma-below letter comes back as
    // the cedilla one. The two strings differ, but both encode to 0xAA.
    QCOMPARE(codepage::Encode1250(profile::Read(file, "CONST", "K")), codepage::Encode1250(value));
}

// The number handed out is the stored text itself with the blanks trimmed, while the next one is
// computed and written anew. That is why 007 is handed out as "007" but followed by "8". An empty
// value counts as 1, and 4294967296, which is 2 to the power 32, checks that the arithmetic is
// wider than 32 bits.
void TestSettings::counterSteps_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("handedOut");
    QTest::addColumn<QString>("next");
    QTest::newRow("41") << QByteArray("IDREGIS=41") << "41"
                        << "42";
    QTest::newRow("empty value") << QByteArray("IDREGIS=") << "1"
                                 << "2";
    QTest::newRow("blanks around") << QByteArray("idregis =  7 ") << "7"
                                   << "8";
    QTest::newRow("beyond 32 bits") << QByteArray("IDREGIS=4294967296") << "4294967296"
                                    << "4294967297";
    QTest::newRow("leading zeros") << QByteArray("IDREGIS=007") << "007"
                                   << "8";
}

void TestSettings::counterSteps() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, handedOut);
    QFETCH(QString, next);
    QTemporaryDir dir;
    const SettingsFiles files(dir.path(), dir.path());
    // The counter stands between another section and another key, so the two last comparisons
    // would show damage on either side of it.
    WriteBytes(files.SettingsPath(), "[CONST]\r\nLASTPACK=46000\r\n[INDEX]\r\n" + stored + "\r\nNRACT=5\r\n");
    QCOMPARE(files.NextCounter("IDREGIS"), handedOut);
    QCOMPARE(files.ReadCounter("IDREGIS"), next);
    QCOMPARE(files.ReadCounter("NRACT"), QString("5"));
    QCOMPARE(files.ReadSetting("CONST", "LASTPACK"), QString("46000"));
}

void TestSettings::counterOnMissingFile() {
    QTemporaryDir dir;
    const SettingsFiles files(dir.path(), dir.path());
    QCOMPARE(files.ReadCounter("NRACT"), QString("1"));
    // Reading the starting value 1 must not create the file; only a step or a write does.
    QVERIFY(!QFile::exists(files.SettingsPath()));
    QCOMPARE(files.NextCounter("IDREGIS"), QString("1"));
    // The file holds the next number to hand out, not the last one used: 1 was given, so 2 is
    // stored.
    QCOMPARE(ReadBytes(files.SettingsPath()), QByteArray("[INDEX]\r\nIDREGIS=2\r\n"));
    QCOMPARE(files.NextCounter("IDREGIS"), QString("2"));
    files.SetCounter("NRACT", "100");
    QCOMPARE(ReadBytes(files.SettingsPath()), QByteArray("[INDEX]\r\nIDREGIS=3\r\nNRACT=100\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Scriptorelia.set"}); // no temp left
}

void TestSettings::counterRefusesNonInteger_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("error");
    QTest::newRow("letters") << QByteArray("4x") << "'4x' is not a valid integer value";
    QTest::newRow("decimal") << QByteArray("1.5") << "'1.5' is not a valid integer value";
    QTest::newRow("sign only") << QByteArray("-") << "'-' is not a valid integer value";
    // More than a signed 64-bit integer can hold, so it fails as a number, with the same message
    // as letters.
    QTest::newRow("too large") << QByteArray("99999999999999999999")
                               << "'99999999999999999999' is not a valid integer value";
    // This is the largest signed 64-bit value. It is a valid integer, but it has no successor to
    // store, so the step is refused with a message of its own.
    QTest::newRow("largest") << QByteArray("9223372036854775807") << "Counter NRACT cannot go past 9223372036854775807";
}

void TestSettings::counterRefusesNonInteger() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const SettingsFiles files(dir.path(), dir.path());
    const QByteArray bytes = "[INDEX]\nNRACT=" + stored + "\n";
    WriteBytes(files.SettingsPath(), bytes);
    // A write puts a new file in place of the old one by renaming, so the identity of the file
    // changes even if the bytes come out equal. Comparing it before and after detects a needless
    // rewrite that the byte comparison would miss.
    const sc::FileId before = sc::FileIdOfPath(files.SettingsPath());
    QCOMPARE(ErrorOf([&] { files.NextCounter("NRACT"); }), error);
    QCOMPARE(ReadBytes(files.SettingsPath()), bytes);
    QVERIFY(sc::FileIdOfPath(files.SettingsPath()) == before); // not even rewritten
}

void TestSettings::settingsAndLocalFiles() {
    QTemporaryDir dir;
    const QString local = dir.filePath("Data");
    const QString network = dir.filePath("Retea");
    QVERIFY(QDir().mkpath(local) && QDir().mkpath(network));
    SettingsFiles files(local, local);

    // Working locally both names are one file.
    files.WriteLocalSetting("CONST", "SERVER", "");
    files.WriteSetting("CONST", "SocDenum", "LOCAL SRL");
    // SERVER was written through the local call and SocDenum through the shared one. Finding both
    // in one file shows that the second write kept what the first had stored.
    QCOMPARE(ReadBytes(files.LocalSettingsPath()), QByteArray("[CONST]\r\nSERVER=\r\nSocDenum=LOCAL SRL\r\n"));
    QCOMPARE(files.ReadLocalSetting("CONST", "SERVER"), QString());
    QCOMPARE(files.ReadLocalSetting("CONST", "SOCDENUM"), QString("LOCAL SRL"));

    // Another program's upper-case file name is found and written in place.
    WriteBytes(network + "/SCRIPTORELIA.SET", "[CONST]\r\nSocDenum=RETEA SA\r\n");
    // Moves the shared settings to the network folder while the local file stays where it is. From
    // here on the two kinds of calls must reach different files.
    files.SetDataFolder(network);
    QCOMPARE(files.ReadSetting("CONST", "SocDenum"), QString("RETEA SA"));
    files.WriteLocalSetting("CONST", "SERVER", network);
    files.SetCounter("NRACT", "9");
    // A single entry in the original spelling shows that SetCounter wrote to the file found. On a
    // file system that distinguishes case, writing under the usual name would have left a second
    // file beside it.
    QCOMPARE(QDir(network).entryList(QDir::Files), QStringList{"SCRIPTORELIA.SET"});
    QCOMPARE(ReadBytes(network + "/SCRIPTORELIA.SET"),
             QByteArray("[CONST]\r\nSocDenum=RETEA SA\r\n[INDEX]\r\nNRACT=9\r\n"));
    QCOMPARE(files.ReadLocalSetting("CONST", "SERVER"), network);
    // The local file keeps its own SocDenum although the network file holds a different one, and
    // the next line checks that SERVER did not reach the network file.
    QCOMPARE(files.ReadLocalSetting("CONST", "SocDenum"), QString("LOCAL SRL"));
    QCOMPARE(files.ReadSetting("CONST", "SERVER"), QString());
}

void TestSettings::writeFailures() {
    QTemporaryDir dir;
    // A folder that does not exist, and a folder in the file's place, cannot be written (also as
    // an administrator, unlike a read-only folder).
    const QString missing = dir.filePath("gone/Scriptorelia.set");
    // Here the containing folder is missing, which gives the general write error. A folder in the
    // file's own place is recognised separately and gives the NotRegular text below.
    QCOMPARE(ErrorOf([&] { profile::Write(missing, "CONST", "K", "v"); }),
             "Unable to write to " + QDir::toNativeSeparators(missing));
    const QString folder = dir.filePath("Scriptorelia.set");
    QVERIFY(QDir().mkdir(folder));
    QCOMPARE(ErrorOf([&] { profile::Next(folder, "NRACT"); }), NotRegular(folder));
    QCOMPARE(profile::Read(folder, "INDEX", "NRACT"), QString()); // reads never fail
    QCOMPARE(profile::Read(missing, "INDEX", "NRACT"), QString());

    // A line break would smuggle keys or sections of its own into the file.
    const QString file = dir.filePath("other.set");
    WriteBytes(file, "[CONST]\r\nK=1\r\n");
    // Written as it is, the first value would add an [INDEX] section that sets NRACT to 1. The
    // second shows that a lone LF is refused as well as CRLF.
    const QStringList bad = {"x\r\n[INDEX]\r\nNRACT=1", "x\ny"};
    for (const QString& value : bad) {
        QVERIFY(ErrorOf([&] { profile::Write(file, "CONST", "K", value); }).startsWith("Unable to write to "));
        QCOMPARE(ReadBytes(file), QByteArray("[CONST]\r\nK=1\r\n"));
    }
    // A line "A=B=v" would be read back as key A with value "B=v", because the first "=" splits
    // it, so the key could not be found again. Only the presence of an error is checked here, not
    // its text.
    QVERIFY(!ErrorOf([&] { profile::Write(file, "CONST", "A=B", "v"); }).isEmpty());
    QVERIFY(!ErrorOf([&] { profile::Write(file, "CON]ST", "K", "v"); }).isEmpty());
    QCOMPARE(ReadBytes(file), QByteArray("[CONST]\r\nK=1\r\n"));
}

void TestSettings::lockedFileExcludesOtherSteps() {
    QTemporaryDir dir;
    const QString file = dir.filePath("Scriptorelia.set");
    const QByteArray start = "[INDEX]\r\nNRACT=5\r\n";
    WriteBytes(file, start);
    sc::NativeFile other; // another station in the middle of its step
    QVERIFY(other.Open(file, sc::NativeFile::ReadWrite));
    // Locks one byte at the offset the settings code uses for its own lock; another offset would
    // not get in its way. The handle belongs to the same process as the calls below, so the lock
    // has to exclude by open file: one owned by the whole process would let them through.
    QVERIFY(other.TryLock(profile::kLockOffset, 1, true));

    // While it holds the lock no step gets in: given no time to wait, each one gives up at once.
    const profile::Options noWait{0};
    const QString locked =
        "Unable to write to " + QDir::toNativeSeparators(file) + ": the file is locked by another station";
    QCOMPARE(ErrorOf([&] { profile::Next(file, "NRACT", noWait); }), locked);
    QCOMPARE(ErrorOf([&] { profile::Write(file, "CONST", "K", "v", noWait); }), locked);
    QCOMPARE(ErrorOf([&] { profile::ReplaceCounterIf(file, "NRACT", "5", "4", noWait); }), locked);
    // Reading takes no lock, so it returns the last complete value even while a step is under way.
    QCOMPARE(profile::Read(file, "INDEX", "NRACT"), QString("5")); // readers are not held up
    QCOMPARE(ReadBytes(file), start);

    // A step that waits runs after the other station's step, whenever it started, and takes the
    // number that step left.
    QString handedOut;
    // The error is caught inside the thread because an exception that leaves a thread function
    // terminates the process. Its message goes into handedOut, so the later comparison fails with
    // the reason shown. The test reads handedOut only after join, so the two threads do not touch
    // it at the same time.
    std::thread station([&] {
        try {
            handedOut = profile::Next(file, "NRACT", profile::Options{120000});
        } catch (const sc::Error& e) {
            handedOut = e.Message();
        }
    });
    // The other station ends its step as every writer does: the new file is renamed over the old
    // one, then the lock goes.
    WriteBytes(file + ".other", "[INDEX]\r\nNRACT=6\r\n");
    // The rename must come before the unlock: released earlier, the waiting step could take 5 from
    // the old content and have its result overwritten. After the rename, the locked handle refers
    // to a file that is no longer at the path. A waiter that had opened that old file must turn to
    // the new one, or it would hand out 5 instead of 6.
    QVERIFY(sc::ReplaceFile(file + ".other", file));
    other.Unlock(profile::kLockOffset, 1);
    station.join();
    QCOMPARE(handedOut, QString("6"));
    QCOMPARE(ReadBytes(file), QByteArray("[INDEX]\r\nNRACT=7\r\n"));
}

void TestSettings::staleTempFileIsHarmless() {
    // What a crash between writing the new content and the rename leaves behind.
    QTemporaryDir dir;
    const QString file = dir.filePath("Scriptorelia.set");
    WriteBytes(file, "[INDEX]\r\nNRACT=5\r\n");
    // Cut off in the middle of the key name, so any use of this content would lose the counter.
    WriteBytes(file + ".tmp", "[INDEX]\r\nNRA");
    QCOMPARE(profile::Read(file, "INDEX", "NRACT"), QString("5"));
    QCOMPARE(profile::Next(file, "NRACT"), QString("5"));
    QCOMPARE(ReadBytes(file), QByteArray("[INDEX]\r\nNRACT=6\r\n"));
    // The step also clears the leftover, so a crash does not leave a file in the folder for good.
    QVERIFY(!QFile::exists(file + ".tmp"));
}

void TestSettings::parallelCounterSteps() {
    const QString tool = witness::ToolPath();
    SC_REQUIRE_WITNESS(QFileInfo(tool).isExecutable(), "scriptorelia-tool (SC_TOOL)");
    QTemporaryDir dir;
    const SettingsFiles files(dir.path(), dir.path());
    const QByteArray start = "; shared by the stations\r\n[CONST]\r\nSocDenum=SC ALFA SRL\r\n\r\n[INDEX]\r\n"
                             "NRACT=17\r\nIDREGIS=1000\r\nNRACTOUT=3\r\n";
    WriteBytes(files.SettingsPath(), start);

    // Eight processes at once, each taking 50 numbers one after the other, as eight stations do.
    const int workers = 8;
    const int callsEach = 50;
    QList<qint64> handedOut;
    QStringList failures;
    int running = 0;
    QEventLoop loop;
    // Starts one process and, when it finishes, the next of the same chain with left reduced by
    // one. Eight chains of 50 make 400 steps with up to eight processes alive at once. It is a
    // std::function held by reference because it calls itself from the handler. The handlers run
    // in this thread's event loop, so the shared counters and lists need no lock.
    std::function<void(int)> launch = [&](int left) {
        auto* p = new QProcess(this);
        ++running;
        // p and left are captured by value because the call to launch has returned by the time the
        // process finishes. The remaining captures refer to locals of the test, which stay alive
        // while the loop runs.
        connect(p, &QProcess::finished, this, [&, p, left](int code, QProcess::ExitStatus status) {
            const QByteArray out = p->readAllStandardOutput().trimmed();
            if (status != QProcess::NormalExit || code != 0)
                failures << QString::fromUtf8(p->readAllStandardError());
            else
                handedOut << out.toLongLong();
            // Deletion is put off because this code runs inside a signal of the very object being
            // deleted.
            p->deleteLater();
            // Must come before the test for zero. A chain that ends while others still run finds
            // running above 0 and leaves the loop alone; the last one to end brings it to 0 and
            // quits.
            --running;
            if (left > 1)
                launch(left - 1);
            else if (running == 0)
                loop.quit();
        });
        p->start(tool, {"counter", "next", dir.path(), "IDREGIS"});
    };
    for (int i = 0; i < workers; ++i)
        launch(callsEach);
    // A process that cannot be started emits no finished signal, so running would not return to 0.
    // The timer ends the loop after two minutes in that case, and the count of numbers then fails
    // the test.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();

    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QCOMPARE(handedOut.size(), workers * callsEach);
    // The numbers arrive in the order the processes end. Sorted, they must be exactly 1000 to
    // 1399: a number given twice or skipped shifts the sequence and fails at that position.
    std::sort(handedOut.begin(), handedOut.end());
    for (int i = 0; i < handedOut.size(); ++i)
        QCOMPARE(handedOut.at(i), qint64(1000 + i));
    QByteArray expected = start;
    // 1000 plus 400 steps leaves 1400 as the next number. The rest of the file must match byte for
    // byte, so 400 rewrites may not disturb the comment, the blank line or the other counters.
    expected.replace("IDREGIS=1000", "IDREGIS=" + QByteArray::number(1000 + workers * callsEach));
    QCOMPARE(ReadBytes(files.SettingsPath()), expected);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"Scriptorelia.set"});
}

void TestSettings::killedWriterLeavesWholeFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath("Scriptorelia.set");
    WriteBytes(file, "[CONST]\r\nSocDenum=SC ALFA SRL\r\n[INDEX]\r\nNRACT=5\r\n");
    // Each round kills the writer at a different moment of its work. The file is carried from
    // round to round, so damage from one would still show in the next.
    for (int round = 0; round < 8; ++round) {
        QProcess writer;
        // Starts this same test program again; main recognises the switch and runs the writer loop
        // instead of the tests.
        writer.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kWriterSwitch), file});
        QVERIFY(writer.waitForStarted());
        // Only the first round starts without BIG in the file. In later rounds the value from the
        // previous writer is already there.
        if (round == 0) // from its first write on, the value must always read whole
            QTRY_VERIFY_WITH_TIMEOUT(!profile::Read(file, "CONST", "BIG").isEmpty(), 20000);
        // Readers take no lock: while the writer runs they see the old file or the new one.
        QElapsedTimer running;
        running.start();
        // Gives 60 to 159 milliseconds, since bounded(100) stops at 99.
        const int runFor = 60 + QRandomGenerator::global()->bounded(100);
        while (running.elapsed() < runFor) {
            const QString big = profile::Read(file, "CONST", "BIG");
            // On failure only the length is printed: anything other than 200001 points to a cut
            // value.
            QVERIFY2(big == BigValue(0) || big == BigValue(1), qPrintable(QString::number(big.size())));
            QCOMPARE(profile::Read(file, "CONST", "SocDenum"), QString("SC ALFA SRL"));
        }
        writer.kill();
        // The process must be gone before the checks below, otherwise it could still be writing or
        // holding the lock.
        QVERIFY(writer.waitForFinished());

        const QString big = profile::Read(file, "CONST", "BIG");
        QVERIFY2(big == BigValue(0) || big == BigValue(1), qPrintable(QString::number(big.size())));
        QCOMPARE(profile::Read(file, "CONST", "SocDenum"), QString("SC ALFA SRL"));
        // The step at the end of each round raises the counter by one, so round 0 reads 5, round 1
        // reads 6 and round 7 reads 12. The writer rewrites the file many times in between and
        // must carry the counter along each time.
        QCOMPARE(profile::Read(file, "INDEX", "NRACT"), QString::number(5 + round));
        QCOMPARE(profile::Next(file, "NRACT"), QString::number(5 + round)); // the lock died with the writer
    }
}

void TestSettings::toolCommands() {
    SC_REQUIRE_WITNESS(QFileInfo(witness::ToolPath()).isExecutable(), "scriptorelia-tool (SC_TOOL)");
    QTemporaryDir dir;
    auto run = [&](const QStringList& args) { return witness::RunTool(args); };
    QCOMPARE(run({"counter", "read", dir.path(), "NRACT"}).out, QByteArray("1\n"));
    QCOMPARE(run({"setting", "write", dir.path(), "CONST", "SocDenum", "SC ALFA SRL"}).exitCode, 0);
    QCOMPARE(run({"setting", "read", dir.path(), "const", "socdenum"}).out, QByteArray("SC ALFA SRL\n"));
    QCOMPARE(run({"counter", "set", dir.path(), "NRACT", "41"}).exitCode, 0);
    QCOMPARE(run({"counter", "next", dir.path(), "NRACT"}).out, QByteArray("41\n"));
    QCOMPARE(run({"counter", "read", dir.path(), "NRACT"}).out, QByteArray("42\n"));

    // Setting a counter does not check that the text is a number. The next step does, so the
    // mistake comes to light there, with exit code 1 and the message on the error output.
    QCOMPARE(run({"counter", "set", dir.path(), "NRACT", "x1"}).exitCode, 0);
    const witness::Result bad = run({"counter", "next", dir.path(), "NRACT"});
    QCOMPARE(bad.exitCode, 1);
    QVERIFY2(bad.err.contains("'x1' is not a valid integer value"), bad.err.constData());
    // The key is left out, and an incomplete command ends with the same exit code as a failed one.
    QCOMPARE(run({"setting", "read", dir.path(), "CONST"}).exitCode, 1); // usage
}

void TestSettings::counterReplacedOnlyWhenUnchanged() {
    // Giving a deleted number back: only while no station has taken a number since it was read.
    QTemporaryDir dir;
    const QString file = dir.filePath("Scriptorelia.set");
    // Neither the file nor the counter exists yet, so the expected "1" matches the default that a
    // missing counter reads as.
    QVERIFY(profile::ReplaceCounterIf(file, "NRACT", "1", "1")); // a missing counter reads "1"
    profile::Write(file, "INDEX", "NRACT", "42");
    // The stored number is 42, not the expected 41, so the call returns false and changes nothing.
    // Replacing it anyway would let numbers already taken be handed out again.
    QVERIFY(!profile::ReplaceCounterIf(file, "NRACT", "41", "40"));
    QCOMPARE(profile::Read(file, "INDEX", "NRACT"), QString("42"));
    QVERIFY(profile::ReplaceCounterIf(file, "nract", "42", "41"));
    QCOMPARE(profile::Read(file, "INDEX", "NRACT"), QString("41"));
}

void TestSettings::editorSavedForms_data() {
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QString>("eol");
    for (const QByteArray form : {"1250", "UTF-8", "UTF-16LE", "UTF-16BE"}) {
        for (const char* eol : {"\r\n", "\n", "\r"}) {
            // A first character of LF means LF alone. Otherwise it is CR, and the second character
            // decides: LF in "\r\n", the terminating zero in "\r".
            const char* tag = eol[0] == '\n' ? "LF" : eol[1] ? "CRLF" : "CR";
            QTest::addRow("%s %s", form.constData(), tag) << form << QString::fromLatin1(eol);
        }
    }
}

void TestSettings::editorSavedForms() {
    // A byte-order mark in front of the first section, or lines that end in CR alone, must not
    // hide the counters: they would start again at 1 and a second [INDEX] would follow.
    QFETCH(QByteArray, form);
    QFETCH(QString, eol);
    QTemporaryDir dir;
    const SettingsFiles files(dir.path(), dir.path());
    const QStringList lines = {"[Index]", "IDREGIS=41", "NRACT=7",
                               "",        "[CONST]",    QString::fromUtf8("SocDenum=ŞTEFĂNEŞTI SRL")};
    // Joins with the line end under test and adds one at the end, so input and expected text are
    // built the same way.
    const auto text = [&](const QStringList& l) { return l.join(eol) + eol; };
    WriteBytes(files.SettingsPath(), Encoded(text(lines), form));

    QCOMPARE(files.ReadCounter("NRACT"), QString("7"));
    QCOMPARE(files.ReadSetting("const", "SOCDENUM"), QString::fromUtf8("ŞTEFĂNEŞTI SRL"));
    QCOMPARE(files.NextCounter("IDREGIS"), QString("41"));
    files.SetCounter("NRACTOUT", "3");
    files.WriteSetting("CONST", "MEMOPASS", "NU");
    // Written back in the file's own encoding and line ends, every key in its one section.
    QStringList expected = lines;
    expected[1] = "IDREGIS=42";
    // Index 3 is the blank line that closes [Index], so the new counter belongs right after
    // NRACT=7 and before that blank.
    expected.insert(3, "NRACTOUT=3");
    expected.append("MEMOPASS=NU");
    // Comparing bytes also shows that the byte-order mark is still there exactly once and that the
    // added lines use the file's encoding.
    QCOMPARE(ReadBytes(files.SettingsPath()), Encoded(text(expected), form));
}

void TestSettings::oversizedFileRefused() {
    QTemporaryDir dir;
    const QString file = dir.filePath("Scriptorelia.set");
    const QByteArray head = "[INDEX]\r\nNRACT=5\r\n";
    // At the limit the file is still taken.
    WriteBytes(file, head + QByteArray(profile::kMaxFileSize - head.size(), ' '));
    QCOMPARE(profile::Next(file, "NRACT"), QString("5"));
    QCOMPARE(profile::Read(file, "INDEX", "NRACT"), QString("6"));

    // One byte over the limit, 4194305 in all, which is the size quoted in the message.
    const QByteArray huge = head + QByteArray(profile::kMaxFileSize - head.size() + 1, ' ');
    WriteBytes(file, huge);
    // The counter stands in the first bytes of the file, yet the size alone makes the read come
    // back empty.
    QCOMPARE(profile::Read(file, "INDEX", "NRACT"), QString()); // reads never fail
    const QString refused = "Fisierul " + QDir::toNativeSeparators(file) +
                            " are 4194305 octeti: este prea mare pentru un fisier de setari (cel mult 4194304 octeti).";
    QCOMPARE(ErrorOf([&] { profile::Next(file, "NRACT"); }), refused);
    QCOMPARE(ErrorOf([&] { profile::Write(file, "CONST", "K", "v"); }), refused);
    QVERIFY(ReadBytes(file) == huge);

    // A folder whose name holds a placeholder of its own is named as it is.
    QVERIFY(QDir(dir.path()).mkdir("birou %2"));
    const QString odd = dir.filePath("birou %2/Scriptorelia.set");
    WriteBytes(odd, huge);
    QCOMPARE(ErrorOf([&] { profile::Next(odd, "NRACT"); }),
             "Fisierul " + QDir::toNativeSeparators(odd) +
                 " are 4194305 octeti: este prea mare pentru un fisier de setari (cel mult 4194304 octeti).");
}

void TestSettings::pipeInPlaceOfFileRefused() {
#ifdef Q_OS_UNIX
    QTemporaryDir dir;
    const QString file = dir.filePath("Scriptorelia.set");
    QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    QCOMPARE(ErrorOf([&] { profile::Write(file, "CONST", "K", "v"); }), NotRegular(file));
    QCOMPARE(ErrorOf([&] { profile::Next(file, "NRACT"); }), NotRegular(file));
    QCOMPARE(ErrorOf([&] { profile::ReplaceCounterIf(file, "NRACT", "1", "2"); }), NotRegular(file));
    struct stat st;
    QVERIFY(::stat(QFile::encodeName(file).constData(), &st) == 0 && S_ISFIFO(st.st_mode)); // left in place
    // A pipe is listed only with QDir::System. The single entry shows that the refused writes left
    // no temporary file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"Scriptorelia.set"});
    // Reading opens nothing that waits for a writer (such a wait would hold this test for ever).
    QCOMPARE(profile::Read(file, "INDEX", "NRACT"), QString());
    // An empty read of a counter counts as 1, the same as for a missing file.
    QCOMPARE(SettingsFiles(dir.path(), dir.path()).ReadCounter("NRACT"), QString("1"));
#else
    QSKIP("named pipes in the file system are a Unix thing");
#endif
}

int main(int argc, char** argv) {
    // Checked before the application object and the tests are set up, so the child does nothing
    // but write. Other argument lists fall through to QTest, which reads its own options from
    // them.
    if (argc == 3 && argv[1] == kWriterSwitch)
        return RunWriter(QString::fromLocal8Bit(argv[2]));
    // Must exist before the tests run: the event loop and applicationFilePath, which the crash
    // test uses to start its child, depend on it.
    QCoreApplication app(argc, argv);
    TestSettings test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings.moc"
