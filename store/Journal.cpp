#include "store/Journal.h"

#include "platform/base/CodePage.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "store/Registrations.h"

#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>

#include <algorithm>

namespace journal {

namespace {

const QString DATA = QStringLiteral("DATA");
const QString ORA = QStringLiteral("ORA");
const QString STATIE = QStringLiteral("STATIE");
const QString UTILIZ = QStringLiteral("UTILIZ");
const QString OPERATIE = QStringLiteral("OPERATIE");
const QString PREC = QStringLiteral("PREC");
const QString kTimeFormat = QStringLiteral("HH:mm:ss.zzz");

// VALORI<n> holds the changes as one text cut in pieces of 254 characters: for each change its
// column, a 0x1F, the old value, a 0x1F, the new value and a 0x1E. Every piece but the last is
// full, so a piece whose trailing blanks the table dropped is padded back on reading.
constexpr QChar kUnit = QChar(0x1F);
constexpr QChar kEnd = QChar(0x1E);

QString ValueField(int n) {
    return QStringLiteral("VALORI%1").arg(n);
}

// A text as the table will give it back: in code page 1250, without trailing blanks, with
// control characters (which would break the encoding above) as "?".
QString Stored(const QString& text) {
    QString stored = codepage::Decode1250(codepage::Encode1250(text));
    for (QChar& c : stored)
        if (c.unicode() < 0x20)
            c = u'?';
    qsizetype end = stored.size();
    while (end > 0 && stored.at(end - 1) == u' ')
        --end;
    stored.truncate(end);
    return stored;
}

QString Encode(const QList<Change>& changes) {
    QString text;
    for (const Change& c : changes)
        text += c.column + kUnit + c.before + kUnit + c.after + kEnd;
    return text;
}

QList<Change> DecodeChanges(const QString& text) {
    QList<Change> changes;
    for (const QString& item : text.split(kEnd, Qt::SkipEmptyParts)) {
        const QStringList parts = item.split(kUnit);
        if (parts.size() == 3)
            changes.append({parts[0], parts[1], parts[2]});
    }
    return changes;
}

QString Text(const dbase::Table& table, quint32 record, const QString& column) {
    return table.ReadValue(record, table.FieldIndexOrThrow(column)).toString();
}

Entry ReadEntry(const dbase::Table& table, quint32 record) {
    Entry e;
    const QDate date = table.ReadValue(record, table.FieldIndexOrThrow(DATA)).toDate();
    e.when = QDateTime(date, QTime::fromString(Text(table, record, ORA), kTimeFormat));
    e.station = Text(table, record, STATIE);
    e.user = Text(table, record, UTILIZ);
    e.idregis = table.ReadValue(record, table.FieldIndexOrThrow(regis::IDREGIS)).toLongLong();
    e.operation = Text(table, record, OPERATIE);
    QStringList pieces;
    for (int n = 1; n <= kValueFields; ++n)
        pieces << Text(table, record, ValueField(n));
    QString all;
    for (int n = 0; n < kValueFields; ++n) {
        const bool more =
            std::any_of(pieces.begin() + n + 1, pieces.end(), [](const QString& p) { return !p.isEmpty(); });
        all += more ? pieces[n].leftJustified(kValueWidth, u' ') : pieces[n];
    }
    e.changes = DecodeChanges(all);
    return e;
}

qint64 FindLive(dbase::Table& regisTable, qint64 idregis) {
    const std::vector<quint32> records = dbase::Query().Equals(regis::IDREGIS, idregis).Run(regisTable);
    return records.empty() ? -1 : qint64(records.front());
}

// Whether the change of a row is in the register now.
bool InEffect(dbase::Table& regisTable, const Entry& e) {
    const QString op = e.operation;
    if (op == OperationText(Operation::MoveYear))
        return true; // written once the file has moved; the register itself does not change
    const qint64 record = FindLive(regisTable, e.idregis);
    if (op == OperationText(Operation::Delete))
        return record < 0;
    if (record < 0)
        return false;
    if (op == OperationText(Operation::Add))
        return true;
    for (const Change& c : e.changes) {
        const int field = regisTable.FieldIndex(c.column);
        if (field < 0 || Stored(ValueText(regisTable.ReadValue(quint32(record), field))) != c.after)
            return false;
    }
    return true;
}

} // namespace

QString OperationText(Operation operation) {
    switch (operation) {
    case Operation::Add:
        return QStringLiteral("adaugare");
    case Operation::Modify:
        return QStringLiteral("modificare");
    case Operation::Delete:
        return QStringLiteral("stergere");
    case Operation::Attach:
        return QStringLiteral("atasare");
    case Operation::Detach:
        return QStringLiteral("detasare");
    case Operation::MoveYear:
        return QStringLiteral("mutare an");
    }
    return QString();
}

QList<dbase::ColumnDef> Columns() {
    QList<dbase::ColumnDef> columns{
        {DATA, 'D', 8, 0},
        {ORA, 'C', 12, 0},
        {STATIE, 'C', 50, 0},
        {UTILIZ, 'C', 32, 0},
        {regis::IDREGIS, 'N', 10, 0},
        {OPERATIE, 'C', 10, 0},
        {PREC, 'C', 1, 0},
    };
    for (int n = 1; n <= kValueFields; ++n)
        columns.append({ValueField(n), 'C', kValueWidth, 0});
    return columns;
}

QString JournalPath(const QString& dataFolder) {
    return filenames::Resolve(dataFolder, kTableName);
}

void CreateJournalTable(const QString& dataFolder) {
    const QString path = JournalPath(dataFolder);
    if (QFileInfo::exists(path))
        return;
    try {
        dbase::Table::Create(path, Columns());
    } catch (const sc::Error&) {
        // Another station may have made it in the meantime.
        if (!QFileInfo::exists(path))
            throw;
    }
}

QString ValueText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().isValid() ? value.toDate().toString(QStringLiteral("dd.MM.yyyy")) : QString();
    case QMetaType::Double:
        return QLocale::c().toString(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    default:
        return Stored(value.toString());
    }
}

