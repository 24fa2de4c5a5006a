/*
 * Takes a registration from its identifier to paper or to a PDF file. PrintSlip reads the row
 * afresh, turns away all but incoming registrations, builds the slip's data and asks the clerk
 * where it should go. Print then paints it on the chosen printer, while the other answer asks for
 * a file name and calls WritePdf; both ways end in the same Paint.
 */
#include "register/SlipCommand.h"

#include "core/Desktop.h"
#include "platform/base/Error.h"
#include "register/CommandScope.h"
#include "register/Numbering.h"
#include "register/RegisterBrowser.h"
#include "register/Slip.h"
#include "store/Registrations.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace slip {

namespace {

void Print(RegisterBrowser& browser, const SlipData& data) {
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, so that it starts from the slip's page.
    printer.setPageLayout(PageLayout());
    printer.setDocName(QCoreApplication::translate("Slip", "Dovada de inregistrare"));
    QPrintDialog dialog(&printer, browser.Window());
    dialog.setObjectName(QStringLiteral("SlipPrintDialog"));
    dialog.setWindowTitle(QCoreApplication::translate("Slip", "Tiparire dovada"));
    if (browser.GetDesktop().ExecModal(&dialog) != QDialog::Accepted)
        return;
    QPainter painter;
    if (!painter.begin(&printer))
        throw sc::Error(QCoreApplication::translate("Slip", "Dovada nu a putut fi trimisa la imprimanta %1")
                            .arg(printer.printerName()));
    // Layout and resolution are read after the dialog, since the clerk may have changed them
    // there; Paint scales to whatever results.
    Paint(painter, QRectF(QPointF(0, 0), printer.pageLayout().paintRectPixels(printer.resolution()).size()), data);
    painter.end();
}

} // namespace

void PrintSlip(RegisterBrowser& browser, qint64 idregis) {
    using Command = RegisterBrowser::Command;
    // A negative identifier means no current row; this case and a refused command end without a
    // message.
    if (idregis < 0 || !browser.CommandAllowed(Command::List))
        return;
    const QString title = QCoreApplication::translate("Slip", "Dovada de inregistrare");
    const QVariantMap values = numbering::ReadRegistration(browser.TablePath(), idregis);
    if (values.isEmpty()) {
        browser.RegistrationGone(title);
        return;
    }
    Desktop& desktop = browser.GetDesktop();
    // Code 1 is "intrare" in the mode list. A missing value converts to 0 and is refused too.
    if (values.value(regis::MODINR).toInt() != 1) {
        desktop.Message(title,
                        QCoreApplication::translate("Slip", "Dovada se elibereaza doar pentru documentele de intrare!"),
                        MessageKind::Warning, MessageButton::Ok);
        return;
    }
    CommandScope scope(browser, Command::List);
    const SlipData data = FromRegistration(values, browser.Settings());
    const MessageResult where =
        desktop.Message(title,
                        QCoreApplication::translate(
                            "Slip", "Tipariti dovada la imprimanta?\rDA: la imprimanta. NU: salvare ca fisier PDF."),
                        MessageKind::Confirmation, MessageButton::Yes | MessageButton::No | MessageButton::Cancel);
    if (where == MessageResult::Yes) {
        Print(browser, data);
        return;
    }
    // Cancel lands here and writes nothing.
    if (where != MessageResult::No)
        return;
    QString path = desktop.SaveFileName(browser.Window(), QCoreApplication::translate("Slip", "Salvare dovada"),
                                        QCoreApplication::translate("Slip", "Fisiere PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // "dovada" becomes "dovada.pdf", while "Dovada.PDF" is kept as typed.
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QLatin1String(".pdf");
    WritePdf(path, data);
}

} // namespace slip
