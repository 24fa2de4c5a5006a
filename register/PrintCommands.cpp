/*
 * Paints the browser's current rows as register pages, either into a print preview or into a PDF
 * file. Both commands check that they are allowed, remember the current registration, wrap the
 * result set in a listing source and pass it to Paint, which picks the output and decides whether
 * progress is shown. Afterwards they return the browser to the remembered registration.
 */
#include "register/PrintCommands.h"

#include "core/Desktop.h"
#include "platform/base/Error.h"
#include "register/CancelProgress.h"
#include "register/CommandScope.h"
#include "register/ExportXLSModelU.h"
#include "register/RegisterGrid.h"
#include "register/RegisterModel.h"
#include "register/RegisterPrint.h"
#include "register/RegisterTexts.h"
#include "store/AdminSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressDialog>

namespace {

// Registers of more rows than this show the progress window, with its cancel button; shorter
// ones are done before anyone would notice.
constexpr qint64 kProgressRows = 100;

// The progress of the pages, with "Renunta" to give up.
class PrintProgress : public Progress {
public:
    explicit PrintProgress(QWidget* parent) : m_dialog(parent) {
        cancelprogress::Prepare(m_dialog, QStringLiteral("ContorTiparire"),
                                QCoreApplication::translate("PrintCommands", "Registrul"));
        m_dialog.setLabelText(QCoreApplication::translate("PrintCommands", "Pregatesc paginile registrului..."));
        m_dialog.setCancelButtonText(QCoreApplication::translate("PrintCommands", "&Renunta"));
        // A provisional range; SetMaximum replaces the upper bound.
        m_dialog.setRange(0, 100);
    }
    // Paint owns this object through a unique_ptr, so the window goes away on every exit, an
    // exception included.
    ~PrintProgress() override { m_dialog.hide(); }

    void Show() override {
        m_dialog.setValue(0);
        m_dialog.show();
        // Lets the window be drawn before the painting occupies the thread.
        QCoreApplication::processEvents();
    }
    void Hide() override { m_dialog.hide(); }
    void SetText(const QString& text) override { m_dialog.setLabelText(text); }
    void SetMaximum(int maximum) override { m_dialog.setMaximum(maximum); }
    void SetPosition(int position) override { m_dialog.setValue(position); }
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    // A click on the button is noticed only when events are processed, so the painting has to let
    // them run for this to turn true.
    bool Cancelled() const { return m_dialog.wasCanceled(); }

private:
    QProgressDialog m_dialog;
};

registerprint::Heading HeadingOf(const RegisterBrowser& browser) {
    const RegisterBrowser::ListingFilter filter = browser.FilterValues();
    return {browser.Settings().socDenum, listing::ListingTitle(filter.mode),
            listing::ListingPeriod(filter.from, filter.to)};
}

// Paints the rows, with the progress window when they are many; 0 pages when the person gave up.
int Paint(QWidget* window, QPagedPaintDevice* device, const QString& pdfPath, ListingSource& rows,
          const registerprint::Heading& heading) {
    // Declared before the cancelled callback, which keeps a raw pointer to it; both last until the
    // painting returns. For a short register both stay empty.
    std::unique_ptr<PrintProgress> progress;
    registerprint::Cancelled cancelled;
    // Exactly 100 rows show no window, 101 do. Only the rows still ahead of the source's position
    // count, so the source has to be rewound before it is painted again.
    if (rows.RemainingRows() > kProgressRows) {
        progress = std::make_unique<PrintProgress>(window);
        progress->Show();
        cancelled = [p = progress.get()] { return p->Cancelled(); };
    }
    // The device selects the output: with one, pdfPath is ignored; with null, the pages go to the
    // file at pdfPath.
    if (device)
        return registerprint::PaintRegister(*device, rows, heading, progress.get(), cancelled);
    int pages = 0;
    // A false result gives 0, whatever page count was filled in by then.
    return registerprint::WritePdf(pdfPath, rows, heading, progress.get(), cancelled, &pages) ? pages : 0;
}

} // namespace

using Command = RegisterBrowser::Command;

