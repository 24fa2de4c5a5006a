// Choosing and installing the translators of a run: the language asked for (the override or the
// system's), the program's translation from the folder that ships them, and Qt's own texts in
// the same language or else in Romanian. The translations are made by lrelease at test time.
#include "core/Translators.h"
#include "tests/translations/TsFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

const QList<tsfiles::Text> kTexts{{"Proba", "Salut", {}}};

QString Shown() {
    return QCoreApplication::translate("Proba", "Salut");
}

QString QtCancel() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

bool QtHas(const QString& language) {
    return QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_" + language + ".qm");
}

// Qt's texts in Romanian: its own file's where the system has one, else the built-in ones.
void VerifyQtRomanian() {
    QVERIFY2(QtCancel() != "Cancel", qPrintable(QtCancel()));
    if (!QtHas("ro"))
        QCOMPARE(QtCancel(), QStringLiteral("Renunt"));
}

} // namespace

class TestTranslators : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void requestedLanguages_data();
    void requestedLanguages();
    void install_data();
    void install();
    void qtTextsFollowTheLanguage();
    void laterInstallReplacesEnsureKeeps();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // A pseudo-translation of kTexts as folder/scriptorelia_<name>.qm.
    void Ship(const QString& name);
};

void TestTranslators::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    qunsetenv(translations::kLanguageVariable);
}

void TestTranslators::cleanup() {
    qunsetenv(translations::kLanguageVariable);
    translations::Install(*QCoreApplication::instance(), {"ro"});
}

void TestTranslators::Ship(const QString& name) {
    QString error;
    QTemporaryDir scratch;
    const QString qm = tsfiles::MakePseudoTranslation(kTexts, scratch.path(), "hu", &error);
    QVERIFY2(!qm.isEmpty(), qPrintable(error));
    const QString target = m_dir->filePath("scriptorelia_" + name + ".qm");
    QDir().mkpath(QFileInfo(target).absolutePath());
    QVERIFY(QFile::copy(qm, target));
}

void TestTranslators::requestedLanguages_data() {
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<bool>("taken");
    QTest::newRow("unset") << QByteArray() << false;
    QTest::newRow("language") << QByteArray("hu") << true;
    QTest::newRow("language and region, blanks around") << QByteArray(" hu_HU ") << true;
    QTest::newRow("BCP 47 form") << QByteArray("hu-HU") << true;
    QTest::newRow("Romanian") << QByteArray("ro") << true;
    // Part of a file name: a path or anything but a language name is not taken.
    QTest::newRow("a path") << QByteArray("../../tmp/hu") << false;
    QTest::newRow("a separator") << QByteArray("hu/x") << false;
    QTest::newRow("one letter") << QByteArray("C") << false;
    QTest::newRow("a list") << QByteArray("hu:ro") << false;
}

void TestTranslators::requestedLanguages() {
    QFETCH(QByteArray, variable);
    QFETCH(bool, taken);
    if (!variable.isNull())
        qputenv(translations::kLanguageVariable, variable);
    const QStringList expected =
        taken ? QStringList{QString::fromLatin1(variable).trimmed()} : QLocale::system().uiLanguages();
    QCOMPARE(translations::RequestedLanguages(), expected);
}

void TestTranslators::install_data() {
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<QStringList>("shipped");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("nothing shipped") << QStringList{"hu-HU", "en-US"} << QStringList{} << QString();
    QTest::newRow("no translation of that language") << QStringList{"de-DE"} << QStringList{"hu"} << QString();
    QTest::newRow("Romanian first: the sources") << QStringList{"ro-RO", "hu"} << QStringList{"hu"} << QString();
    QTest::newRow("Moldova's Romanian") << QStringList{"ro_MD", "hu"} << QStringList{"hu"} << QString();
    QTest::newRow("first one shipped") << QStringList{"en-US", "hu-HU", "ro"} << QStringList{"hu"} << "hu";
    QTest::newRow("region's own file first") << QStringList{"hu-HU"} << QStringList{"hu", "hu_HU"} << "hu_HU";
    QTest::newRow("language file for a region") << QStringList{"hu_RO"} << QStringList{"hu", "hu_HU"} << "hu";
    QTest::newRow("C locale") << QStringList{"C"} << QStringList{"hu"} << QString();
    // A name that reaches out of the folder finds nothing, even where a file waits there.
    QTest::newRow("a path") << QStringList{"../hu"} << QStringList{"../hu"} << QString();
}

void TestTranslators::install() {
    QFETCH(QStringList, languages);
    QFETCH(QStringList, shipped);
    QFETCH(QString, chosen);
    for (const QString& name : shipped)
        Ship(name);
    QCOMPARE(translations::Install(*QCoreApplication::instance(), languages, m_dir->path()), chosen);
    QCOMPARE(Shown(), chosen.isEmpty() ? QStringLiteral("Salut") : tsfiles::Pseudo("Salut"));
    if (chosen.isEmpty())
        VerifyQtRomanian();
}

void TestTranslators::qtTextsFollowTheLanguage() {
    // Chosen through the override, as the program entry asks.
    Ship("hu");
    Ship("eo");
    qputenv(translations::kLanguageVariable, "hu");
    QCOMPARE(translations::Install(*QCoreApplication::instance(), translations::RequestedLanguages(), m_dir->path()),
             QStringLiteral("hu"));
    QCOMPARE(Shown(), tsfiles::Pseudo("Salut"));
    if (QtHas("hu")) {
        QVERIFY2(QtCancel() != "Cancel" && QtCancel() != "Renunt", qPrintable(QtCancel()));
    } else {
        qWarning("qtbase_hu.qm is not installed (qt6-translations-l10n): Qt's Hungarian texts not checked");
    }
    // A language Qt has no texts of: Qt's texts stay Romanian.
    QVERIFY(!QtHas("eo"));
    qputenv(translations::kLanguageVariable, "eo");
    QCOMPARE(translations::Install(*QCoreApplication::instance(), translations::RequestedLanguages(), m_dir->path()),
             QStringLiteral("eo"));
    QCOMPARE(Shown(), tsfiles::Pseudo("Salut"));
    VerifyQtRomanian();
}

void TestTranslators::laterInstallReplacesEnsureKeeps() {
    Ship("hu");
    auto& app = *QCoreApplication::instance();
    QCOMPARE(translations::Install(app, {"hu"}, m_dir->path()), QStringLiteral("hu"));
    // The display settings of a start ask again: what the entry installed stays.
    translations::Ensure(app);
    QCOMPARE(Shown(), tsfiles::Pseudo("Salut"));
    QCOMPARE(translations::Install(app, {"ro"}, m_dir->path()), QString());
    QCOMPARE(Shown(), QStringLiteral("Salut"));
    VerifyQtRomanian();
    // Back and forth, nothing piles up: one translator of ours and Qt's texts of one language.
    QCOMPARE(translations::Install(app, {"hu"}, m_dir->path()), QStringLiteral("hu"));
    QCOMPARE(translations::Install(app, {"hu"}, m_dir->path()), QStringLiteral("hu"));
    const qsizetype installed = app.findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly).size();
    QCOMPARE(installed, QtHas("hu") ? 2 : QtHas("ro") ? 4 : 3);
}

QTEST_GUILESS_MAIN(TestTranslators)
#include "test_translators.moc"
