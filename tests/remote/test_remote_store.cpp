// What the remote backup client keeps on this computer: the protected password and its key, and
// the list of stored copies.
#include "platform/dbase/Table.h"
#include "remote/PassProtect.h"
#include "remote/RemoteCodes.h"
#include "remote/StocList.h"
#include "tests/support/Files.h"
#include "tests/support/Witness.h"

#include <QAbstractItemModelTester>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTest>

using namespace remote;

// The folder is shared by all the tests of the run, so each test keeps to a path of its own: k1,
// k2, k3 or Stoc.dbf.
class TestRemoteStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void protectedForm();
    void valuesThatCannotBeRead_data();
    void valuesThatCannotBeRead();
    void keyFileOnlyForItsOwner();
    void userKeyStoreRoundTrip();
    void stocList();

private:
    QTemporaryDir m_dir;
};

void TestRemoteStore::initTestCase() {
    // Must come before anything asks for a standard path. From here on QStandardPaths leads to
    // test locations, so the default key file is not the one in the user's real configuration.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
}

void TestRemoteStore::protectedForm() {
    // Nothing here creates the folder k1 or a key: the first ProtectPassword has to make both.
    FileKeyStore keys(m_dir.filePath("k1/remote.key"));
    const QString password = QString::fromUtf8("PAROLA ŢARĂ 1");
    const QString stored = ProtectPassword(password, keys);
    QVERIFY(stored.startsWith(kProtectedPrefix));
    QVERIFY(!stored.contains("PAROLA"));
    // The three-digit form can be decoded without a key, so the stored text must not contain that
    // either.
    QVERIFY(!stored.contains(EncodeDigits("PAROLA")));
    QCOMPARE(RememberedPassword(stored, keys), password);
    // A fresh nonce each time, under the same key.
    const QString again = ProtectPassword(password, keys);
    QVERIFY(again != stored);
    QCOMPARE(RememberedPassword(again, keys), password);
    // The three-digit form of an earlier version is still read.
    QCOMPARE(RememberedPassword(EncodeDigits("VECHE"), keys), QString("VECHE"));
    QCOMPARE(RememberedPassword("", keys), QString());
}

// Each row spoils either the key or the stored text, and the answer must be an empty password, not
// an exception.
void TestRemoteStore::valuesThatCannotBeRead_data() {
    QTest::addColumn<QString>("mutation");
    QTest::newRow("other user's key") << "key";
    QTest::newRow("key file gone") << "nokey";
    QTest::newRow("flipped byte") << "flip";
    QTest::newRow("cut short") << "cut";
    QTest::newRow("not base64") << "garbage";
}

void TestRemoteStore::valuesThatCannotBeRead() {
    QFETCH(QString, mutation);
    const QString keyPath = m_dir.filePath("k2/remote.key");
    // The rows share m_dir, so the key left by the previous row is removed and ProtectPassword has
    // to make a new one.
    QFile::remove(keyPath);
    FileKeyStore keys(keyPath);
    QString stored = ProtectPassword("SECRET", keys);
    QVERIFY(!stored.isEmpty());
    if (mutation == "key") {
        QVERIFY(QFile::remove(keyPath));
        // This key has the right length of 32 bytes, so only its value can make the reading fail.
        QVERIFY(keys.WriteKey(QByteArray(32, 'k')));
    } else if (mutation == "nokey") {
        QVERIFY(QFile::remove(keyPath));
    } else if (mutation == "flip") {
        QByteArray raw = QByteArray::fromBase64(stored.mid(int(strlen(kProtectedPrefix))).toLatin1());
        // Flips one bit and keeps the length. The text is encoded again below, so it is still
        // valid base64 and only a check of the content can notice the change.
        raw[14] = char(raw[14] ^ 1);
        stored = kProtectedPrefix + QString::fromLatin1(raw.toBase64());
    } else if (mutation == "cut") {
        // Eight base64 characters stand for at most 6 bytes.
        stored.chop(8);
    } else {
        // The prefix stays, so that the value is still taken for the protected form and not for
        // the three-digit one.
        stored = QString(kProtectedPrefix) + "!!!";
    }
    QCOMPARE(RememberedPassword(stored, keys), QString());
}

