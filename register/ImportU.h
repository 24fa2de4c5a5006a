// The import window TImportF: the columns of a register kept in a spreadsheet matched to the
// register's, the rows a dry run would refuse, and the import itself (administrator only).
#pragma once

#include "store/ImportRegister.h"

#include <QDialog>
#include <QMap>

#include <memory>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class RegisterBrowser;

class TImportF : public QDialog {
    Q_OBJECT
public:
    explicit TImportF(RegisterBrowser& browser);

    // Asks for the file, reads it, shows the window with the remembered mapping. True when rows
    // were imported.
    bool ShowImport();

private:
    importing::Mapping ChosenMapping() const;
    // "Verifica": the dry run's refusals listed, nothing written.
    void VerificaClick();
    // "Importa": the rank checked again, the mapping remembered in the data folder, the rows
    // added.
    void ImportaClick();
    // The progress window for a file long enough to need one.
    std::unique_ptr<importing::ImportProgress> NewProgress(bool dryRun);
    void ShowReport(const importing::Report& report, bool dryRun);
    bool Allowed();

    RegisterBrowser& m_browser;
    QString m_path;
    importing::Sheet m_sheet;
    bool m_imported = false;

    QLabel* Fisier;
    QMap<QString, QComboBox*> m_columns; // register column -> its combo "Col" + column
    QPlainTextEdit* Refuzuri;
    QLabel* Rezumat;
    QPushButton* VerificaBut;
    QPushButton* ImportaBut;
    QPushButton* InchideBut;
};
