#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Builds a test's data folder: the settings file "Scriptorelia.set" and the types file "Tip.txt".
// Settings are written in the order they were given, under one "[SECTION]" line per section and
// every line ended by CR LF, as the program writes them; values are bytes, kept as given.
//
//   DataFolder(data).Set("SocDenum", "PRIMARIA").SetPath("CALESALVARI", backups).Write();
class DataFolder {
public:
    explicit DataFolder(QString folder);

    // KEY=value in [CONST].
    DataFolder& Set(const QString& key, const QByteArray& value);
    DataFolder& Set(const QString& section, const QString& key, const QByteArray& value);
    // KEY=path in [CONST], the path in the file system's own encoding.
    DataFolder& SetPath(const QString& key, const QString& path);
    // The remote service's addresses: ADRESAWEB, PORTSERVER and CAFILE in [CONST].
    DataFolder& RemoteService(const QByteArray& webHostAndPort, int port, const QString& caFile);
    // "Tip.txt" with these bytes.
    DataFolder& Types(const QByteArray& bytes);

    // The settings file's bytes.
    QByteArray SettingsText() const;
    // Creates the folder and writes the files given; a failed write fails the running test.
    void Write() const;

private:
    struct Entry {
        QString section;
        QString key;
        QByteArray value;
    };
    QString m_folder;
    QList<Entry> m_entries;
    QByteArray m_types;
    bool m_hasTypes = false;
};
