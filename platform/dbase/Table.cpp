/*
 * Reads and writes the records of a dBase table file that several programs may have open at once.
 * OpenFile takes the shared in-use lock, parses the header and finds a column store, which the
 * destructor hands back to the engine. Record bytes start at m_headerLength + record *
 * m_recordLength; DecodeField and EncodeFieldValue turn them into values and back. Reads hold
 * kWriteLock shared through ReadGuard; changes hold it exclusively through WriteGuard or
 * WriteSection. A change writes the record bytes first and then the header, where the count or the
 * change counter makes it known.
 */
#include "platform/dbase/Table.h"

#include "platform/dbase/TableFile.h"

#include "platform/base/CodePage.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"
#include "platform/dbase/Charset.h"
#include "platform/dbase/ColumnFile.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Engine.h"
#include "platform/base/SystemError.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dbase {

using namespace detail;

namespace {

// Without the uchar cast a byte from 0x80 up could be sign-extended and fill the higher bits. The
// result has room for 8 bytes.
quint64 BigEndian(const char* p, int n) {
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | uchar(p[i]);
    return v;
}

// Text of a C field: its bytes without the trailing blanks (spaces, or NULs some writers pad with).
qsizetype TrimmedLength(const char* p, qsizetype n) {
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
        --n;
    return n;
}

// The result's type varies: in a column with 0 decimals "  12" gives the integer 12, while "12.5",
// an exponent or a whole number beyond 64 bits gives a double. In a column with decimals "12" is a
// double as well.
QVariant DecodeNumberText(const char* p, int length, int decimals) {
    QByteArray text = QByteArray(p, length).trimmed();
    if (text.isEmpty())
        return {};
    bool ok = false;
    if (decimals == 0 && !text.contains('.') && !text.contains('e') && !text.contains('E')) {
        const qint64 v = text.toLongLong(&ok);
        if (ok)
            return v;
    }
    const double d = text.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return {}; // "*****" overflow marks and other junk read as empty
    return d;
}

} // namespace

namespace detail {

// Opens the table file and takes its "in use" lock: shared for reading and writing records,
// exclusive for rebuilding the file. A pack or a new column elsewhere may replace the file while
// we wait for the lock, so the lock counts only on the file that the path still names. Returns
// whether the file is open for writing (exclusive use needs it).
bool OpenInUse(sc::NativeFile& file, const QString& path, bool exclusive, int timeoutMs) {
    for (int attempt = 0;; ++attempt) {
        const bool writable = file.Open(path, sc::NativeFile::ReadWrite);
        // Without write access the table is opened for reading, except for exclusive use, which
        // fails at once.
        if (!writable && (exclusive || !file.Open(path, sc::NativeFile::ReadOnly)))
            FailAt(path,
                   QCoreApplication::translate("dbase", "tabelul nu poate fi deschis (%1)").arg(file.ErrorString()));
        if (!file.Lock(Table::kInUseLock, 1, exclusive, timeoutMs))
            FailAt(
                path,
                exclusive
                    ? QCoreApplication::translate(
                          "dbase", "tabelul este folosit pe alt calculator; operatia are nevoie de el in exclusivitate")
                    : QCoreApplication::translate("dbase", "tabelul este folosit in exclusivitate pe alt calculator"));
        if (sc::FileIdOfPath(path) == file.Id())
            return writable;
        file.Close();
        if (attempt > 20)
            FailAt(path, QCoreApplication::translate("dbase", "tabelul este inlocuit mereu de alt program"));
    }
}

} // namespace detail

// ---------------------------------------------------------------------------------------------
// Locks

Table::ReadGuard::ReadGuard(Table& t) : m_table(t), m_locked(t.m_writeDepth == 0 && t.m_readDepth == 0) {
    // Only the outermost guard locks, and m_locked is settled at the start, so guards must end in
    // the reverse order of their creation. The depth rises once the lock is held, because a
    // constructor that throws has no destructor run to lower it.
    if (m_locked && !t.m_file.Lock(kWriteLock, 1, false, kDefaultTimeoutMs))
        t.Fail(QCoreApplication::translate("dbase", "tabelul este blocat de alt calculator"));
    ++t.m_readDepth;
}
Table::ReadGuard::~ReadGuard() {
    --m_table.m_readDepth;
    if (m_locked)
        m_table.m_file.Unlock(kWriteLock, 1);
}

