// The journal of changes JURNAL.DBF: one appended row per add, modify, delete, attach, detach and
// year move of a registration, beside REGIS.DBF in the data folder (so backups, restores and
// other stations carry it like the register).
//
// Rows are only ever appended. A row is written inside the register's write section, before the
// change it records (lock order: the register's write lock first, then the journal's for the
// append; readers take the register's read lock before the journal's). A station stopped between
// the two writes leaves a row whose change never reached the register: such a row only counts
// while its change is there. Every writer looks at the journal's last row before appending its
// own and records in its own row (PREC) whether that one's change had been made; a reader looks
// at the register only for the journal's last row. So an unfinished change shows neither in the
// register nor in the journal.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace dbase {
class Table;
struct ColumnDef;
} // namespace dbase

namespace journal {

// Its name sorts after REGIS.DBF, so a backup (which copies the data folder's files in the order of
// their names, each table under its own lock) takes the register first: a change made between the
// two copies is then in the journal's copy as a row whose change is missing, which does not count,
// never as a change without its row.
inline const QString kTableName = QStringLiteral("REGISJUR.DBF");
// An archive member holds less than 2 GiB, so the journal goes on in volumes: once a row would take
// the newest volume past Options::volumeLimit bytes, the next rows go to a new one, "REGISJUR_0002.DBF",
// "REGISJUR_0003.DBF" and so on, whose names sort after REGISJUR.DBF and after each other (so a
// backup copies them in the order they were written, after the register). Only the newest volume
// grows. Each volume is a table of the same columns; the first row of a volume carries in PREC the
// mark of the last row of the volume before.
inline constexpr qint64 kVolumeLimit = qint64(1) << 30;
inline constexpr int kValueFields = 6; // VALORI1..VALORI6, 254 characters each
inline constexpr int kValueWidth = 254;

// How the journal is written.
struct Options {
    // The size a volume stays below (tests set small ones).
    qint64 volumeLimit = kVolumeLimit;
};

// Who changes the register, from where and when. An empty station is this computer's name; an
// invalid time is the current one. `notice`, when set, is told (in Romanian, for the
// administrator) what the journal did beside the change: a damaged volume set aside. It is
// called inside the register's write section, so it only keeps the text for later.
struct Author {
    QString user;
    QString station;
    QDateTime when;
    std::function<void(const QString&)> notice;
};

// SetAside is the journal's own row (IDREGIS 0) for a damaged volume that a writer renamed out of
// the way before going on: VOLUM its name before and after, MOTIV what was wrong with it.
enum class Operation { Add, Modify, Delete, Attach, Detach, MoveYear, SetAside };
// As stored in OPERATIE and shown: "adaugare", "modificare", "stergere", "atasare", "detasare",
// "mutare an", "deteriorat".
QString OperationText(Operation operation);

struct Change {
    QString column;
    QString before;
    QString after;
    bool operator==(const Change& o) const { return column == o.column && before == o.before && after == o.after; }
};

struct Entry {
    QDateTime when;
    QString station;
    QString user;
    qint64 idregis = -1;
    QString operation;
    QList<Change> changes;
};

QList<dbase::ColumnDef> Columns();
// The journal's first volume in a data folder, its name matched without regard to case.
QString JournalPath(const QString& dataFolder);
// The name of volume `number` (1 is kTableName).
QString VolumeName(int number);
// The volumes present in a data folder, oldest first.
QStringList VolumePaths(const QString& dataFolder);
// Creates the empty first volume when the data folder has none; does nothing otherwise.
void CreateJournalTable(const QString& dataFolder);

// A value as the journal writes it: dates "dd.MM.yyyy", numbers in decimal, texts as the
// register keeps them (code page 1250, no trailing blanks, line breaks and tabs kept; other
// control characters as "?").
QString ValueText(const QVariant& value);

// The changes between a registration's stored columns and the values about to be written, the
// columns in the order of `after`'s keys that the table has; only those that differ.
QList<Change> Differences(const dbase::Table& regis, quint32 record, const QVariantMap& after);
// Every non-empty column of a stored registration, as the before (deleted) or the after (added).
QList<Change> Snapshot(const QVariantMap& values, bool asBefore);
QList<Change> Snapshot(const dbase::Table& regis, quint32 record, bool asBefore);

// Appends the row of a change about to be made to `regis`. Call it inside the register's write
// section, before the change. Creates the journal when it is missing. A volume that is damaged,
// not a file, of other columns or a copy of an earlier one is set aside (renamed to
// "<name>_DETERIORAT.DBF"), journalled and told to author.notice; when it was the newest the
// journal goes on in the next volume. Throws sc::Error (only) when the changes do not fit a row
// or the journal cannot be written at all.
void Record(const std::shared_ptr<dbase::Table>& regis, const Author& author, qint64 idregis, Operation operation,
            const QList<Change>& changes, const Options& options = {});

// The rows of several changes made in one step (an import), appended together in this order.
struct Pending {
    qint64 idregis = -1;
    Operation operation = Operation::Add;
    QList<Change> changes;
};
void RecordMany(const std::shared_ptr<dbase::Table>& regis, const Author& author, const QList<Pending>& rows,
                const Options& options = {});

// Which rows to list: one registration (idregis >= 0), a period of days (either side may be open).
struct Filter {
    qint64 idregis = -1;
    QDate from;
    QDate to;
};
// The rows that count, newest first. `dataFolder` holds both tables; a missing journal has none.
// Throws sc::Error naming the volume when one is not a sound volume of the chain.
QList<Entry> Read(const QString& dataFolder, const Filter& filter = {});
// The same rows handed to `visit` one at a time (newest first, or oldest first), so that a whole
// journal is listed in bounded memory; `visit` returns false to stop.
void Each(const QString& dataFolder, const Filter& filter, bool newestFirst,
          const std::function<bool(const Entry&)>& visit);

// The same, keeping the journal open between reads, so that the identifiers of its rows (from each
// volume's side file, see JournalIndex.h, and for the rows it does not cover from the volume
// itself) and its decoded columns are kept and each read only catches up with the rows appended
// since (a window that lists again and again). The
// register is opened for each read only (held open it would keep other stations from packing
// it); while the browser has it open, that is the browser's open table.
class Reader {
public:
    explicit Reader(QString dataFolder);
    ~Reader();
    const QString& DataFolder() const { return m_dataFolder; }
    QList<Entry> Read(const Filter& filter);
    void Each(const Filter& filter, bool newestFirst, const std::function<bool(const Entry&)>& visit);

