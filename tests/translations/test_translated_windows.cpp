// Every text a person sees goes through the translation. A pseudo-translation made at test time
// from the committed template (every text between "[[" and "]]") is loaded into a program started
// on a test data folder; then every caption of every window the program created, and every
// message of the recorded start-up, must show the marks. Texts that bypass tr() stay unmarked and
// are listed with their window and control.
#include "app/Program.h"
#include "app/Unit1.h"
#include "core/ErrorUnit.h"
#include "core/Translators.h"
#include "platform/desktop/MachineRecord.h"
#include "tests/support/Controls.h"
#include "tests/support/DataFolder.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/translations/TsFiles.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTreeView>

namespace {

// The language of the pseudo-translation: a language name no translation is shipped for.
const char kPseudo[] = "eo";

// Controls that show data, not captions, by objectName ("Window/Control"; "Window" alone: its
// title). Reviewed: each one's text comes from the settings, the register or the program's
// version, never from a caption.
const QSet<QString> kShowsData{
    "Form3",            // the version text and the organisation's name
    "Evidente",         // the program's name and the organisation's name
    "AddReg",           // the same
    "Form1/Tit1",       // the program's name
    "Form1/Tit2",       // its shadow
    "Form4/CaleServer", // the network data folder
    "NetF/PassOkL",     // the account's password, masked
};

// The shown text of a label: rich text without its tags.
QString Plain(const QString& text) {
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// A text on one line of the report.
QString Escaped(QString text) {
    return text.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// Whether `widget` is one of Qt's own parts of a control (the line edit of a spin box, the
// buttons of a calendar), which Qt names "qt_...".
bool QtPart(const QWidget* widget, const QWidget* window) {
    for (const QWidget* w = widget; w && w != window; w = w->parentWidget())
        if (w->objectName().startsWith(QLatin1String("qt_")))
            return true;
    return false;
}

// Every caption of `window` that the pseudo-translation did not reach, one line each:
// "window/control (what): "text"".
class Captions {
public:
    Captions(const QWidget* window, const QSet<QString>& excused) : m_window(window), m_excused(excused) {}

    QStringList Unmarked() {
        if (!qobject_cast<const QMenu*>(m_window))
            Check(m_window, "window title", m_window->windowTitle());
        QSet<const QAction*> actions;
        for (const QAction* action : m_window->actions())
            actions.insert(action);
        for (const QWidget* w : m_window->findChildren<QWidget*>()) {
            if (!controls::InWindow(m_window, w) || QtPart(w, m_window))
                continue;
            Widget(w);
            for (const QAction* action : w->actions())
                actions.insert(action);
        }
        for (const QAction* action : m_window->findChildren<QAction*>())
            if (controls::InWindow(m_window, action))
                actions.insert(action);
        for (const QAction* action : actions) {
            if (action->isSeparator())
                continue;
            const QString text = action->text();
            Check(action, "action", text.section(QLatin1Char('\t'), 0, 0));
            // A tool tip of its own (Qt makes one of the text, without its accelerator, when
            // there is none).
            if (action->toolTip() != QString(text).remove(QLatin1Char('&')).section(QLatin1Char('\t'), 0, 0))
                Check(action, "action tool tip", action->toolTip());
        }
        return m_found;
    }

private:
    void Widget(const QWidget* w) {
        Check(w, "tool tip", w->toolTip());
        if (const auto* menu = qobject_cast<const QMenu*>(w))
            Check(w, "menu title", menu->title());
        if (const auto* label = qobject_cast<const QLabel*>(w))
            Check(w, "label", Plain(label->text()));
        if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            Check(w, "button", button->text());
        if (const auto* group = qobject_cast<const QGroupBox*>(w))
            Check(w, "group box", group->title());
        if (const auto* edit = qobject_cast<const QLineEdit*>(w))
            Check(w, "placeholder", edit->placeholderText());
        if (const auto* tabs = qobject_cast<const QTabWidget*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                Check(w, "tab", tabs->tabText(i));
                Check(w, "tab tool tip", tabs->tabToolTip(i));
            }
        }
        if (const auto* tabs = qobject_cast<const QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                Check(w, "tab", tabs->tabText(i));
                Check(w, "tab tool tip", tabs->tabToolTip(i));
            }
        }
        if (const auto* header = qobject_cast<const QHeaderView*>(w))
            ColumnTitles(header);
    }

    // The column titles of an item view, as its header shows them.
    void ColumnTitles(const QHeaderView* header) {
        const QAbstractItemModel* model = header->model();
        if (!model || header->orientation() != Qt::Horizontal || header->isHidden())
            return;
        // Named after the view whose columns they title.
        const QObject* view = header->parent() ? header->parent() : header;
        for (int column = 0; column < model->columnCount(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            Check(view, "column title", model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
            Check(view, "column tool tip", model->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString());
        }
    }

    void Check(const QObject* control, const char* what, const QString& text) {
        // A text without a letter (a number, "...", ">>") has nothing to translate.
        if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }) || tsfiles::IsMarked(text))
            return;
        const QString name =
            control == m_window ? m_window->objectName() : m_window->objectName() + QLatin1Char('/') + Name(control);
        if (m_excused.contains(name))
            return;
        m_found << QStringLiteral("%1 (%2): \"%3\"").arg(name, QLatin1String(what), Escaped(text));
    }

