// What the browser's commands and the windows they open need of the register browser: the current
// registration, the refresh, the desktop, the folders and the settings. TEvidente implements it.
#pragma once

#include "store/Journal.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

class Desktop;
class QWidget;
class RegisterModel;
class SettingsFiles;
struct AdminSettings;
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

    // The result set, in the current filter and order.
    virtual RegisterModel& Rx() const = 0;
    // The current registration: IDREGIS (-1 without a row), a stored column or calculated text,
    // all of them.
    virtual qint64 CurrentId() const = 0;
    virtual QVariant CurrentValue(const QString& field) const = 0;
    virtual QVariantMap CurrentValues() const = 0;
    virtual bool Locate(qint64 idregis) = 0;
    // After a change to the table: the same statement again, registration `idregis` current.
    virtual void ReopenRx(qint64 idregis) = 0;
    // The general refresh: the filter applied again, the current registration kept.
    virtual void Filtreaza() = 0;
    // The commands the current row and the rank allow.
    virtual void RxAfterScroll() = 0;

protected:
    RegisterBrowser() = default;
    RegisterBrowser(const RegisterBrowser&) = default;
    RegisterBrowser& operator=(const RegisterBrowser&) = default;
};
