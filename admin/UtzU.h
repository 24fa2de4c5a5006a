// The users window TUtzF: the accounts of the users store with their ranks; the administrator
// adds, deletes and changes passwords, every other user changes only the own password.
#pragma once

#include <QDialog>

#include <memory>

class Desktop;
class QPushButton;
class QTableView;
class TAddUser;
class UsersModel;
class UsersTable;
struct Folders;
struct UserRecord;

class TUtzF : public QDialog {
    Q_OBJECT
public:
    // account: the signed-in account held by the main window; its password field follows a
    // change of the own password.
    TUtzF(Desktop& desktop, const Folders& folders, UserRecord& account, QWidget* parent = nullptr);
    ~TUtzF() override;

    // The editor is created after this window.
    void SetEditor(TAddUser* editor) { m_editor = editor; }

    void ShowUsers();

    UsersTable* Table() const { return m_table.get(); }

private:
    void AddButClick();
    void ModButClick();
    void DelButClick();
    qsizetype CurrentRow() const;
    void SelectRow(qsizetype row);
    // Reopens Ux, stands on name and rewrites the store. When the store cannot be written, the
    // list goes back to what the store holds and the error is shown under the command's title;
    // returns whether the store took the change.
    bool AfterChange(const QString& name, const QString& title);

    Desktop& m_desktop;
    const Folders& m_folders;
    UserRecord& m_account;
    TAddUser* m_editor = nullptr;
    std::unique_ptr<UsersTable> m_table;
    UsersModel* m_model;
    QTableView* SMDBGrid3;
    QPushButton* AddBut;
    QPushButton* ModBut;
    QPushButton* DelBut;
};
