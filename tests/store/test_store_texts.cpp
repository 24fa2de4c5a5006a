// With a translation loaded, the texts the store and the engines show change; the values they
// store do not.
#include "platform/base/Error.h"
#include "platform/base/SystemError.h"
#include "platform/dbase/Table.h"
#include "platform/transport/SocketErrorText.h"
#include "platform/xls/Workbook.h"
#include "store/Deadlines.h"
#include "store/Journal.h"
#include "store/JournalListing.h"
#include "store/Registrations.h"
#include "store/Statistics.h"
#include "store/UsersStore.h"
#include "tests/store/JournalChanges.h"

#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <cerrno>

namespace {

// Every text asked for comes back marked with its context.
class MarkingTranslator : public QTranslator {
public:
    // installTranslator returns false for a translator that reports itself empty, as a QTranslator
    // with no file loaded does, and initTestCase would then fail.
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override {
        // Both values go into one arg() call, so placeholders inside the source text survive for
        // the caller: a source "%1 zile" in context "deadlines" becomes "[deadlines] %1 zile", and
        // the number can still be filled in afterwards.
        return QStringLiteral("[%1] %2").arg(QString::fromLatin1(context), QString::fromUtf8(source));
    }
};

} // namespace

// QtTest runs initTestCase before the other slots, so the marking translator is in place when they
// ask for texts. A marker in an expected string shows that the text went through translation; its
// absence shows that it did not.
class TestStoreTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void shownTextsAreTranslated();
    void journalKeepsItsOwnWords();

private:
    // The application keeps only a pointer to it, so it has to live as long as the tests run.
    MarkingTranslator m_translator;
    // Shared by both tests, which use different names in it; removed with its contents when the
    // test object goes.
    QTemporaryDir m_dir;
};

void TestStoreTexts::initTestCase() {
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
}

void TestStoreTexts::shownTextsAreTranslated() {
    const QString shortFile = m_dir.filePath(QStringLiteral("SCURT.DBF"));
    QFile f(shortFile);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write("abc") == 3);
    // Closing flushes the three bytes to disk before the table reader looks at the file.
    f.close();
    try {
        dbase::Table::Open(shortFile);
        // QFAIL records the failure and leaves the function, so an Open that does not throw cannot
        // pass unnoticed.
        QFAIL("a three-byte file opened as a table");
    } catch (const sc::Error& e) {
        // The path stands before the marker: it is joined to the translated sentence, not part of
        // it.
        QCOMPARE(e.Message(), QDir::toNativeSeparators(shortFile) +
                                  QStringLiteral(": [dbase] nu este un tabel dBase (fisierul este prea scurt)"));
    }
    try {
        xls::Workbook::FromBytes(QByteArray(600, 'x'));
        QFAIL("600 bytes of x read as a workbook");
    } catch (const sc::Error& e) {
        // Two markers, because one translated message is nested in another. The inner reason is
        // left open, so only the start is compared.
        QVERIFY2(e.Message().startsWith(QStringLiteral("[xls] Fisierul .xls este deteriorat: [xls] ")),
                 qPrintable(e.Message()));
    }
    QCOMPARE(sc::SystemErrorText(ENOENT), QStringLiteral("[system] fisierul sau folderul nu exista"));
    QCOMPARE(transport::SocketErrorText(QAbstractSocket::ConnectionRefusedError),
             QStringLiteral("[transport] serverul a refuzat conexiunea"));
    QCOMPARE(users::RankText(users::kAdministrator), QStringLiteral("[users] Administrator"));
    // The first name has two blanks after its marker: one from the marking pattern, one that
    // begins the source text itself.
    QCOMPARE(regis::ModeNames(), QStringList({QStringLiteral("[regis]  * indiferent *"),
                                              QStringLiteral("[regis] intrare"), QStringLiteral("[regis] iesire")}));
    // The day count is a translated text of its own, put into the translated sentence, hence the
    // second marker.
    QCOMPARE(deadlines::DeadlineTip({DeadlineState::Overdue, 3}),
             QStringLiteral("[deadlines] Termen depasit cu [deadlines] 3 zile"));
    QCOMPARE(deadlines::HolidaysTitle(), QStringLiteral("[deadlines] Zile de sarbatoare"));
    const QList<StatisticsTable> tables = statistics::StatisticsTables(Statistics());
    // first() must not be called on an empty list.
    QVERIFY(!tables.isEmpty());
    QCOMPARE(tables.first().title, QStringLiteral("[statistics] Pe luni"));
}

// The journal's rows hold its own words, whatever language the program speaks; captions and the
// listing's titles are the program's.
void TestStoreTexts::journalKeepsItsOwnWords() {
    const QString data = m_dir.filePath(QStringLiteral("date"));
    journaltest::MakeRegister(data);
    journaltest::Change(data, 7, QStringLiteral("cerere"), QDateTime(QDate(2026, 3, 2), QTime(9, 30)));

    const QList<journal::Entry> entries = journal::Read(data, {});
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries[0].operation, QStringLiteral("adaugare"));
    // Only the caption is marked; the value after the colon is the user's own and stays as typed.
    QCOMPARE(journal::ChangesText(entries[0]), QStringLiteral("[journal] Continut: cerere"));
    // The table is also read directly, past journal::Read, to check the word as it is stored and
    // not as the reader returns it.
    const std::shared_ptr<dbase::Table> volume = dbase::Table::Open(journal::VolumePaths(data).first());
    volume->Refresh();
    QCOMPARE(volume->ReadValue(0, volume->FieldIndexOrThrow(QStringLiteral("OPERATIE"))).toString(),
             QStringLiteral("adaugare"));

    const QString listing = m_dir.filePath(QStringLiteral("jurnal.xls"));
    QCOMPARE(journal::WriteJournalWorkbook(data, {}, listing), 1);
    xls::Workbook book = xls::Workbook::Open(listing);
    const xls::Sheet sheet = book.SheetAt(1);
    // Row 1 holds the titles, row 2 the single entry. Titles are marked, except IDREGIS, which
    // stays the same in every language; the entry's cells are not marked.
    QCOMPARE(sheet.Read(1, 1).text, QStringLiteral("[journal] Data"));
    QCOMPARE(sheet.Read(1, 5).text, QStringLiteral("IDREGIS"));
    QCOMPARE(sheet.Read(1, 9).text, QStringLiteral("[journal] Valoare noua"));
    QCOMPARE(sheet.Read(2, 6).text, QStringLiteral("adaugare"));
    QCOMPARE(sheet.Read(2, 9).text, QStringLiteral("cerere"));
}

QTEST_GUILESS_MAIN(TestStoreTexts)
#include "test_store_texts.moc"
