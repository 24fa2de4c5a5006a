// The user editor TAddUser: name, password twice and rank of one account, as a small modal
// dialog of the users window.
#pragma once

#include <QDialog>

class Desktop;
class QComboBox;
class QLabel;
class QPushButton;
class UpperEdit;

class TAddUser : public QDialog {
    Q_OBJECT
public:
    explicit TAddUser(Desktop& desktop, QWidget* parent = nullptr);

    void ClearUserFields();
    // Shows the editor modally; true when it was closed by an accepted "Memoreaza". The name
    // and the rank can be edited only when adding.
    bool EditUser(const QString& title, bool adding);

    QString UserName() const;
    QString Password() const;
    int Rank() const;
    void SetUserName(const QString& name);
    void SetRank(int rank);
    // The typed passwords do not stay in the hidden editor once they have been used.
    void ForgetPasswords();

private:
    // "Memoreaza": checks the name, the repeated password and the rank, then accepts.
    void BitBtn1Click();

    Desktop& m_desktop;
    bool m_accepted = false;
    bool m_adding = false;
    QLabel* m_header;
    UpperEdit* Utilizator;
    UpperEdit* Pass1;
    UpperEdit* Pass2;
    QComboBox* Rang;
    QPushButton* BitBtn1;
    QPushButton* LbSpeedButton12;
};
