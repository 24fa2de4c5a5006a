// TNetF: the remote backup window ("Copie / Recupereaza date la Distanta"): the account of the
// remote backup service, its verification code and password, and the copies kept there.
#pragma once

#include <QDialog>

#include <memory>

class Desktop;
class Progress;
class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;
class SettingsFiles;
class TEditPassF;
class TNumericF;
class UpperEdit;
struct AdminSettings;
struct Folders;

namespace remote {
class Exchange;
class KeyStore;
struct ResponseTags;
class StocModel;
} // namespace remote

class TNetF : public QDialog {
    Q_OBJECT
public:
    // progress: the progress window the archive and the restore show.
    TNetF(Desktop& desktop, const Folders& folders, const SettingsFiles& files, const AdminSettings& inForce,
          Progress& progress, QWidget* parent = nullptr);
    ~TNetF() override;

    // Shows the window modally; with `path` the archive to send once signed in ("" for none).
    void OpenRemoteBackup(const QString& path);
    // Characters 1 to 5 of the mask show ("0" hides) Panel2, Panel1, Panel4, Panel5, Panel6.
    void ShowPanels(const QString& mask);
    // The change-password window, created after this one.
    void SetEditPass(TEditPassF* editPass) { m_editPass = editPass; }
    // Tests: the exchange (its wait timer, the address file's URL) and the key store.
    remote::Exchange& Client() { return *m_client; }
    void SetKeyStore(remote::KeyStore* keys) { m_keys = keys; }
    remote::StocModel& S1() { return *m_s1; }

signals:
    // A restore from a stored copy was done: the program ends.
    void ProgramEnding();

public slots:
    void LoginBClick();
    void CheckCodBClick();
    void SendPassBClick();
    void PassChangeBClick();
    void SaveButClick();
    void LoadButClick();
    void LoadSBClick();
    void DelSBClick();
    void BackButClick();

protected:
    void done(int result) override;

private:
    class PanelProgress;
    void BuildPanels();
    void FormClose();
    // The list of remote copies (S1, the table "Stoc.dbf") was opened: its buttons follow it.
    void S1AfterOpen();
    // Opens the list of remote copies.
    void OpenS1();
    // One command's exchange; false after the error report.
    bool RunCommand(const QStringList& commandLines, const QStringList& attachments = {});
    // Applies the response to the window and returns what its tags said.
    remote::ResponseTags ReadResponse();
    void SaveFailed();
    QString StocPath() const;
    remote::KeyStore& Keys();

    Desktop& m_desktop;
    const Folders& m_folders;
    const SettingsFiles& m_files;
    const AdminSettings& m_inForce;
    Progress& m_progress;
    TEditPassF* m_editPass = nullptr;
    std::unique_ptr<PanelProgress> m_panelProgress;
    std::unique_ptr<remote::Exchange> m_client;
    std::unique_ptr<remote::KeyStore> m_userKeys;
    remote::KeyStore* m_keys = nullptr;
    remote::StocModel* m_s1;
    QString m_pending;

    QWidget* Panel2;
    QWidget* Panel1;
    QWidget* Panel4;
    QWidget* Panel5;
    QWidget* Panel6;
    QWidget* Panel3;
    QLineEdit* Email;
    UpperEdit* Pass;
    QCheckBox* MemoCheck;
    QPushButton* LoginB;
    QPushButton* SendPassB;
    TNumericF* CodConf;
    QPushButton* CheckCodB;
    QLabel* EmailL;
    QLabel* PassOkL;
    QLabel* DataInL;
    QPushButton* PassChangeB;
    QPushButton* SaveBut;
    QPushButton* LoadBut;
    QTableView* SMDBGrid3;
    QPushButton* LoadSB;
    QPushButton* DelSB;
    QPushButton* BackBut;
    QLabel* Descr;
    QProgressBar* Bar1;
};
