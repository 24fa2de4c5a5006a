#pragma once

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
NumberingMode ReadNumberingMode(const SettingsFiles& settings);
// The counter that numbers a registration of this mode: NRACT, or NRACTOUT for outgoing ones in
// separate registers.
QString CounterKey(NumberingMode mode, int modInr);

struct AddOutcome {
    enum Status { Added, DuplicateNumber, LaterDate };
    Status status = Added;
    qint64 idRegis = -1;   // Added: the new identifier
    qint64 conflictNr = 0; // LaterDate: the registration dated after this one
    QDate conflictDate;
};

// The storing step of a new registration. Under one exclusive write lock on the table, so that
// two stations cannot both pass: refuses a number already used in the registration's year (in
// the same mode with separate registers or the cumulative option) and a date before an existing
// registration's (of the same mode in separate registers); then takes the identifier from
// INDEX/IDREGIS and inserts the row. EXTENSIE stays empty.
AddOutcome AddRegistration(const std::shared_ptr<dbase::Table>& table, const SettingsFiles& settings,
                           NumberingMode mode, const Registration& registration);
