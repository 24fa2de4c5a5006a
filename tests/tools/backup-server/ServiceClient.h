// The program's own exchange as a client of the real backup-server in tests: one client with its
// own program folders and settings, archives to send, and the steps most tests begin with.
#pragma once

#include "tests/tools/backup-server/ServerProcess.h"

#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "remote/Exchange.h"
#include "remote/RemoteFiles.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// What one command got back.
struct Answer {
    bool ok = false;
    QString error;
    remote::ResponseTags tags;
    QStringList messages;
};

// One client of the service: its own program folders and settings, the real exchange.
class Client {
public:
    Client(const ServerProcess& server, const QString& email, const QString& password);
    void SetLogin(const QString& email, const QString& password);
    // A key of the local settings' CONST section (ADRESAWEB, CAFILE...).
    void SetSetting(const QString& key, const QString& value);
    Answer Run(const QStringList& lines, const QStringList& attachments = {});
    QString Temp(const QString& name) const { return m_folders.temp + QLatin1Char('/') + name; }
    QString Folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    Folders m_folders;
    std::unique_ptr<SettingsFiles> m_files;
    SilentProgress m_progress;
    std::unique_ptr<remote::Exchange> m_exchange;
};

// A real backup archive of a small data folder, `bytes` bytes of random data in one member.
QString MakeArchive(const QString& folder, const QString& name, int bytes, quint32 seed);
// Confirms a new account with the code the server mailed.
void CreateConfirmed(ServerProcess& server, Client& client);
// Ids of the copies a client lists.
QStringList ListIds(Client& client);