namespace {

// Gives up a write lock: back to the shared lock when an outer read still holds the table.
void ReleaseWrite(sc::NativeFile& file, int readDepth) {
    // Unlocking here would leave the outer read without its lock, so the same byte is locked again
    // as shared.
    if (readDepth > 0)
        file.Lock(Table::kWriteLock, 1, false, Table::kDefaultTimeoutMs);
    else
        file.Unlock(Table::kWriteLock, 1);
}

} // namespace

// Covers one change and joins a WriteSection that is already open. It does not raise m_writeDepth,
// so a ReadGuard opened inside it may try to lock kWriteLock itself; Update and MarkDeleted
// therefore read through ReadRecordChecked, which takes no lock.
Table::WriteGuard::WriteGuard(Table& t) : m_table(t), m_locked(t.m_writeDepth == 0) {
    if (!t.m_writable)
        t.Fail(QCoreApplication::translate("dbase", "tabelul poate fi doar citit"));
    if (m_locked && !t.m_file.Lock(kWriteLock, 1, true, kDefaultTimeoutMs))
        t.Fail(QCoreApplication::translate("dbase", "tabelul este blocat de alt calculator"));
}
Table::WriteGuard::~WriteGuard() {
    if (m_locked)
        ReleaseWrite(m_table.m_file, m_table.m_readDepth);
}

// Holds the write lock across several changes, so that no other program gets in between them.
// Sections can be nested: the first takes the lock and the last to end gives it up. The shared
// pointer keeps the table alive until then.
Table::WriteSection::WriteSection(std::shared_ptr<Table> table) : m_table(std::move(table)) {
    Table& t = *m_table;
    if (!t.m_writable)
        t.Fail(QCoreApplication::translate("dbase", "tabelul poate fi doar citit"));
    if (t.m_writeDepth == 0 && !t.m_file.Lock(kWriteLock, 1, true, kDefaultTimeoutMs))
        t.Fail(QCoreApplication::translate("dbase", "tabelul este blocat de alt calculator"));
    ++t.m_writeDepth;
}
Table::WriteSection::~WriteSection() {
    Table& t = *m_table;
    if (--t.m_writeDepth == 0)
        ReleaseWrite(t.m_file, t.m_readDepth);
}

// ---------------------------------------------------------------------------------------------
// Opening

QString Table::ReplacementPath(const QString& path) {
    return path + QStringLiteral(".new");
}

std::shared_ptr<Table> Table::Open(const QString& path, int timeoutMs) {
    return Engine::Default().Open(path, timeoutMs);
}

void Table::OpenFile(const QString& path, int timeoutMs) {
    m_path = path;
    m_writable = OpenInUse(m_file, path, false, timeoutMs);
    // Holding "in use" shared, no pack or new column can be running: a replacement file here is
    // the leftover of one that stopped half way.
    const QString leftover = ReplacementPath(path);
    if (QFileInfo::exists(leftover))
        QFile::remove(leftover);
    // Held to the end, so that no writer changes the header between reading it and judging the
    // stores against it.
    ReadGuard guard(*this);
    ParseHeader();
    const sc::FileId id = m_file.Id();
    // The column store comes from the first source that has one: the store the engine kept for
    // this file, if it still fits; the side file, if the settings turn those on; otherwise a new
    // one. A kept store served an earlier Table object, hence Rebind.
    if (id.valid) {
        std::unique_ptr<ColumnStore> kept = m_engine->TakeKept(id);
        if (kept && kept->Fits(*this)) {
            kept->Rebind(*this);
            m_columns = std::move(kept);
        }
    }
    if (!m_columns && m_engine->Settings().sideFileRecords > 0)
        m_columns = columnfile::Load(*this);
    if (!m_columns)
        m_columns = std::make_unique<ColumnStore>(*this);
    if (id.valid)
        m_columns->AdoptScanned(m_engine->TakeKeptScans(id));
}

Table::Table(Engine& engine) : m_engine(&engine) {}

