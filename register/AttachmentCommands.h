// The browser's commands for the attached document of the current registration (attach, view,
// detach), and the listing of the register to a spreadsheet.
#pragma once

#include "register/RegisterBrowser.h"

#include <QCoreApplication>

class AttachmentCommands {
    Q_DECLARE_TR_FUNCTIONS(AttachmentCommands)
public:
    explicit AttachmentCommands(RegisterBrowser& browser);

    void AddPdfBClick();
    void ViewPDFBClick();
    void DelPdfBClick();
    // The rows in the browser's filter and order, written to a copy of "ModelR.xls" and opened.
    void ExpButClick();

private:
    RegisterBrowser& m_browser;
};
