// The register browser TEvidente: the grid of the registrations that pass the filter, the filter
// controls under it and the commands for registrations, attached documents and the listing.
#pragma once

#include "register/RegisterBrowser.h"
#include "register/RegisterGrid.h"
#include "store/Journal.h"
#include "store/Deadlines.h"

#include <QDate>
#include <QDialog>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class AttachmentCommands;
class DocumentTexts;
class DocumentTextWork;
class ExportCommand;
class PrintCommands;
class Desktop;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class RegisterModel;
class RegistrationCommands;
class SettingsFiles;
class TNumericF;
struct AdminSettings;
struct Folders;
struct RegisterCriteria;
struct UserRecord;

namespace keys {
class EnterTab;
class FormKeyDown;
} // namespace keys

// The browser implements RegisterBrowser for its commands, which are objects of their own
// (RegistrationCommands, AttachmentCommands) owned by the window; its buttons and popup item run
// them.
class TEvidente : public QDialog, public RegisterBrowser {
    Q_OBJECT
public:
    TEvidente(Desktop& desktop, const Folders& folders, const SettingsFiles& files, const AdminSettings& settings,
              const UserRecord& account, QWidget* parent = nullptr);
    ~TEvidente() override;

    // Loads the lists, opens the result set, applies the filter and shows the window modally;
    // returns when it has closed (the result set is closed then).
    void ShowRegister();
    // The steps of ShowRegister before the modal show, and the closing after it.
    void PrepareRegister();
    void CloseRegister();
    // ShowRegister with only the overdue registrations ("Restante" ticked); the date range is
    // widened to take in `oldest`, the earliest registration date among them, and today.
    void ShowOverdue(const QDate& oldest);

    QWidget* Window() override { return this; }
    Desktop& GetDesktop() const override { return m_desktop; }
    const Folders& GetFolders() const override { return m_folders; }
    const SettingsFiles& Files() const override { return m_files; }
    const AdminSettings& Settings() const override { return m_settings; }
    int Rank() const override;
    journal::Author Author() const override;
    void TellJournalNotices() override;
    QString TablePath() const override;

    RegisterModel& Rx() const override { return *m_rx; }
    QWidget* Grid() override;
    int CurrentRow() const; // -1 when no row is current
    qint64 CurrentId() const override;
    QVariant CurrentValue(const QString& field) const override;
    QVariantMap CurrentValues() const override;
    bool Locate(qint64 idregis) override;
    void First();
    void Last() override;
    void ReopenRx(qint64 idregis) override;

    // The filter's refresh: the general refresh of the browser.
    void Filtreaza() override;
    // Button1 "Sterge selectiile": every criterion back to its initial value, one refresh.
    void ClearB();
    EditorLists LookupLists() const override;
    ListingFilter FilterValues() const override;
    bool CommandAllowed(Command command) const override;
    QWidget* CommandButton(Command command) const override;
    void RxAfterScroll() override;
    void RegistrationGone(const QString& title) override;
    bool StillInRegister(qint64 idregis, const QString& title) override;
    void AttachedDocumentChanged(qint64 idregis, bool present) override;
    // The reading of the documents' texts in the background (none: documents are searched by the
    // texts other stations read). A pass starts whenever the register opens.
    void SetDocumentTextWork(DocumentTextWork* work);
    // The grid's context menu is about to show: "Adauga Iesire" only where it is allowed.
    void Pop1Popup();
    // A click on the register grid's column title: sorts by that column.
    void SMDBGrid3TitleClick(int column);

    // The handlers of the command buttons, each running its command object: AddBut (AddOutB
    // "Adauga Iesire" as sender for the outgoing answer), ModiBut, DelBut.
    void AddButClick(QObject* sender);
    void ModiButClick();
    void DelButClick();
    // The attached document and the listing.
    void AddPdfBClick();
    void ViewPDFBClick();
    void DelPdfBClick();
    void ExpButClick();

signals:
    // A refresh of the result set begins, and has ended with the grid and the count up to date.
    // Requests that arrive during one are folded into one more refresh after it.
    void RefreshStarted();
    void Refreshed();
    // In the middle of a refresh, right before the pending window messages are let through.
    void RefreshLettingMessagesThrough();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The controls, named like their objectName (tests find them by that name).
    RegisterGridView* SMDBGrid3;
    QLabel* TotalAfis;
    QPushButton* AddBut;
    QPushButton* ModiBut;
    QPushButton* DelBut;
    QPushButton* ViewPDFB;
    QPushButton* AddPdfB;
    QPushButton* DelPdfB;
    QPushButton* ExpBut;
    QPushButton* ExportBut; // "E&xporta": the rows to .csv or .xlsx
    QPushButton* PrintBut;  // the register through the print dialog and its preview
    QPushButton* PdfBut;    // the register saved as a PDF file
    QPushButton* ImportBut;
    QMenu* Pop1;
    QAction* AddOutB;
    QDateEdit* Data1;
    QDateEdit* Data2;
    QCheckBox* CuRasp;
    QDateEdit* DataRasp;
    QCheckBox* Restante;
    QComboBox* ModInr;
    QComboBox* FelInr;
    QComboBox* Tipul;
    TNumericF* Numar;
    QComboBox* Partener;
    QLineEdit* Lin2;
    QComboBox* Destinatar;
    QComboBox* Solutionat;
    QComboBox* Lucrare;
    QLineEdit* Continut;
    QCheckBox* TextDocument; // "Continut" is also looked for in the attached documents' texts
    QPushButton* Button1;    // "Sterge selectiile": runs ClearB

    void BuildGrid();
    void BuildFilter(QWidget* panel);
    void BuildCommands(QWidget* panel);
    void FormCreate();
    void FormResize();
    void RunFilter();
    void OnCurrentChanged();
    // The registrations whose document's text holds the content criterion, from the texts as
    // they are in the data folder now.
    void MatchDocuments(RegisterCriteria& criteria);

    Desktop& m_desktop;
    const Folders& m_folders;
    const SettingsFiles& m_files;
    const AdminSettings& m_settings;
    const UserRecord& m_account;
    RegisterModel* m_rx;
    keys::FormKeyDown* m_formKeyDown;
    keys::EnterTab* m_enterTab;
    QGroupBox* m_registrations;
    QGroupBox* m_attached;
    int m_filterDepth = 0;
    bool m_sizedByUser = false;
    bool m_shownOnce = false;
    WorkCalendar m_calendar; // loaded at each opening from the holidays list
    std::shared_ptr<QStringList> m_journalNotices = std::make_shared<QStringList>();
    std::unique_ptr<RegistrationCommands> m_registrationCommands;
    std::unique_ptr<AttachmentCommands> m_attachmentCommands;
    std::unique_ptr<ExportCommand> m_exportCommand;
    std::unique_ptr<PrintCommands> m_printCommands;
    DocumentTextWork* m_textWork = nullptr;
    std::unique_ptr<DocumentTexts> m_texts; // this window's view of the texts' file
};
