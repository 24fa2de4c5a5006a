// The browser's commands for the printed register: through the print dialog with its preview,
// and straight to a PDF file.
#pragma once

#include "register/RegisterBrowser.h"

#include <QCoreApplication>

class PrintCommands {
    Q_DECLARE_TR_FUNCTIONS(PrintCommands)
public:
    explicit PrintCommands(RegisterBrowser& browser);

    // The rows in the browser's filter and order, shown in the print preview, from which the
    // person prints.
    void PrintButClick();
    // The same pages saved as a PDF file the person names, then opened.
    void PdfButClick();

private:
    RegisterBrowser& m_browser;
};
