#include "store/AddRegistration.h"

#include "core/Settings.h"
#include "platform/base/Error.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "store/Registrations.h"

#include <QCoreApplication>

namespace {

// The registrations numbered by the same counter as one of mode modInr: all of them in the
// single register, cumulative or not, which also keeps one date order.
void SameCounter(dbase::Query& query, NumberingMode mode, int modInr) {
    if (mode == NumberingMode::Separate)
        query.Equals(regis::MODINR, qint64(modInr));
}

} // namespace

namespace regis {

NumberingMode ReadNumberingMode(const SettingsFiles& settings) {
    bool ok = false;
    const int mode = settings.ReadSetting(QStringLiteral("CONST"), QStringLiteral("MODLUCRU")).trimmed().toInt(&ok);
    if (ok && mode == 1)
        return NumberingMode::Separate;
    if (settings.ReadSetting(QStringLiteral("CONST"), QStringLiteral("CUMULAT")) == QLatin1String("DA"))
        return NumberingMode::SingleCumulative;
    return NumberingMode::Single;
}

QString CounterKey(NumberingMode mode, int modInr) {
    return mode == NumberingMode::Separate && modInr == 2 ? QStringLiteral("NRACTOUT") : QStringLiteral("NRACT");
}

qint64 CounterNumber(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        //: the conversion error of a counter that holds no whole number; %1 the stored text
        throw sc::Error(QCoreApplication::translate("regis", "'%1' is not a valid integer value").arg(text));
    return value;
}

qint64 FindRegistration(dbase::Table& table, qint64 idregis) {
    // Identifiers are given in ascending order and only ever appended, so the decoded column is
    // searched by halving (a pass over it only when another program left them out of order).
    const int field = table.FieldIndexOrThrow(regis::IDREGIS);
    dbase::ColumnStore& store = table.Columns();
    store.Sync({field});
    return store.FindLiveNumber(field, double(idregis));
}

namespace {

// The largest identifier of a live registration (0 without one), read off the decoded column in
// one pass: ordering the whole table by it would cost a sort, and would replace the order the
// browser keeps.
qint64 LargestIdentifier(dbase::Table& table) {
    const int field = table.FieldIndexOrThrow(regis::IDREGIS);
    dbase::ColumnStore& store = table.Columns();
    const quint32 count = store.Sync({field});
    const std::vector<double>& ids = store.Column(field).numbers;
    const std::vector<uchar>& deleted = store.Deleted();
    double largest = 0;
    for (quint32 r = 0; r < count; ++r) {
        if (!deleted[r] && ids[r] > largest) // NaN (a blank identifier) is never larger
            largest = ids[r];
    }
    return qint64(largest);
}

// The identifier of a new registration, inside the table's write section: INDEX/IDREGIS as it
// reads. A counter that went back (a settings file restored without the register, or one that
// could not be read) would hand out an identifier a registration already has: the identifier is
// then the one past the largest in the table. The counter moves only once the row is stored
// (StepIdentifier), so a registration that could not be stored uses none up.
qint64 NewIdentifier(dbase::Table& table, const SettingsFiles& settings, QString* counter) {
    *counter = settings.ReadCounter(QStringLiteral("IDREGIS"));
    const qint64 id = CounterNumber(*counter);
    if (FindRegistration(table, id) < 0)
        return id;
    return LargestIdentifier(table) + 1;
}

void StepIdentifier(const SettingsFiles& settings, const QString& counter, qint64 id) {
    const QString key = QStringLiteral("IDREGIS");
    const QString next = QString::number(id + 1);
    if (settings.SetCounterIf(key, counter, next))
        return;
    // Moved meanwhile by something other than an add (adds hold the table's lock): only forward.
    bool ok = false;
    const qint64 now = settings.ReadCounter(key).trimmed().toLongLong(&ok);
    if (!ok || now <= id)
        settings.SetCounter(key, next);
}

} // namespace

bool NumberTaken(dbase::Table& table, NumberingMode mode, qint64 nr, int year, int modInr, qint64 except) {
    dbase::Query same;
    same.Equals(regis::NR, nr).Range(regis::DINDATA, QDate(year, 1, 1), QDate(year, 12, 31));
    // In separate registers and with the cumulative option each mode has its own numbers.
    if (mode != NumberingMode::Single)
        same.Equals(regis::MODINR, qint64(modInr));
    for (const quint32 record : same.Run(table))
        if (qint64(record) != except)
            return true;
    return false;
}

RegistrationRefusal CheckNewRegistration(dbase::Table& table, NumberingMode mode, qint64 nr, const QDate& date,
                                         int modInr) {
    if (!date.isValid())
        throw sc::Error(QStringLiteral("A registration needs a date"));
    RegistrationRefusal refusal;
    if (NumberTaken(table, mode, nr, date.year(), modInr)) {
        refusal.kind = RegistrationRefusal::Duplicate;
        refusal.nr = nr;
        return refusal;
    }
    // Strictly later: from the next day on.
    dbase::Query later;
    later.Range(regis::DINDATA, date.addDays(1), QVariant());
    SameCounter(later, mode, modInr);
    const std::vector<quint32> found = later.Run(table);
    if (!found.empty()) {
        refusal.kind = RegistrationRefusal::LaterDate;
        refusal.nr = table.ReadValue(found.front(), table.FieldIndexOrThrow(regis::NR)).toLongLong();
        refusal.date = table.ReadValue(found.front(), table.FieldIndexOrThrow(regis::DINDATA)).toDate();
    }
    return refusal;
}

AddOutcome AddRegistration(const std::shared_ptr<dbase::Table>& table, const SettingsFiles& settings,
                           NumberingMode mode, const Registration& r, const journal::Author& author,
                           const journal::Options& journalOptions) {
    if (!r.dinData.isValid())
        throw sc::Error(QStringLiteral("A registration needs a date"));
    dbase::Table::WriteSection section(table);
    AddOutcome outcome;
    const RegistrationRefusal refusal = CheckNewRegistration(*table, mode, r.nr, r.dinData, r.modInr);
    if (refusal.kind == RegistrationRefusal::Duplicate) {
        outcome.status = AddOutcome::DuplicateNumber;
        return outcome;
    }
    if (refusal.kind == RegistrationRefusal::LaterDate) {
        outcome.status = AddOutcome::LaterDate;
        outcome.conflictNr = refusal.nr;
        outcome.conflictDate = refusal.date;
        return outcome;
    }

    QString idCounter;
    outcome.idRegis = NewIdentifier(*table, settings, &idCounter);
    auto flag = [](bool set) { return set ? QStringLiteral("D") : QStringLiteral("N"); };
    const QVariantMap row{
        {regis::IDREGIS, outcome.idRegis},
        {regis::NR, r.nr},
        {regis::DINDATA, r.dinData},
        {regis::NRPAG, r.nrPag},
        {regis::MODINR, r.modInr},
        {regis::FELINR, r.felInr},
        {regis::CUSCAD, flag(r.cuScad)},
        {regis::DATASCAD, r.dataScad},
        {regis::CURASP, flag(r.cuRasp)},
        {regis::DATARASP, r.dataRasp},
        {regis::SOLUT, flag(r.solut)},
        {regis::DATASOLUT, r.dataSolut},
        {regis::PARTENER, r.partener},
        {regis::TIPUL, r.tipul},
        {regis::COMPART, r.compart},
        {regis::CONTINUT, r.continut.trimmed()},
        {regis::LIN1, r.lin1},
        {regis::LIN2, r.lin2},
        {regis::DESTINATAR, r.destinatar},
        {regis::LUCRARE, r.lucrare},
    };
    try {
        journal::Record(table, author, outcome.idRegis, journal::Operation::Add, journal::Snapshot(row, false),
                        journalOptions);
        table->Append(row);
    } catch (...) {
        // Not stored: the number goes back when it was the last one its counter gave out (the
        // counter reads the next one), so that only a stored registration uses one up.
        const QString key = CounterKey(mode, r.modInr);
        try {
            settings.SetCounterIf(key, QString::number(r.nr + 1), QString::number(r.nr));
        } catch (const std::exception&) {
            // The registration's own failure is the one reported.
        }
        throw;
    }
    StepIdentifier(settings, idCounter, outcome.idRegis);
    return outcome;
}

LastNumberCheck CheckLastNumber(dbase::Table& table, const SettingsFiles& settings, NumberingMode mode,
                                qint64 idregis) {
    LastNumberCheck check;
    table.WithReadLock([&] {
        const qint64 record = FindRegistration(table, idregis);
        if (record < 0)
            return;
        const int modInr = int(table.ReadValue(quint32(record), table.FieldIndexOrThrow(regis::MODINR)).toLongLong());
        const QDate date = table.ReadValue(quint32(record), table.FieldIndexOrThrow(regis::DINDATA)).toDate();
        check.nr = table.ReadValue(quint32(record), table.FieldIndexOrThrow(regis::NR)).toLongLong();
        check.key = CounterKey(mode, modInr);
        check.counter = settings.ReadCounter(check.key);
        check.status = LastNumberCheck::NotLast;
        if (check.nr != CounterNumber(check.counter) - 1)
            return;
        if (date.isValid()) {
            dbase::Query laterYear;
            laterYear.Range(regis::DINDATA, QDate(date.year() + 1, 1, 1), QVariant());
            SameCounter(laterYear, mode, modInr);
            if (!laterYear.Run(table).empty())
                return;
        }
        check.status = LastNumberCheck::Last;
    });
    return check;
}

DeleteOutcome DeleteLastRegistration(const std::shared_ptr<dbase::Table>& table, const SettingsFiles& settings,
                                     NumberingMode mode, qint64 idregis, const journal::Author& author) {
    dbase::Table::WriteSection section(table);
    // Checked again under the lock: no station adds a registration while it is held, and a
    // number taken meanwhile shows in the counter, which is only set back if it still reads the
    // value checked here.
    const LastNumberCheck check = CheckLastNumber(*table, settings, mode, idregis);
    if (check.status == LastNumberCheck::Gone)
        return DeleteOutcome::Gone;
    const quint32 record = quint32(FindRegistration(*table, idregis));
    journal::Record(table, author, idregis, journal::Operation::Delete, journal::Snapshot(*table, record, true));
    table->MarkDeleted(record);
    if (check.status == LastNumberCheck::Last &&
        settings.SetCounterIf(check.key, check.counter, QString::number(check.nr)))
        return DeleteOutcome::Deleted;
    return DeleteOutcome::NumberKept;
}

} // namespace regis
