#pragma once

#include "store/Journal.h"

#include <QDate>
#include <QString>

#include <memory>

class SettingsFiles;

namespace dbase {
class Table;
}

// A registration as the editor hands it over for storing.
struct Registration {
    qint64 nr = 0;
    QDate dinData;
    int modInr = 1; // 1 intrare, 2 iesire
    int felInr = 1;
    bool cuScad = false;
    QDate dataScad;
    bool cuRasp = false;
    QDate dataRasp;
    bool solut = false;
    QDate dataSolut;
    QString partener;
    int tipul = 1;
    int nrPag = 1;
    QString compart;
    QString continut;
    QString lin1;
    QString lin2;
    QString destinatar;
    QString lucrare;
};

// How numbers are given: CONST/MODLUCRU 0 (single register, CONST/CUMULAT "DA" for the
// cumulative option) or 1 (separate registers).
enum class NumberingMode { Single, SingleCumulative, Separate };

namespace regis {

NumberingMode ReadNumberingMode(const SettingsFiles& settings);
// The counter that numbers a registration of this mode: NRACT, or NRACTOUT for outgoing ones in
// separate registers.
QString CounterKey(NumberingMode mode, int modInr);
// A counter's text as a whole number; throws sc::Error("'<text>' is not a valid integer value").
qint64 CounterNumber(const QString& text);

// The live record holding that identifier, or -1; in logarithmic time while the identifiers
// ascend through the table, as the register gives them.
qint64 FindRegistration(dbase::Table& table, qint64 idregis);

} // namespace regis

// What stops a new registration.
struct RegistrationRefusal {
    enum Kind { None, Duplicate, LaterDate };
    Kind kind = None;
    qint64 nr = 0; // Duplicate: the number; LaterDate: the registration dated after this one
    QDate date;    // LaterDate: that registration's date
    explicit operator bool() const { return kind != None; }
};

namespace regis {

// Whether a live registration other than the record `except` already has number nr in that
// calendar year, among the registrations whose numbers must differ from one of mode modInr (all
// in the single register, the same mode with separate registers or the cumulative option).
bool NumberTaken(dbase::Table& table, NumberingMode mode, qint64 nr, int year, int modInr, qint64 except = -1);
// The checks of a new registration: its number is not taken in its year, then no registration of
// its register (the same mode in separate registers, all in the single one) is dated a day or more
// after it; one of the same day is in order. Call it inside the table's write section when an
// insert is to follow.
RegistrationRefusal CheckNewRegistration(dbase::Table& table, NumberingMode mode, qint64 nr, const QDate& date,
                                         int modInr);

} // namespace regis

struct AddOutcome {
    enum Status { Added, DuplicateNumber, LaterDate };
    Status status = Added;
    qint64 idRegis = -1;   // Added: the new identifier
    qint64 conflictNr = 0; // LaterDate: the registration dated after this one
    QDate conflictDate;
};

namespace regis {

// The storing step of a new registration. Under one exclusive write lock on the table, so that
// two stations cannot both pass: runs CheckNewRegistration, then takes the identifier from
// INDEX/IDREGIS, writes the journal's row and inserts the row. EXTENSIE stays empty. Counters
// move only for a stored registration: INDEX/IDREGIS steps once the row is in, and when the row
// cannot be stored its number goes back to its counter if that one still reads the next number.
// `journalOptions` are those the journal's row is written by.
AddOutcome AddRegistration(const std::shared_ptr<dbase::Table>& table, const SettingsFiles& settings,
                           NumberingMode mode, const Registration& registration, const journal::Author& author = {},
                           const journal::Options& journalOptions = {});

} // namespace regis

// Where a registration stands for the delete command.
struct LastNumberCheck {
    enum Status { Last, NotLast, Gone };
    Status status = Gone;
    QString key;     // the counter that numbered it
    QString counter; // that counter's value as read
    qint64 nr = 0;
};

namespace regis {

// Whether the live registration idregis is the last one its counter gave out: its number is the
// counter's value minus one, and no registration numbered by the same counter is dated in a later
// year. Once a later year has registrations the counter numbers that year, so an earlier year's
// registration with the same number is not the last one, and giving its number back would hand
// out the later year's number twice. Throws sc::Error for a counter that is not a whole number.
LastNumberCheck CheckLastNumber(dbase::Table& table, const SettingsFiles& settings, NumberingMode mode, qint64 idregis);

} // namespace regis

enum class DeleteOutcome {
    Deleted,    // and its number given back
    NumberKept, // deleted; meanwhile another station took a number, or a later year began
    Gone,       // another station had deleted it; nothing changed
};

namespace regis {

// The delete of a registration the user confirmed after CheckLastNumber found it last. In one
// write section of the table: finds it again, checks it again, deletes it and gives its number
// back with one locked check-and-write of the counter, only when it is still the last one. The
// journal's row, with every value the registration had, is written first in the same section.
DeleteOutcome DeleteLastRegistration(const std::shared_ptr<dbase::Table>& table, const SettingsFiles& settings,
                                     NumberingMode mode, qint64 idregis, const journal::Author& author = {});

} // namespace regis
