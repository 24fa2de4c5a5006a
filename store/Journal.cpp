#include "store/Journal.h"

#include "platform/base/CodePage.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "store/AddRegistration.h"
#include "store/JournalIndex.h"
#include "store/Registrations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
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

bool KeptControl(QChar c) {
    return c == u'\r' || c == u'\n' || c == u'\t';
}

// A text as the table will give it back: in code page 1250, without trailing blanks, its line
// breaks and tabs kept (a content of several lines), other control characters (which would
// break the encoding above) as "?".
QString Stored(const QString& text) {
    QString stored = codepage::Decode1250(codepage::Encode1250(text));
    for (QChar& c : stored)
        if (c.unicode() < 0x20 && !KeptControl(c))
            c = u'?';
    qsizetype end = stored.size();
    while (end > 0 && stored.at(end - 1) == u' ')
        --end;
    stored.truncate(end);
    return stored;
}

// A stored text as journals written before line breaks were kept hold it: every control
// character as "?".
QString WithoutLineBreaks(QString stored) {
    for (QChar& c : stored)
        if (KeptControl(c))
            c = u'?';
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

// Whether the change of a row is in the register now.
bool InEffect(dbase::Table& regisTable, const Entry& e) {
    const QString op = e.operation;
    // A year move is written once the file has moved, a volume set aside once it has been: the
    // register itself does not change.
    if (op == OperationText(Operation::MoveYear) || op == OperationText(Operation::SetAside))
        return true;
    const qint64 record = regis::FindRegistration(regisTable, e.idregis);
    if (op == OperationText(Operation::Delete))
        return record < 0;
    if (record < 0)
        return false;
    if (op == OperationText(Operation::Add))
        return true;
    for (const Change& c : e.changes) {
        const int field = regisTable.FieldIndex(c.column);
        if (field < 0)
            return false;
        const QString now = Stored(ValueText(regisTable.ReadValue(quint32(record), field)));
        if (now != c.after && WithoutLineBreaks(now) != c.after)
            return false;
    }
    return true;
}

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

// A sound volume of the chain, open.
struct OpenVolume {
    QString path;
    std::shared_ptr<dbase::Table> table;
};

// The journal's row that a new row follows: the last of the newest volume (`volumes`' last), or
// when that one is still empty the last row of an older one.
std::optional<Entry> LastRow(const std::vector<OpenVolume>& volumes, dbase::Table& newest, quint32 newestCount) {
    if (newestCount > 0)
        return ReadEntry(newest, newestCount - 1);
    for (size_t i = volumes.size() - 1; i-- > 0;) {
        const quint32 count = volumes[i].table->Refresh();
        if (count > 0)
            return ReadEntry(*volumes[i].table, count - 1);
    }
    return std::nullopt;
}

QString FileName(const QString& path) {
    return QFileInfo(path).fileName();
}

// Whether a file that the table engine refused still starts with a journal volume's header
// (version 0x03, the journal's header and record lengths, its column descriptors, the end mark),
// or cannot be read here at all: then the refusal says nothing about the file (a lock, the
// station's rights, a passing read error) and is the caller's, not a damage to set aside.
bool HasJournalHeader(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QList<dbase::ColumnDef> columns = Columns();
    const int headerLength = 32 + 32 * int(columns.size()) + 1;
    const QByteArray head = file.read(headerLength);
    if (head.size() < headerLength)
        return false;
    int recordLength = 1;
    for (const dbase::ColumnDef& c : columns)
        recordLength += c.length;
    auto u16 = [&](int at) { return int(quint8(head[at])) | int(quint8(head[at + 1])) << 8; };
    if (quint8(head[0]) != 0x03 || u16(8) != headerLength || u16(10) != recordLength || head[headerLength - 1] != 0x0D)
        return false;
    // Each 32-byte descriptor: the name in bytes 0-10 (NUL-padded), the type at 11, the length at
    // 16 and the decimals at 17.
    for (qsizetype i = 0; i < columns.size(); ++i) {
        const char* d = head.constData() + 32 + 32 * i;
        QByteArray name(11, '\0');
        const QByteArray upper = columns[i].name.toUpper().toLatin1();
        std::copy(upper.begin(), upper.end(), name.begin());
        if (QByteArray(d, 11) != name || d[11] != columns[i].type || quint8(d[16]) != columns[i].length ||
            quint8(d[17]) != columns[i].decimals)
            return false;
    }
    return true;
}

bool HasJournalColumns(const dbase::Table& table) {
    const QList<dbase::ColumnDef> columns = Columns();
    const QList<dbase::Field>& fields = table.Fields();
    if (fields.size() != columns.size())
        return false;
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(columns[i].name, Qt::CaseInsensitive) != 0 || fields[i].type != columns[i].type ||
            fields[i].length != columns[i].length)
            return false;
    return true;
}

