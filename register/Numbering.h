// Numbering and storage of registrations as the register's windows use them: the numbering mode
// in force, the table's write section held from the editor's checks to the insert or update, and
// the reads, updates and deletes of a row of REGIS. The rules themselves (a registration's
// counter, a number's uniqueness, the date order, which number goes back on a delete) are the
// store's, in store/AddRegistration.h.
#pragma once

#include "store/AddRegistration.h"

#include <QDate>
#include <QString>
#include <QVariantMap>

#include <memory>

class SettingsFiles;

namespace dbase {
class Table;
}

namespace numbering {

inline constexpr int kIncoming = 1; // MODINR
inline constexpr int kOutgoing = 2;

// The numbering mode in force.
struct Rules {
    bool separate = false; // separate registers for incoming and outgoing
    bool cumulat = false;  // single register whose numbers are unique per mode
};

// The values of one registration as the editor holds them (the store's form).
using Registration = ::Registration;
using Refusal = ::RegistrationRefusal;

// The store's numbering mode for these rules.
NumberingMode ModeOf(const Rules& rules);

// Column values of an update: all but IDREGIS, NR and EXTENSIE, which a modification never
// changes.
QVariantMap UpdateValues(const Registration& registration);

// The table's exclusive write section from the editor's checks to the write that follows them,
// so that no other station changes the register in between: the checks and the write are one
// step. Released by the write, or when the object goes.
class PendingWrite {
public:
    explicit PendingWrite(const QString& tablePath);
    virtual ~PendingWrite();
    PendingWrite(const PendingWrite&) = delete;
    PendingWrite& operator=(const PendingWrite&) = delete;

protected:
    // Throws sc::Error once the write has been done.
    void ExpectOpen() const;
    void Release();

    struct Section;
    std::shared_ptr<dbase::Table> m_table;
    std::unique_ptr<Section> m_section;
};

// A new registration between its checks and its insert.
class PendingInsert : public PendingWrite {
public:
    using PendingWrite::PendingWrite;

    // The checks of a new registration (CheckNewRegistration).
    Refusal Check(const Rules& rules, qint64 nr, const QDate& date, int modInr) const;
    // Stores the row through the store's storing step (which checks again, inside this same
    // section, takes the identifier from INDEX/IDREGIS and appends) and releases the section;
    // returns the identifier. When the row cannot be stored no counter moves: the identifier is
    // not used up, and the number goes back to its counter if no other was given out since.
    qint64 Commit(const SettingsFiles& files, const Rules& rules, const Registration& registration,
                  const journal::Author& author = {});
};

// A modification between its check and its update.
class PendingUpdate : public PendingWrite {
public:
    using PendingWrite::PendingWrite;

    // A modification that moves the registration into another year, or (where each mode has its
    // own numbers) into the other mode, must not land on a number taken there: the same
    // uniqueness check as a new registration's, for the year and register it moves into. Refuses
    // nothing when the registration stays where it is, or is no longer in the table.
    Refusal Check(const Rules& rules, qint64 idregis, qint64 nr, const QDate& date, int modInr) const;
    // Writes the journal's row of the changed columns (none when nothing changes), updates the
    // row and releases the section; false, with nothing written, when another station has
    // deleted the registration.
    bool Commit(qint64 idregis, const Registration& registration, const journal::Author& author = {});
};

// The stored columns of the live registration with that identifier; empty when there is none.
QVariantMap ReadRegistration(const QString& tablePath, qint64 idregis);

// The delete command's two steps on the table: before the question, whether the registration is
// the last one its counter gave out; after it, the delete with the number given back when it
// still is (store/AddRegistration.h).
LastNumberCheck CheckDelete(const QString& tablePath, const SettingsFiles& files, const Rules& rules, qint64 idregis);
DeleteOutcome DeleteLast(const QString& tablePath, const SettingsFiles& files, const Rules& rules, qint64 idregis,
                         const journal::Author& author = {});

} // namespace numbering
