// The committed template translations/scriptorelia_ro.ts holds exactly the texts of today's
// sources: lupdate, run over the same sources as the update_translations target, into a file of
// the test's own, finds the same (context, source) pairs.
#include "tests/translations/TsFiles.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

QSet<QString> Keys(const QList<tsfiles::Text>& texts) {
    QSet<QString> keys;
    for (const tsfiles::Text& t : texts)
        keys.insert(t.Describe());
    return keys;
}

QStringList Sorted(const QSet<QString>& set) {
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

} // namespace

class TestTranslationTemplate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void templateIsCurrent();
};

void TestTranslationTemplate::templateIsCurrent() {
    const QString templatePath = qEnvironmentVariable("SC_SOURCE_DIR") + "/translations/scriptorelia_ro.ts";
    QString error;
    const tsfiles::File committed = tsfiles::Read(templatePath, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Romanian is the source language, and the template's own, which is how Qt keeps a source
    // language's plural forms.
    QCOMPARE(committed.sourceLanguage, QStringLiteral("ro"));
    QVERIFY2(committed.language.startsWith(QLatin1String("ro")), qPrintable(committed.language));

    QTemporaryDir dir;
    const QString fresh = dir.filePath("scriptorelia_ro.ts");
    QStringList arguments{"-project", qEnvironmentVariable("SC_LUPDATE_PROJECT")};
    arguments << qEnvironmentVariable("SC_LUPDATE_OPTIONS").split(' ', Qt::SkipEmptyParts) << "-ts" << fresh;
    QVERIFY2(tsfiles::Run(qEnvironmentVariable("SC_LUPDATE"), arguments, &error), qPrintable(error));
    const tsfiles::File current = tsfiles::Read(fresh, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));

    const QSet<QString> want = Keys(current.texts);
    const QSet<QString> have = Keys(committed.texts);
    QStringList report;
    for (const QString& text : Sorted(want - have))
        report << "missing from the template: " + text;
    for (const QString& text : Sorted(have - want))
        report << "stale in the template (no source holds it): " + text;
    if (!report.isEmpty())
        report << "Run the update_translations target (cmake --build build --target update_translations) "
                  "and commit translations/scriptorelia_ro.ts.";
    QVERIFY2(report.isEmpty(), qPrintable(report.join('\n')));
    // Each text once: lupdate merges a text that stands twice in a context.
    QCOMPARE(have.size(), committed.texts.size());
}

QTEST_GUILESS_MAIN(TestTranslationTemplate)
#include "test_translation_template.moc"
