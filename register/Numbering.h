// Numbering and storage of registrations: which counter a registration takes its number from,
// the checks that keep numbers unique within a year and a register and registrations in date
// order, and the insert, update and delete of a row of REGIS.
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

inline constexpr char kIdCounter[] = "IDREGIS";
inline constexpr char kCounter[] = "NRACT";       // single register, or the incoming one
inline constexpr char kOutCounter[] = "NRACTOUT"; // outgoing register when they are separate

inline constexpr int kIncoming = 1; // MODINR
inline constexpr int kOutgoing = 2;

// The numbering mode in force.
struct Rules {
    bool separate = false; // separate registers for incoming and outgoing
    bool cumulat = false;  // single register whose numbers are unique per mode
};

// NRACTOUT for an outgoing registration in separate registers, NRACT in every other case.
QString CounterKey(const Rules& rules, int modInr);

// A counter text as a whole number; throws sc::Error("'<text>' is not a valid integer value").
qint64 CounterValue(const QString& text);

// The values of one registration as the editor holds them (the store's form).
using Registration = ::Registration;

// The store's numbering mode for these rules.
NumberingMode ModeOf(const Rules& rules);

// Column values of an update: all but IDREGIS, NR and EXTENSIE, which a modification never
// changes.
QVariantMap UpdateValues(const Registration& registration);

// What stops a new registration: a registration of the same year and register with its number,
// or one of its register dated after it.
struct Refusal {
    enum Kind { None, Duplicate, LaterDate };
    Kind kind = None;
    qint64 nr = 0; // the later registration's
    QDate date;
    explicit operator bool() const { return kind != None; }
};

// Runs the duplicate check, then the date-order check. Call it inside the table's write section
// when an insert is to follow.
Refusal CheckNew(dbase::Table& table, const Rules& rules, qint64 nr, const QDate& date, int modInr);

// The table's exclusive write section from the checks of a new registration to its insert, so
// that no other station adds a registration in between: the checks and the insert are one step.
// Released by Commit, or when the object goes.
class PendingInsert {
public:
    explicit PendingInsert(const QString& tablePath);
    ~PendingInsert();
    PendingInsert(const PendingInsert&) = delete;
    PendingInsert& operator=(const PendingInsert&) = delete;

    dbase::Table& GetTable() const { return *m_table; }
    Refusal Check(const Rules& rules, qint64 nr, const QDate& date, int modInr) const;
    // Stores the row through the store's storing step (which checks again, inside this same
    // section, takes the identifier from INDEX/IDREGIS and appends) and releases the section;
    // returns the identifier. An identifier taken stays used up when the append fails.
    qint64 Commit(const SettingsFiles& files, const Rules& rules, const Registration& registration);

private:
    struct Section;
    std::shared_ptr<dbase::Table> m_table;
    std::unique_ptr<Section> m_section;
};

// The stored columns of the live registration with that identifier; empty when there is none.
QVariantMap ReadRegistration(const QString& tablePath, qint64 idregis);
// Both throw sc::Error when the registration is no longer in the table.
void UpdateRegistration(const QString& tablePath, qint64 idregis, const Registration& registration);
void DeleteRegistration(const QString& tablePath, qint64 idregis);

} // namespace numbering
