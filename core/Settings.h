#pragma once

#include <QString>
#include <QtGlobal>

// The settings file of the data folder and the local settings file of the station, both
// "Scriptorelia.set", in the text form of Windows private profile files. Every call opens the
// file, does one read or one write and closes it: nothing is cached, so a value written by one
// station is seen by the next read on any station.
//
// Writes are one step among processes and stations: they take an exclusive byte-range lock, and
// a crash never leaves a half-written file.
namespace profile {

// The byte every writer locks exclusively, far past any real content: Windows byte-range locks
// are mandatory, so a lock on real bytes would block the readers.
inline constexpr qint64 kLockOffset = 0x7FFFFF00;

// The largest settings file taken, far past any real one (a few hundred bytes); a larger one reads
// as missing keys and refuses writes, and so does anything that is not a regular file (a folder,
// a named pipe, a device).
inline constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;

// How a writer takes the writers' lock.
struct Options {
    // How long it waits for another station's lock before it gives up.
    int lockTimeoutMs = 10000;
};

// "" when the file, the section or the key is missing, or the file cannot be read.
QString Read(const QString& file, const QString& section, const QString& key);
// Replaces the key's line in place or appends it at the end of its section; creates the section
// at the end and the file itself when missing. A file saved as UTF-8 or UTF-16 with a byte-order
// mark keeps its encoding, and every file keeps its line ends (CR LF, LF or CR). Throws sc::Error("Unable to write to
// <file>"), also (with the reason after it) for a line break in the value, which the format cannot hold.
void Write(const QString& file, const QString& section, const QString& key, const QString& value,
           const Options& options = {});
// Returns the stored value of section INDEX ("1" when missing or empty) and stores it plus one,
// under one lock. Throws sc::Error("'<v>' is not a valid integer value") and leaves the value.
QString Next(const QString& file, const QString& key, const Options& options = {});

// Stores value for section INDEX's key only when the counter still reads `expected` ("1" when
// missing or empty), checked and written under one lock; returns whether it was stored.
bool ReplaceCounterIf(const QString& file, const QString& key, const QString& expected, const QString& value,
                      const Options& options = {});

} // namespace profile

// The two settings files of a run: the data folder's, shared by the stations of a network data
// folder, and the local data folder's, which holds CONST/SERVER and CONST/CALESCANARI.
class SettingsFiles {
public:
    SettingsFiles(const QString& dataFolder, const QString& localDataFolder);

    void SetDataFolder(const QString& dataFolder);
    QString SettingsPath() const;
    QString LocalSettingsPath() const;

    QString ReadSetting(const QString& section, const QString& key) const;
    void WriteSetting(const QString& section, const QString& key, const QString& value) const;
    QString ReadLocalSetting(const QString& section, const QString& key) const;
    void WriteLocalSetting(const QString& section, const QString& key, const QString& value) const;

    // Section INDEX of the settings file.
    QString ReadCounter(const QString& key) const; // "1" when missing or empty
    QString NextCounter(const QString& key) const;
    void SetCounter(const QString& key, const QString& value) const;
    // SetCounter only when the counter still reads `expected`, in one step among stations.
    bool SetCounterIf(const QString& key, const QString& expected, const QString& value) const;

private:
    QString m_dataFolder;
    QString m_localDataFolder;
};
