#pragma once

#include <QString>
#include <QStringList>

class SettingsFiles;

// The settings in force: the administration window's loaded values, which every other window
// reads. Outside the open window they equal the stored settings.
struct AdminSettings {
    qint64 nrAct = 1;
    qint64 nrActOut = 1;
    int modLucru = 0; // 0 one register for in and out, 1 separate registers
    bool cumulat = false;
    QString socDenum;
    QString socDetalii;
    QStringList tipuri = BuiltInTypes();
    QString caleSalvari = QStringLiteral("-"); // "-" when the automatic backup is off
    QString caleServer;                        // as stored in the local settings file
    QString caleScanari;                       // as stored in the local settings file

    // A caption shorter than 2 characters after trimming means no automatic backup.
    bool HasBackupFolder() const { return caleSalvari.trimmed().size() >= 2; }
    bool SeparateRegisters() const { return modLucru != 0; }

    static QStringList BuiltInTypes();
};

namespace admin {

inline constexpr qint64 kMaxNextNumber = 2147483647;
inline constexpr char kTypesFile[] = "Tip.txt";

// A counter or setting read as a whole number; `fallback` when missing or not a whole number.
qint64 ReadWhole(const QString& text, qint64 fallback);

// Every value of the settings files that the administration window shows, read as loading does
// (the types list is not read here).
AdminSettings ReadAdminSettings(const SettingsFiles& files);
// The values that "Memoreaza" stores: the next numbers, mode, cumulative flag and the
// organisation's name and details. The cumulative flag is stored "NU" with separate registers.
void WriteAdminSettings(const SettingsFiles& files, const AdminSettings& values);

// Whether a folder path comes back unchanged from a settings file: every character in code page
// 1250 (a comma-below letter would come back as its cedilla form and name another folder), no
// line break, no blank at either end (the settings files trim them).
bool CanStorePath(const QString& path);

// The types of the memo's lines, without the blank lines after the last type. False when a blank
// line stands between types: dropping it would move every type after it to another position,
// which is what the registrations keep, so it is for the administrator to remove.
bool TypesOfLines(const QString& text, QStringList* types);

// The types file of the data folder: one type per line, code page 1250.
QString TypesPath(const QString& dataFolder);
// False, reading nothing, for a missing file or one that is not a regular file or is larger than a
// settings file may be; a byte-order mark, CR-only line ends and NUL bytes are read as the
// settings file reads them.
bool ReadTypes(const QString& path, QStringList* lines);
// Throws sc::Error when the file cannot be written.
void WriteTypes(const QString& path, const QStringList& lines);

} // namespace admin
