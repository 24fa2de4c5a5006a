/*
 * Drives the program's own exchange against a running ServerProcess. Each Client writes the
 * server's address, ports and CA file into its own local settings, then sends command lines and
 * turns the response file into an Answer. The free functions build on that for archives, account
 * confirmation and listing copies.
 */
#include "tests/tools/backup-server/ServiceClient.h"

#include "backup/Archive.h"
#include "remote/StocList.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>

using files::WriteBytes;

// The ports are copied here, so the server must have started before: its Port() is 0 until then.
Client::Client(const ServerProcess& server, const QString& email, const QString& password)
    : m_folders(Folders::ForProgramFolder(m_dir.path())) {
    QDir().mkpath(m_folders.temp);
    QDir().mkpath(m_folders.localData);
    m_files = std::make_unique<SettingsFiles>(m_folders.data, m_folders.localData);
    m_files->WriteLocalSetting("CONST", "ADRESAWEB", QStringLiteral("127.0.0.1:%1").arg(server.HttpPort()));
    m_files->WriteLocalSetting("CONST", "PORTSERVER", QString::number(server.Port()));
    m_files->WriteLocalSetting("CONST", "CAFILE", server.CaFile());
    m_exchange = std::make_unique<remote::Exchange>(m_folders, *m_files, m_progress);
    SetLogin(email, password);
}

void Client::SetLogin(const QString& email, const QString& password) {
    m_exchange->SetLogin(email, password, QStringLiteral("PRIMARIA TEST"));
}

void Client::SetSetting(const QString& key, const QString& value) {
    m_files->WriteLocalSetting("CONST", key, value);
}

Answer Client::Run(const QStringList& lines, const QStringList& attachments) {
    Answer a;
    m_exchange->ClearStop();
    a.ok = m_exchange->Run(lines, attachments);
    a.error = m_exchange->ErrorText();
    // After a failed exchange the tags and messages stay at their defaults, and only the error
    // tells what happened.
    if (a.ok)
        a.tags = remote::ReadResponse(m_exchange->ResponseFile(), m_folders.temp,
                                      [&a](const QString& text) { a.messages << text; });
    return a;
}

// The seed fixes the content, so equal seeds and sizes give the same member bytes. The data folder
// carries the archive's name, which keeps several archives in one folder apart.
QString MakeArchive(const QString& folder, const QString& name, int bytes, quint32 seed) {
    const QString data = folder + "/data-" + name;
    QDir().mkpath(data);
    QByteArray content(bytes, '\0');
    QRandomGenerator random(seed);
    for (char& c : content)
        c = char(random.bounded(256));
    WriteBytes(data + "/REGISTRU.DBF", content);
    const QString path = folder + "/" + name;
    SilentProgress progress;
    archive::WriteArchive(data, path, progress, 1);
    return path;
}

// A failed check returns from this function only, so the calling test goes on unless it looks at
// the failure itself.
void CreateConfirmed(ServerProcess& server, Client& client) {
    Answer a = client.Run({"/INFO"});
    QVERIFY2(a.ok, qPrintable(a.error));
    QCOMPARE(a.tags.codConf, 1);
    a = client.Run({"/CHECKCOD " + server.LastCode(), "/INFO"});
    QVERIFY2(a.ok, qPrintable(a.error));
    QCOMPARE(a.tags.codConf, 0);
}

QStringList ListIds(Client& client) {
    const Answer a = client.Run({"/GET_STOC"});
    // The failure is returned as a single odd id, so a comparison with the expected ids fails and
    // shows the error text.
    if (!a.ok || a.tags.written.size() != 1)
        return {"<failed: " + a.error + a.messages.join('|') + ">"};
    QStringList ids;
    for (const remote::StocRow& row : remote::ReadStocList(a.tags.written.first()))
        ids << row.id;
    return ids;
}