    // A control without an objectName stands as its type.
    static QString Name(const QObject* control) {
        return control->objectName().isEmpty()
                   ? QLatin1Char('<') + QLatin1String(control->metaObject()->className()) + QLatin1Char('>')
                   : control->objectName();
    }

    const QWidget* m_window;
    const QSet<QString>& m_excused;
    QStringList m_found;
};

// The windows to look at: those of the program. A popup menu counts as part of the window that
// shows it; Qt's own windows (the list of a combo box, a calendar's popup) show data.
QList<QWidget*> Windows() {
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const QString type = QString::fromLatin1(w->metaObject()->className());
        if (qobject_cast<QMenu*>(w) ? !w->parentWidget()
                                    : !type.startsWith(QLatin1Char('Q')) || type == QLatin1String("QDialog") ||
                                          type == QLatin1String("QWidget") || type == QLatin1String("QMainWindow"))
            windows << w;
    }
    return windows;
}

QStringList UnmarkedOfAllWindows(const QSet<QString>& excused) {
    QStringList found;
    for (const QWidget* window : Windows())
        found << Captions(window, excused).Unmarked();
    return found;
}

// A pseudo-translation of the committed template, installed as the program entry would install
// the translation asked for in the environment.
QString InstallPseudo(const QString& folder) {
    QString error;
    const tsfiles::File ts =
        tsfiles::Read(qEnvironmentVariable("SC_SOURCE_DIR") + "/translations/scriptorelia_ro.ts", &error);
    if (!error.isEmpty())
        return error;
    if (tsfiles::MakePseudoTranslation(ts.texts, folder, kPseudo, &error).isEmpty())
        return error;
    qputenv(translations::kLanguageVariable, kPseudo);
    if (translations::Install(*qApp, translations::RequestedLanguages(), folder) != QLatin1String(kPseudo))
        return QStringLiteral("the pseudo-translation was not loaded");
    return {};
}

struct Run {
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    SystemMachineRecord machine{dir.filePath("machine.ini")};
    std::unique_ptr<Program> program;
    QString Folder() const { return dir.filePath("prog"); }
};

} // namespace

class TestTranslatedWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void checkTellsMarkedFromUnmarked();
    void overrideChangesWhatWindowsShow();
    void everyCaptionAndMessageMarked();
};

void TestTranslatedWindows::cleanup() {
    qunsetenv(translations::kLanguageVariable);
    translations::Install(*qApp, {"ro"});
}

