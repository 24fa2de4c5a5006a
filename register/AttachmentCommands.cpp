/*
 * Attaches a document to the current registration, opens it, removes it, and lists the browser's
 * rows into a spreadsheet model. The stored file's path is built from the registration's id and
 * its DINDATA, while the extension is recorded apart in the table, so attaching and removing must
 * keep disk and table in step. Both take the id before any dialog, tell the journal notices after
 * the table write, and only on success pass the change to the browser and reopen it on that id.
 * The listing works on a copy of the result and afterwards returns to the row that was current.
 */
#include "register/AttachmentCommands.h"

#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Unit7.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "register/Attachments.h"
#include "register/CommandScope.h"
#include "register/ExportXLSModelU.h"
#include "register/RegisterGrid.h"
#include "register/RegisterModel.h"
#include "register/RegisterTexts.h"
#include "store/AdminSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QWidget>

namespace {

// Listings of more rows than this show the progress window and let the window's messages run
// between rows; shorter ones are done before anyone would notice.
constexpr qint64 kProgressRows = 100;

// The progress window for a listing: its bar follows the rows written.
class ListingProgress : public Progress {
public:
    ListingProgress(TContor& contor, qint64 rows) : m_contor(contor), m_rows(rows) {}
    // Hides the window also when the listing ends by an exception. The TContor must therefore
    // outlive this object.
    ~ListingProgress() override { m_contor.HideProgress(); }

    // The maximum is 100 because ProcessEvents sets the position in percent, not in rows.
    void Show() override {
        m_contor.SetText(QCoreApplication::translate("AttachmentCommands", "Listez registrul..."));
        m_contor.SetMaximum(100);
        m_contor.ShowProgress();
    }
    void Hide() override { m_contor.HideProgress(); }
    void SetText(const QString& text) override { m_contor.SetText(text); }
    void SetMaximum(int maximum) override { m_contor.SetMaximum(maximum); }
    void SetPosition(int position) override { m_contor.SetPosition(position); }
    // Called once after each line written.
    void ProcessEvents() override {
        ++m_done;
        // Multiplying before dividing keeps the integer result useful: with 250 rows, row 2 gives
        // 200 / 250 = 0, row 3 gives 300 / 250 = 1 and row 250 gives 100. A row count of zero
        // counts as complete and avoids a division by zero.
        const int percent = m_rows > 0 ? int(m_done * 100 / m_rows) : 100;
        // The bar is touched only when the whole percent changes, so 1000 rows cause 101 updates
        // at most.
        if (percent != m_percent) {
            m_percent = percent;
            m_contor.SetPosition(percent);
        }
        // Runs for every row, even when the bar has not moved, so that the window keeps
        // responding.
        m_contor.ProcessEvents();
    }

private:
    TContor& m_contor;
    qint64 m_rows;
    qint64 m_done = 0;
    // Starts outside 0 to 100 so that a first result of 0 percent still counts as a change.
    int m_percent = -1;
};

} // namespace

using Command = RegisterBrowser::Command;

AttachmentCommands::AttachmentCommands(RegisterBrowser& browser) : m_browser(browser) {}

void AttachmentCommands::AddPdfBClick() {
    if (!m_browser.CommandAllowed(Command::Attach))
        return;
    CommandScope scope(m_browser, Command::Attach);
    Desktop& desktop = m_browser.GetDesktop();
    const QString title = tr("Fisier atasat");
    // Id and date are read before the file dialog opens, so the document goes to the registration
    // that was current when the command began.
    const qint64 id = m_browser.CurrentId();
    const QDate date = m_browser.CurrentValue(QStringLiteral("DINDATA")).toDate();

    const QString chosen = desktop.OpenFileName(m_browser.Window(), tr("Alegeti documentul de atasat!"), QString());
    if (chosen.isEmpty())
        return;
    // EXTENSIE keeps the whole extension or nothing is attached: a missing or cut one would leave
    // the document unseen or open it with the wrong application.
    const QString problem = attachments::AttachProblem(chosen);
    if (!problem.isEmpty()) {
        desktop.Message(title, QStringLiteral("\r") + problem, MessageKind::Error, MessageButton::Ok);
        return;
    }
    attachments::AttachOutcome outcome;
    try {
        // An sc::Error ends the command in the handler below, before the browser is told of a new
        // document.
        outcome = attachments::AttachDocument(m_browser.GetFolders(), m_browser.TablePath(), id, date, chosen,
                                              m_browser.Author());
        m_browser.TellJournalNotices();
    } catch (const sc::Error& e) {
        //: %1 is the reason, as the system tells it
        desktop.Message(title, tr("\rFisierul nu a putut fi atasat!\r%1").arg(e.Message()), MessageKind::Error,
                        MessageButton::Ok);
        return;
    }
    if (outcome == attachments::AttachOutcome::RegistrationGone) {
        m_browser.RegistrationGone(title);
        return;
    }
    m_browser.AttachedDocumentChanged(id, true);
    m_browser.ReopenRx(id);
}

