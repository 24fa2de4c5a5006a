/*
 * Keeps a journal of the operations on the register, one appended row for each, spread over
 * numbered volume files, and reads it back newest first. Record writes the row together with a
 * mark in PREC that says whether the change of the row before it took effect. Reader leaves out
 * the rows whose change was not made, going by the mark in the following row, or by the register
 * itself for the very last one. Side files with the registration numbers of each volume spare it
 * from reading whole volumes. Writers and readers both take the register's lock before a volume's.
 */
#include "store/Journal.h"

#include "platform/base/CodePage.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "store/JournalIndex.h"
#include "store/Registrations.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <optional>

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
    // The round trip through the code page gives the text the table will return, so a later
    // comparison with the register is not upset by a character the code page lacks.
    QString stored = codepage::Decode1250(codepage::Encode1250(text));
    for (QChar& c : stored)
        if (c.unicode() < 0x20)
            c = u'?';
    // Blanks go after the control characters are replaced, so "Ion \t" ends as "Ion ?" and keeps
    // its inner blank.
    qsizetype end = stored.size();
    while (end > 0 && stored.at(end - 1) == u' ')
        --end;
    stored.truncate(end);
    return stored;
}

// A change of AB from "old" to "new" takes 2 + 1 + 3 + 1 + 3 + 1 = 11 characters. Nothing is
// escaped: the texts must be free of the two separators, which Stored ensures by replacing
// everything below 0x20.
QString Encode(const QList<Change>& changes) {
    QString text;
    for (const Change& c : changes)
        text += c.column + kUnit + c.before + kUnit + c.after + kEnd;
    return text;
}

QList<Change> DecodeChanges(const QString& text) {
    QList<Change> changes;
    for (const QString& item : text.split(kEnd, Qt::SkipEmptyParts)) {
        // Empty parts are kept here, unlike in the split above, because an empty old or new value
        // is normal and must still give three parts. An item with another number of parts is
        // dropped.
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
        // A piece is padded when any later one has text, not just the next, since a piece made up
        // of blanks alone reads back empty. A text of 300 characters is cut into 254 and 46; if
        // the first reads back as 250, the padding restores its 4 blanks. The last piece ends in
        // 0x1E and loses none.
        const bool more =
            std::any_of(pieces.begin() + n + 1, pieces.end(), [](const QString& p) { return !p.isEmpty(); });
        all += more ? pieces[n].leftJustified(kValueWidth, u' ') : pieces[n];
    }
    e.changes = DecodeChanges(all);
    return e;
}

// Returned as a 64-bit number so that -1 for "not found" stays apart from every 32-bit record
// number.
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
    // Deletion is tested before the missing record is turned down, as a missing record is what
    // proves it. For the operations left after this, no record means that the change is not there.
    if (op == OperationText(Operation::Delete))
        return record < 0;
    if (record < 0)
        return false;
    if (op == OperationText(Operation::Add))
        return true;
    // Modify, Attach and Detach count as made only if every listed column now holds its new value.
    // This works just for the latest row of the journal, since a later change to the same column
    // would make an older row look unmade.
    for (const Change& c : e.changes) {
        const int field = regisTable.FieldIndex(c.column);
        if (field < 0 || Stored(ValueText(regisTable.ReadValue(quint32(record), field))) != c.after)
            return false;
    }
    return true;
}

// Atomic, so that the limit can be set while other threads read it.
std::atomic<qint64> g_volumeLimit{kVolumeLimit};

