// The main window TForm3: the strip across the top of the screen with the sign-in panel and,
// after sign-in, the command bar.
#pragma once

#include <QDialog>

#include <QDate>

#include <functional>
#include <memory>

struct AdminSettings;
struct IndexProgress;
class Desktop;
class DocumentTextWork;
class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QToolButton;
class QWidget;
class UpperEdit;
struct Folders;
struct UserRecord;

namespace dbase {
class Table;
}

namespace keys {
class EnterTab;
class FormKeyDown;
} // namespace keys

class TForm3 : public QDialog {
    Q_OBJECT
public:
    TForm3(Desktop& desktop, const Folders& folders, const AdminSettings& settings, UserRecord& account,
           QWidget* parent = nullptr);
    ~TForm3() override;

    // The save and restore window, set by the program once it exists; it answers whether a
    // restore was done, after which this window closes.
    void SetSaveRestore(std::function<bool()> showSaveRestore) { m_showSaveRestore = std::move(showSaveRestore); }

    // Shows the window modally; returns when it has closed and the chosen backup was made.
    void RunMainWindow();
    // Second panel of the status bar: "*  Lucru local  *" or the network data folder.
    void SetNetworkFolder(const QString& folder);
    // The close after a restore or a change of the network data folder: no question, no backup.
    void CloseWithoutQuestions();

    bool BackupChosen() const { return m_backupChosen; }
    bool SignedIn() const;
    // Counts again the panel "Restante: N  ·  Scadente in 3 zile: M" of the status bar.
    void RefreshDeadlines();
    // The status bar follows the reading of the documents' texts: its progress and a button that
    // stops it while it runs, what failed or was skipped when it has ended.
    void SetDocumentTextWork(DocumentTextWork* work);

    static constexpr int kClientHeight = 81;

signals:
    // The commands of the bar; the program opens their windows.
    void RegisterWanted();
    void AdministrationWanted();
    void UsersWanted();
    // The register with only the overdue registrations, dated from `oldest` on.
    void OverdueWanted(const QDate& oldest);
    // At closing, after the window has closed, when the backup was chosen.
    void AutomaticBackupWanted();

private:
    void StartBClick();
    // "Evidenta": the register browser.
    void But1Click();
    void RestanteClick();
    // "Salvare": saving or restoring the data.
    void But3Click();
    // The menu's "Utilizatori": the users window.
    void Utilizatori1Click();
    // The menu's "Setari": the administration window.
    void Setari1Click();
    bool FormKeyDown(QKeyEvent* key);
    // Decides a close request; true when the window may close.
    bool FormClose();
    void Relayout();
    void BuildTextWorkPanel();
    void TextWorkProgress(const IndexProgress& figures);
    void TextWorkFinished(const IndexProgress& figures, bool stopped, const QString& problem);

    void reject() override;
    void resizeEvent(QResizeEvent* event) override;

    Desktop& m_desktop;
    const Folders& m_folders;
    const AdminSettings& m_settings;
    UserRecord& m_account;
    std::function<bool()> m_showSaveRestore;
    bool m_backupChosen = false;

    QWidget* Panel2;
    QLabel* Label2;
    UpperEdit* UtzNume;
    QLabel* Label3;
    UpperEdit* UtzParola;
    QPushButton* StartB;
    QWidget* PanelB;
    QToolButton* But1;
    QToolButton* But2;
    QToolButton* But3;
    QToolButton* But5;
    QMenu* Pop1;
    QAction* Utilizatori1;
    QAction* Setari1;
    QLabel* Label1;
    QStatusBar* StatusBar1;
    QLabel* m_statusPanel1;
    QLabel* m_statusPanel2;
    QPushButton* StatusRestante;
    QLabel* StatusTexte;          // the reading of the documents' texts
    QPushButton* StatusTexteStop; // stops it
    DocumentTextWork* m_textWork = nullptr;
    QDate m_oldestOverdue;
    // The registrations table the panel counts; the same object the browser reads, so that its
    // decoded columns serve both.
    std::shared_ptr<dbase::Table> m_table;
    keys::FormKeyDown* m_formKeyDown;
    keys::EnterTab* m_enterTab;
};
