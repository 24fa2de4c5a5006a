#pragma once

#include <QString>
#include <QTemporaryDir>

// A PostgreSQL server from Debian's postgresql package for one test run: a fresh cluster in a
// temporary folder, listening on 127.0.0.1 only, owned by an unprivileged user (when the tests
// run as root, "nobody" runs it through runuser), stopped and removed with the object.
class Postgres {
public:
    Postgres();
    ~Postgres();
    bool Start();
    QString Error() const { return m_error; }
    quint16 Port() const { return m_port; }
    // A new empty database; false with Error().
    bool CreateDatabase(const QString& name);
    // The [database] section of a backup-server configuration for that database.
    QByteArray Config(const QString& name) const;

private:
    bool Run(const QString& program, const QStringList& arguments, QString* output = nullptr);
    QString Bin(const QString& name) const;
    QTemporaryDir m_dir;
    QString m_bin;
    quint16 m_port = 0;
    bool m_started = false;
    QString m_error;
};
