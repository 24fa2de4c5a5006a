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

#include <functional>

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
class SettingsFiles;
class TAddReg;
class TNumericF;
struct AdminSettings;
struct Folders;
struct UserRecord;

namespace keys {
class EnterTab;
class FormKeyDown;
} // namespace keys

// How the commands work with the browser (the handlers below are members, so they also reach
// everything private; this is the part meant for them, and RegisterBrowser the part the helpers
// and windows of the commands take):
// - the current registration: CurrentId() (IDREGIS, -1 without a row), CurrentValue(field) and
//   CurrentValues() give its stored columns and its calculated texts (MODINRS, ..., SCANARE);
// - after a change to the table: Filtreaza() rebuilds the result set and the count and keeps the
//   current registration when it still passes; ReopenRx(id) runs the same statement again without
//   repainting the grid and makes registration `id` current (the first row when it is gone);
//   Locate(id), First(), Last() move the current row;
// - Rx() is the result set: its rows in the current filter and order, with every stored column
//   and calculated text of a row (what the listing walks);
// - the lookup lists Partener, Destinatar, Lucrare, FelInr, ModInr, Tipul (filter combos, copied
//   by the registration editor), the filter's Data1, Data2 and ModInr (read by the listing) and
//   the command buttons are private members named like their controls;
// - GetDesktop(), GetFolders(), Files(), Settings() (the settings in force), Rank() (of the
//   signed-in account), TablePath() ("Regis.dbf" of the data folder, resolved ignoring case).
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
    // The signed-in account, this station and the current time, for the journal of changes. What
    // the journal tells beside a change is kept and shown by TellJournalNotices once the command's
    // store step is over.
    journal::Author Author() const override;
    void TellJournalNotices() override;
    QString TablePath() const override;

    RegisterModel& Rx() const override { return *m_rx; }
    int CurrentRow() const; // -1 when no row is current
    qint64 CurrentId() const override;
    QVariant CurrentValue(const QString& field) const override;
    QVariantMap CurrentValues() const override;
    bool Locate(qint64 idregis) override;
    void First();
    void Last();
    void ReopenRx(qint64 idregis) override;

    // The filter's refresh: the general refresh of the browser.
    void Filtreaza() override;
    void ClearB();
    // The commands of the browser, for the availability table.
    enum class Command { Add, AddAnswer, Modify, Delete, List, View, Attach, Detach };
    // Whether the signed-in rank may run the command on the current row. The buttons and the popup
    // item follow it, and every handler asks it again, whichever way it was reached.
    bool CommandAllowed(Command command) const;
    // Command availability for the current row and the rank.
    void RxAfterScroll() override;
    // The grid's context menu is about to show: "Adauga Iesire" only where it is allowed.
    void Pop1Popup();
    // A click on the register grid's column title: sorts by that column.
    void SMDBGrid3TitleClick(int column);

    // Refreshes actually run (requests that arrive during one are folded into one more).
    int RefreshCount() const { return m_refreshCount; }
    // Runs in the middle of every refresh, where pending window messages are let through.
    void SetRefreshProbe(std::function<void()> probe) { m_refreshProbe = std::move(probe); }
    int FilterDepth() const { return m_filterDepth; }

    // The commands of the register (AddBut, and AddOutB "Adauga Iesire" as sender; ModiBut; DelBut).
    void AddButClick(QObject* sender);
    void ModiButClick();
    void DelButClick();
    // The attached document and the listing.
    void AddPdfBClick();
    void ViewPDFBClick();
    void DelPdfBClick();
    void ExpButClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend TAddReg& RegistrationEditor(TEvidente& browser);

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
    QPushButton* Button1;

    void BuildGrid();
    void BuildFilter(QWidget* panel);
    void BuildCommands(QWidget* panel);
    void FormCreate();
    void FormResize();
    void RunFilter();
    void OnCurrentChanged();
    // A registration deleted by another station: tells the clerk under the command's title and
    // refreshes the grid. StillInRegister does so and returns false when `idregis` is gone.
    void RegistrationGone(const QString& title);
    bool StillInRegister(qint64 idregis, const QString& title);
    // Runs a command on the current row; a failure of its store step when the row went meanwhile
    // (deleted by another station while the editor or a question was open) is told as such.
    void RunOnRegistration(const QString& title, const std::function<void()>& command);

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
    int m_refreshCount = 0;
    bool m_sizedByUser = false;
    bool m_shownOnce = false;
    std::function<void()> m_refreshProbe;
    WorkCalendar m_calendar; // loaded at each opening from the holidays list
    std::shared_ptr<QStringList> m_journalNotices = std::make_shared<QStringList>();
};
