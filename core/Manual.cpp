/*
 * Opens the manual on the page that belongs to a window. The key filter in keys::FormKeyDown
 * recognises the help key and passes its window to OpenHelp, which looks up the page by the
 * window's objectName and shows it in a THelpF owned by that window. The help window installs the
 * same filter on itself, so the key works there too.
 */
#include "core/Manual.h"

#include "core/Keyboard.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace manual {

namespace {

// The windows by objectName and their pages; the loader and the progress window take no keys but
// are described all the same.
struct WindowPage {
    const char* window;
    const char* page;
};
// The names must equal each window's objectName exactly, case included; a renamed window would
// silently fall back to the contents page.
constexpr WindowPage kPages[] = {
    {"Form1", "loader.md"},         {"Form3", "main.md"},
    {"Erori", "messages.md"},       {"Contor", "progress.md"},
    {"Evidente", "browser.md"},     {"AddReg", "editor.md"},
    {"Istoric", "history.md"},      {"Statistici", "statistics.md"},
    {"Form4", "administration.md"}, {"UtzF", "users.md"},
    {"AddUser", "user-editor.md"},  {"TForm6", "save-restore.md"},
    {"NetF", "remote.md"},          {"EditPassF", "remote-password.md"},
    {"HelpF", "manual.md"},
};

constexpr char kContents[] = "manual.md";

} // namespace

// The keypad flag is ignored, but a further modifier, as in Ctrl+Shift+F1, makes it another key.
bool IsHelpKey(const QKeyEvent* key) {
    // F1 alone opens the register from the main window; the help takes Shift+F1 everywhere.
    return key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier;
}

QString PageOf(const QString& windowName) {
    for (const WindowPage& p : kPages)
        if (windowName == QLatin1String(p.window))
            return QString::fromLatin1(p.page);
    return QString::fromLatin1(kContents);
}

QStringList WindowsWithPages() {
    QStringList names;
    for (const WindowPage& p : kPages)
        names << QString::fromLatin1(p.window);
    return names;
}

QUrl PageUrl(const QString& page) {
    return QUrl(QStringLiteral("qrc:/docs/manual/") + page);
}

void OpenHelp(QWidget* window) {
    auto* help = qobject_cast<THelpF*>(window);
    // Searching direct children alone gives each window its own help window. Closing that one
    // merely hides it, so a later request finds it here and reuses it.
    if (!help)
        help = window->findChild<THelpF*>(QString(), Qt::FindDirectChildrenOnly);
    if (!help)
        help = new THelpF(window);
    help->ShowPage(PageOf(window->objectName()));
    help->show();
    help->raise();
    help->activateWindow();
}

} // namespace manual

THelpF::THelpF(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HelpF"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setWindowTitle(tr("Ajutor - Scriptorelia"));
    resize(820, 640);

    HelpText = new QTextBrowser(this);
    HelpText->setObjectName(QStringLiteral("HelpText"));
    // Web links open in the desktop's browser, while qrc links between pages stay in this view.
    HelpText->setOpenExternalLinks(true);
    CuprinsBut = new QPushButton(tr("Cuprins"), this);
    CuprinsBut->setObjectName(QStringLiteral("CuprinsBut"));
    InchideBut = new QPushButton(tr("Inchide"), this);
    InchideBut->setObjectName(QStringLiteral("InchideBut"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CuprinsBut);
    buttons->addStretch(1);
    buttons->addWidget(InchideBut);
    auto* root = new QVBoxLayout(this);
    root->addWidget(HelpText, 1);
    root->addLayout(buttons);

    // This window's own name, HelpF, maps to manual.md, so the button leads back to the contents.
    connect(CuprinsBut, &QPushButton::clicked, this, [this] { ShowPage(manual::PageOf(objectName())); });
    connect(InchideBut, &QPushButton::clicked, this, &QDialog::close);
    // The dialog owns the filter, which therefore needs no pointer kept and is deleted with it.
    new keys::FormKeyDown(this);
}

void THelpF::ShowPage(const QString& page) {
    // The type is given explicitly, so the page is read as Markdown whatever its name ends in.
    HelpText->setSource(manual::PageUrl(page), QTextDocument::MarkdownResource);
}

QUrl THelpF::Source() const {
    return HelpText->source();
}
