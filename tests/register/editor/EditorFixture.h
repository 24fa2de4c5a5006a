// A small register in a temporary data folder: the registrations table, the types file, the
// settings file with its counters, and the settings in force that go with them.
#pragma once

#include "store/AdminSettings.h"
#include "core/Folders.h"
#include "core/Settings.h"

#include <QDate>
#include <QList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

namespace editortest {

// Numbering modes as the administration window stores them.
enum class Mode { Single, Cumulative, Separate };

class Register {
public:
    explicit Register(Mode mode = Mode::Single);

    const Folders& GetFolders() const { return m_folders; }
    const SettingsFiles& Files() const { return *m_files; }
    AdminSettings& Settings() { return m_settings; }
    QString TablePath() const;
    void SetMode(Mode mode);

    // A row straight into the table; the columns not given take the usual values of an incoming
    // registration. Returns its IDREGIS (taken as the highest so far + 1 unless given).
    qint64 AddRow(qint64 nr, const QDate& date, int modInr, QVariantMap more = {});
    // Every live row, in the table's order.
    QList<QVariantMap> Rows() const;
    QVariantMap Row(qint64 idregis) const;
    QString Counter(const QString& key) const { return m_files->ReadCounter(key); }
    void SetCounter(const QString& key, qint64 value) const;

private:
    QTemporaryDir m_dir;
    Folders m_folders;
    std::unique_ptr<SettingsFiles> m_files;
    AdminSettings m_settings;
};

// The registrations table with its 21 columns, as a fresh data folder gets it.
void CreateTable(const QString& path);

} // namespace editortest