QList<Change> Differences(const dbase::Table& regisTable, quint32 record, const QVariantMap& after) {
    QList<Change> changes;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const int field = regisTable.FieldIndex(it.key());
        if (field < 0)
            continue;
        const QString before = ValueText(regisTable.ReadValue(record, field));
        const QString now = ValueText(it.value());
        if (before != now)
            changes.append({regisTable.Fields().at(field).name.toUpper(), before, now});
    }
    return changes;
}

QList<Change> Snapshot(const QVariantMap& values, bool asBefore) {
    QList<Change> changes;
    for (const dbase::ColumnDef& column : regis::Columns()) {
        const auto it = values.find(column.name);
        if (column.name == regis::IDREGIS || it == values.end())
            continue;
        const QString text = ValueText(it.value());
        if (!text.isEmpty())
            changes.append(asBefore ? Change{column.name, text, QString()} : Change{column.name, QString(), text});
    }
    return changes;
}

QList<Change> Snapshot(const dbase::Table& regisTable, quint32 record, bool asBefore) {
    const QVariantList row = regisTable.ReadRecord(record);
    QVariantMap values;
    for (int i = 0; i < regisTable.Fields().size() && i < row.size(); ++i)
        values.insert(regisTable.Fields().at(i).name.toUpper(), row[i]);
    return Snapshot(values, asBefore);
}

void Record(const std::shared_ptr<dbase::Table>& regisTable, const Author& author, qint64 idregis, Operation operation,
            const QList<Change>& changes) {
    const QString dataFolder = QFileInfo(regisTable->Path()).path();
    CreateJournalTable(dataFolder);
    const QString text = Encode(changes);
    if (text.size() > kValueFields * kValueWidth)
        throw sc::Error(JournalPath(dataFolder) + QStringLiteral(": the changes do not fit one row"));

    std::shared_ptr<dbase::Table> table = dbase::Table::Open(JournalPath(dataFolder));
    const QDateTime when = author.when.isValid() ? author.when : QDateTime::currentDateTime();
    QVariantMap row{
        {DATA, when.date()},
        {ORA, when.time().toString(kTimeFormat)},
        {STATIE, Stored(author.station.isEmpty() ? QSysInfo::machineHostName() : author.station).left(50)},
        {UTILIZ, Stored(author.user).left(32)},
        {regis::IDREGIS, idregis},
        {OPERATIE, OperationText(operation)},
    };
    for (int n = 0; n < kValueFields; ++n)
        row.insert(ValueField(n + 1), text.mid(n * kValueWidth, kValueWidth));
    // Under the register's write section nobody appends meanwhile: the last row stays the last.
    dbase::Table::WriteSection section(table);
    const quint32 count = table->Refresh();
    const bool previousMade = count == 0 || InEffect(*regisTable, ReadEntry(*table, count - 1));
    row.insert(PREC, previousMade ? QStringLiteral("D") : QStringLiteral("N"));
    table->Append(row);
}

Reader::Reader(QString dataFolder) : m_dataFolder(std::move(dataFolder)) {}

Reader::~Reader() = default;

QList<Entry> Reader::Read(const Filter& filter) {
    QList<Entry> entries;
    const QString path = JournalPath(m_dataFolder);
    if (!QFileInfo::exists(path)) {
        m_journal.reset();
        return entries;
    }
    if (!m_journal || m_journal->Path() != path)
        m_journal = dbase::Table::Open(path);
    const QString regisPath = regis::TablePath(m_dataFolder);
    const std::shared_ptr<dbase::Table> regisTable =
        QFileInfo::exists(regisPath) ? dbase::Table::Open(regisPath) : std::shared_ptr<dbase::Table>();
    dbase::Table& table = *m_journal;

    auto readRows = [&] {
        table.WithReadLock([&] {
            dbase::Query query;
            if (filter.idregis >= 0)
                query.Equals(regis::IDREGIS, filter.idregis);
            if (filter.from.isValid() || filter.to.isValid())
                query.Range(DATA, filter.from.isValid() ? QVariant(filter.from) : QVariant(),
                            filter.to.isValid() ? QVariant(filter.to) : QVariant());
            const std::vector<quint32> records = query.Run(table);
            const quint32 count = table.Refresh();
            const int precField = table.FieldIndexOrThrow(PREC);
            for (auto it = records.rbegin(); it != records.rend(); ++it) {
                const quint32 record = *it;
                Entry e = ReadEntry(table, record);
                bool counts = true;
                if (record + 1 < count)
                    counts = table.ReadValue(record + 1, precField).toString() != QLatin1String("N");
                else if (regisTable)
                    counts = InEffect(*regisTable, e);
                if (counts)
                    entries.append(std::move(e));
            }
        });
    };
    // The register's lock before the journal's, as the writers take them.
    if (regisTable)
        regisTable->WithReadLock(readRows);
    else
        readRows();
    return entries;
}

QList<Entry> Read(const QString& dataFolder, const Filter& filter) {
    return Reader(dataFolder).Read(filter);
}

QString ChangesText(const Entry& entry, const QString& separator) {
    QStringList lines;
    for (const Change& c : entry.changes)
        lines << QStringLiteral("%1: %2 -> %3")
                     .arg(c.column, c.before.isEmpty() ? QStringLiteral("-") : c.before,
                          c.after.isEmpty() ? QStringLiteral("-") : c.after);
    return lines.join(separator);
}

} // namespace journal
