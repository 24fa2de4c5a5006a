// What the browser's commands and the windows they open need of the register browser: the current
// registration, the refresh, the desktop, the folders and the settings. TEvidente implements it.
#pragma once

#include "store/Journal.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class Desktop;
class QWidget;
class RegisterModel;
class SettingsFiles;
struct AdminSettings;
struct EditorLists;
struct Folders;

class RegisterBrowser {
public:
    virtual ~RegisterBrowser() = default;

    // The browser's window: the parent of the dialogs a command opens.
    virtual QWidget* Window() = 0;
    virtual Desktop& GetDesktop() const = 0;
    virtual const Folders& GetFolders() const = 0;
    virtual const SettingsFiles& Files() const = 0;
    // The settings in force.
    virtual const AdminSettings& Settings() const = 0;
    // The rank of the signed-in account.
    virtual int Rank() const = 0;
    // The signed-in account, this station and the current time, for the journal of changes; what
    // the journal tells beside a change is shown by TellJournalNotices after the store step.
    virtual journal::Author Author() const = 0;
    virtual void TellJournalNotices() = 0;
    // "Regis.dbf" of the data folder, resolved ignoring case.
    virtual QString TablePath() const = 0;

    // The result set, in the current filter and order, and the grid that shows it.
    virtual RegisterModel& Rx() const = 0;
    virtual QWidget* Grid() = 0;
    // The current registration: IDREGIS (-1 without a row), a stored column or calculated text,
    // all of them.
    virtual qint64 CurrentId() const = 0;
    virtual QVariant CurrentValue(const QString& field) const = 0;
    virtual QVariantMap CurrentValues() const = 0;
    virtual bool Locate(qint64 idregis) = 0;
    virtual void Last() = 0;
    // After a change to the table: the same statement again, registration `idregis` current (the
    // first row when it is gone), the grid not repainted meanwhile.
    virtual void ReopenRx(qint64 idregis) = 0;
    // The general refresh: the filter applied again, the current registration kept when it still
    // passes.
    virtual void Filtreaza() = 0;

    // The lookup lists of the filter (FelInr, Partener, Destinatar, Lucrare), which the
    // registration editor copies.
    virtual EditorLists LookupLists() const = 0;
    // The filter's period and its mode criterion (0 any, 1 intrare, 2 iesire), which the listing
    // writes in its heading.
    struct ListingFilter {
        QDate from;
        QDate to;
        int mode = 0;
    };
    virtual ListingFilter FilterValues() const = 0;

    // The commands of the browser, for the availability table.
    enum class Command { Add, AddAnswer, Modify, Delete, List, View, Attach, Detach, Print, SavePdf, Import };
    // Whether the signed-in rank may run the command on the current row. The buttons and the popup
    // item follow it, and every command asks it again, whichever way it was reached.
    virtual bool CommandAllowed(Command command) const = 0;
    // The button that runs the command ("Adauga Iesire" runs from AddBut's button too).
    virtual QWidget* CommandButton(Command command) const = 0;
    // Command availability for the current row and the rank.
    virtual void RxAfterScroll() = 0;

    // A registration deleted by another station: tells the clerk under the command's title and
    // refreshes the grid. StillInRegister does so and returns false when `idregis` is gone.
    virtual void RegistrationGone(const QString& title) = 0;
    virtual bool StillInRegister(qint64 idregis, const QString& title) = 0;

    // The registration's attached document was stored, replaced or moved (`present`), or removed
    // with it or from it: its text is read again or dropped, in the background.
    virtual void AttachedDocumentChanged(qint64 idregis, bool present) = 0;

protected:
    RegisterBrowser() = default;
    RegisterBrowser(const RegisterBrowser&) = default;
    RegisterBrowser& operator=(const RegisterBrowser&) = default;
};
