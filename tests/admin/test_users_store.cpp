// The users store file, its records and the password fields.
#include "platform/base/CodePage.h"
#include "platform/base/Error.h"
#include "tests/support/Files.h"
#include "store/UsersStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>

using files::ReadBytes;
using files::WriteBytes;
#endif

namespace {

// One record as an earlier version wrote it: garbage after the counted bytes is allowed.
QByteArray Record(const QByteArray& name, const QByteArray& password, quint8 rank, char filler = '\0') {
    // The filler covers the whole record first, and the fields are then written over it. For ION
    // with PAROLA, byte 0 is 3, bytes 1 to 3 hold the name, byte 33 is 6, bytes 34 to 39 hold the
    // password and byte 66 the rank.
    QByteArray r(users::kRecordSize, filler);
    r[0] = char(name.size());
    // Replacing as many bytes as are inserted keeps the record at 67 bytes. Texts must not exceed
    // 32 bytes, or they would run into the next field.
    r.replace(1, name.size(), name);
    r[33] = char(password.size());
    r.replace(34, password.size(), password);
    r[66] = char(rank);
    return r;
}

} // namespace

// Each test works on a store in its own temporary directory, mostly written byte by byte with
// Record, so the reader is checked against the layout itself and not only against the program's
// own writer.
class TestUsersStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void missingStoreCreatesBuiltInAccount();
    void recordCounts_data();
    void recordCounts();
    void legacyPasswordAcceptedAndUpgraded();
    void digestForm();
    void rankAndLongTextsRoundTrip();
    void rewriteReplacesWholeFile();
    void onlyFirstRecordOfNameCounts();
    void storeAtLimitIsRead();
    void refusedStores_data();
    void refusedStores();
};

// The first sign-in fails but still creates the store, which must then hold the built-in account
// and nothing else.
void TestUsersStore::missingStoreCreatesBuiltInAccount() {
    QTemporaryDir dir;
    // A lower-case name never matches: names are compared byte for byte.
    QVERIFY(users::FindUser(dir.path(), "admin", "").IsEmpty());
    const QByteArray bytes = ReadBytes(dir.filePath("ini.mpg"));
    QCOMPARE(bytes, Record("ADMIN", "", 0));

    const UserRecord admin = users::FindUser(dir.path(), "ADMIN", "");
    QCOMPARE(admin.name, QString("ADMIN"));
    QCOMPARE(admin.rank, quint8(0));
    QVERIFY(users::FindUser(dir.path(), "ADMIN", "X").IsEmpty());
    QCOMPARE(ReadBytes(dir.filePath("ini.mpg")), bytes); // a login never rewrites an existing store
}

void TestUsersStore::recordCounts_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("count");
    // The second record is filled with 'x' after its counted bytes, so finding ION later proves
    // that only the counted bytes are compared.
    const QByteArray two = Record("ADMIN", "", 0) + Record("ION", "PAROLA", 1, 'x');
    QTest::newRow("134 bytes") << two << 2;
    // 140 bytes are two records of 67 and a rest of 6, which must not become a third account.
    QTest::newRow("140 bytes: 6-byte tail ignored") << two + QByteArray(6, '\x05') << 2;
    // One byte short of a record gives no account at all.
    QTest::newRow("66 bytes") << two.left(66) << 0;
    QTest::newRow("empty") << QByteArray() << 0;
}

void TestUsersStore::recordCounts() {
    QFETCH(QByteArray, file);
    QFETCH(int, count);
    QTemporaryDir dir;
    WriteBytes(dir.filePath("INI.MPG"), file); // the name is matched ignoring case
    QCOMPARE(users::ReadStore(users::StorePath(dir.path())).size(), count);
    if (count == 2) {
        const UserRecord ion = users::FindUser(dir.path(), "ION", "PAROLA");
        QCOMPARE(ion.name, QString("ION"));
        QCOMPARE(ion.rank, quint8(1));
    }
}