// The side file is saved before Keep, which takes m_columns away. m_file is still open here, as
// members are destroyed after this body, so its id can be read. m_columns is null when OpenFile
// failed early, and then nothing is kept.
Table::~Table() {
    const quint32 large = m_engine->Settings().sideFileRecords;
    if (m_columns && large > 0 && m_columns->Count() >= large)
        columnfile::Save(*m_columns, m_path);
    const sc::FileId id = m_file.Id();
    if (m_columns && id.valid)
        m_engine->Keep(id, std::move(m_columns));
}

void Table::ParseHeader() {
    const HeaderBytes header = ReadHeader(m_file, m_path);
    const HeaderInfo& info = header.info;
    m_version = info.version;
    m_languageDriver = info.languageDriver;
    m_driverName = info.driverName;
    m_headerLength = info.headerLength;
    m_recordLength = info.recordLength;
    m_fields = info.fields;
    m_recordCount = header.count;
    const int page = CodePageOfLanguageDriver(m_languageDriver, m_driverName);
    m_charset = &Charset::ForCodePage(page ? page : 1250);
}

int Table::Level() const {
    // Looks at the low three bits only: 0x8C gives 4 and so level 7, 0x83 gives 3 and so level 3.
    return (m_version & 0x07) == 4 ? 7 : 3;
}

int Table::CodePage() const {
    return m_charset->CodePage();
}

