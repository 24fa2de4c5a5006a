#include "store/AddRegistration.h"

#include "core/Settings.h"
#include "platform/base/Error.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "store/Registrations.h"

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

AddOutcome AddRegistration(const std::shared_ptr<dbase::Table>& table, const SettingsFiles& settings,
                           NumberingMode mode, const Registration& r) {
    if (!r.dinData.isValid())
        throw sc::Error(QStringLiteral("A registration needs a date"));
    dbase::Table::WriteSection section(table);
    AddOutcome outcome;

    const int year = r.dinData.year();
    dbase::Query same;
    same.Equals(regis::NR, r.nr).Range(regis::DINDATA, QDate(year, 1, 1), QDate(year, 12, 31));
    if (mode != NumberingMode::Single)
        same.Equals(regis::MODINR, r.modInr);
    if (!same.Run(*table).empty()) {
        outcome.status = AddOutcome::DuplicateNumber;
        return outcome;
    }

    dbase::Query later;
    later.Range(regis::DINDATA, r.dinData.addDays(1), QVariant());
    if (mode == NumberingMode::Separate)
        later.Equals(regis::MODINR, r.modInr);
    const std::vector<quint32> found = later.Run(*table);
    if (!found.empty()) {
        outcome.status = AddOutcome::LaterDate;
        outcome.conflictNr = table->ReadValue(found.front(), table->FieldIndexOrThrow(regis::NR)).toLongLong();
        outcome.conflictDate = table->ReadValue(found.front(), table->FieldIndexOrThrow(regis::DINDATA)).toDate();
        return outcome;
    }

    bool ok = false;
    const QString idText = settings.NextCounter(QStringLiteral("IDREGIS"));
    outcome.idRegis = idText.toLongLong(&ok);
    if (!ok)
        throw sc::Error(QStringLiteral("'%1' is not a valid integer value").arg(idText));
    auto flag = [](bool set) { return set ? QStringLiteral("D") : QStringLiteral("N"); };
    table->Append({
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
    });
    return outcome;
}