PrintCommands::PrintCommands(RegisterBrowser& browser) : m_browser(browser) {}

void PrintCommands::PrintButClick() {
    if (!m_browser.CommandAllowed(Command::Print))
        return;
    CommandScope scope(m_browser, Command::Print);
    const qint64 remembered = m_browser.CurrentId();
    {
        // The pages walk their own copy of the rows, so the grid goes on repainting behind the
        // preview, which may stay open long; the preview paints the pages again on a change of
        // its page setup, from the first row each time.
        const dbase::ResultSet rows = m_browser.Rx().Result();
        RegisterListingSource source(rows, m_browser.Settings().tipuri);
        const registerprint::Heading heading = HeadingOf(m_browser);

        // The dialog keeps a pointer to this printer, so the printer is declared first and
        // destroyed last. Its page setup is done before the dialog is built, so the first preview
        // already uses it.
        QPrinter printer(QPrinter::HighResolution);
        registerprint::SetUpPages(printer);
        printer.setDocName(heading.title);
        QPrintPreviewDialog dialog(&printer, m_browser.Window());
        dialog.setObjectName(QStringLiteral("PrintPreview"));
        dialog.setWindowTitle(tr("Tiparire registru"));
        // The handler captures source and heading by reference. It runs inside ExecModal, while
        // this block and its locals are still alive.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&](QPrinter* target) {
            // Qt does not support exceptions leaving a slot, so the error is reported here and the
            // preview stays open.
            try {
                source.SetPosition(0);
                Paint(&dialog, target, QString(), source, heading);
            } catch (const sc::Error& e) {
                m_browser.GetDesktop().Message(tr("Tiparire registru"), e.Message(), MessageKind::Error,
                                               MessageButton::Ok);
            }
        });
        m_browser.GetDesktop().ExecModal(&dialog);
    }
    // CurrentId gives -1 when there is no row, and then there is nothing to return to.
    if (remembered >= 0)
        m_browser.Locate(remembered);
}

void PrintCommands::PdfButClick() {
    if (!m_browser.CommandAllowed(Command::SavePdf))
        return;
    CommandScope scope(m_browser, Command::SavePdf);
    Desktop& desktop = m_browser.GetDesktop();
    const QString title = tr("Registrul in PDF");
    QString path =
        desktop.SaveFileName(m_browser.Window(), tr("Salvati registrul ca fisier PDF"), tr("Documente PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // "registru" becomes "registru.pdf", while a name with another suffix is kept as typed. This
    // comes before the existence check, so the question is about the file that will really be
    // written.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".pdf");
    // The question is put only when the file exists, and any answer but Yes ends the command
    // before anything is painted.
    if (QFileInfo::exists(path) &&
        desktop.Message(title,
                        //: %1 is the file chosen
                        tr("Fisierul \"%1\" exista deja. Il inlocuiti?").arg(QDir::toNativeSeparators(path)),
                        MessageKind::Confirmation,
                        MessageButton::Yes | MessageButton::No | MessageButton::FocusNo) != MessageResult::Yes)
        return;

    const qint64 remembered = m_browser.CurrentId();
    int pages = 0;
    {
        // This block ends before Locate, so the guard on the grid, the rows and the source are
        // gone by the time the browser moves.
        UpdatesOff quiet(m_browser.Grid());
        const dbase::ResultSet rows = m_browser.Rx().Result();
        RegisterListingSource source(rows, m_browser.Settings().tipuri);
        pages = Paint(m_browser.Window(), nullptr, path, source, HeadingOf(m_browser));
    }
    if (remembered >= 0)
        m_browser.Locate(remembered);
    // No pages means the person gave up, so there is no file to open; the current registration has
    // already been restored.
    if (pages == 0)
        return;
    // When the file cannot be opened it is still saved, so the message tells where it is.
    if (!desktop.OpenDocument(path))
        desktop.Message(title,
                        //: %1 is the file saved
                        tr("Registrul a fost salvat in \"%1\".\rNu exista un program care sa deschida fisierele "
                           "PDF.")
                            .arg(QDir::toNativeSeparators(path)),
                        MessageKind::Information, MessageButton::Ok);
}
