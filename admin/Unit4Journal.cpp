// The administration window's listing of the journal of changes of a period.
#include "admin/Unit4.h"

#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Keyboard.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "store/JournalListing.h"

#include <QPushButton>

// Asks for the two dates and a file name, writes the workbook and opens it. Cancelling any of the
// three questions ends the command without a message and before anything is written.
void TForm4::IstoricButClick() {
    keys::CommandGuard guard(IstoricBut);
    const QString title = tr("Istoric modificari");
    const QDate today = m_desktop.Today();
    // The period offered runs from 1 January of the current year to today; InputText edits both
    // texts in place.
    QString fromText = QDate(today.year(), 1, 1).toString(QStringLiteral("dd.MM.yyyy"));
    QString toText = today.toString(QStringLiteral("dd.MM.yyyy"));
    if (!m_desktop.InputText(this, title, tr("De la data (zz.ll.aaaa):"), &fromText))
        return;
    const QDate from = dates::Parse(fromText.trimmed());
    if (!m_desktop.InputText(this, title, tr("Pana la data (zz.ll.aaaa):"), &toText))
        return;
    const QDate to = dates::Parse(toText.trimmed());
    // Both dates are judged only after both were entered. If both are wrong, the message quotes
    // the first.
    if (!from.isValid() || !to.isValid()) {
        m_desktop.Message(title,
                          tr("Data \"%1\" nu este valida!\rScrieti data in forma zz.ll.aaaa.")
                              .arg(from.isValid() ? toText : fromText),
                          MessageKind::Error, MessageButton::Ok);
        return;
    }
    // Equal dates pass and give a period of one day.
    if (from > to) {
        m_desktop.Message(title, tr("Data de inceput este dupa data de sfarsit!"), MessageKind::Error,
                          MessageButton::Ok);
        return;
    }
    QString path = m_desktop.SaveFileName(this, tr("Salvati istoricul modificarilor"), tr("Excel 97-2003 (*.xls)"));
    if (path.isEmpty())
        return;
    // "istoric" becomes "istoric.xls", while "ISTORIC.XLS" stays as it is.
    if (!path.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        path += QStringLiteral(".xls");
    int rows = 0;
    try {
        rows = journal::WriteJournalWorkbook(m_folders.data, {-1, from, to}, path);
    } catch (const sc::Error& e) {
        m_desktop.Message(title, tr("\rIstoricul nu a putut fi listat!\r%1").arg(e.Message()), MessageKind::Error,
                          MessageButton::Ok);
        return;
    }
    // No return here: even without changes the workbook is opened after the message.
    if (rows == 0)
        m_desktop.Message(title, tr("In perioada aleasa nu s-a modificat nicio inregistrare."),
                          MessageKind::Information, MessageButton::Ok);
    if (!m_desktop.OpenDocument(path))
        m_desktop.Message(title, tr("\rFisierul \"%1\" nu a putut fi deschis!").arg(path), MessageKind::Error,
                          MessageButton::Ok);
}
