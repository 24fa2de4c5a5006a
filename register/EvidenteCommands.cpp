// The browser's commands that change the register: add (also the outgoing answer from the popup
// menu), modify and delete.
#include "register/EvidenteU.h"

#include "store/AdminSettings.h"
#include "core/Desktop.h"
#include "core/Keyboard.h"
#include "core/Settings.h"
#include "platform/base/Error.h"
#include "register/AddRegis.h"
#include "register/Attachments.h"
#include "register/Numbering.h"

#include <QAction>
#include <QPushButton>

#include <optional>

namespace {

// The command's button stays disabled while the command runs, and is enabled again on every way
// out, errors included; then the buttons follow the current row and the rank again.
class CommandScope {
public:
    CommandScope(RegisterBrowser& browser, QWidget* button) : m_browser(browser) { m_guard.emplace(button); }
    ~CommandScope() {
        m_guard.reset();
        try {
            m_browser.RxAfterScroll();
        } catch (...) {
            // The command's own failure, if any, is the one reported.
        }
    }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

private:
    RegisterBrowser& m_browser;
    std::optional<keys::CommandGuard> m_guard;
};

numbering::Rules RulesInForce(const AdminSettings& settings) {
    return {settings.SeparateRegisters(), settings.cumulat};
}

} // namespace

TAddReg& RegistrationEditor(TEvidente& browser) {
    if (auto* editor = browser.findChild<TAddReg*>(QStringLiteral("AddReg"), Qt::FindDirectChildrenOnly))
        return *editor;
    return *new TAddReg(browser.GetDesktop(), browser.GetFolders(), browser.Files(), browser.Settings(),
                        EditorLists{browser.FelInr, browser.Partener, browser.Destinatar, browser.Lucrare}, &browser);
}

void TEvidente::AddButClick(QObject* sender) {
    const bool answer = sender == AddOutB;
    if (!CommandAllowed(answer ? Command::AddAnswer : Command::Add))
        return;
    const qint64 source = answer ? CurrentId() : -1;
    if (answer && !StillInRegister(source, QStringLiteral("Adauga Iesire")))
        return;
    CommandScope scope(*this, AddBut);
    TAddReg& editor = RegistrationEditor(*this);
    if (!editor.EditRegistration(-1, source))
        return;
    // The editor's checks left the table locked: the identifier and the insert follow under the
    // same lock, so no other station adds in between.
    std::unique_ptr<numbering::PendingInsert> pending = editor.TakePendingInsert();
    if (!pending)
        throw sc::Error(TablePath() + QStringLiteral(": the new registration was not checked"));
    const qint64 idregis = pending->Commit(Files(), editor.Rules(), editor.Values(), Author());
    pending.reset();
    TellJournalNotices();
    Filtreaza();
    Locate(idregis);
}

void TEvidente::ModiButClick() {
    if (!CommandAllowed(Command::Modify))
        return;
    const QString title = QStringLiteral("Modificare inregistrare");
    const qint64 idregis = CurrentId();
    // Read afresh: another station may have changed the row since the grid showed it, or deleted it.
    const QVariantMap values = numbering::ReadRegistration(TablePath(), idregis);
    if (values.isEmpty()) {
        RegistrationGone(title);
        return;
    }
    const QDate date = values.value(QStringLiteral("DINDATA")).toDate();
    if (!date.isValid() || date < QDate(GetDesktop().Today().year(), 1, 1)) {
        GetDesktop().Message(title, QStringLiteral("Nu mai puteti modifica inregistrarile din anii precedenti!"),
                             MessageKind::Error, MessageButton::Ok);
        return;
    }
    CommandScope scope(*this, ModiBut);
    TAddReg& editor = RegistrationEditor(*this);
    editor.PrepareEditor();
    editor.ShowRegistration(values);
    if (!editor.EditRegistration(idregis, -1))
        return;
    // The editor's check left the table locked: the update follows under the same lock.
    std::unique_ptr<numbering::PendingUpdate> pending = editor.TakePendingUpdate();
    if (!pending)
        throw sc::Error(TablePath() + QStringLiteral(": the modification was not checked"));
    const bool updated = pending->Commit(idregis, editor.Values(), Author());
    pending.reset();
    TellJournalNotices();
    if (!updated) {
        RegistrationGone(QStringLiteral("Modificare inregistrare"));
        return;
    }
    // A new date in another year: the attached document follows into that year's subfolder, right
    // after the update, so that a failing refresh cannot leave it behind.
    attachments::MoveScanToYear(GetFolders(), idregis, values.value(QStringLiteral("DINDATA")).toDate(),
                                editor.Values().dinData, TablePath(), Author());
    TellJournalNotices();
    Filtreaza();
    Locate(idregis);
}

void TEvidente::DelButClick() {
    if (!CommandAllowed(Command::Delete))
        return;
    CommandScope scope(*this, DelBut);
    const QString title = QStringLiteral("Stergere inregistrare");
    const qint64 idregis = CurrentId();
    const numbering::Rules rules = RulesInForce(Settings());
    // Read afresh, as the table holds it now.
    const LastNumberCheck check = numbering::CheckDelete(TablePath(), Files(), rules, idregis);
    if (check.status == LastNumberCheck::Gone) {
        RegistrationGone(title);
        return;
    }
    if (check.status == LastNumberCheck::NotLast) {
        GetDesktop().Message(title, QStringLiteral("Nu puteti sterge decat ultima inregistrare!"), MessageKind::Error,
                             MessageButton::Ok);
        return;
    }
    const QString nr = QString::number(check.nr);
    if (GetDesktop().Message(title, QStringLiteral("Doriti sa stergeti inregistrarea nr.") + nr + QStringLiteral("?"),
                             MessageKind::Confirmation,
                             MessageButton::Yes | MessageButton::No | MessageButton::FocusNo) != MessageResult::Yes)
        return;
    // Checked again with the delete and the counter's step back in one locked step: a number
    // another station took meanwhile is kept rather than given out twice.
    const DeleteOutcome deleted = numbering::DeleteLast(TablePath(), Files(), rules, idregis, Author());
    TellJournalNotices();
    if (deleted == DeleteOutcome::Gone) {
        RegistrationGone(title);
        return;
    }
    ReopenRx(-1);
    Last();
    Filtreaza();
}