    struct Volume {
        QString path;
        std::shared_ptr<dbase::Table> table;
        std::vector<qint64> ids; // IDREGIS of the first records, by record number
        size_t fromSideFile = 0; // how many of them came from the side file
        bool distrusted = false; // its side file named a wrong registration
    };

private:
    void ReadOnce(const Filter& filter, bool newestFirst, bool* verified,
                  const std::function<bool(const Entry&)>& visit);

    QString m_dataFolder;
    std::vector<Volume> m_volumes;
};

// A change as a clerk reads it: the register's caption of the column ("Modul") and its values as
// the register shows them ("intrare"; "da"/"nu" for a flag; a type's text; the lines of a value
// joined by " ¶ "), an empty value empty.
// `types` is the types list (code k its k-th line); `outgoing` words LIN1 and LIN2 as an outgoing
// registration's ("Predat", "Nr. inreg. destinatar").
struct ReadableChange {
    QString caption;
    QString before;
    QString after;
};
ReadableChange Readable(const Change& change, const QStringList& types = {}, bool outgoing = false);
// One line per change, for the window: "Caption: value" for an add (the values given) and a delete
// (the values it had), "Caption: old -> new" otherwise.
QString ChangesText(const Entry& entry, const QString& separator = QStringLiteral("; "), const QStringList& types = {},
                    bool outgoing = false);

} // namespace journal
