// The users store file, its records and the password fields.
#include "platform/base/CodePage.h"
#include "tests/support/Files.h"
#include "store/UsersStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One record as an earlier version wrote it: garbage after the counted bytes is allowed.
QByteArray Record(const QByteArray& name, const QByteArray& password, quint8 rank, char filler = '\0') {
    QByteArray r(users::kRecordSize, filler);
    r[0] = char(name.size());
    r.replace(1, name.size(), name);
    r[33] = char(password.size());
    r.replace(34, password.size(), password);
    r[66] = char(rank);
    return r;
}

} // namespace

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
};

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
    const QByteArray two = Record("ADMIN", "", 0) + Record("ION", "PAROLA", 1, 'x');
    QTest::newRow("134 bytes") << two << 2;
    QTest::newRow("140 bytes: 6-byte tail ignored") << two + QByteArray(6, '\x05') << 2;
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
    for (const char* wrong : {"", "SECRET", "SECRET12", "secret1"})
        QVERIFY2(users::FindUser(dir.path(), "ION", wrong).IsEmpty(), wrong);

    QList<UserRecord> records = users::ReadStore(path);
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
    QVERIFY(a.size() <= 32);
    QVERIFY(a != b); // a fresh salt each time
    QVERIFY(a != a.toUpper());
    QVERIFY(passwords::Matches(a, password) && passwords::Matches(b, password));
    QVERIFY(!passwords::Matches(a, "STEFAN-32"));
    QVERIFY(!passwords::Matches(a, ""));
    QCOMPARE(passwords::Upgrade(a), a);
    QVERIFY(passwords::Encode("").isEmpty());
    // Only the first 32 characters count, as in the boxes.
    const QString long33 = QString(32, 'A') + "B";
    QVERIFY(passwords::Matches(passwords::Encode(long33), QString(32, 'A')));
    // A legacy text never passes for a digest: typed passwords are upper case.
    QVERIFY(!passwords::IsDigest(a.toUpper()));
}

void TestUsersStore::rankAndLongTextsRoundTrip() {
    QList<UserRecord> in(2);
    in[0].name = QString(40, 'N');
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
    WriteBytes(path, Record("ADMIN", "", 0) + Record("ZOE", "", 2) + QByteArray(10, 'z'));
    UserRecord ana;
    ana.name = "ANA";
    users::WriteStore(path, {ana});
    QCOMPARE(ReadBytes(path), Record("ANA", "", 2));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"ini.mpg"}); // no leftover

    // A folder that cannot take the new file leaves the old store as it was.
    const QString missing = dir.filePath("nowhere/ini.mpg");
    QVERIFY_THROWS_EXCEPTION(std::exception, users::WriteStore(missing, {ana}));
    QCOMPARE(ReadBytes(path), Record("ANA", "", 2));
}

QTEST_GUILESS_MAIN(TestUsersStore)
#include "test_users_store.moc"