QByteArray FirstRecord(const dbase::Table& table) {
    QByteArray bytes(table.RecordLength(), '\0');
    if (table.RecordCount() == 0 || !table.ReadRecordBytes(0, 1, bytes.data()))
        return QByteArray();
    return bytes.mid(1); // without the deleted mark
}

// What is wrong with the volume at `path`, or nothing when it opens as a volume of the journal
// (then `table` holds it). Throws sc::Error for a refusal that is not the file's fault. The fault
// is also stored in the journal's row about the volume, so it stays in the journal's own words.
QString VolumeFault(const QString& path, std::shared_ptr<dbase::Table>* table) {
    const QFileInfo info(path);
    if (info.isDir())
        return QStringLiteral("este un folder, nu un fisier");
    if (!info.isFile())
        return QStringLiteral("nu este un fisier obisnuit");
    try {
        *table = dbase::Table::Open(path);
        (*table)->Refresh();
    } catch (const sc::Error& e) {
        table->reset();
        if (HasJournalHeader(path))
            throw;
        // The engine's reason follows the path it names.
        const QString reason = e.Message();
        const qsizetype colon = reason.indexOf(QStringLiteral(": "));
        return colon >= 0 ? reason.mid(colon + 2) : reason;
    }
    if (!HasJournalColumns(**table)) {
        table->reset();
        return QStringLiteral("are alte coloane decat jurnalul modificarilor");
    }
    return QString();
}

// A name beside the volume that says it was set aside, free in the folder.
QString AsideName(const QString& path) {
    const QFileInfo info(path);
    const QString base = info.completeBaseName() + QStringLiteral("_DETERIORAT");
    QString name = base + QStringLiteral(".DBF");
    for (int n = 2; QFileInfo::exists(info.dir().filePath(name)) || QFileInfo(info.dir().filePath(name)).isSymLink();
         ++n)
        name = base + QStringLiteral("_%1.DBF").arg(n);
    return info.dir().filePath(name);
}

// A volume set aside by a writer: its name before and after, and what was wrong with it.
struct SetAsideVolume {
    QString from;
    QString to;
    QString fault;
};

// The volumes of the journal that form its chain, oldest first. A volume that is damaged, not a
// file, of other columns, or a copy of an earlier volume (its first row is that one's first row)
// is not part of it: with `aside` it is renamed out of the way and listed there, otherwise
// sc::Error tells what is wrong with it.
std::vector<OpenVolume> ChainOfVolumes(const QString& dataFolder, std::vector<SetAsideVolume>* aside) {
    std::vector<OpenVolume> chain;
    std::vector<QByteArray> firsts;
    for (const QString& path : VolumePaths(dataFolder)) {
        std::shared_ptr<dbase::Table> table;
        QString fault = VolumeFault(path, &table);
        QByteArray first;
        if (fault.isEmpty()) {
            first = FirstRecord(*table);
            for (size_t i = 0; i < firsts.size() && !first.isEmpty(); ++i)
                if (firsts[i] == first) {
                    fault = QStringLiteral("este o copie a volumului %1, nu o continuare a lui")
                                .arg(FileName(chain[i].path));
                    break;
                }
        }
        if (fault.isEmpty()) {
            chain.push_back({path, std::move(table)});
            firsts.push_back(first);
            continue;
        }
        if (!aside)
            throw sc::Error(
                QCoreApplication::translate("journal", "%1: volumul jurnalului modificarilor nu poate fi citit: %2")
                    .arg(QDir::toNativeSeparators(path), fault));
        table.reset();
        const QString to = AsideName(path);
        if (!QDir().rename(path, to))
            throw sc::Error(QCoreApplication::translate("journal",
                                                        "%1: volumul jurnalului modificarilor nu poate fi folosit "
                                                        "(%2) si nici pus deoparte ca %3")
                                .arg(QDir::toNativeSeparators(path), fault, FileName(to)));
        QFile::remove(IndexPath(path));
        aside->push_back({path, to, fault});
    }
    return chain;
}

