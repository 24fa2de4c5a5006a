/*
 * Collects what a test wants in its data folder and puts it on disk in one go. The chained calls
 * only fill members in memory; nothing is written until Write, which renders the settings through
 * SettingsText and adds the register's rows last, through the program's own table code. A kind of
 * content that was not given is not created.
 */
#include "tests/support/DataFolder.h"

#include "core/Folders.h"
#include "platform/dbase/Table.h"
#include "store/Registrations.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

DataFolder::DataFolder(QString folder) : m_folder(std::move(folder)) {}

DataFolder& DataFolder::Set(const QString& key, const QByteArray& value) {
    return Set(QStringLiteral("CONST"), key, value);
}

DataFolder& DataFolder::Set(const QString& section, const QString& key, const QByteArray& value) {
    m_entries.append({section, key, value});
    return *this;
}

DataFolder& DataFolder::SetPath(const QString& key, const QString& path) {
    return Set(key, QFile::encodeName(path));
}

DataFolder& DataFolder::RemoteService(const QByteArray& webHostAndPort, int port, const QString& caFile) {
    return Set("ADRESAWEB", webHostAndPort).Set("PORTSERVER", QByteArray::number(port)).SetPath("CAFILE", caFile);
}

DataFolder& DataFolder::Types(const QByteArray& bytes) {
    m_types = bytes;
    // The flag tells "no types file" from "an empty one": Types with no bytes still makes Write
    // create an empty Tip.txt.
    m_hasTypes = true;
    return *this;
}

DataFolder& DataFolder::Registration(const QVariantMap& columns) {
    m_registrations.append({columns, false});
    return *this;
}

DataFolder& DataFolder::DeletedRegistration(const QVariantMap& columns) {
    m_registrations.append({columns, true});
    return *this;
}

QByteArray DataFolder::SettingsText() const {
    // Sections in the order of their first key, each key under its own section.
    QStringList sections;
    for (const Entry& e : m_entries)
        if (!sections.contains(e.section))
            sections.append(e.section);
    QByteArray text;
    for (const QString& section : sections) {
        // Section and key names must fit Latin-1, since toLatin1 replaces other characters; values
        // are already bytes and pass unchanged.
        text += '[' + section.toLatin1() + "]\r\n";
        for (const Entry& e : m_entries)
            if (e.section == section)
                text += e.key.toLatin1() + '=' + e.value + "\r\n";
    }
    return text;
}

void DataFolder::Write() const {
    // QVERIFY2 records the failure and returns from Write only; the calling test goes on unless it
    // checks for itself.
    QVERIFY2(QDir().mkpath(m_folder), qPrintable(m_folder));
    if (!m_entries.isEmpty())
        files::WriteBytes(m_folder + QStringLiteral("/Scriptorelia.set"), SettingsText());
    if (m_hasTypes)
        files::WriteBytes(m_folder + QStringLiteral("/Tip.txt"), m_types);
    // Without registrations the folder gets no register at all, not an empty one.
    if (m_registrations.isEmpty())
        return;
    Folders folders;
    folders.data = m_folder;
    regis::CreateRegistrationsTable(folders);
    const std::shared_ptr<dbase::Table> table = dbase::Table::Open(regis::TablePath(m_folder));
    for (const Row& row : m_registrations) {
        const quint32 record = table->Append(row.columns);
        // Append returns the number of the new record, so the mark lands on the row just written.
        if (row.deleted)
            table->MarkDeleted(record);
    }
}
