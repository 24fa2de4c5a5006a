#include "register/RegistrationCommands.h"

#include "core/Desktop.h"
#include "platform/base/Error.h"
#include "register/AddRegis.h"
#include "register/Attachments.h"
#include "register/CommandScope.h"
#include "register/Numbering.h"
#include "register/SlipCommand.h"
#include "store/AdminSettings.h"

#include <QWidget>

namespace {

numbering::Rules RulesInForce(const AdminSettings& settings) {
    return {settings.SeparateRegisters(), settings.cumulat};
}

} // namespace
using registrations::RegistrationEditor;
using Command = RegisterBrowser::Command;

RegistrationCommands::RegistrationCommands(RegisterBrowser& browser) : m_browser(browser) {}

void RegistrationCommands::AddButClick(bool answer) {
    if (!m_browser.CommandAllowed(answer ? Command::AddAnswer : Command::Add))
        return;
    const qint64 source = answer ? m_browser.CurrentId() : -1;
    if (answer && !m_browser.StillInRegister(source, tr("Adauga Iesire")))
        return;
    CommandScope scope(m_browser, Command::Add);
    TAddReg& editor = RegistrationEditor(m_browser);
    if (!editor.EditRegistration(-1, source))
        return;
    // The editor's checks left the table locked: the identifier and the insert follow under the
    // same lock, so no other station adds in between.
    std::unique_ptr<numbering::PendingInsert> pending = editor.TakePendingInsert();
    if (!pending)
        throw sc::Error(tr("%1: the new registration was not checked").arg(m_browser.TablePath()));
    const qint64 idregis = pending->Commit(m_browser.Files(), editor.Rules(), editor.Values(), m_browser.Author());
    pending.reset();
    m_browser.TellJournalNotices();
    m_browser.Filtreaza();
    m_browser.Locate(idregis);
    if (editor.SlipRequested())
        slip::PrintSlip(m_browser, idregis);
}

void RegistrationCommands::ModiButClick() {
    if (!m_browser.CommandAllowed(Command::Modify))
        return;
    const QString title = tr("Modificare inregistrare");
    const qint64 idregis = m_browser.CurrentId();
    // Read afresh: another station may have changed the row since the grid showed it, or deleted it.
    const QVariantMap values = numbering::ReadRegistration(m_browser.TablePath(), idregis);
    if (values.isEmpty()) {
        m_browser.RegistrationGone(title);
        return;
    }
    Desktop& desktop = m_browser.GetDesktop();
    const QDate date = values.value(QStringLiteral("DINDATA")).toDate();
    if (!date.isValid() || date < QDate(desktop.Today().year(), 1, 1)) {
        desktop.Message(title, tr("Nu mai puteti modifica inregistrarile din anii precedenti!"), MessageKind::Error,
                        MessageButton::Ok);
        return;
    }
    CommandScope scope(m_browser, Command::Modify);
    TAddReg& editor = RegistrationEditor(m_browser);
    editor.PrepareEditor();
    editor.ShowRegistration(values);
    if (!editor.EditRegistration(idregis, -1))
        return;
    // The editor's check left the table locked: the update follows under the same lock.
    std::unique_ptr<numbering::PendingUpdate> pending = editor.TakePendingUpdate();
    if (!pending)
        throw sc::Error(tr("%1: the modification was not checked").arg(m_browser.TablePath()));
    const bool updated = pending->Commit(idregis, editor.Values(), m_browser.Author());
    pending.reset();
    m_browser.TellJournalNotices();
    if (!updated) {
        m_browser.RegistrationGone(title);
        return;
    }
    // A new date in another year: the attached document follows into that year's subfolder, right
    // after the update, so that a failing refresh cannot leave it behind.
    if (attachments::MoveScanToYear(m_browser.GetFolders(), idregis, values.value(QStringLiteral("DINDATA")).toDate(),
                                    editor.Values().dinData, m_browser.TablePath(), m_browser.Author()))
        m_browser.AttachedDocumentChanged(idregis, true);
    m_browser.TellJournalNotices();
    m_browser.Filtreaza();
    m_browser.Locate(idregis);
    if (editor.SlipRequested())
        slip::PrintSlip(m_browser, idregis);
}

void RegistrationCommands::DelButClick() {
    if (!m_browser.CommandAllowed(Command::Delete))
        return;
    CommandScope scope(m_browser, Command::Delete);
    const QString title = tr("Stergere inregistrare");
    const qint64 idregis = m_browser.CurrentId();
    const numbering::Rules rules = RulesInForce(m_browser.Settings());
    // Read afresh, as the table holds it now.
    const LastNumberCheck check = numbering::CheckDelete(m_browser.TablePath(), m_browser.Files(), rules, idregis);
    if (check.status == LastNumberCheck::Gone) {
        m_browser.RegistrationGone(title);
        return;
    }
    Desktop& desktop = m_browser.GetDesktop();
    if (check.status == LastNumberCheck::NotLast) {
        desktop.Message(title, tr("Nu puteti sterge decat ultima inregistrare!"), MessageKind::Error,
                        MessageButton::Ok);
        return;
    }
    //: %1 is the registration's number
    if (desktop.Message(title, tr("Doriti sa stergeti inregistrarea nr.%1?").arg(QString::number(check.nr)),
                        MessageKind::Confirmation,
                        MessageButton::Yes | MessageButton::No | MessageButton::FocusNo) != MessageResult::Yes)
        return;
    // Checked again with the delete and the counter's step back in one locked step: a number
    // another station took meanwhile is kept rather than given out twice.
    const DeleteOutcome deleted =
        numbering::DeleteLast(m_browser.TablePath(), m_browser.Files(), rules, idregis, m_browser.Author());
    m_browser.TellJournalNotices();
    if (deleted == DeleteOutcome::Gone) {
        m_browser.RegistrationGone(title);
        return;
    }
    m_browser.AttachedDocumentChanged(idregis, false);
    m_browser.ReopenRx(-1);
    m_browser.Last();
    m_browser.Filtreaza();
}

void RegistrationCommands::Run(Command command) {
    switch (command) {
    case Command::AddAnswer:
        RunOnRegistration(tr("Adauga Iesire"), [this] { AddButClick(true); });
        return;
    case Command::Modify:
        RunOnRegistration(tr("Modificare inregistrare"), [this] { ModiButClick(); });
        return;
    case Command::Delete:
        RunOnRegistration(tr("Stergere inregistrare"), [this] { DelButClick(); });
        return;
    default:
        return;
    }
}

void RegistrationCommands::RunOnRegistration(const QString& title, const std::function<void()>& command) {
    const qint64 idregis = m_browser.CurrentId();
    try {
        command();
    } catch (const sc::Error&) {
        bool gone = false;
        try {
            gone = idregis >= 0 && numbering::ReadRegistration(m_browser.TablePath(), idregis).isEmpty();
        } catch (const sc::Error&) {
            // The table cannot be read either: the command's own failure is the one reported.
        }
        if (!gone)
            throw;
        m_browser.RegistrationGone(title);
    }
}
