// The administration window TForm4: organisation, registration types, numbering mode and next
// numbers, and the network data, scans and automatic backup folders. Its loaded values are the
// settings in force for the whole program.
#pragma once

#include "store/AdminSettings.h"

#include <QDialog>

class Desktop;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class SettingsFiles;
class TNumericF;
class UpperEdit;
struct Folders;

class TForm4 : public QDialog {
    Q_OBJECT
public:
    // inForce: the settings every other window reads; folders.scans is set here.
    TForm4(Desktop& desktop, Folders& folders, const SettingsFiles& files, AdminSettings& inForce,
           QWidget* parent = nullptr);

    void LoadAdminSettings();
    void SaveAdminSettings();
    void ShowAdministration();

    // The values the controls hold now.
    AdminSettings ControlValues() const;

signals:
    // The organisation name was loaded or saved: the main window, register browser and
    // registration editor retitle themselves.
    void CaptionsChanged(const QString& organisation);
    // Connecting to or leaving a network data folder ends the program at once, without the
    // questions and the backup of a normal exit.
    void ProgramEnding();

private:
    void BuildUnitAndTypes();
    void BuildNumbering();
    void BuildPaths();
    void BuildButtons();
    void ConnectHandlers();
    void ModLucruChange();
    // "Memoreaza": checks the values and closes the window, accepted, for them to be stored.
    void Button3Click();
    // Opens the register's workbook template "ModelR.xls".
    void Button4Click();
    void SalvSet();
    // Clears the automatic backup folder (the automatic backup is turned off).
    void BitBtn2Click();
    // Chooses the shared data folder on the network.
    void BitBtn1Click();
    void DelCaleBClick();
    // Chooses the folder of scanned documents.
    void BitBtn3Click();
    // Clears the folder of scanned documents.
    void BitBtn4Click();
    // The journal of changes of a period, listed to a workbook (admin/Unit4Journal.cpp).
    void IstoricButClick();
    // The folder browser's choice without a trailing separator; empty when cancelled.
    QString ChooseFolder(const QString& caption);
    // Whether the settings file can hold the path unchanged; says why not when it cannot.
    bool CanStore(const QString& title, const QString& folder);
    bool CanWriteIn(const QString& folder) const;
    void EndProgram();

    Desktop& m_desktop;
    Folders& m_folders;
    const SettingsFiles& m_files;
    AdminSettings& m_inForce;
    bool m_ending = false;

    UpperEdit* SocDenum;
    QLineEdit* SocDetalii;
    QPlainTextEdit* Tipul;
    QPushButton* Button4;
    QPushButton* IstoricBut;
    QComboBox* ModLucru;
    QLabel* Label3;
    TNumericF* NrAct;
    QLabel* Label4;
    TNumericF* NrActOut;
    QCheckBox* Cumulat;
    QLabel* CaleServer;
    QToolButton* BitBtn1;
    QToolButton* DelCaleB;
    QLabel* CaleScanari;
    QToolButton* BitBtn3;
    QToolButton* BitBtn4;
    QLabel* CaleSalvari;
    QToolButton* ModiCaleB;
    QToolButton* BitBtn2;
    QPushButton* Button3;
    QPushButton* Button2;
};