void TestUsersStore::legacyPasswordAcceptedAndUpgraded() {
    QTemporaryDir dir;
    const QString path = dir.filePath("ini.mpg");
    WriteBytes(path, Record("ADMIN", "", 0) + Record("ION", "SECRET1", 2));
    QVERIFY(!users::FindUser(dir.path(), "ION", "SECRET1").IsEmpty());
    // An empty text, a shorter one, a longer one and one in another letter case: a legacy password
    // must match in full.
    for (const char* wrong : {"", "SECRET", "SECRET12", "secret1"})
        QVERIFY2(users::FindUser(dir.path(), "ION", wrong).IsEmpty(), wrong);

    QList<UserRecord> records = users::ReadStore(path);
    // Signing in leaves the legacy text in the file; it turns into a digest only through a rewrite
    // such as this one.
    for (UserRecord& u : records)
        u.password = passwords::Upgrade(u.password);
    users::WriteStore(path, records);

    const QByteArray bytes = ReadBytes(path);
    QVERIFY(!bytes.contains("SECRET1"));
    const QList<UserRecord> again = users::ReadStore(path);
    QVERIFY(again[0].password.isEmpty()); // the empty password keeps the empty field
    QVERIFY(passwords::IsDigest(again[1].password));
    QVERIFY(!users::FindUser(dir.path(), "ION", "SECRET1").IsEmpty());
    QVERIFY(users::FindUser(dir.path(), "ION", "SECRET2").IsEmpty());
    QVERIFY(!users::FindUser(dir.path(), "ADMIN", "").IsEmpty());
}

void TestUsersStore::digestForm() {
    const QString password = QString::fromUtf8("ŞTEFAN-32");
    const QByteArray a = passwords::Encode(password);
    const QByteArray b = passwords::Encode(password);
    // The form takes 1 + 8 + 22 = 31 characters, which fits the 32-byte field.
    QVERIFY(a.size() <= 32);
    QVERIFY(a != b); // a fresh salt each time
    // The marker "s" is lower case, so a digest always differs from its upper-case form.
    QVERIFY(a != a.toUpper());
    QVERIFY(passwords::Matches(a, password) && passwords::Matches(b, password));
    QVERIFY(!passwords::Matches(a, "STEFAN-32"));
    QVERIFY(!passwords::Matches(a, ""));
    // A digest must pass through unchanged. Digesting it again would make the typed password stop
    // matching.
    QCOMPARE(passwords::Upgrade(a), a);
    QVERIFY(passwords::Encode("").isEmpty());
    // Only the first 32 characters count, as in the boxes.
    const QString long33 = QString(32, 'A') + "B";
    // The 33rd character is cut before the digest is computed, so the first 32 alone match.
    QVERIFY(passwords::Matches(passwords::Encode(long33), QString(32, 'A')));
    // A legacy text never passes for a digest: typed passwords are upper case.
    QVERIFY(!passwords::IsDigest(a.toUpper()));
}

void TestUsersStore::rankAndLongTextsRoundTrip() {
    QList<UserRecord> in(2);
    in[0].name = QString(40, 'N');
    // A rank outside 0..2 survives the round trip as stored and merely has no text to show.
    in[0].rank = 7;
    in[1].name = QString::fromUtf8("ȘERBAN");
    in[1].password = passwords::Encode("P");
    in[1].rank = 1;
    const QList<UserRecord> out = users::ParseStore(users::SerializeStore(in));
    QCOMPARE(out.size(), 2);
    QCOMPARE(out[0].name, QString(32, 'N'));
    QCOMPARE(out[0].rank, quint8(7));
    QCOMPARE(users::RankText(out[0].rank), QString());
    QCOMPARE(out[1].name, QString::fromUtf8("ŞERBAN")); // comma below stored as cedilla
    QCOMPARE(out[1].password, in[1].password);
}

void TestUsersStore::rewriteReplacesWholeFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("ini.mpg");
    // The old file is 2 * 67 + 10 = 144 bytes long and the new one 67, so any remainder of the old
    // content would show in the comparison.
    WriteBytes(path, Record("ADMIN", "", 0) + Record("ZOE", "", 2) + QByteArray(10, 'z'));
    UserRecord ana;
    ana.name = "ANA";
    users::WriteStore(path, {ana});
    // The record was given only a name; the empty password and rank 2 are the defaults of
    // UserRecord.
    QCOMPARE(ReadBytes(path), Record("ANA", "", 2));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"ini.mpg"}); // no leftover

    // A folder that cannot take the new file leaves the old store as it was.
    const QString missing = dir.filePath("nowhere/ini.mpg");
    QVERIFY_THROWS_EXCEPTION(std::exception, users::WriteStore(missing, {ana}));
    QCOMPARE(ReadBytes(path), Record("ANA", "", 2));
}