void AttachmentCommands::ViewPDFBClick() {
    CommandScope scope(m_browser, Command::View);
    const qint64 id = m_browser.CurrentId();
    // A negative id means there is no current registration, hence nothing to look up.
    if (id < 0)
        return;
    Desktop& desktop = m_browser.GetDesktop();
    const QString title = tr("Fisier atasat");
    const QString stored = attachments::ScanFilePath(m_browser.GetFolders(), QString::number(id),
                                                     m_browser.CurrentValue(QStringLiteral("DINDATA")).toDate());
    // isFile also refuses a directory at that path, not just a missing entry.
    if (!QFileInfo(stored).isFile()) {
        desktop.Message(title, tr("\rFisierul nu exista!"), MessageKind::Error, MessageButton::Ok);
        return;
    }
    // The stored path is formed without the extension; the copy is made with EXTENSIE, by which
    // the system picks the application. The copy is what gets opened, not the stored file.
    const QString copy = attachments::ViewingCopy(m_browser.GetFolders(), stored,
                                                  m_browser.CurrentValue(QStringLiteral("EXTENSIE")).toString());
    if (!desktop.OpenDocument(copy))
        desktop.Message(title,
                        tr("\rFisierul nu a putut fi deschis!\rVerificati ca exista un program "
                           "pentru fisierele de acest tip."),
                        MessageKind::Error, MessageButton::Ok);
}

void AttachmentCommands::DelPdfBClick() {
    if (!m_browser.CommandAllowed(Command::Detach))
        return;
    CommandScope scope(m_browser, Command::Detach);
    const QString title = tr("Stergere atasament");
    const qint64 id = m_browser.CurrentId();
    // Any answer but Yes leaves both the file and the record as they are.
    if (m_browser.GetDesktop().Message(title, tr("Doriti sa stergeti fisierul atasat?"), MessageKind::Confirmation,
                                       MessageButton::Yes | MessageButton::No | MessageButton::FocusNo) !=
        MessageResult::Yes)
        return;
    // A registration deleted on another station keeps its document, as a deletion here does.
    if (!m_browser.StillInRegister(id, title))
        return;
    const QString stored = attachments::ScanFilePath(m_browser.GetFolders(), QString::number(id),
                                                     m_browser.CurrentValue(QStringLiteral("DINDATA")).toDate());
    // A document that stays on disk stays recorded, so that it can still be seen and removed.
    if (QFileInfo::exists(stored) && !QFile::remove(stored))
        throw sc::Error(tr("Fisierul atasat \"%1\" nu poate fi sters.").arg(stored));
    // Reached when the file has been removed or was already absent, so a record whose document has
    // vanished can still be cleared. The failure above throws first and leaves EXTENSIE untouched.
    const bool detached = attachments::SetExtension(m_browser.TablePath(), id, QString(), m_browser.Author());
    m_browser.TellJournalNotices();
    if (!detached) {
        m_browser.RegistrationGone(title);
        return;
    }
    m_browser.AttachedDocumentChanged(id, false);
    m_browser.ReopenRx(id);
}

void AttachmentCommands::ExpButClick() {
    CommandScope scope(m_browser, Command::List);
    const qint64 remembered = m_browser.CurrentId();
    {
        // Lives until the end of this block, so the grid is released before Locate moves to the
        // remembered row.
        UpdatesOff quiet(m_browser.Grid());
        // The listing walks its own copy of the rows, from the first, in the browser's order and
        // filter; whatever runs between rows cannot change what it lists.
        const dbase::ResultSet rows = m_browser.Rx().Result();
        const AdminSettings& settings = m_browser.Settings();
        RegisterListingSource source(rows, settings.tipuri);
        const RegisterBrowser::ListingFilter filter = m_browser.FilterValues();

        TExportXLSModel model(m_browser.GetDesktop(), m_browser.GetFolders().program);
        // The model must be open before its tags are replaced and its rows filled; saving comes
        // last.
        model.OpenModel(filenames::Resolve(m_browser.GetFolders().data, QStringLiteral("ModelR.xls")));
        model.ReplaceTag(QStringLiteral("#PERIOADA"), listing::ListingPeriod(filter.from, filter.to));
        model.ReplaceTag(QStringLiteral("#UNITATE"), settings.socDenum);
        model.ReplaceTag(QStringLiteral("#Detalii"), settings.socDetalii);
        model.ReplaceTag(QStringLiteral("#REGISTRU"), listing::ListingTitle(filter.mode));
        // Exactly 100 rows still take the plain path; 101 rows show the window.
        if (source.RemainingRows() > kProgressRows) {
            // Declared before the progress object and so destroyed after it, which lets that
            // destructor still hide the window. Both are gone before the result is saved and
            // opened.
            TContor contor(m_browser.Window());
            ListingProgress progress(contor, source.RemainingRows());
            progress.Show();
            model.FillRows(source, &progress);
        } else {
            model.FillRows(source);
        }
        model.SaveAndOpen();
    }
    // Skipped when no registration was current at the start.
    if (remembered >= 0)
        m_browser.Locate(remembered);
}
