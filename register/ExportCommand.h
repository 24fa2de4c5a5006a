// The browser's command "E&xporta": the registrations in the browser's filter and order, written
// to a .csv or .xlsx file the clerk names, for other programs.
#pragma once

#include "register/RegisterBrowser.h"

#include <QCoreApplication>

class QWidget;

class ExportCommand {
    Q_DECLARE_TR_FUNCTIONS(ExportCommand)
public:
    explicit ExportCommand(RegisterBrowser& browser);

    // `button` is the command's own button, disabled while it runs.
    void Run(QWidget* button);

private:
    RegisterBrowser& m_browser;
};
