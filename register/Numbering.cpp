#include "register/Numbering.h"

#include "core/Settings.h"
#include "platform/base/Error.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"

namespace numbering {

namespace {

QString Flag(bool set) {
    return set ? QStringLiteral("D") : QStringLiteral("N");
}

// A date column takes a null value for an invalid date, which leaves the field blank.
QVariant DateValue(const QDate& date) {
    return date.isValid() ? QVariant(date) : QVariant();
}

// The live record holding that identifier, or -1.
qint64 FindRecord(dbase::Table& table, qint64 idregis) {
    const std::vector<quint32> records = dbase::Query().Equals(QStringLiteral("IDREGIS"), idregis).Run(table);
    return records.empty() ? -1 : qint64(records.front());
}

qint64 RecordOrThrow(dbase::Table& table, qint64 idregis) {
    const qint64 record = FindRecord(table, idregis);
    if (record < 0)
        throw sc::Error(table.Path() + QStringLiteral(": the registration %1 is no longer in the table").arg(idregis));
    return record;
}

} // namespace

QString CounterKey(const Rules& rules, int modInr) {
    return QString::fromLatin1(rules.separate && modInr == kOutgoing ? kOutCounter : kCounter);
}

qint64 CounterValue(const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok)
        throw sc::Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

NumberingMode ModeOf(const Rules& rules) {
    if (rules.separate)
        return NumberingMode::Separate;
    return rules.cumulat ? NumberingMode::SingleCumulative : NumberingMode::Single;
}

QVariantMap UpdateValues(const Registration& r) {
    return {
        {QStringLiteral("DINDATA"), DateValue(r.dinData)},
        {QStringLiteral("NRPAG"), qint64(r.nrPag)},
        {QStringLiteral("MODINR"), qint64(r.modInr)},
        {QStringLiteral("FELINR"), qint64(r.felInr)},
        {QStringLiteral("CUSCAD"), Flag(r.cuScad)},
        {QStringLiteral("DATASCAD"), DateValue(r.dataScad)},
        {QStringLiteral("CURASP"), Flag(r.cuRasp)},
        {QStringLiteral("DATARASP"), DateValue(r.dataRasp)},
        {QStringLiteral("SOLUT"), Flag(r.solut)},
        {QStringLiteral("DATASOLUT"), DateValue(r.dataSolut)},
        {QStringLiteral("PARTENER"), r.partener},
        {QStringLiteral("TIPUL"), qint64(r.tipul)},
        {QStringLiteral("COMPART"), r.compart},
        {QStringLiteral("CONTINUT"), r.continut.trimmed()},
        {QStringLiteral("LIN1"), r.lin1},
        {QStringLiteral("LIN2"), r.lin2},
        {QStringLiteral("DESTINATAR"), r.destinatar},
        {QStringLiteral("LUCRARE"), r.lucrare},
    };
}

Refusal CheckNew(dbase::Table& table, const Rules& rules, qint64 nr, const QDate& date, int modInr) {
    Refusal refusal;
    // In separate registers and with the cumulative option each mode has its own numbers.
    dbase::Query same;
    same.Equals(QStringLiteral("NR"), nr)
        .Range(QStringLiteral("DINDATA"), QDate(date.year(), 1, 1), QDate(date.year(), 12, 31));
    if (rules.separate || rules.cumulat)
        same.Equals(QStringLiteral("MODINR"), qint64(modInr));
    if (!same.Run(table).empty()) {
        refusal.kind = Refusal::Duplicate;
        refusal.nr = nr;
        return refusal;
    }
    // Date order holds per register: the single register is one, cumulative or not.
    dbase::Query later;
    later.Range(QStringLiteral("DINDATA"), date.addDays(1), QVariant());
    if (rules.separate)
        later.Equals(QStringLiteral("MODINR"), qint64(modInr));
    const std::vector<quint32> found = later.Run(table);
    if (!found.empty()) {
        refusal.kind = Refusal::LaterDate;
        const int nrField = table.FieldIndexOrThrow(QStringLiteral("NR"));
        const int dateField = table.FieldIndexOrThrow(QStringLiteral("DINDATA"));
        refusal.nr = table.ReadValue(found.front(), nrField).toLongLong();
        refusal.date = table.ReadValue(found.front(), dateField).toDate();
    }
    return refusal;
}

struct PendingInsert::Section {
    explicit Section(std::shared_ptr<dbase::Table> table) : section(std::move(table)) {}
    dbase::Table::WriteSection section;
};

PendingInsert::PendingInsert(const QString& tablePath)
    : m_table(dbase::Table::Open(tablePath)), m_section(std::make_unique<Section>(m_table)) {}

PendingInsert::~PendingInsert() = default;

Refusal PendingInsert::Check(const Rules& rules, qint64 nr, const QDate& date, int modInr) const {
    return CheckNew(*m_table, rules, nr, date, modInr);
}

qint64 PendingInsert::Commit(const SettingsFiles& files, const Rules& rules, const Registration& registration) {
    if (!m_section)
        throw sc::Error(m_table->Path() + QStringLiteral(": the registration was already stored"));
    const AddOutcome outcome = AddRegistration(m_table, files, ModeOf(rules), registration);
    // The section has been held since the editor's checks, so they still hold.
    if (outcome.status != AddOutcome::Added)
        throw sc::Error(m_table->Path() + QStringLiteral(": the registration no longer passes its checks"));
    m_section.reset();
    return outcome.idRegis;
}

QVariantMap ReadRegistration(const QString& tablePath, qint64 idregis) {
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(tablePath);
    QVariantMap values;
    table->WithReadLock([&] {
        const qint64 record = FindRecord(*table, idregis);
        if (record < 0)
            return;
        const QVariantList row = table->ReadRecord(quint32(record));
        const QList<dbase::Field>& fields = table->Fields();
        for (int i = 0; i < fields.size() && i < row.size(); ++i)
            values.insert(fields[i].name.toUpper(), row[i]);
    });
    return values;
}

void UpdateRegistration(const QString& tablePath, qint64 idregis, const Registration& registration) {
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(tablePath);
    dbase::Table::WriteSection section(table);
    table->Update(quint32(RecordOrThrow(*table, idregis)), UpdateValues(registration));
}

void DeleteRegistration(const QString& tablePath, qint64 idregis) {
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(tablePath);
    dbase::Table::WriteSection section(table);
    table->MarkDeleted(quint32(RecordOrThrow(*table, idregis)));
}

} // namespace numbering