void TestRemoteStore::keyFileOnlyForItsOwner() {
    const QString keyPath = m_dir.filePath("k3/remote.key");
    FileKeyStore keys(keyPath);
    QVERIFY(!ProtectPassword("X", keys).isEmpty());
    QCOMPARE(QFileInfo(keyPath).size(), 32);
    // Qt reports the rights of the current user in separate User flags beside those of the owner.
    // They are masked out; what remains must be read and write for the owner and nothing for the
    // group or others.
    QCOMPARE(QFileInfo(keyPath).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
}

void TestRemoteStore::userKeyStoreRoundTrip() {
    // Without a session bus the key goes to the key file in the user's configuration folder (the
    // test folder of QStandardPaths here). The bus is taken away so that a developer's own
    // credential store is never written by this test; the store itself is tested in a private
    // session of its own (test_user_keystore).
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    // A failed check returns from the function at once; the guard puts the variable back on that
    // path too.
    const auto restore = qScopeGuard([&] {
        if (!bus.isEmpty())
            qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    });
    UserKeyStore keys;
    const QString stored = ProtectPassword("ALT", keys);
    QVERIFY(stored.startsWith(kProtectedPrefix));
    // A second store object has no part in the first one's state, so the key must come from the
    // file.
    UserKeyStore later;
    QCOMPARE(RememberedPassword(stored, later), QString("ALT"));
    QVERIFY(QFile::exists(FileKeyStore::DefaultPath()));
    QFile::remove(FileKeyStore::DefaultPath());
}

void TestRemoteStore::stocList() {
    const QString path = m_dir.filePath("Stoc.dbf");
    dbase::Table::Create(path, {{"IDSTOC", 'N', 10, 0}, {"DATAORA", 'F', 20, 10}, {"OBS", 'C', 120, 0}});
    {
        // The inner block lets go of the table before the model opens the same file.
        auto table = dbase::Table::Open(path);
        // 46000.5 = 09.12.2025 12:00:00; 46001.75 = 10.12.2025 18:00:00.
        table->Append({{"IDSTOC", 17}, {"DATAORA", 46000.5}, {"OBS", QString::fromUtf8("Înainte de închidere")}});
        table->Append({{"IDSTOC", 42}, {"DATAORA", 46001.75}, {"OBS", "***"}});
        // A second row with id 17, so that the deletion below has more than one row to find.
        table->Append({{"IDSTOC", 17}, {"DATAORA", 46002.0}, {"OBS", "dublura"}});
        table->Append({{"IDSTOC", 9}, {"DATAORA", 46003.999999}, {"OBS", "x"}});
    }
    StocModel model;
    // Watches the model from here on and fails the test if its signals or indexes break the rules
    // of Qt's item models.
    QAbstractItemModelTester tester(&model);
    model.Open(path);
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.Rows().at(0).id, QString("17"));
    QCOMPARE(model.index(0, 0).data().toString(), QString("09.12.2025"));
    QCOMPARE(model.index(0, 1).data().toString(), QString("12:00:00"));
    QCOMPARE(model.index(1, 1).data().toString(), QString("18:00:00"));
    QCOMPARE(model.index(3, 0).data().toString(), QString("12.12.2025"));
    // 0.999999 of a day is 86399.9 seconds. The fraction is cut off, not rounded, which would give
    // midnight and a time that no longer fits the date.
    QCOMPARE(model.index(3, 1).data().toString(), QString("23:59:59"));
    QCOMPARE(model.index(0, 2).data().toString(), QString::fromUtf8("Înainte de închidere"));
    QCOMPARE(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Observatii"));

    // Deleting by id takes every row of that id and only those; an id that is no number, none.
    DeleteStocRows(path, "17");
    // If the id were used as condition text, this would match every row and delete 42 and 9 as
    // well.
    DeleteStocRows(path, "17 OR 1=1");
    model.Open(path);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.Rows().at(0).id, QString("42"));
    model.Close();

    SC_REQUIRE_WITNESS(witness::HasPythonModule("dbfread"), "python3-dbfread");
    // An independent reader checks the file itself. dbfread passes over records marked as deleted,
    // so the two rows with id 17 must not appear.
    const auto r = witness::RunPython("import sys, dbfread\n"
                                      "for r in dbfread.DBF(sys.argv[1], encoding='cp1250'):\n"
                                      "    print(int(r['IDSTOC']))\n",
                                      {path});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.trimmed(), QByteArray("42\n9"));
}

QTEST_GUILESS_MAIN(TestRemoteStore)
#include "test_remote_store.moc"
