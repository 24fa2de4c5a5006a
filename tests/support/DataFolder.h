#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

// Builds a test's data folder: the settings file "Scriptorelia.set", the types file "Tip.txt" and
// the register "REGIS.DBF". Settings are written in the order they were given, under one
// "[SECTION]" line per section and every line ended by CR LF, as the program writes them; values
// are bytes, kept as given.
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
    // A registration of the register, its columns by name (regis::IDREGIS, ...), the others
    // empty; written in the order given, after the register and its journal are created as the
    // program creates them (when the folder has none).
    DataFolder& Registration(const QVariantMap& columns);
    // One marked deleted.
    DataFolder& DeletedRegistration(const QVariantMap& columns);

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
    struct Row {
        QVariantMap columns;
        bool deleted = false;
    };
    QByteArray m_types;
    bool m_hasTypes = false;
    QList<Row> m_registrations;
};