// 1 for REGISJUR.DBF, n for REGISJUR_000n.DBF, 0 for any other name (case ignored).
int VolumeNumber(const QString& fileName) {
    if (fileName.compare(kTableName, Qt::CaseInsensitive) == 0)
        return 1;
    static const QRegularExpression pattern(QStringLiteral("^REGISJUR_(\\d{4,9})\\.DBF$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(fileName);
    const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
    // Up to 9 digits fit an int. REGISJUR_0001.DBF gives 0, as number 1 belongs to the name
    // without digits; otherwise two files could claim the same place in the order.
    return number >= 2 ? number : 0;
}

// The journal's row that a new row follows: the last of the newest volume (`volumes`' last), or
// when that one is still empty the last row of an older one.
std::optional<Entry> LastRow(const QStringList& volumes, dbase::Table& newest, quint32 newestCount) {
    if (newestCount > 0)
        return ReadEntry(newest, newestCount - 1);
    // Starts at the last but one, since the newest is already known to be empty. Right after
    // Record opens a new volume, this finds the row that closed the full one. No row in any volume
    // gives nullopt.
    for (qsizetype i = volumes.size() - 2; i >= 0; --i) {
        const std::shared_ptr<dbase::Table> volume = dbase::Table::Open(volumes[i]);
        const quint32 count = volume->Refresh();
        if (count > 0)
            return ReadEntry(*volume, count - 1);
    }
    return std::nullopt;
}

} // namespace

// These texts are stored in OPERATIE and compared again by InEffect, so changing one stops it from
// recognising rows already written. The column holds 10 characters, which "modificare" fills
// exactly.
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
    // The widths of STATIE and UTILIZ are repeated as left(50) and left(32) in Record, and ORA's
    // 12 is the length of kTimeFormat's output; change them together.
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

QString VolumeName(int number) {
    if (number <= 1)
        return kTableName;
    // Four digits are a minimum: 2 gives REGISJUR_0002.DBF and 12345 gives REGISJUR_12345.DBF,
    // which VolumeNumber reads back as well.
    return QStringLiteral("REGISJUR_%1.DBF").arg(number, 4, 10, QLatin1Char('0'));
}

QStringList VolumePaths(const QString& dataFolder) {
    std::vector<std::pair<int, QString>> found;
    // Hidden and system files are asked for too, so that a volume carrying such an attribute does
    // not drop out of the sequence.
    const QFileInfoList entries = QDir(dataFolder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& info : entries) {
        const int number = VolumeNumber(info.fileName());
        if (number > 0 && info.isFile())
            found.emplace_back(number, info.absoluteFilePath());
    }
    // Sorted by number, because by name REGISJUR_10000 would come before REGISJUR_9999. Record and
    // LastRow take the last path as the newest volume.
    std::sort(found.begin(), found.end());
    QStringList paths;
    for (const auto& volume : found)
        paths << volume.second;
    return paths;
}

qint64 VolumeLimit() {
    return g_volumeLimit.load();
}

void SetVolumeLimit(qint64 bytes) {
    // Zero or a negative size brings back the default limit.
    g_volumeLimit.store(bytes > 0 ? bytes : kVolumeLimit);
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

// Gives the one text form in which values are journalled and compared. Null values and invalid
// dates become an empty text, so a change from null to "" is no change.
QString ValueText(const QVariant& value) {
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().isValid() ? value.toDate().toString(QStringLiteral("dd.MM.yyyy")) : QString();
    case QMetaType::Double:
        // The C locale keeps the text the same on every station. A double 5.0 gives "5", the same
        // as an integer 5, so the type alone does not show up as a change.
        return QLocale::c().toString(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    default:
        return Stored(value.toString());
    }
}

// Reads the old values from the table itself, so it has to run before the new ones are written.
// Comparing texts means that "Ion" against "Ion " is not a difference. Keys that are not columns
// of the table are passed over.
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
        // The registration number has its own column in the journal row. The lookup is
        // case-sensitive, so the keys must be spelled as in regis::Columns(); the overload below
        // upper-cases the table's names for this.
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

// Call it inside the register's write section and before the register is changed. The previous row
// is judged against the register as it stands: if that row set a column to B and the new change to
// C were already in, the previous one would be marked as not made.
void Record(const std::shared_ptr<dbase::Table>& regisTable, const Author& author, qint64 idregis, Operation operation,
            const QList<Change>& changes) {
    const QString dataFolder = QFileInfo(regisTable->Path()).path();
    CreateJournalTable(dataFolder);
    const QString text = Encode(changes);
    // Code page 1250 uses one byte a character, so this length is also the length in the table.
    // The test comes before any volume is opened, and an oversized change leaves no partial row.
    if (text.size() > kValueFields * kValueWidth)
        throw sc::Error(JournalPath(dataFolder) + QStringLiteral(": the changes do not fit one row"));

    const QDateTime when = author.when.isValid() ? author.when : QDateTime::currentDateTime();
    QVariantMap row{
        {DATA, when.date()},
        {ORA, when.time().toString(kTimeFormat)},
        {STATIE, Stored(author.station.isEmpty() ? QSysInfo::machineHostName() : author.station).left(50)},
        {UTILIZ, Stored(author.user).left(32)},
        {regis::IDREGIS, idregis},
        {OPERATIE, OperationText(operation)},
    };
    // Pieces past the end of the text are empty, which is how ReadEntry recognises the last one in
    // use.
    for (int n = 0; n < kValueFields; ++n)
        row.insert(ValueField(n + 1), text.mid(n * kValueWidth, kValueWidth));
    // Under the register's write section nobody appends meanwhile: the last row stays the last,
    // the newest volume the newest.
    QStringList volumes = VolumePaths(dataFolder);
    if (volumes.isEmpty())
        throw sc::Error(JournalPath(dataFolder) + QStringLiteral(": jurnalul nu exista"));
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(volumes.last());
    std::optional<dbase::Table::WriteSection> section(std::in_place, table);
    quint32 count = table->Refresh();
    // Counts the row about to be added: with a header of 500, records of 1000 and a limit of
    // 10000, the 9th row still fits (9501) and the 10th (10501) opens a new volume. An empty
    // volume takes a row whatever the limit, or a small limit would leave empty volumes behind.
    if (count > 0 && table->HeaderLength() + qint64(count + 1) * table->RecordLength() + 1 > VolumeLimit()) {
        const QString next =
            dataFolder + QLatin1Char('/') + VolumeName(VolumeNumber(QFileInfo(volumes.last()).fileName()) + 1);
        dbase::Table::Create(next, Columns());
        // Added to the list because LastRow treats its last path as the volume passed to it and
        // searches from the one before.
        volumes << next;
        // The full volume's lock is given up before the new one is opened and locked, so two
        // volumes are not held at once.
        section.reset();
        table = dbase::Table::Open(next);
        section.emplace(table);
        count = table->Refresh();
    }
    const std::optional<Entry> last = LastRow(volumes, *table, count);
    const bool previousMade = !last || InEffect(*regisTable, *last);
    // The first row of the journal has nothing before it and gets "D".
    row.insert(PREC, previousMade ? QStringLiteral("D") : QStringLiteral("N"));
    const quint32 record = table->Append(row);
    // The side file follows the append under the same write section, which lasts to the end of the
    // function. Record numbers start at 0, so record + 1 is the number of rows now in the volume.
    UpdateIndex(IndexPath(table->Path()), *table, record + 1, idregis);
}

namespace {

// A side file behind its volume (missing, damaged, or left behind by a writer stopped before its
// entry) is brought up by the reader that had to read the volume instead, under the volume's
// write lock taken after every read lock is given up. A volume this station cannot write keeps
// its side file as it is.
void RewriteIndex(Reader::Volume& v) {
    try {
        dbase::Table::WriteSection section(v.table);
        // Counted again, as rows may have been appended between the read lock and this write lock.
        // Fewer rows than numbers known means that the volume is not the one that was read, and
        // nothing is written.
        const quint32 count = v.table->Refresh();
        if (v.ids.size() > count)
            return;
        DecodeIds(*v.table, count, &v.ids);
        if (v.distrusted || v.fromSideFile == 0)
            WriteIndex(IndexPath(v.path), *v.table, v.ids); // none of its entries can be kept
        else if (count > 0)
            UpdateIndex(IndexPath(v.path), *v.table, count, v.ids.back(), &v.ids);
        v.distrusted = false;
    } catch (const sc::Error&) {
    }
}

} // namespace

Reader::Reader(QString dataFolder) : m_dataFolder(std::move(dataFolder)) {}

Reader::~Reader() = default;

QList<Entry> Reader::Read(const Filter& filter) {
    bool verified = true;
    QList<Entry> entries = ReadOnce(filter, &verified);
    // A side file that named a row of another registration is damaged: once more from the volumes.
    if (!verified)
        entries = ReadOnce(filter, &verified);
    return entries;
}

QList<Entry> Reader::ReadOnce(const Filter& filter, bool* verified) {
    QList<Entry> entries;
    const QStringList paths = VolumePaths(m_dataFolder);
    m_volumes.resize(size_t(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        Volume& v = m_volumes[size_t(i)];
        std::shared_ptr<dbase::Table> table = dbase::Table::Open(paths[i]);
        // The registration numbers kept from an earlier call hold only for the same path and the
        // same open table; otherwise they start afresh.
        if (v.path != paths[i] || v.table != table) {
            v.path = paths[i];
            v.table = std::move(table);
            v.ids.clear();
        }
    }
    if (m_volumes.empty())
        return entries;
    const QString regisPath = regis::TablePath(m_dataFolder);
    const std::shared_ptr<dbase::Table> regisTable =
        QFileInfo::exists(regisPath) ? dbase::Table::Open(regisPath) : std::shared_ptr<dbase::Table>();
    std::vector<size_t> rebuild; // volumes whose side file covers too little of them

    auto readRows = [&] {
        // While the register's read lock is held, writers that keep to its write section cannot
        // append, so these counts stay right after each volume's own lock is released.
        std::vector<quint32> counts(m_volumes.size());
        std::vector<std::vector<quint32>> hits(m_volumes.size());
        for (size_t i = 0; i < m_volumes.size(); ++i) {
            Volume& v = m_volumes[i];
            dbase::Table& table = *v.table;
            table.WithReadLock([&] {
                const quint32 count = table.Refresh();
                counts[i] = count;
                if (v.ids.size() > count)
                    v.ids.clear(); // not the rows seen before
                if (v.ids.empty()) {
                    if (!v.distrusted)
                        v.ids = LoadIndex(IndexPath(v.path), table, count);
                    v.fromSideFile = v.ids.size();
                    if (v.distrusted || v.ids.size() < count)
                        rebuild.push_back(i);
                }
                if (filter.idregis >= 0) {
                    // Brings the numbers up to count, so that the loop below can index every row
                    // even if the side file covered only a part.
                    DecodeIds(table, count, &v.ids);
                    for (quint32 r = 0; r < count; ++r)
                        if (v.ids[r] == filter.idregis)
                            hits[i].push_back(r);
                    return;
                }
                // Reached only without a registration number. An end of the period that is not set
                // is passed as an empty QVariant, which leaves that side open.
                if (filter.from.isValid() || filter.to.isValid()) {
                    hits[i] = dbase::Query()
                                  .Range(DATA, filter.from.isValid() ? QVariant(filter.from) : QVariant(),
                                         filter.to.isValid() ? QVariant(filter.to) : QVariant())
                                  .Run(table);
                    return;
                }
                for (quint32 r = 0; r < count; ++r)
                    hits[i].push_back(r);
            });
        }
        // A row counts when the next row says its change was made, the last row when its change is
        // in the register.
        auto nextRow = [&](size_t volume, quint32 record) -> std::pair<dbase::Table*, quint32> {
            if (record + 1 < counts[volume])
                return {m_volumes[volume].table.get(), record + 1};
            // After the last row of a volume comes row 0 of the next volume that has rows: with 40
            // rows in the first, its row 39 looks there. Empty volumes are skipped.
            for (size_t j = volume + 1; j < m_volumes.size(); ++j)
                if (counts[j] > 0)
                    return {m_volumes[j].table.get(), 0};
            return {nullptr, 0};
        };
        // Volumes and their rows are walked backwards, so the entries come out newest first. The
        // decrement sits in the test because an unsigned index cannot go below zero.
        for (size_t i = m_volumes.size(); i-- > 0;) {
            dbase::Table& table = *m_volumes[i].table;
            for (auto it = hits[i].rbegin(); it != hits[i].rend(); ++it) {
                Entry e = ReadEntry(table, *it);
                // The number in the row itself decides. A mismatch ends the pass and makes the
                // caller start again without the side file.
                if (filter.idregis >= 0 && e.idregis != filter.idregis) {
                    m_volumes[i].ids.clear();
                    m_volumes[i].distrusted = true;
                    *verified = false;
                    return;
                }
                // Needed for a search by registration number, where the rows were chosen without
                // regard to the period.
                if ((filter.from.isValid() && e.when.date() < filter.from) ||
                    (filter.to.isValid() && e.when.date() > filter.to))
                    continue;
                // Stays true for the last row when there is no register to check it against.
                bool counts = true;
                const auto [next, nextRecord] = nextRow(i, *it);
                if (next)
                    counts =
                        next->ReadValue(nextRecord, next->FieldIndexOrThrow(PREC)).toString() != QLatin1String("N");
                else if (regisTable)
                    counts = InEffect(*regisTable, e);
                if (counts)
                    entries.append(std::move(e));
            }
        }
    };
    // The register's lock before the journal's, as the writers take them.
    if (regisTable)
        regisTable->WithReadLock(readRows);
    else
        readRows();
    if (*verified)
        for (const size_t i : rebuild)
            RewriteIndex(m_volumes[i]);
    return entries;
}

// The Reader lives for this call only, so the registration numbers it gathers are lost; for
// repeated reads of one folder keep a Reader.
QList<Entry> Read(const QString& dataFolder, const Filter& filter) {
    return Reader(dataFolder).Read(filter);
}

QString ChangesText(const Entry& entry, const QString& separator) {
    QStringList lines;
    // All three texts go into one arg call, so a "%1" inside a value is printed as it is and not
    // replaced.
    for (const Change& c : entry.changes)
        lines << QStringLiteral("%1: %2 -> %3")
                     .arg(c.column, c.before.isEmpty() ? QStringLiteral("-") : c.before,
                          c.after.isEmpty() ? QStringLiteral("-") : c.after);
    return lines.join(separator);
}

} // namespace journal
