// The program's manual: one Markdown page per window, built into the program from docs/manual and
// shown in the help window on the page of the window the key was pressed in.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

class QKeyEvent;
class QPushButton;
class QTextBrowser;

namespace manual {

// The key of the help, in every window that takes keys.
bool IsHelpKey(const QKeyEvent* key);

// The page of a window by its objectName ("manual.md", the contents, for a window without one of
// its own), and the windows that have one.
QString PageOf(const QString& windowName);
QStringList WindowsWithPages();
// The built-in copy of a page.
QUrl PageUrl(const QString& page);

// Shows the manual on the page of `window` in its help window, made at the first request.
void OpenHelp(QWidget* window);

} // namespace manual

// The help window: the manual's pages with their pictures and links between them.
class THelpF : public QDialog {
    Q_OBJECT
public:
    explicit THelpF(QWidget* parent = nullptr);

    void ShowPage(const QString& page);
    // The page shown, as its built-in address.
    QUrl Source() const;

private:
    QTextBrowser* HelpText;
    QPushButton* CuprinsBut;
    QPushButton* InchideBut;
};
