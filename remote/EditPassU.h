// TEditPassF: the change-password window of the remote backup account ("Schimbare parola").
#pragma once

#include <QDialog>

class Desktop;
class QPushButton;
class UpperEdit;

class TEditPassF : public QDialog {
    Q_OBJECT
public:
    explicit TEditPassF(Desktop& desktop, QWidget* parent = nullptr);

    // Empties PassN and shows the window modally; true when a new password was accepted.
    bool AskNewPassword();
    QString NewPassword() const;
    // The new password does not stay in the hidden window once it has been sent.
    void ForgetPassword();

public slots:
    void MemoButClick();

private:
    Desktop& m_desktop;
    bool m_result = false;
    UpperEdit* PassN;
    QPushButton* MemoBut;
    QPushButton* CloseBut;
};