int Table::FieldIndex(const QString& name) const {
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int Table::FieldIndexOrThrow(const QString& name) const {
    const int i = FieldIndex(name);
    if (i < 0)
        Fail(QCoreApplication::translate("dbase", "nu exista coloana %1").arg(name));
    return i;
}

void Table::Fail(const QString& what) const {
    FailAt(m_path, what);
}

// Reads the count anew, since other programs may have appended. Fields and lengths stay as read at
// the opening: they change when the file is rebuilt, which the shared in-use lock holds off.
quint32 Table::Refresh() {
    ReadGuard guard(*this);
    char h[12];
    if (m_file.ReadAt(0, h, 12) != 12)
        Fail(
            QCoreApplication::translate("dbase", "antetul tabelului nu poate fi citit (%1)").arg(m_file.ErrorString()));
    m_recordCount = EffectiveCount(U32(h + 4), m_file.Size(), m_headerLength, m_recordLength);
    return m_recordCount;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool Table::ReadRecordBytes(quint32 first, quint32 count, char* buffer) const {
    // Widened before multiplying: 3,000,000 records of 1,000 bytes make 3,000,000,000, more than a
    // signed 32-bit number holds. A read cut short by the end of the file counts as a failure.
    const qint64 length = qint64(count) * m_recordLength;
    return m_file.ReadAt(m_headerLength + qint64(first) * m_recordLength, buffer, length) == length;
}

// The caller must hold a lock. A record exists if all its bytes can be read. Numbers start at 0 in
// the code and at 1 in messages.
QByteArray Table::ReadRecordChecked(quint32 record) const {
    QByteArray bytes(m_recordLength, '\0');
    if (!ReadRecordBytes(record, 1, bytes.data()))
        Fail(QCoreApplication::translate("dbase", "inregistrarea %1 nu exista").arg(record + 1));
    return bytes;
}

// The lock covers the read only; decoding works on the copy. A deleted record is returned like the
// others, so callers that must skip it have to pass the pointer. The guard changes the table's
// lock depth, hence the const_cast.
QVariantList Table::ReadRecord(quint32 record, bool* deleted) const {
    QByteArray bytes;
    {
        ReadGuard guard(const_cast<Table&>(*this));
        bytes = ReadRecordChecked(record);
    }
    if (deleted)
        *deleted = bytes[0] == '*';
    QVariantList values;
    values.reserve(m_fields.size());
    for (const Field& f : m_fields)
        values.append(DecodeField(f, bytes.constData() + f.offset));
    return values;
}

QVariant Table::ReadValue(quint32 record, int field) const {
    if (field < 0 || field >= m_fields.size())
        Fail(QCoreApplication::translate("dbase", "nu exista coloana cu numarul %1").arg(field));
    const Field& f = m_fields[field];
    QByteArray bytes(f.length, '\0');
    {
        ReadGuard guard(const_cast<Table&>(*this));
        const qint64 at = m_headerLength + qint64(record) * m_recordLength + f.offset;
        if (m_file.ReadAt(at, bytes.data(), f.length) != f.length)
            Fail(QCoreApplication::translate("dbase", "inregistrarea %1 nu exista").arg(record + 1));
    }
    return DecodeField(f, bytes.constData());
}

QVariant Table::DecodeField(const Field& f, const char* p) const {
    switch (f.type) {
    case 'C':
        return m_charset->Decode(p, TrimmedLength(p, f.length));
    case 'N':
    case 'F':
        return DecodeNumberText(p, f.length, f.decimals);
    case 'D': {
        const QByteArray text = QByteArray(p, f.length).trimmed();
        if (text.size() != 8)
            return {};
        // Eight digits, as every writer stores them, are read directly; anything else goes
        // through the date parser, as before.
        const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
        const auto number = [&](int from, int count) {
            int n = 0;
            for (int i = from; i < from + count; ++i)
                n = n * 10 + (text[i] - '0');
            return n;
        };
        const QDate d = digits ? QDate(number(0, 4), number(4, 2), number(6, 2))
                               : QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd"));
        // QDate refuses days that do not exist, so 20230230 reads as empty.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case 'L':
        // A blank or '?' is neither true nor false and reads as empty.
        switch (*p) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return true;
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return false;
        default:
            return {};
        }
    case 'I':
    case '+': {
        // Level 7 long: big-endian with the sign bit flipped, so that bytes sort as values.
        if (f.length != 4)
            return {};
        const quint32 raw = quint32(BigEndian(p, 4));
        // Four zero bytes mean empty, so the lowest 32-bit value reads as empty too. 80 00 00 05
        // becomes 5 and 7F FF FF FF becomes -1.
        if (raw == 0)
            return {};
        return qint64(qint32(raw ^ 0x80000000u));
    }
    case 'O': {
        // Level 7 double: big-endian; positive values have the sign bit set, negative ones
        // have every bit inverted.
        if (f.length != 8)
            return {};
        quint64 raw = BigEndian(p, 8);
        if (raw == 0)
            return {};
        // BFF0000000000000 has the top bit set and becomes 3FF0000000000000, which is 1.0;
        // 400FFFFFFFFFFFFF is inverted to BFF0000000000000, which is -1.0.
        raw = (raw & 0x8000000000000000ull) ? (raw & 0x7FFFFFFFFFFFFFFFull) : ~raw;
        double d;
        std::memcpy(&d, &raw, 8);
        return d;
    }
    case '@': {
        // Level 7 timestamp: two big-endian longs, the Julian day and the milliseconds of the day.
        if (f.length != 8)
            return {};
        const quint32 day = quint32(BigEndian(p, 4));
        const quint32 ms = quint32(BigEndian(p + 4, 4));
        if (day == 0)
            return {};
        return QDateTime(QDate::fromJulianDay(day), QTime::fromMSecsSinceStartOfDay(int(ms % 86400000u)));
    }
    default: {
        // Memo block numbers: the memo file is not read.
        const QByteArray text = QByteArray(p, f.length).trimmed();
        // Types without a case of their own land here too. Zero, negative or non-numeric text
        // means no block.
        bool ok = false;
        const qint64 block = text.toLongLong(&ok);
        return ok && block > 0 ? QVariant(block) : QVariant();
    }
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

// A value wider than its column is refused whole: cutting it would store another value.
[[noreturn]] static void FailDoesNotFit(const QString& path, const Field& f) {
    FailAt(path,
           QCoreApplication::translate("dbase", "valoarea nu incape in coloana %1 (latimea coloanei: %2 caractere)")
               .arg(f.name, QString::number(f.length)));
}

namespace detail {

void EncodeFieldValue(const Field& f, const QVariant& value, const Charset& chars, char* out, const QString& path) {
    // out must have room for f.length bytes. The blanks go in first, so an empty value is stored
    // as blanks and a shorter one is padded.
    std::memset(out, ' ', size_t(f.length));
    if (!value.isValid() || value.isNull())
        return;
    // An invalid date and a blank text leave a number or date field empty.
    if (f.type != 'C' && ((value.typeId() == QMetaType::QDate && !value.toDate().isValid()) ||
                          (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty())))
        return;
    switch (f.type) {
    case 'C': {
        const QString text = value.toString();
        QByteArray bytes;
        if (chars.CodePage() == 1250)
            bytes = codepage::Encode1250(text);
        else
            chars.Encode(text, &bytes);
        // Trailing blanks are dropped before the width is judged, so "AB  " fits a column of 2.
        bytes.truncate(TrimmedLength(bytes.constData(), bytes.size()));
        if (bytes.size() > f.length)
            FailDoesNotFit(path, f);
        std::memcpy(out, bytes.constData(), size_t(bytes.size()));
        return;
    }
    case 'N':
    case 'F': {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            FailAt(path, QCoreApplication::translate("dbase", "'%1' nu este un numar pentru coloana %2")
                             .arg(value.toString(), f.name));
        QByteArray text;
        // Integers are not formatted from the double, which holds whole numbers exactly only up to
        // 2^53: 9007199254740993 would become 9007199254740992. With 2 decimals, 5 is stored as
        // 5.00.
        if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int ||
            value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::ULongLong) {
            text = QByteArray::number(value.toLongLong());
            if (f.decimals > 0)
                text += '.' + QByteArray(f.decimals, '0');
        } else {
            text = QByteArray::number(d, 'f', f.decimals);
        }
        if (text.size() > f.length)
            FailDoesNotFit(path, f);
        // Numbers are right-aligned: 5.00 in a column of 8 starts at byte 4.
        std::memcpy(out + (f.length - text.size()), text.constData(), size_t(text.size()));
        return;
    }
    case 'D': {
        const QDate d = value.toDate();
        // Years outside 1 to 9999 would not give the 8 digits that DecodeField expects.
        if (!d.isValid() || d.year() < 1 || d.year() > 9999)
            FailAt(path, QCoreApplication::translate("dbase", "'%1' nu este o data pentru coloana %2")
                             .arg(value.toString(), f.name));
        const QByteArray text = d.toString(QStringLiteral("yyyyMMdd")).toLatin1();
        // Tables made elsewhere may define a date narrower than its 8 digits.
        if (text.size() > f.length)
            FailDoesNotFit(path, f);
        std::memcpy(out, text.constData(), size_t(text.size()));
        return;
    }
    case 'L':
        *out = value.toBool() ? 'T' : 'F';
        return;
    default:
        // DecodeField can read long, double, timestamp and memo columns, but a value for them is
        // refused here.
        FailAt(path, QCoreApplication::translate("dbase", "coloana %1 de tipul '%2' nu poate fi scrisa")
                         .arg(f.name, QString(QLatin1Char(f.type))));
    }
}

} // namespace detail

void Table::EncodeField(const Field& field, const QVariant& value, char* out) const {
    EncodeFieldValue(field, value, *m_charset, out, m_path);
}

// Changes only the named columns in a copy of the record: the rest stays blank for AppendMany and
// as stored for Update. An unknown column throws before anything reaches the file. Names that
// differ only in case mean the same field, and the later one in map order wins.
QByteArray Table::EncodeRecord(const QVariantMap& values, QByteArray record) const {
    for (auto it = values.begin(); it != values.end(); ++it) {
        const Field& f = m_fields[FieldIndexOrThrow(it.key())];
        EncodeField(f, it.value(), record.data() + f.offset);
    }
    return record;
}

// One write covers the date in bytes 1 to 3 and the count in bytes 4 to 7. The caller holds the
// write lock.
void Table::WriteHeaderCount(quint32 count) {
    char h[7];
    PutToday(h);
    PutU32(h + 3, count);
    if (!m_file.WriteAt(1, h, 7))
        Fail(
            QCoreApplication::translate("dbase", "antetul tabelului nu poate fi scris (%1)").arg(m_file.ErrorString()));
}

// Updates and deletions leave the record count as it was, so the header notes them here: a counter
// at byte 16 and the last changed record at byte 20. It runs after the record is written and under
// the same write lock, so whoever sees the new counter can read the new bytes.
void Table::BumpChangeCounter(quint32 record) {
    char h[8];
    if (m_file.ReadAt(16, h, 8) != 8)
        Fail(
            QCoreApplication::translate("dbase", "antetul tabelului nu poate fi citit (%1)").arg(m_file.ErrorString()));
    PutU32(h, U32(h) + 1);
    PutU32(h + 4, record);
    char date[3];
    PutToday(date);
    if (!m_file.WriteAt(16, h, 8) || !m_file.WriteAt(1, date, 3))
        Fail(
            QCoreApplication::translate("dbase", "antetul tabelului nu poate fi scris (%1)").arg(m_file.ErrorString()));
    const quint32 large = m_engine->Settings().sideFileRecords;
    if (large > 0 && m_recordCount >= large)
        columnfile::NoteChange(m_path, U32(h), record);
}

quint32 Table::Append(const QVariantMap& values) {
    return AppendMany({values});
}

// Returns the number of the first new record; the others follow it. Rows are encoded before the
// lock is taken, so a bad value fails with nothing written and other programs wait less. An empty
// list adds no record and returns the current count.
quint32 Table::AppendMany(const QList<QVariantMap>& rows) {
    const QByteArray blank(m_recordLength, ' ');
    QByteArray bytes;
    bytes.reserve(qsizetype(rows.size()) * m_recordLength + 1);
    for (const QVariantMap& row : rows)
        bytes += EncodeRecord(row, blank);
    WriteGuard guard(*this);
    char h[12];
    if (m_file.ReadAt(0, h, 12) != 12)
        Fail(
            QCoreApplication::translate("dbase", "antetul tabelului nu poate fi citit (%1)").arg(m_file.ErrorString()));
    // Counted again under the lock, as another program may have appended since the last Refresh.
    const quint32 count = EffectiveCount(U32(h + 4), m_file.Size(), m_headerLength, m_recordLength);
    // New records start right after the last counted one. With a header of 97 bytes and 10 records
    // of 50, at is 597; two rows fill bytes 597 to 696 and the end mark 0x1A goes to 697.
    const qint64 at = m_headerLength + qint64(count) * m_recordLength;
    // The in-use lock sits at offset kInUseLock, so the records must end below it.
    if (at + bytes.size() >= kInUseLock)
        Fail(QCoreApplication::translate("dbase", "tabelul este plin"));
    // The records first, the count after: a reader that reads the old count never sees them,
    // and a process stopped in between leaves the table as it was.
    bytes.append('\x1A');
    if (!m_engine->Files().WriteRecords(m_file, at, bytes.constData(), bytes.size()))
        Fail(QCoreApplication::translate("dbase", "inregistrarea nu poate fi adaugata (%1)").arg(m_file.ErrorString()));
    WriteHeaderCount(count + quint32(rows.size()));
    m_recordCount = count + quint32(rows.size());
    return count;
}

// Reads, changes and writes the record under one lock. Reading it before the lock could put old
// bytes back over a column that another program changed meanwhile.
void Table::Update(quint32 record, const QVariantMap& values) {
    WriteGuard guard(*this);
    const QByteArray updated = EncodeRecord(values, ReadRecordChecked(record));
    if (!m_file.WriteAt(m_headerLength + qint64(record) * m_recordLength, updated.constData(), updated.size()))
        Fail(QCoreApplication::translate("dbase", "inregistrarea %1 nu poate fi modificata (%2)")
                 .arg(record + 1)
                 .arg(m_file.ErrorString()));
    BumpChangeCounter(record);
}

void Table::MarkDeleted(quint32 record) {
    WriteGuard guard(*this);
    // The bytes are not used: the read proves that the record exists, since a write past the end
    // would lengthen the file.
    ReadRecordChecked(record);
    // Only the mark in the first byte changes: the values stay in the file and later records keep
    // their numbers.
    if (!m_file.WriteAt(m_headerLength + qint64(record) * m_recordLength, "*", 1))
        Fail(QCoreApplication::translate("dbase", "inregistrarea %1 nu poate fi stearsa (%2)")
                 .arg(record + 1)
                 .arg(m_file.ErrorString()));
    BumpChangeCounter(record);
}

} // namespace dbase