void TestUsersStore::onlyFirstRecordOfNameCounts() {
    // A sign-in checks one password field at most: a store holding the name many times, each
    // with a digest to compute, cannot make it slow.
    QTemporaryDir dir;
    // The digests differ and only the first has rank 0, so the rank returned tells which record
    // matched.
    QByteArray store = Record("ADMIN", passwords::Encode("A"), 0);
    for (const char* p : {"B", "C"})
        store += Record("ADMIN", passwords::Encode(p), 1);
    // The same rule is checked for legacy texts: the second ION is not tried even though its
    // password would match.
    WriteBytes(dir.filePath("ini.mpg"), store + Record("ION", "LEGACY", 2) + Record("ION", "OTHER", 2));
    QCOMPARE(users::FindUser(dir.path(), "ADMIN", "A").rank, quint8(0));
    QVERIFY(users::FindUser(dir.path(), "ADMIN", "B").IsEmpty());
    QVERIFY(users::FindUser(dir.path(), "ADMIN", "C").IsEmpty());
    QCOMPARE(users::FindUser(dir.path(), "ION", "LEGACY").name, QString("ION"));
    QVERIFY(users::FindUser(dir.path(), "ION", "OTHER").IsEmpty());
}

void TestUsersStore::storeAtLimitIsRead() {
    QTemporaryDir dir;
    const QString path = dir.filePath("ini.mpg");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Growing the file fills it with zero bytes, so each of these 99999 records has name length 0.
    // The record appended next brings the size to exactly 6700000 bytes, the largest accepted.
    QVERIFY(file.resize(users::kMaxStoreSize - users::kRecordSize)); // records with empty names
    QVERIFY(file.seek(file.size()) && file.write(Record("ION", "", 1)) == users::kRecordSize);
    file.close();
    // The account is the last record, so finding it takes a reading of the store to its very end.
    QCOMPARE(users::FindUser(dir.path(), "ION", "").rank, quint8(1));
    QCOMPARE(users::ReadStore(path).size(), qsizetype(users::kMaxRecords));
}

void TestUsersStore::refusedStores_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    const QString notRegular = " nu este un fisier obisnuit, deci nu poate tine utilizatorii programului.";
#ifdef Q_OS_UNIX
    QTest::newRow("named pipe") << "pipe" << notRegular;
#endif
    QTest::newRow("folder") << "folder" << notRegular;
    QTest::newRow("one byte past the limit")
        << "large"
        << QString(" are 6700001 octeti: este prea mare pentru fisierul utilizatorilor (cel mult 6700000 octeti, adica "
                   "100000 de conturi).");
}

void TestUsersStore::refusedStores() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    // A folder name that looks like placeholders is shown as it is.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/users %1 %2-XXXXXX"));
    const QString path = dir.filePath("ini.mpg");
    if (kind == "pipe") {
#ifdef Q_OS_UNIX
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
#endif
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(Record("ADMIN", "", 0)) == users::kRecordSize);
        QVERIFY(file.resize(users::kMaxStoreSize + 1));
    }
    const QFileInfo before(path);
    const QString expected = "Fisierul " + QDir::toNativeSeparators(path) + reason;
    // Refused before anything waits on the file or takes memory for it, and left as it is: the
    // sign-in does not put a fresh built-in account in its place.
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0)
                users::FindUser(dir.path(), "ADMIN", "");
            else
                users::ReadStore(path);
            QFAIL("the store was taken");
        } catch (const sc::Error& e) {
            QCOMPARE(e.Message(), expected);
        }
    }
    const QFileInfo after(path);
    QCOMPARE(after.isDir(), before.isDir());
    QCOMPARE(after.size(), before.size());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{"ini.mpg"});
}

// The store needs no widgets, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestUsersStore)
#include "test_users_store.moc"