// What a writer tells once it has set a volume aside.
QString SetAsideNotice(const SetAsideVolume& v, const QString& continued) {
    return QCoreApplication::translate("journal",
                                       "Jurnalul modificarilor: volumul %1 nu poate fi folosit (%2).\r"
                                       "A fost pus deoparte ca %3, iar jurnalul continua in %4.\r"
                                       "Inregistrarile se pot adauga in continuare; anuntati administratorul.")
        .arg(FileName(v.from), v.fault, FileName(v.to), FileName(continued));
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
    case Operation::SetAside:
        return QStringLiteral("deteriorat");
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
    // Folders and special files under a volume's name too: they are no volume, and say so.
    const QFileInfoList entries =
        QDir(dataFolder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : entries) {
        const int number = VolumeNumber(info.fileName());
        if (number > 0)
            found.emplace_back(number, info.absoluteFilePath());
    }
    std::sort(found.begin(), found.end());
    QStringList paths;
    for (const auto& volume : found)
        paths << volume.second;
    return paths;
}

void CreateJournalTable(const QString& dataFolder) {
    const QString path = JournalPath(dataFolder);
    // A journal that goes on in a later volume (its first one set aside) is not begun again.
    if (QFileInfo::exists(path) || !VolumePaths(dataFolder).isEmpty())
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

namespace {

QVariantMap RowValues(const Author& author, const QDateTime& when, qint64 idregis, Operation operation,
                      const QString& text) {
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
    return row;
}

void RecordRows(const std::shared_ptr<dbase::Table>& regisTable, const Author& author, const QList<Pending>& pending,
                const Options& options) {
    if (pending.isEmpty())
        return;
    const QString dataFolder = QFileInfo(regisTable->Path()).path();
    CreateJournalTable(dataFolder);
    const QDateTime when = author.when.isValid() ? author.when : QDateTime::currentDateTime();
    QList<QVariantMap> rows;
    for (const Pending& p : pending) {
        const QString text = Encode(p.changes);
        if (text.size() > kValueFields * kValueWidth)
            throw sc::Error(
                QCoreApplication::translate("journal", "%1: modificarile nu incap intr-un rand al jurnalului")
                    .arg(QDir::toNativeSeparators(JournalPath(dataFolder))));
        rows << RowValues(author, when, p.idregis, p.operation, text);
    }
    // Under the register's write section nobody appends meanwhile: the last row stays the last,
    // the newest volume the newest. A damaged volume never stops the register: it is set aside,
    // and when it was the newest the journal goes on in a new one.
    std::vector<SetAsideVolume> aside;
    std::vector<OpenVolume> volumes = ChainOfVolumes(dataFolder, &aside);
    int highest = 0;
    for (const QString& path : VolumePaths(dataFolder))
        highest = std::max(highest, VolumeNumber(FileName(path)));
    for (const SetAsideVolume& v : aside)
        highest = std::max(highest, VolumeNumber(FileName(v.from)));
    const bool newestAside = !aside.empty() && (volumes.empty() || VolumeNumber(FileName(aside.back().from)) >
                                                                       VolumeNumber(FileName(volumes.back().path)));
    auto startVolume = [&] {
        const QString next = dataFolder + QLatin1Char('/') + VolumeName(++highest);
        dbase::Table::Create(next, Columns());
        volumes.push_back({next, dbase::Table::Open(next)});
    };
    if (volumes.empty() || newestAside)
        startVolume();
    std::shared_ptr<dbase::Table> table = volumes.back().table;
    std::optional<dbase::Table::WriteSection> section(std::in_place, table);
    quint32 count = table->Refresh();
    const qint64 rowsToWrite = qint64(aside.size()) + rows.size();
    if (count > 0 &&
        table->HeaderLength() + qint64(count + rowsToWrite) * table->RecordLength() + 1 > options.volumeLimit) {
        section.reset();
        startVolume();
        table = volumes.back().table;
        section.emplace(table);
        count = table->Refresh();
    }
    const std::optional<Entry> last = LastRow(volumes, *table, count);
    bool previousMade = !last || InEffect(*regisTable, *last);
    // Each volume set aside is journalled before the change, in the volume the journal goes on in.
    for (const SetAsideVolume& v : aside) {
        QVariantMap note =
            RowValues(author, when, 0, Operation::SetAside,
                      Encode({{QStringLiteral("VOLUM"), Stored(FileName(v.from)), Stored(FileName(v.to))},
                              {QStringLiteral("MOTIV"), QString(), Stored(v.fault).left(200)}}));
        note.insert(PREC, previousMade ? QStringLiteral("D") : QStringLiteral("N"));
        const quint32 record = table->Append(note);
        UpdateIndex(IndexPath(table->Path()), *table, record + 1, 0);
        previousMade = true;
    }
    // The rows of one call are written in one step, each after the one before it.
    for (qsizetype i = 0; i < rows.size(); ++i)
        rows[i].insert(PREC, i > 0 ? QStringLiteral("L") : previousMade ? QStringLiteral("D") : QStringLiteral("N"));
    const quint32 first = table->AppendMany(rows);
    UpdateIndex(IndexPath(table->Path()), *table, first + quint32(rows.size()), pending.back().idregis);
    if (author.notice)
        for (const SetAsideVolume& v : aside)
            author.notice(SetAsideNotice(v, volumes.back().path));
}

} // namespace

void Record(const std::shared_ptr<dbase::Table>& regisTable, const Author& author, qint64 idregis, Operation operation,
            const QList<Change>& changes, const Options& options) {
    RecordMany(regisTable, author, {Pending{idregis, operation, changes}}, options);
}

void RecordMany(const std::shared_ptr<dbase::Table>& regisTable, const Author& author, const QList<Pending>& rows,
                const Options& options) {
    try {
        RecordRows(regisTable, author, rows, options);
    } catch (const sc::Error&) {
        throw;
    } catch (const std::exception& e) {
        // Only the program's own errors reach the person, with the file they concern.
        throw sc::Error(QCoreApplication::translate("journal", "%1: jurnalul modificarilor nu poate fi scris (%2)")
                            .arg(QDir::toNativeSeparators(JournalPath(QFileInfo(regisTable->Path()).path())),
                                 QString::fromLocal8Bit(e.what())));
    }
}

namespace {

// A side file behind its volume (missing, damaged, or left behind by a writer stopped before its
// entry) is brought up by the reader that had to read the volume instead, under the volume's
// write lock taken after every read lock is given up. A volume this station cannot write keeps
// its side file as it is.
void RewriteIndex(Reader::Volume& v) {
    try {
        dbase::Table::WriteSection section(v.table);
        const quint32 count = v.table->Refresh();
        if (v.ids.size() > count)
            return;
        DecodeIds(*v.table, count, &v.ids);
        if (v.distrusted || v.fromSideFile == 0)
            WriteIndex(IndexPath(v.path), *v.table, v.ids); // none of its entries can be kept
        else if (count > 0)
            UpdateIndex(IndexPath(v.path), *v.table, count, v.ids.back(), &v.ids);
        v.distrusted = false;
    } catch (const std::exception&) {
    }
}

} // namespace

Reader::Reader(QString dataFolder) : m_dataFolder(std::move(dataFolder)) {}

Reader::~Reader() = default;

QList<Entry> Reader::Read(const Filter& filter) {
    QList<Entry> entries;
    Each(filter, true, [&](const Entry& e) {
        entries.append(e);
        return true;
    });
    return entries;
}

void Reader::Each(const Filter& filter, bool newestFirst, const std::function<bool(const Entry&)>& visit) {
    try {
        if (filter.idregis < 0) {
            bool verified = true; // only the listing by registration uses the side files
            ReadOnce(filter, newestFirst, &verified, visit);
            return;
        }
        // A side file that named a row of another registration is damaged: once more from the
        // volumes. The rows are handed out once the listing has held.
        QList<Entry> entries;
        auto keep = [&](const Entry& e) {
            entries.append(e);
            return true;
        };
        bool verified = true;
        ReadOnce(filter, newestFirst, &verified, keep);
        if (!verified) {
            entries.clear();
            ReadOnce(filter, newestFirst, &verified, keep);
        }
        for (const Entry& e : entries)
            if (!visit(e))
                return;
    } catch (const sc::Error&) {
        throw;
    } catch (const std::exception& e) {
        throw sc::Error(
            QCoreApplication::translate("journal", "%1: jurnalul modificarilor nu poate fi citit (%2)")
                .arg(QDir::toNativeSeparators(JournalPath(m_dataFolder)), QString::fromLocal8Bit(e.what())));
    }
}

namespace {

// A row counts when the next row says its change was made, the last row when its change is in the
// register. The rows of one step (an import) after its first say "L": the row before counts as
// they do, so the step counts whole or not at all. The answer for a stretch of such rows is kept,
// so that a long step is walked once.
class RowsThatCount {
public:
    RowsThatCount(const std::vector<Reader::Volume>& volumes, const std::vector<quint32>& counts, dbase::Table* regis)
        : m_volumes(volumes), m_counts(counts), m_regis(regis) {}

    bool Counts(size_t volume, quint32 record, const Entry& e) {
        size_t v = volume;
        quint32 r = record, lastHere = record;
        bool counted = true;
        for (;;) {
            if (v == m_known.volume && r >= m_known.first && r <= m_known.last) {
                if (v == volume && r == record)
                    return m_known.counted;
                counted = m_known.counted;
                break;
            }
            const auto [nv, nr] = Next(v, r);
            if (nv == m_volumes.size()) {
                if (m_regis)
                    counted = InEffect(*m_regis, v == volume && r == record ? e : ReadEntry(*m_volumes[v].table, r));
                break;
            }
            const dbase::Table& next = *m_volumes[nv].table;
            const QString prec = next.ReadValue(nr, next.FieldIndexOrThrow(PREC)).toString();
            if (prec != QLatin1String("L")) {
                counted = prec != QLatin1String("N");
                break;
            }
            v = nv;
            r = nr;
            if (v == volume)
                lastHere = r;
        }
        m_known = {volume, record, lastHere, counted};
        return counted;
    }

private:
    std::pair<size_t, quint32> Next(size_t volume, quint32 record) const {
        if (record + 1 < m_counts[volume])
            return {volume, record + 1};
        for (size_t j = volume + 1; j < m_volumes.size(); ++j)
            if (m_counts[j] > 0)
                return {j, 0};
        return {m_volumes.size(), 0};
    }

    const std::vector<Reader::Volume>& m_volumes;
    const std::vector<quint32>& m_counts;
    dbase::Table* m_regis;
    struct Stretch {
        size_t volume = SIZE_MAX;
        quint32 first = 0, last = 0;
        bool counted = false;
    } m_known;
};

} // namespace

void Reader::ReadOnce(const Filter& filter, bool newestFirst, bool* verified,
                      const std::function<bool(const Entry&)>& visit) {
    const std::vector<OpenVolume> chain = ChainOfVolumes(m_dataFolder, nullptr);
    m_volumes.resize(chain.size());
    for (size_t i = 0; i < chain.size(); ++i) {
        Volume& v = m_volumes[i];
        if (v.path != chain[i].path || v.table != chain[i].table) {
            v.path = chain[i].path;
            v.table = chain[i].table;
            v.ids.clear();
            v.distrusted = false;
        }
    }
    if (m_volumes.empty())
        return;
    const QString regisPath = regis::TablePath(m_dataFolder);
    const std::shared_ptr<dbase::Table> regisTable =
        QFileInfo(regisPath).isFile() ? dbase::Table::Open(regisPath) : std::shared_ptr<dbase::Table>();
    std::vector<size_t> rebuild; // volumes whose side file covers too little of them
    const bool byId = filter.idregis >= 0;

    auto readRows = [&] {
        std::vector<quint32> counts(m_volumes.size());
        std::vector<std::vector<quint32>> hits(m_volumes.size());
        for (size_t i = 0; i < m_volumes.size(); ++i) {
            Volume& v = m_volumes[i];
            dbase::Table& table = *v.table;
            table.WithReadLock([&] {
                const quint32 count = table.Refresh();
                counts[i] = count;
                if (!byId) {
                    if (filter.from.isValid() || filter.to.isValid())
                        hits[i] = dbase::Query()
                                      .Range(DATA, filter.from.isValid() ? QVariant(filter.from) : QVariant(),
                                             filter.to.isValid() ? QVariant(filter.to) : QVariant())
                                      .Run(table);
                    return;
                }
                if (v.ids.size() > count)
                    v.ids.clear(); // not the rows seen before
                if (v.ids.empty()) {
                    if (!v.distrusted)
                        v.ids = LoadIndex(IndexPath(v.path), table, count);
                    v.fromSideFile = v.ids.size();
                    if (v.distrusted || v.ids.size() < count)
                        rebuild.push_back(i);
                }
                DecodeIds(table, count, &v.ids);
                for (quint32 r = 0; r < count; ++r)
                    if (v.ids[r] == filter.idregis)
                        hits[i].push_back(r);
            });
        }
        RowsThatCount chainOf(m_volumes, counts, regisTable.get());
        // The whole journal is walked record by record, never held as a list.
        const bool all = !byId && !filter.from.isValid() && !filter.to.isValid();
        const size_t volumes = m_volumes.size();
        for (size_t step = 0; step < volumes; ++step) {
            const size_t i = newestFirst ? volumes - 1 - step : step;
            dbase::Table& table = *m_volumes[i].table;
            const size_t n = all ? counts[i] : hits[i].size();
            for (size_t k = 0; k < n; ++k) {
                const size_t at = newestFirst ? n - 1 - k : k;
                const quint32 record = all ? quint32(at) : hits[i][at];
                Entry e = ReadEntry(table, record);
                if (byId && e.idregis != filter.idregis) {
                    m_volumes[i].ids.clear();
                    m_volumes[i].distrusted = true;
                    *verified = false;
                    return;
                }
                if ((filter.from.isValid() && e.when.date() < filter.from) ||
                    (filter.to.isValid() && e.when.date() > filter.to))
                    continue;
                if (chainOf.Counts(i, record, e) && !visit(e))
                    return;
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
}

// The Reader lives for this call only, so the registration numbers it gathers are lost; for
// repeated reads of one folder keep a Reader.
QList<Entry> Read(const QString& dataFolder, const Filter& filter) {
    return Reader(dataFolder).Read(filter);
}

void Each(const QString& dataFolder, const Filter& filter, bool newestFirst,
          const std::function<bool(const Entry&)>& visit) {
    Reader(dataFolder).Each(filter, newestFirst, visit);
}

ReadableChange Readable(const Change& change, const QStringList& types, bool outgoing) {
    struct Caption {
        const char* column;
        const char* caption;
    };
    static const Caption captions[] = {
        {"NR", QT_TRANSLATE_NOOP("journal", "Numar")},
        {"DINDATA", QT_TRANSLATE_NOOP("journal", "Din data")},
        {"MODINR", QT_TRANSLATE_NOOP("journal", "Modul")},
        {"FELINR", QT_TRANSLATE_NOOP("journal", "Felul")},
        {"CUSCAD", QT_TRANSLATE_NOOP("journal", "Cu scadenta")},
        {"DATASCAD", QT_TRANSLATE_NOOP("journal", "Scadenta")},
        {"CURASP", QT_TRANSLATE_NOOP("journal", "Cu raspuns")},
        {"DATARASP", QT_TRANSLATE_NOOP("journal", "Raspuns")},
        {"SOLUT", QT_TRANSLATE_NOOP("journal", "Solutionat")},
        {"DATASOLUT", QT_TRANSLATE_NOOP("journal", "Solutionare")},
        {"PARTENER", QT_TRANSLATE_NOOP("journal", "Emitent")},
        {"TIPUL", QT_TRANSLATE_NOOP("journal", "Tipul")},
        {"NRPAG", QT_TRANSLATE_NOOP("journal", "Numar pagini")},
        {"COMPART", QT_TRANSLATE_NOOP("journal", "Compartiment")},
        {"CONTINUT", QT_TRANSLATE_NOOP("journal", "Continut")},
        {"LIN1", QT_TRANSLATE_NOOP("journal", "Repartizat")},
        {"LIN2", QT_TRANSLATE_NOOP("journal", "Nr. inreg. emitent")},
        {"DESTINATAR", QT_TRANSLATE_NOOP("journal", "Destinatar")},
        {"EXTENSIE", QT_TRANSLATE_NOOP("journal", "Document atasat")},
        {"LUCRARE", QT_TRANSLATE_NOOP("journal", "Mod de rezolvare")},
        {"FISIER", QT_TRANSLATE_NOOP("journal", "Anul documentului atasat")},
        {"VOLUM", QT_TRANSLATE_NOOP("journal", "Volumul jurnalului")},
        {"MOTIV", QT_TRANSLATE_NOOP("journal", "Motivul")},
        {"IMPORT", QT_TRANSLATE_NOOP("journal", "Importat din")},
    };
    // Translated once: a listing asks for every change of every row.
    static const QStringList shown = [] {
        QStringList out;
        for (const Caption& c : captions)
            out << QCoreApplication::translate("journal", c.caption);
        return out;
    }();
    //: the caption of LIN1 for an outgoing registration
    static const QString handedOver = QCoreApplication::translate("journal", "Predat");
    //: the caption of LIN2 for an outgoing registration
    static const QString recipientNumber = QCoreApplication::translate("journal", "Nr. inreg. destinatar");
    //: a ticked box of a registration
    static const QString yes = QCoreApplication::translate("journal", "da");
    //: an unticked box of a registration
    static const QString no = QCoreApplication::translate("journal", "nu");
    const QString column = change.column.toUpper();
    ReadableChange r{change.column, change.before, change.after};
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (column == QLatin1String(captions[i].column))
            r.caption = shown[i];
    if (outgoing && column == QLatin1String("LIN1"))
        r.caption = handedOver;
    if (outgoing && column == QLatin1String("LIN2"))
        r.caption = recipientNumber;
    auto code = [](const QStringList& list, const QString& value, qsizetype offset) {
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        if (!ok)
            return value;
        const qint64 at = n - 1 + offset;
        return n >= 1 && at < list.size() ? list.at(qsizetype(at)) : QStringLiteral("[%1]").arg(value);
    };
    auto each = [&](const std::function<QString(const QString&)>& text) {
        if (!r.before.isEmpty())
            r.before = text(r.before);
        if (!r.after.isEmpty())
            r.after = text(r.after);
    };
    if (column == QLatin1String("MODINR"))
        each([&](const QString& v) { return code(regis::ModeNames(), v, 1); });
    else if (column == QLatin1String("FELINR"))
        each([&](const QString& v) { return code(regis::KindNames(), v, 1); });
    else if (column == QLatin1String("TIPUL"))
        each([&](const QString& v) { return code(types, v, 0); });
    else if (column == QLatin1String("CUSCAD") || column == QLatin1String("CURASP") || column == QLatin1String("SOLUT"))
        each([](const QString& v) { return v == QLatin1String("D") ? yes : v == QLatin1String("N") ? no : v; });
    else if (column == QLatin1String("FISIER")) // "2026/Scan<IDREGIS>": the year's folder
        each([](const QString& v) { return v.section(u'/', 0, 0); });
    // A value of several lines on one line, as the register's grid shows a content.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\r|\\n"));
    each([](const QString& v) {
        QStringList lines = v.split(breaks);
        for (QString& line : lines)
            line = line.trimmed();
        lines.removeAll(QString());
        return lines.join(QStringLiteral(" \u00B6 "));
    });
    return r;
}

QString ChangesText(const Entry& entry, const QString& separator, const QStringList& types, bool outgoing) {
    // An add lists the values it gave, a delete those the registration had.
    const bool onlyAfter = entry.operation == OperationText(Operation::Add);
    const bool onlyBefore = entry.operation == OperationText(Operation::Delete);
    QStringList lines;
    for (const Change& c : entry.changes) {
        const ReadableChange r = Readable(c, types, outgoing);
        if (onlyAfter)
            lines << r.caption + QStringLiteral(": ") + r.after;
        else if (onlyBefore)
            lines << r.caption + QStringLiteral(": ") + r.before;
        else
            lines << r.caption + QStringLiteral(": ") + r.before +
                         (r.before.isEmpty() ? QString() : QStringLiteral(" ")) + QStringLiteral("-> ") + r.after;
    }
    return lines.join(separator);
}

} // namespace journal
