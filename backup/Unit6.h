#pragma once

// TForm6: the save and restore window ("Salveaza / Incarca baza de date").

#include <QDialog>
#include <QPointer>

class Desktop;
class FileSteps;
class Progress;
class QPushButton;
struct Folders;

class TForm6 : public QDialog {
    Q_OBJECT
public:
    TForm6(const Folders& folders, Desktop& desktop, Progress& progress, QWidget* parent = nullptr);

    // Shows the window modally; true when a restore was done, after which the program must end.
    bool ShowSaveRestore();

    // Tests replace the file steps to make one fail; nullptr for the plain ones.
    void SetFileSteps(FileSteps* steps) { m_steps = steps; }

signals:
    // The remote backup window is wanted, with an archive to send or "" for none.
    void RemoteBackupWanted(const QString& archive);

public slots:
    void SaveDate();
    void LoadDate();
    void ServButClick();

private:
    void OpenRemoteBackup(const QString& archive);

    const Folders& m_folders;
    Desktop& m_desktop;
    Progress& m_progress;
    FileSteps* m_steps = nullptr;
    bool m_restored = false;
    QPointer<QWidget> m_opener; // the active window when this one was shown

    QPushButton* m_saveBut;
    QPushButton* m_loadBut;
    QPushButton* m_servBut;
};