// The check itself, on a scratch window with texts that went through tr() and texts that did not.
void TestTranslatedWindows::checkTellsMarkedFromUnmarked() {
    QTemporaryDir dir;
    const char* const context = "Scratch";
    QList<tsfiles::Text> texts;
    for (const char* source : {"Fereastra", "Eticheta", "Bifa", "Actiune", "Coloana", "Fila", "Sfat", "Grup"})
        texts << tsfiles::Text{context, source, {}};
    QString error;
    QVERIFY2(!tsfiles::MakePseudoTranslation(texts, dir.path(), kPseudo, &error).isEmpty(), qPrintable(error));
    QCOMPARE(translations::Install(*qApp, {kPseudo}, dir.path()), QString(kPseudo));
    const auto tr = [&](const char* source) { return QCoreApplication::translate(context, source); };

    QWidget window;
    window.setObjectName("Scratch");
    window.setWindowTitle(tr("Fereastra"));
    auto add = [&](QWidget* w, const char* name) {
        w->setParent(&window);
        w->setObjectName(name);
        return w;
    };
    add(new QLabel(tr("Eticheta")), "Marked");
    add(new QPushButton("Memoreaza"), "Plain")->setToolTip(tr("Sfat"));
    add(new QCheckBox(tr("Bifa")), "Check")->setToolTip("Sfat netradus");
    add(new QLabel("<b>Cu marcaj</b>"), "Rich");
    add(new QLabel("12.5"), "Number");
    add(new QLabel("PRIMARIA"), "Company");
    add(new QGroupBox("Grup"), "Group");
    auto* table = static_cast<QTableWidget*>(add(new QTableWidget(0, 2), "Grid"));
    table->setHorizontalHeaderLabels({tr("Coloana"), "Data"});
    auto* tabs = static_cast<QTabWidget*>(add(new QTabWidget, "Tabs"));
    tabs->addTab(new QWidget, tr("Fila"));
    tabs->addTab(new QWidget, "Alta fila");
    auto* menu = new QMenu(&window);
    menu->setObjectName("Popup");
    menu->addAction(tr("Actiune"));
    menu->addSeparator();
    menu->addAction("Sterge");
    window.addAction(new QAction("Comanda", &window));

    // The popup menu is looked at as part of its window.
    QStringList found = Captions(&window, {"Scratch/Company"}).Unmarked();
    found.sort();
    QStringList expected{
        "Scratch/<QAction> (action): \"Comanda\"",     "Scratch/<QAction> (action): \"Sterge\"",
        "Scratch/Check (tool tip): \"Sfat netradus\"", "Scratch/Grid (column title): \"Data\"",
        "Scratch/Group (group box): \"Grup\"",         "Scratch/Plain (button): \"Memoreaza\"",
        "Scratch/Rich (label): \"Cu marcaj\"",         "Scratch/Tabs (tab): \"Alta fila\"",
    };
    QCOMPARE(found, expected);
}

// The translation asked for in the environment changes what a started program's windows show.
void TestTranslatedWindows::overrideChangesWhatWindowsShow() {
    QTemporaryDir folder;
    const QString error = InstallPseudo(folder.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    Run r;
    r.program = std::make_unique<Program>(&r.desktop, r.machine, r.Folder());
    QVERIFY(r.program->StartupSequence());
    const QString title = r.program->Loader().windowTitle();
    QVERIFY2(tsfiles::IsMarked(title), qPrintable("the loader's title: " + title));
}

void TestTranslatedWindows::everyCaptionAndMessageMarked() {
    QTemporaryDir folder;
    const QString error = InstallPseudo(folder.path());
    QVERIFY2(error.isEmpty(), qPrintable(error));
    Run r;
    // A network folder without its register: the start-up's message is recorded too.
    DataFolder(r.Folder() + "/Data")
        .Set("SocDenum", "PRIMARIA COMUNEI")
        .SetPath("SERVER", r.dir.filePath("lipsa"))
        .Write();
    r.desktop.AnswerMessage(MessageResult::Ok);
    r.program = std::make_unique<Program>(&r.desktop, r.machine, r.Folder());
    QVERIFY(r.program->StartupSequence());
    // The message dialog, which the program makes where no test's desktop stands in for it, with
    // every button; title and text are the caller's.
    TErori erori;
    erori.setObjectName("Erori");
    erori.Prepare(tsfiles::Pseudo("Titlu"), tsfiles::Pseudo("Text"), MessageKind::Confirmation,
                  MessageButton::Yes | MessageButton::No | MessageButton::Ok | MessageButton::Cancel);

    QStringList found = UnmarkedOfAllWindows(kShowsData);
    for (const ScriptedDesktop::MessageRecord& m : r.desktop.Messages()) {
        if (!tsfiles::IsMarked(m.title))
            found << QStringLiteral("message title: \"%1\"").arg(Escaped(m.title));
        if (!tsfiles::IsMarked(m.text))
            found << QStringLiteral("message (%1): \"%2\"").arg(Escaped(m.title), Escaped(m.text));
    }
    for (const ScriptedDesktop::NoticeRecord& n : r.desktop.Notices())
        if (!tsfiles::IsMarked(n.text))
            found << QStringLiteral("notice at %1: \"%2\"").arg(n.control, Escaped(n.text));
    // One line each: a failure message is cut short.
    for (const QString& line : found)
        qInfo("%s", qPrintable(line));
    QVERIFY2(found.isEmpty(),
             qPrintable(QString::number(found.size()) + " texts a person sees bypass the translation (listed above)"));
}

QTEST_MAIN(TestTranslatedWindows)
#include "test_translated_windows.moc"
