// The browser's commands for the attached document of the current registration, and the listing
// of the register to a spreadsheet.
#include "register/EvidenteU.h"

#include "store/AdminSettings.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Keyboard.h"
#include "core/Unit7.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "register/Attachments.h"
#include "register/ExportXLSModelU.h"
#include "register/RegisterModel.h"
#include "register/RegisterTexts.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTableView>

namespace {

const QString kAttachedTitle = QStringLiteral("Fisier atasat");

// Lets the browser settle which commands the current row allows once a command has ended, however
// it ended: the command's own guard enables its button unconditionally.
class SettleCommands {
public:
    explicit SettleCommands(RegisterBrowser& browser) : m_browser(browser) {}
    ~SettleCommands() {
        try {
            m_browser.RxAfterScroll();
        } catch (...) {
            // The command's own failure is the one reported.
        }
    }

private:
    RegisterBrowser& m_browser;
};

// The grid does not repaint while the listing walks the result set; it does again on every way
// out.
class GridQuiet {
public:
    explicit GridQuiet(QWidget* grid) : m_grid(grid), m_was(grid->updatesEnabled()) { grid->setUpdatesEnabled(false); }
    ~GridQuiet() { m_grid->setUpdatesEnabled(m_was); }

private:
    QWidget* m_grid;
    bool m_was;
};

// Listings of more rows than this show the progress window and let the window's messages run
// between rows; shorter ones are done before anyone would notice.
constexpr qint64 kProgressRows = 100;

// The progress window for a listing: its bar follows the rows written.
class ListingProgress : public Progress {
public:
    ListingProgress(TContor& contor, qint64 rows) : m_contor(contor), m_rows(rows) {}
    ~ListingProgress() override { m_contor.HideProgress(); }

    void Show() override {
        m_contor.SetText(QStringLiteral("Listez registrul..."));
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
        const int percent = m_rows > 0 ? int(m_done * 100 / m_rows) : 100;
        if (percent != m_percent) {
            m_percent = percent;
            m_contor.SetPosition(percent);
        }
        m_contor.ProcessEvents();
    }

private:
    TContor& m_contor;
    qint64 m_rows;
    qint64 m_done = 0;
    int m_percent = -1;
};

} // namespace

void TEvidente::AddPdfBClick() {
    if (!CommandAllowed(Command::Attach))
        return;
    SettleCommands settle(*this);
    keys::CommandGuard guard(AddPdfB);
    const qint64 id = CurrentId();
    const QDate date = CurrentValue(QStringLiteral("DINDATA")).toDate();

    const QString chosen = m_desktop.OpenFileName(this, QStringLiteral("Alegeti documentul de atasat!"), QString());
    if (chosen.isEmpty())
        return;
    // EXTENSIE keeps the whole extension or nothing is attached: a missing or cut one would leave
    // the document unseen or open it with the wrong application.
    const QString problem = attachments::AttachProblem(chosen);
    if (!problem.isEmpty()) {
        m_desktop.Message(kAttachedTitle, QStringLiteral("\r") + problem, MessageKind::Error, MessageButton::Ok);
        return;
    }
    attachments::AttachOutcome outcome;
    try {
        outcome = attachments::AttachDocument(m_folders, TablePath(), id, date, chosen, Author());
        TellJournalNotices();
    } catch (const sc::Error& e) {
        m_desktop.Message(kAttachedTitle, QStringLiteral("\rFisierul nu a putut fi atasat!\r") + e.Message(),
                          MessageKind::Error, MessageButton::Ok);
        return;
    }
    if (outcome == attachments::AttachOutcome::RegistrationGone) {
        RegistrationGone(kAttachedTitle);
        return;
    }
    ReopenRx(id);
}

void TEvidente::ViewPDFBClick() {
    SettleCommands settle(*this);
    keys::CommandGuard guard(ViewPDFB);
    const qint64 id = CurrentId();
    if (id < 0)
        return;
    const QString stored =
        attachments::ScanFilePath(m_folders, QString::number(id), CurrentValue(QStringLiteral("DINDATA")).toDate());
    if (!QFileInfo(stored).isFile()) {
        m_desktop.Message(kAttachedTitle, QStringLiteral("\rFisierul nu exista!"), MessageKind::Error,
                          MessageButton::Ok);
        return;
    }
    const QString copy =
        attachments::ViewingCopy(m_folders, stored, CurrentValue(QStringLiteral("EXTENSIE")).toString());
    if (!m_desktop.OpenDocument(copy))
        m_desktop.Message(kAttachedTitle,
                          QStringLiteral("\rFisierul nu a putut fi deschis!\rVerificati ca exista un program "
                                         "pentru fisierele de acest tip."),
                          MessageKind::Error, MessageButton::Ok);
}

void TEvidente::DelPdfBClick() {
    if (!CommandAllowed(Command::Detach))
        return;
    SettleCommands settle(*this);
    keys::CommandGuard guard(DelPdfB);
    const QString title = QStringLiteral("Stergere atasament");
    const qint64 id = CurrentId();
    if (m_desktop.Message(title, QStringLiteral("Doriti sa stergeti fisierul atasat?"), MessageKind::Confirmation,
                          MessageButton::Yes | MessageButton::No | MessageButton::FocusNo) != MessageResult::Yes)
        return;
    // A registration deleted on another station keeps its document, as a deletion here does.
    if (!StillInRegister(id, title))
        return;
    const QString stored =
        attachments::ScanFilePath(m_folders, QString::number(id), CurrentValue(QStringLiteral("DINDATA")).toDate());
    // A document that stays on disk stays recorded, so that it can still be seen and removed.
    if (QFileInfo::exists(stored) && !QFile::remove(stored))
        throw sc::Error(QStringLiteral("Fisierul atasat \"%1\" nu poate fi sters.").arg(stored));
    const bool detached = attachments::SetExtension(TablePath(), id, QString(), Author());
    TellJournalNotices();
    if (!detached) {
        RegistrationGone(title);
        return;
    }
    ReopenRx(id);
}

void TEvidente::ExpButClick() {
    SettleCommands settle(*this);
    keys::CommandGuard guard(ExpBut);
    const qint64 remembered = CurrentId();
    {
        GridQuiet quiet(SMDBGrid3);
        // The listing walks its own copy of the rows, from the first, in the browser's order and
        // filter; whatever runs between rows cannot change what it lists.
        const dbase::ResultSet rows = Rx().Result();
        RegisterListingSource source(rows, m_settings.tipuri);

        TExportXLSModel model(m_desktop, m_folders.program);
        model.OpenModel(filenames::Resolve(m_folders.data, QStringLiteral("ModelR.xls")));
        model.ReplaceTag(QStringLiteral("#PERIOADA"), ListingPeriod(Data1->date(), Data2->date()));
        model.ReplaceTag(QStringLiteral("#UNITATE"), m_settings.socDenum);
        model.ReplaceTag(QStringLiteral("#Detalii"), m_settings.socDetalii);
        model.ReplaceTag(QStringLiteral("#REGISTRU"), ListingTitle(ModInr->currentIndex()));
        if (source.RemainingRows() > kProgressRows) {
            TContor contor(this);
            ListingProgress progress(contor, source.RemainingRows());
            progress.Show();
            model.FillRows(source, &progress);
        } else {
            model.FillRows(source);
        }
        model.SaveAndOpen();
    }
    if (remembered >= 0)
        Locate(remembered);
}
