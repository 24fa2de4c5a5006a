/*
 * Ties a check of the register table to the write that follows it, and turns the rules and a
 * registration into the mode and column values the store works with. A pending object takes the
 * write section in its constructor, answers Check while the editor is open and gives the section
 * up in a successful Commit, after which it is spent. When Commit throws, the section stays held
 * until the object is destroyed. The free functions for reading and deleting open the table
 * themselves and share nothing with the pending objects.
 */
#include "register/Numbering.h"

#include "core/Settings.h"
#include "platform/base/Error.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"

#include <QCoreApplication>

namespace numbering {

namespace {

// RegisterExport.cpp leaves a date cell empty when its flag column reads "N", so these letters
// must stay the same on both sides.
QString Flag(bool set) {
    return set ? QStringLiteral("D") : QStringLiteral("N");
}

// A date column takes a null value for an invalid date, which leaves the field blank.
QVariant DateValue(const QDate& date) {
    return date.isValid() ? QVariant(date) : QVariant();
}

} // namespace

// The separate flag wins: with both flags set the mode is Separate, and cumulat counts only for a
// single register.
NumberingMode ModeOf(const Rules& rules) {
    if (rules.separate)
        return NumberingMode::Separate;
    return rules.cumulat ? NumberingMode::SingleCumulative : NumberingMode::Single;
}

// PendingUpdate::Commit uses this one map both to find the changes and to write the row, so a
// column added here is journalled and stored together.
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

// Wraps the nested WriteSection type, which the header cannot name because it only
// forward-declares dbase::Table.
struct PendingWrite::Section {
    explicit Section(std::shared_ptr<dbase::Table> table) : section(std::move(table)) {}
    dbase::Table::WriteSection section;
};

// Relies on m_table being declared before m_section: the table is opened first, and on destruction
// the section goes before this reference to the table.
PendingWrite::PendingWrite(const QString& tablePath)
    : m_table(dbase::Table::Open(tablePath)), m_section(std::make_unique<Section>(m_table)) {}

// Defined here because destroying the unique_ptr needs the complete Section type.
PendingWrite::~PendingWrite() = default;

void PendingWrite::ExpectOpen() const {
    if (!m_section)
        throw sc::Error(
            QCoreApplication::translate("numbering", "%1: the registration was already stored").arg(m_table->Path()));
}

void PendingWrite::Release() {
    m_section.reset();
}

Refusal PendingInsert::Check(const Rules& rules, qint64 nr, const QDate& date, int modInr) const {
    return regis::CheckNewRegistration(*m_table, ModeOf(rules), nr, date, modInr);
}

qint64 PendingInsert::Commit(const SettingsFiles& files, const Rules& rules, const Registration& registration,
                             const journal::Author& author) {
    ExpectOpen();
    const AddOutcome outcome = regis::AddRegistration(m_table, files, ModeOf(rules), registration, author);
    // The section has been held since the editor's checks, so they still hold.
    if (outcome.status != AddOutcome::Added)
        throw sc::Error(QCoreApplication::translate("numbering", "%1: the registration no longer passes its checks")
                            .arg(m_table->Path()));
    // Reached only when the row was added, so a caller never receives an identifier for a row that
    // was not stored.
    Release();
    return outcome.idRegis;
}

Refusal PendingUpdate::Check(const Rules& rules, qint64 idregis, qint64 nr, const QDate& date, int modInr) const {
    ExpectOpen();
    Refusal refusal;
    const qint64 record = regis::FindRegistration(*m_table, idregis);
    if (record < 0 || !date.isValid())
        return refusal;
    const QDate stored =
        m_table->ReadValue(quint32(record), m_table->FieldIndexOrThrow(QStringLiteral("DINDATA"))).toDate();
    const int storedMode =
        int(m_table->ReadValue(quint32(record), m_table->FieldIndexOrThrow(QStringLiteral("MODINR"))).toLongLong());
    const NumberingMode mode = ModeOf(rules);
    // In Single mode only a change of year moves the row: 2023 to 2024 does, MODINR 1 to 2 within
    // 2023 does not. In the other two modes that change of MODINR moves it as well. A blank stored
    // date has no year to compare, so it counts as a move.
    const bool moves =
        !stored.isValid() || stored.year() != date.year() || (mode != NumberingMode::Single && storedMode != modInr);
    if (moves && regis::NumberTaken(*m_table, mode, nr, date.year(), modInr, record)) {
        refusal.kind = Refusal::Duplicate;
        refusal.nr = nr;
    }
    return refusal;
}

bool PendingUpdate::Commit(qint64 idregis, const Registration& registration, const journal::Author& author) {
    ExpectOpen();
    const qint64 record = regis::FindRegistration(*m_table, idregis);
    if (record >= 0) {
        const QVariantMap values = UpdateValues(registration);
        // Must run before Update, while the table still holds the old values to compare with.
        const QList<journal::Change> changes = journal::Differences(*m_table, quint32(record), values);
        if (!changes.isEmpty()) {
            // The journal comes first: if recording throws, the registration is still unchanged.
            journal::Record(m_table, author, idregis, journal::Operation::Modify, changes);
            m_table->Update(quint32(record), values);
        }
    }
    Release();
    // True also when nothing differed and nothing was written; false means only that the row was
    // not found.
    return record >= 0;
}

QVariantMap ReadRegistration(const QString& tablePath, qint64 idregis) {
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(tablePath);
    QVariantMap values;
    // One read lock covers both the search and the read, so the record number found still belongs
    // to this registration when its columns are read.
    table->WithReadLock([&] {
        const qint64 record = regis::FindRegistration(*table, idregis);
        if (record < 0)
            return;
        const QVariantList row = table->ReadRecord(quint32(record));
        const QList<dbase::Field>& fields = table->Fields();
        // Keys are put in upper case, so callers can look values up as "DINDATA" however the table
        // spells its fields.
        for (int i = 0; i < fields.size() && i < row.size(); ++i)
            values.insert(fields[i].name.toUpper(), row[i]);
    });
    return values;
}

LastNumberCheck CheckDelete(const QString& tablePath, const SettingsFiles& files, const Rules& rules, qint64 idregis) {
    return regis::CheckLastNumber(*dbase::Table::Open(tablePath), files, ModeOf(rules), idregis);
}

// No section is held between CheckDelete and this call, so the earlier answer may be out of date
// by now and the outcome returned here is the one that counts.
DeleteOutcome DeleteLast(const QString& tablePath, const SettingsFiles& files, const Rules& rules, qint64 idregis,
                         const journal::Author& author) {
    return regis::DeleteLastRegistration(dbase::Table::Open(tablePath), files, ModeOf(rules), idregis, author);
}

} // namespace numbering
