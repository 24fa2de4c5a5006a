// The manual: Shift+F1 in every window of a started program opens the help window on that
// window's own page; every window has a page; every picture and page a page names exists in the
// repository and in the copy built into the program.
#include "app/Program.h"
#include "core/ErrorUnit.h"
#include "core/Folders.h"
#include "core/Keyboard.h"
#include "core/Manual.h"
#include "platform/desktop/MachineRecord.h"
#include "register/IstoricU.h"
#include "register/StatisticsU.h"
#include "store/AdminSettings.h"
#include "tests/support/DataFolder.h"
#include "tests/support/ScriptedDesktop.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

namespace {

QString SourceDocs() {
    return qEnvironmentVariable("SC_SOURCE_DIR") + QStringLiteral("/docs");
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The program's own windows among the top-level widgets (Qt's own dialogs and menus left out).
QList<QWidget*> ProgramWindows() {
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (!QString::fromLatin1(w->metaObject()->className()).startsWith(QLatin1Char('Q')))
            windows << w;
    return windows;
}

} // namespace

class TestManual : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void helpKeyOpensEachWindowsPage();
    void picturesAndLinksExist();
};

void TestManual::helpKeyOpensEachWindowsPage() {
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    SystemMachineRecord machine(dir.filePath("machine.ini"));
    DataFolder(dir.filePath("prog/Data")).Set("SocDenum", "PRIMARIA COMUNEI").Write();
    Program program(&desktop, machine, dir.filePath("prog"));
    QVERIFY(program.StartupSequence());
    // The message dialog, which the program makes where no test's desktop stands in for it.
    TErori erori;
    erori.setObjectName("Erori");
    // The browser's history and statistics windows, made when first asked for.
    TIstoric istoric(desktop);
    const Folders folders;
    const AdminSettings settings;
    TStatistici statistici(desktop, folders, settings);

    QSet<QString> seen;
    for (QWidget* window : ProgramWindows()) {
        const QString name = window->objectName();
        seen.insert(name);
        const QString page = manual::PageOf(name);
        QVERIFY2(page != QLatin1String("manual.md"), qPrintable(name + " has no page of its own"));
        QVERIFY2(!ReadAll(manual::PageUrl(page).toString().mid(3)).isEmpty(), qPrintable(name + ": " + page));
        // The loader and the progress window take no keys.
        if (!window->findChild<keys::FormKeyDown*>())
            continue;
        QTest::keyClick(window, Qt::Key_F1, Qt::ShiftModifier);
        auto* help = window->findChild<THelpF*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY2(help && help->isVisible(), qPrintable(name + ": no help window"));
        QCOMPARE(help->Source(), manual::PageUrl(page));
        const QString shown = help->findChild<QTextBrowser*>("HelpText")->toPlainText();
        const QString title = QString::fromUtf8(ReadAll(SourceDocs() + "/manual/" + page)).section('\n', 0, 0).mid(2);
        QVERIFY2(shown.startsWith(title), qPrintable(name + " shows: " + shown.left(80)));
        // Its pictures load from the built-in copy, by the same relative names as in the repository.
        auto* text = help->findChild<QTextBrowser*>("HelpText");
        static const QRegularExpression picture(QStringLiteral(R"(\]\((\.\./screenshots/[^)]+)\))"));
        for (const QRegularExpressionMatch& m :
             picture.globalMatch(QString::fromUtf8(ReadAll(SourceDocs() + "/manual/" + page))))
            QVERIFY2(!text->loadResource(QTextDocument::ImageResource, QUrl(m.captured(1))).isNull(),
                     qPrintable(name + ": " + m.captured(1)));
        // Again on the same window: the same help window, not a second one.
        QTest::keyClick(window, Qt::Key_F1, Qt::ShiftModifier);
        QCOMPARE(window->findChildren<THelpF*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        // In the help window itself the key leads to the contents.
        QTest::keyClick(help, Qt::Key_F1, Qt::ShiftModifier);
        QCOMPARE(help->Source(), manual::PageUrl("manual.md"));
        QTest::keyClick(help, Qt::Key_Escape);
        QVERIFY(!help->isVisible());
    }
    // Every window with a page is one the program makes, so no page is left behind by a rename.
    for (const QString& name : manual::WindowsWithPages())
        QVERIFY2(name == QLatin1String("HelpF") || seen.contains(name), qPrintable(name + " is not a window"));
    // Shift+F1 ran no command of its own window (the main window's F1 opens the register).
    QVERIFY2(desktop.Failures().isEmpty(), qPrintable(desktop.Failures().join('\n')));
    QVERIFY(desktop.ModalWindows().isEmpty());
}

void TestManual::picturesAndLinksExist() {
    const QDir pages(SourceDocs() + "/manual");
    const QStringList files = pages.entryList({"*.md"}, QDir::Files);
    QVERIFY(files.contains("manual.md"));
    for (const QString& name : manual::WindowsWithPages())
        QVERIFY2(files.contains(manual::PageOf(name)), qPrintable(name));
    int pictures = 0;
    static const QRegularExpression link(QStringLiteral(R"(\]\(([^)#]+)\))"));
    for (const QString& file : files) {
        const QByteArray text = ReadAll(pages.filePath(file));
        // The built-in copy is the repository's page itself.
        QCOMPARE(ReadAll(":/docs/manual/" + file), text);
        for (const QRegularExpressionMatch& m : link.globalMatch(QString::fromUtf8(text))) {
            const QString target = m.captured(1);
            if (target.startsWith("http"))
                continue;
            const QString inRepository = QDir::cleanPath(pages.filePath(target));
            QVERIFY2(QFile::exists(inRepository), qPrintable(file + " names " + target));
            const QString builtIn = QDir::cleanPath(":/docs/manual/" + target);
            QCOMPARE(ReadAll(builtIn), ReadAll(inRepository));
            pictures += target.endsWith(".png");
        }
    }
    QVERIFY(pictures >= files.size() - 1); // each window's page shows it
    // A link followed from the keyboard (Tab to the first link, Enter) shows the page it names as a
    // page, not as Markdown text.
    THelpF help;
    help.ShowPage("manual.md");
    help.show();
    auto* text = help.findChild<QTextBrowser*>("HelpText");
    text->setFocus();
    QTest::keyClick(text, Qt::Key_Tab);
    QTest::keyClick(text, Qt::Key_Return);
    QCOMPARE(text->source(), manual::PageUrl("loader.md"));
    QVERIFY2(text->toPlainText().startsWith("Fereastra de pornire"), qPrintable(text->toPlainText().left(60)));
}

QTEST_MAIN(TestManual)
#include "test_manual.moc"
