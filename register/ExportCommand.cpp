/*
 * Carries the export through from the permission check to the closing message. Run asks for a file
 * name, takes a result set from the browser, wraps it in a RegisterListingSource and hands that to
 * registerexport::Export. While the rows are written, a callback moves the progress window and its
 * return value tells the export whether to go on. Leaving any of the dialogs without agreeing ends
 * the command before a file is written.
 */
#include "register/ExportCommand.h"

#include "core/Desktop.h"
#include "core/Keyboard.h"
#include "platform/base/Error.h"
#include "platform/dbase/Table.h"
#include "register/CancelProgress.h"
#include "register/CommandScope.h"
#include "register/RegisterExport.h"
#include "register/RegisterModel.h"
#include "register/RegisterTexts.h"
#include "store/AdminSettings.h"

#include <QFileInfo>
#include <QProgressDialog>

namespace {

// Exports of more rows than this show their progress and can be stopped.
constexpr qint64 kProgressRows = 100;
// Rows between two updates of the progress window.
constexpr qint64 kProgressStep = 50;

} // namespace

ExportCommand::ExportCommand(RegisterBrowser& browser) : m_browser(browser) {}

void ExportCommand::Run(QWidget* button) {
    using Command = RegisterBrowser::Command;
    if (!m_browser.CommandAllowed(Command::List))
        return;
    // The scope and the guard are locals of Run, so they cover every early return below as well as
    // an exception.
    CommandScope scope(m_browser, Command::List);
    keys::CommandGuard guard(button);
    Desktop& desktop = m_browser.GetDesktop();
    const QString title = tr("Export registru");
    const QString path =
        desktop.SaveFileName(m_browser.Window(), title, tr("Tabel CSV (*.csv);;Registru Excel (*.xlsx)"));
    if (path.isEmpty())
        return;
    registerexport::Kind kind;
    // The kind comes from the path, not from the filter picked in the dialog, so an unaccepted
    // name is refused before the question about replacing a file.
    if (!registerexport::KindOf(path, &kind)) {
        desktop.Message(title, tr("Numele fisierului trebuie sa se termine cu .csv sau .xlsx."), MessageKind::Error,
                        MessageButton::Ok);
        return;
    }
    // Any answer but Yes ends the command, and the focus starts on No, so a hasty Enter does not
    // replace a file.
    if (QFileInfo::exists(path) &&
        desktop.Message(title, tr("Fisierul \"%1\" exista deja. Il inlocuiti?").arg(QFileInfo(path).fileName()),
                        MessageKind::Confirmation,
                        MessageButton::Yes | MessageButton::No | MessageButton::FocusNo) != MessageResult::Yes)
        return;

    // The export walks its own copy of the rows, in the browser's order and filter.
    const dbase::ResultSet rows = m_browser.Rx().Result();
    RegisterListingSource source(rows, m_browser.Settings().tipuri);
    const qint64 total = source.RemainingRows();
    std::unique_ptr<QProgressDialog> progress;
    registerexport::RowDone rowDone;
    // Exactly 100 rows open no window and leave rowDone empty.
    if (total > kProgressRows) {
        progress = std::make_unique<QProgressDialog>(tr("Export registrul..."), tr("Renunt"), 0, int(total),
                                                     m_browser.Window());
        cancelprogress::Prepare(*progress, QStringLiteral("ExportProgress"), title);
        progress->show();
        // The callback only borrows the window: progress still owns it and is reset after Export
        // has returned or thrown.
        QProgressDialog* dialog = progress.get();
        rowDone = [dialog, total](qint64 written) {
            // With 120 rows the bar moves at 50, 100 and 120; the second test brings in an end
            // that is no multiple of 50. Handling events here lets a click on the cancel button be
            // noticed while the export keeps the thread busy.
            if (written % kProgressStep == 0 || written == total) {
                dialog->setValue(int(written));
                QCoreApplication::processEvents();
            }
            return !dialog->wasCanceled();
        };
    }
    registerexport::Outcome outcome;
    try {
        outcome = registerexport::Export(source, path, rowDone);
    } catch (const sc::Error& e) {
        // The progress window is closed first, so that the error is not shown beside a bar that
        // has stopped.
        progress.reset();
        desktop.Message(title, e.Message(), MessageKind::Error, MessageButton::Ok);
        return;
    }
    progress.reset();
    if (outcome.cancelled)
        return;
    desktop.Message(title,
                    tr("Au fost exportate %1 inregistrari in \"%2\".")
                        .arg(QString::number(outcome.rows), QFileInfo(path).fileName()),
                    MessageKind::Information, MessageButton::Ok);
}
