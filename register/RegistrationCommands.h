// The browser's commands that change the register: add (also the outgoing answer from the popup
// menu), modify and delete.
#pragma once

#include "register/RegisterBrowser.h"

#include <QCoreApplication>
#include <QString>

#include <functional>

class TAddReg;

class RegistrationCommands {
    Q_DECLARE_TR_FUNCTIONS(RegistrationCommands)
public:
    explicit RegistrationCommands(RegisterBrowser& browser);

    // AddBut; with `answer`, AddOutB "Adauga Iesire": the outgoing answer to the current row.
    void AddButClick(bool answer);
    void ModiButClick();
    void DelButClick();
    // A command on the current row as its button or menu item runs it (AddAnswer, Modify or
    // Delete): a failure of its store step when the row went meanwhile (deleted by another
    // station while the editor or a question was open) is told as such.
    void Run(RegisterBrowser::Command command);

private:
    void RunOnRegistration(const QString& title, const std::function<void()>& command);

    RegisterBrowser& m_browser;
};
