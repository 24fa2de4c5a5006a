#include "platform/dbase/Table.h"

#include "platform/base/CodePage.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"
#include "platform/dbase/Charset.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Testing.h"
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

#include <cmath>
#include <cstring>

namespace dbase {

namespace testing {
int g_stopRebuildAfterRecords = -1;
int g_decodePartRecords = 0;
} // namespace testing

namespace {

quint16 U16(const char* p) {
    return quint16(uchar(p[0]) | (uchar(p[1]) << 8));
}
quint32 U32(const char* p) {
    return quint32(uchar(p[0])) | (quint32(uchar(p[1])) << 8) | (quint32(uchar(p[2])) << 16) |
           (quint32(uchar(p[3])) << 24);
}
void PutU16(char* p, quint16 v) {
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}
void PutU32(char* p, quint32 v) {
    for (int i = 0; i < 4; ++i)
        p[i] = char((v >> (8 * i)) & 0xFF);
}
quint64 BigEndian(const char* p, int n) {
    quint64 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | uchar(p[i]);
    return v;
}
void PutToday(char* p) {
    const QDate today = QDate::currentDate();
    p[0] = char(today.year() - 1900);
    p[1] = char(today.month());
    p[2] = char(today.day());
}

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void FailAt(const QString& path, const QString& what) {
    throw sc::Error(Native(path) + QStringLiteral(": ") + what);
}

bool KnownType(char t, int level) {
    switch (t) {
    case 'C':
    case 'N':
    case 'F':
    case 'D':
    case 'L':
    case 'M':
    case 'B':
    case 'G':
        return true;
    case 'I':
    case 'O':
    case '@':
    case '+':
        return level == 7;
    default:
        return false;
    }
}

quint32 EffectiveCount(quint32 headerCount, qint64 fileSize, int headerLength, int recordLength) {
    if (fileSize <= headerLength || recordLength <= 0)
        return 0;
    const qint64 room = (fileSize - headerLength) / recordLength;
    return quint32(qMin<qint64>(headerCount, room));
}

// Text of a C field: its bytes without the trailing blanks (spaces, or NULs some writers pad with).
qsizetype TrimmedLength(const char* p, qsizetype n) {
    while (n > 0 && (p[n - 1] == ' ' || p[n - 1] == '\0'))
        --n;
    return n;
}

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

// The shared objects of the tables this process has open, by file identity.
QMutex g_openMutex;
QHash<QString, std::weak_ptr<Table>>& OpenTables() {
    static QHash<QString, std::weak_ptr<Table>> tables;
    return tables;
}
QString IdKey(const sc::FileId& id) {
    return QString::number(id.volume) + QLatin1Char(':') + QString::number(id.index);
}

// The decoded columns of tables closed lately, by file identity, newest last: a window that is
// closed and opened again finds them if the file is still the same one (see ColumnStore::Fits).
constexpr int kKeptStores = 2;
QMutex g_keptMutex;
std::vector<std::pair<QString, std::unique_ptr<ColumnStore>>>& KeptStores() {
    static std::vector<std::pair<QString, std::unique_ptr<ColumnStore>>> kept;
    return kept;
}
std::unique_ptr<ColumnStore> TakeKept(const QString& key) {
    QMutexLocker lock(&g_keptMutex);
    auto& kept = KeptStores();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->first == key) {
            std::unique_ptr<ColumnStore> store = std::move(it->second);
            kept.erase(it);
            return store;
        }
    }
    return nullptr;
}

// The distinct values that scans found in tables closed lately with nothing decoded (a lookup
// list fills itself from a table it opens and closes again), by file identity, newest last.
std::vector<std::pair<QString, std::map<int, ColumnStore::ScannedValues>>>& KeptScans() {
    static std::vector<std::pair<QString, std::map<int, ColumnStore::ScannedValues>>> kept;
    return kept;
}
std::map<int, ColumnStore::ScannedValues> TakeKeptScans(const QString& key) {
    QMutexLocker lock(&g_keptMutex);
    auto& kept = KeptScans();
    for (auto it = kept.begin(); it != kept.end(); ++it) {
        if (it->first == key) {
            std::map<int, ColumnStore::ScannedValues> scanned = std::move(it->second);
            kept.erase(it);
            return scanned;
        }
    }
    return {};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Header

HeaderInfo ParseHeaderBytes(const QByteArray& header, qint64 fileSize, const QString& path) {
    if (header.size() < 32 || fileSize < 32)
        FailAt(path, QStringLiteral("nu este un tabel dBase (fisierul este prea scurt)"));
    const char* h = header.constData();
    HeaderInfo info;
    info.version = uchar(h[0]);
    const int family = info.version & 0x07;
    if (family != 3 && family != 4)
        FailAt(path, QStringLiteral("nu este un tabel dBase (octetul de versiune 0x%1)")
                         .arg(info.version, 2, 16, QLatin1Char('0')));
    const int level = family == 4 ? 7 : 3;
    const int descSize = level == 7 ? 48 : 32;
    const int first = level == 7 ? 68 : 32;
    info.recordCount = U32(h + 4);
    info.headerLength = U16(h + 8);
    info.recordLength = U16(h + 10);
    info.languageDriver = uchar(h[29]);
    if (level == 7 && header.size() >= 64)
        info.driverName = header.mid(32, 32);
    if (info.headerLength < first + descSize)
        FailAt(
            path,
            QStringLiteral("nu este un tabel dBase (lungimea antetului, %1, este prea mica)").arg(info.headerLength));
    if (info.headerLength > fileSize)
        FailAt(path, QStringLiteral("tabel deteriorat (lungimea antetului, %1, depaseste sfarsitul fisierului)")
                         .arg(info.headerLength));
    if (header.size() < info.headerLength)
        FailAt(path, QStringLiteral("tabel deteriorat (antetul este trunchiat)"));
    if (info.recordLength < 2)
        FailAt(path, QStringLiteral("tabel deteriorat (lungimea inregistrarii: %1)").arg(info.recordLength));

    int pos = first;
    int offset = 1;
    QSet<QString> names;
    while (pos < info.headerLength && h[pos] != '\x0D') {
        if (pos + descSize > info.headerLength)
            FailAt(path, QStringLiteral("tabel deteriorat (descrierile coloanelor depasesc antetul)"));
        const char* d = h + pos;
        Field f;
        const int nameMax = level == 7 ? 32 : 11;
        int nameLen = 0;
        while (nameLen < nameMax && d[nameLen] != '\0')
            ++nameLen;
        f.name = QString::fromLatin1(d, nameLen).trimmed().toUpper();
        f.type = level == 7 ? d[32] : d[11];
        f.length = uchar(level == 7 ? d[33] : d[16]);
        f.decimals = uchar(level == 7 ? d[34] : d[17]);
        f.offset = offset;
        if (f.name.isEmpty())
            FailAt(path, QStringLiteral("tabel deteriorat (o coloana fara nume)"));
        if (!KnownType(f.type, level))
            FailAt(path, QStringLiteral("tipul '%1' al coloanei %2 nu este cunoscut")
                             .arg(QString(QLatin1Char(f.type >= 32 && f.type < 127 ? f.type : '?')), f.name));
        if (f.length == 0)
            FailAt(path, QStringLiteral("tabel deteriorat (coloana %1 are lungimea 0)").arg(f.name));
        if (names.contains(f.name))
            FailAt(path, QStringLiteral("tabel deteriorat (coloana %1 apare de doua ori)").arg(f.name));
        names.insert(f.name);
        offset += f.length;
        info.fields.append(f);
        pos += descSize;
    }
    if (info.fields.isEmpty())
        FailAt(path, QStringLiteral("nu este un tabel dBase (nu are coloane)"));
    if (pos >= info.headerLength && !(pos == info.headerLength && level == 3))
        FailAt(path, QStringLiteral("tabel deteriorat (descrierile coloanelor nu au sfarsit)"));
    info.terminatorOffset = pos;
    if (offset != info.recordLength)
        FailAt(path,
               QStringLiteral("tabel deteriorat (lungimea inregistrarii, %1, nu se potriveste cu cea a coloanelor, %2)")
                   .arg(info.recordLength)
                   .arg(offset));
    return info;
}

namespace {

// Opens the table file and takes its "in use" lock: shared for reading and writing records,
// exclusive for rebuilding the file. A pack or a new column elsewhere may replace the file while
// we wait for the lock, so the lock counts only on the file that the path still names. Returns
// whether the file is open for writing (exclusive use needs it).
bool OpenInUse(sc::NativeFile& file, const QString& path, bool exclusive, int timeoutMs) {
    for (int attempt = 0;; ++attempt) {
        const bool writable = file.Open(path, sc::NativeFile::ReadWrite);
        if (!writable && (exclusive || !file.Open(path, sc::NativeFile::ReadOnly)))
            FailAt(path, QStringLiteral("tabelul nu poate fi deschis (%1)").arg(file.ErrorString()));
        if (!file.Lock(Table::kInUseLock, 1, exclusive, timeoutMs))
            FailAt(path, exclusive
                             ? QStringLiteral(
                                   "tabelul este folosit pe alt calculator; operatia are nevoie de el in exclusivitate")
                             : QStringLiteral("tabelul este folosit in exclusivitate pe alt calculator"));
        if (sc::FileIdOfPath(path) == file.Id())
            return writable;
        file.Close();
        if (attempt > 20)
            FailAt(path, QStringLiteral("tabelul este inlocuit mereu de alt program"));
    }
}

// The header of an open table file, parsed, and the number of complete records it holds.
struct HeaderBytes {
    QByteArray bytes;
    HeaderInfo info;
    quint32 count = 0;
};

HeaderBytes ReadHeader(const sc::NativeFile& file, const QString& path) {
    const qint64 size = file.Size();
    QByteArray first(32, '\0');
    if (size < 32 || file.ReadAt(0, first.data(), 32) != 32)
        FailAt(path, QStringLiteral("nu este un tabel dBase (fisierul este prea scurt)"));
    HeaderBytes header;
    header.bytes = QByteArray(qMin<qint64>(qMax(32, int(U16(first.constData() + 8))), size), '\0');
    if (file.ReadAt(0, header.bytes.data(), header.bytes.size()) != header.bytes.size())
        FailAt(path, QStringLiteral("antetul tabelului nu poate fi citit (%1)").arg(file.ErrorString()));
    header.info = ParseHeaderBytes(header.bytes, size, path);
    header.count = EffectiveCount(header.info.recordCount, size, header.info.headerLength, header.info.recordLength);
    return header;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Locks

Table::ReadGuard::ReadGuard(Table& t) : m_table(t), m_locked(t.m_writeDepth == 0 && t.m_readDepth == 0) {
    if (m_locked && !t.m_file.Lock(kWriteLock, 1, false, kDefaultTimeoutMs))
        t.Fail(QStringLiteral("tabelul este blocat de alt calculator"));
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
    if (readDepth > 0)
        file.Lock(Table::kWriteLock, 1, false, Table::kDefaultTimeoutMs);
    else
        file.Unlock(Table::kWriteLock, 1);
}

} // namespace

Table::WriteGuard::WriteGuard(Table& t) : m_table(t), m_locked(t.m_writeDepth == 0) {
    if (!t.m_writable)
        t.Fail(QStringLiteral("tabelul poate fi doar citit"));
    if (m_locked && !t.m_file.Lock(kWriteLock, 1, true, kDefaultTimeoutMs))
        t.Fail(QStringLiteral("tabelul este blocat de alt calculator"));
}
Table::WriteGuard::~WriteGuard() {
    if (m_locked)
        ReleaseWrite(m_table.m_file, m_table.m_readDepth);
}

Table::WriteSection::WriteSection(std::shared_ptr<Table> table) : m_table(std::move(table)) {
    Table& t = *m_table;
    if (!t.m_writable)
        t.Fail(QStringLiteral("tabelul poate fi doar citit"));
    if (t.m_writeDepth == 0 && !t.m_file.Lock(kWriteLock, 1, true, kDefaultTimeoutMs))
        t.Fail(QStringLiteral("tabelul este blocat de alt calculator"));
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
    const QString resolved = filenames::ResolvePath(path);
    if (!QFileInfo(resolved).isFile())
        FailAt(resolved, QStringLiteral("tabelul nu exista"));
    QMutexLocker lock(&g_openMutex);
    const sc::FileId id = sc::FileIdOfPath(resolved);
    if (id.valid) {
        if (auto existing = OpenTables().value(IdKey(id)).lock())
            return existing;
    }
    auto& tables = OpenTables();
    for (auto it = tables.begin(); it != tables.end();)
        it = it.value().expired() ? tables.erase(it) : std::next(it);
    std::shared_ptr<Table> table(new Table);
    table->OpenFile(resolved, timeoutMs);
    tables.insert(IdKey(table->m_file.Id()), table);
    return table;
}

void Table::OpenFile(const QString& path, int timeoutMs) {
    m_path = path;
    m_writable = OpenInUse(m_file, path, false, timeoutMs);
    // Holding "in use" shared, no pack or new column can be running: a replacement file here is
    // the leftover of one that stopped half way.
    const QString leftover = ReplacementPath(path);
    if (QFileInfo::exists(leftover))
        QFile::remove(leftover);
    ReadGuard guard(*this);
    ParseHeader();
    const sc::FileId id = m_file.Id();
    if (id.valid) {
        std::unique_ptr<ColumnStore> kept = TakeKept(IdKey(id));
        if (kept && kept->Fits(*this)) {
            kept->Rebind(*this);
            m_columns = std::move(kept);
        }
    }
    if (!m_columns)
        m_columns = std::make_unique<ColumnStore>(*this);
    if (id.valid)
        m_columns->AdoptScanned(TakeKeptScans(IdKey(id)));
}

Table::~Table() {
    const sc::FileId id = m_file.Id();
    if (!m_columns || !id.valid)
        return;
    QMutexLocker lock(&g_keptMutex);
    const QString key = IdKey(id);
    if (m_columns->Count() == 0) {
        std::map<int, ColumnStore::ScannedValues> scanned = m_columns->TakeScanned();
        if (scanned.empty())
            return;
        auto& kept = KeptScans();
        std::erase_if(kept, [&](const auto& entry) { return entry.first == key; });
        if (int(kept.size()) >= kKeptStores)
            kept.erase(kept.begin());
        kept.emplace_back(key, std::move(scanned));
        return;
    }
    auto& kept = KeptStores();
    std::erase_if(kept, [&](const auto& entry) { return entry.first == key; });
    if (int(kept.size()) >= kKeptStores)
        kept.erase(kept.begin());
    kept.emplace_back(key, std::move(m_columns));
}

void DropKeptColumns() {
    QMutexLocker lock(&g_keptMutex);
    KeptStores().clear();
    KeptScans().clear();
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
        Fail(QStringLiteral("nu exista coloana %1").arg(name));
    return i;
}

void Table::Fail(const QString& what) const {
    FailAt(m_path, what);
}

quint32 Table::Refresh() {
    ReadGuard guard(*this);
    char h[12];
    if (m_file.ReadAt(0, h, 12) != 12)
        Fail(QStringLiteral("antetul tabelului nu poate fi citit (%1)").arg(m_file.ErrorString()));
    m_recordCount = EffectiveCount(U32(h + 4), m_file.Size(), m_headerLength, m_recordLength);
    return m_recordCount;
}

// ---------------------------------------------------------------------------------------------
// Reading

bool Table::ReadRecordBytes(quint32 first, quint32 count, char* buffer) const {
    const qint64 length = qint64(count) * m_recordLength;
    return m_file.ReadAt(m_headerLength + qint64(first) * m_recordLength, buffer, length) == length;
}

QByteArray Table::ReadRecordChecked(quint32 record) const {
    QByteArray bytes(m_recordLength, '\0');
    if (!ReadRecordBytes(record, 1, bytes.data()))
        Fail(QStringLiteral("inregistrarea %1 nu exista").arg(record + 1));
    return bytes;
}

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
        Fail(QStringLiteral("nu exista coloana cu numarul %1").arg(field));
    const Field& f = m_fields[field];
    QByteArray bytes(f.length, '\0');
    {
        ReadGuard guard(const_cast<Table&>(*this));
        const qint64 at = m_headerLength + qint64(record) * m_recordLength + f.offset;
        if (m_file.ReadAt(at, bytes.data(), f.length) != f.length)
            Fail(QStringLiteral("inregistrarea %1 nu exista").arg(record + 1));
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
        const QDate d = QDate::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd"));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case 'L':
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
    FailAt(
        path,
        QStringLiteral("valoarea nu incape in coloana %1 (latimea coloanei: %2 caractere)").arg(f.name).arg(f.length));
}

static void EncodeFieldValue(const Field& f, const QVariant& value, const Charset& chars, char* out,
                             const QString& path) {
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
            FailAt(path, QStringLiteral("'%1' nu este un numar pentru coloana %2").arg(value.toString(), f.name));
        QByteArray text;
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
        std::memcpy(out + (f.length - text.size()), text.constData(), size_t(text.size()));
        return;
    }
    case 'D': {
        const QDate d = value.toDate();
        if (!d.isValid() || d.year() < 1 || d.year() > 9999)
            FailAt(path, QStringLiteral("'%1' nu este o data pentru coloana %2").arg(value.toString(), f.name));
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
        FailAt(path,
               QStringLiteral("coloana %1 de tipul '%2' nu poate fi scrisa").arg(f.name, QString(QLatin1Char(f.type))));
    }
}

void Table::EncodeField(const Field& field, const QVariant& value, char* out) const {
    EncodeFieldValue(field, value, *m_charset, out, m_path);
}

QByteArray Table::EncodeRecord(const QVariantMap& values, QByteArray record) const {
    for (auto it = values.begin(); it != values.end(); ++it) {
        const Field& f = m_fields[FieldIndexOrThrow(it.key())];
        EncodeField(f, it.value(), record.data() + f.offset);
    }
    return record;
}

void Table::WriteHeaderCount(quint32 count) {
    char h[7];
    PutToday(h);
    PutU32(h + 3, count);
    if (!m_file.WriteAt(1, h, 7))
        Fail(QStringLiteral("antetul tabelului nu poate fi scris (%1)").arg(m_file.ErrorString()));
}

void Table::BumpChangeCounter(quint32 record) {
    char h[8];
    if (m_file.ReadAt(16, h, 8) != 8)
        Fail(QStringLiteral("antetul tabelului nu poate fi citit (%1)").arg(m_file.ErrorString()));
    PutU32(h, U32(h) + 1);
    PutU32(h + 4, record);
    char date[3];
    PutToday(date);
    if (!m_file.WriteAt(16, h, 8) || !m_file.WriteAt(1, date, 3))
        Fail(QStringLiteral("antetul tabelului nu poate fi scris (%1)").arg(m_file.ErrorString()));
}

quint32 Table::Append(const QVariantMap& values) {
    return AppendMany({values});
}

quint32 Table::AppendMany(const QList<QVariantMap>& rows) {
    const QByteArray blank(m_recordLength, ' ');
    QByteArray bytes;
    bytes.reserve(qsizetype(rows.size()) * m_recordLength + 1);
    for (const QVariantMap& row : rows)
        bytes += EncodeRecord(row, blank);
    WriteGuard guard(*this);
    char h[12];
    if (m_file.ReadAt(0, h, 12) != 12)
        Fail(QStringLiteral("antetul tabelului nu poate fi citit (%1)").arg(m_file.ErrorString()));
    const quint32 count = EffectiveCount(U32(h + 4), m_file.Size(), m_headerLength, m_recordLength);
    const qint64 at = m_headerLength + qint64(count) * m_recordLength;
    if (at + bytes.size() >= kInUseLock)
        Fail(QStringLiteral("tabelul este plin"));
    // The records first, the count after: a reader that reads the old count never sees them,
    // and a process stopped in between leaves the table as it was.
    bytes.append('\x1A');
    if (!m_file.WriteAt(at, bytes.constData(), bytes.size()))
        Fail(QStringLiteral("inregistrarea nu poate fi adaugata (%1)").arg(m_file.ErrorString()));
    WriteHeaderCount(count + quint32(rows.size()));
    m_recordCount = count + quint32(rows.size());
    return count;
}

void Table::Update(quint32 record, const QVariantMap& values) {
    WriteGuard guard(*this);
    const QByteArray updated = EncodeRecord(values, ReadRecordChecked(record));
    if (!m_file.WriteAt(m_headerLength + qint64(record) * m_recordLength, updated.constData(), updated.size()))
        Fail(QStringLiteral("inregistrarea %1 nu poate fi modificata (%2)").arg(record + 1).arg(m_file.ErrorString()));
    BumpChangeCounter(record);
}

void Table::MarkDeleted(quint32 record) {
    WriteGuard guard(*this);
    ReadRecordChecked(record);
    if (!m_file.WriteAt(m_headerLength + qint64(record) * m_recordLength, "*", 1))
        Fail(QStringLiteral("inregistrarea %1 nu poate fi stearsa (%2)").arg(record + 1).arg(m_file.ErrorString()));
    BumpChangeCounter(record);
}

// ---------------------------------------------------------------------------------------------
// Creating, packing, adding a column

static void CheckColumn(const ColumnDef& c, const QString& path) {
    static const QRegularExpression name(QStringLiteral("^[A-Z_][A-Z0-9_]{0,9}$"));
    if (!name.match(c.name.toUpper()).hasMatch())
        FailAt(path, QStringLiteral("numele de coloana '%1' nu este permis").arg(c.name));
    bool ok = false;
    switch (c.type) {
    case 'C':
        ok = c.length >= 1 && c.length <= 254 && c.decimals == 0;
        break;
    case 'N':
    case 'F':
        ok = c.length >= 1 && c.length <= 20 && c.decimals >= 0 && (c.decimals == 0 || c.decimals <= c.length - 2);
        break;
    case 'D':
        ok = c.length == 8 || c.length == 0;
        break;
    case 'L':
        ok = c.length == 1 || c.length == 0;
        break;
    default:
        break;
    }
    if (!ok)
        FailAt(path, QStringLiteral("definitia coloanei %1 nu este permisa (%2 %3,%4)")
                         .arg(c.name, QString(QLatin1Char(c.type)))
                         .arg(c.length)
                         .arg(c.decimals));
}

static int LengthOf(const ColumnDef& c) {
    return c.type == 'D' ? 8 : c.type == 'L' ? 1 : c.length;
}

static QByteArray Descriptor32(const ColumnDef& c) {
    QByteArray d(32, '\0');
    const QByteArray name = c.name.toUpper().toLatin1();
    std::memcpy(d.data(), name.constData(), size_t(name.size()));
    d[11] = c.type;
    d[16] = char(LengthOf(c));
    d[17] = char(c.decimals);
    return d;
}

void Table::Create(const QString& path, const QList<ColumnDef>& columns) {
    if (columns.isEmpty() || columns.size() > 255)
        FailAt(path, QStringLiteral("un tabel are intre 1 si 255 de coloane"));
    QSet<QString> names;
    int recordLength = 1;
    for (const ColumnDef& c : columns) {
        CheckColumn(c, path);
        if (names.contains(c.name.toUpper()))
            FailAt(path, QStringLiteral("coloana %1 apare de doua ori").arg(c.name));
        names.insert(c.name.toUpper());
        recordLength += LengthOf(c);
    }
    if (recordLength > 0xFFFF)
        FailAt(path, QStringLiteral("inregistrarea este prea lunga"));
    const int headerLength = 32 + 32 * int(columns.size()) + 1;
    QByteArray bytes(32, '\0');
    bytes[0] = '\x03';
    PutToday(bytes.data() + 1);
    PutU16(bytes.data() + 8, quint16(headerLength));
    PutU16(bytes.data() + 10, quint16(recordLength));
    bytes[29] = char(0xC8); // language driver: code page 1250
    for (const ColumnDef& c : columns)
        bytes += Descriptor32(c);
    bytes += '\x0D';
    bytes += '\x1A';

    if (filenames::FileExists(path))
        FailAt(path, QStringLiteral("tabelul exista deja"));
    // Written whole under a temporary name, then renamed into place without replacing anything:
    // another station never opens a half-written header, and of two stations creating at once
    // one wins.
    const QString temporary = path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    // The scratch is held locked until it is in place or gone: a start-up that finds it unheld
    // knows that its writer died and removes it.
    sc::NativeFile file;
    if (!file.Open(temporary, sc::NativeFile::CreateTruncate))
        FailAt(path, QStringLiteral("tabelul nu poate fi creat (%1)").arg(file.ErrorString()));
    if (!file.TryLock(filenames::kCreationScratchLock, 1, true)) {
        // Another writer of the same process number on another station holds it: its file.
        file.Close();
        FailAt(path, QStringLiteral("tabelul nu poate fi creat (%1 este in lucru)").arg(Native(temporary)));
    }
    if (!file.WriteAt(0, bytes.constData(), bytes.size())) {
        const QString error = file.ErrorString();
        file.Close();
        QFile::remove(temporary);
        FailAt(path, QStringLiteral("tabelul nu poate fi creat (%1)").arg(error));
    }
    const bool placed = sc::RenameNoReplace(temporary, path);
    if (!placed)
        QFile::remove(temporary);
    file.Close();
    if (!placed) {
        if (QFileInfo::exists(path))
            FailAt(path, QStringLiteral("tabelul exista deja"));
        FailAt(path, QStringLiteral("tabelul nu poate fi creat"));
    }
}

namespace {

// Exclusive use of a table file for rebuilding it beside itself.
struct ExclusiveFile : HeaderBytes {
    sc::NativeFile file;

    ExclusiveFile(const QString& path, int timeoutMs) {
        OpenInUse(file, path, true, timeoutMs);
        static_cast<HeaderBytes&>(*this) = ReadHeader(file, path);
    }
};

// Streams the records of `source` through `convert` into a new file beside `path`, then renames
// it over `path`. A stop half way leaves the old table whole and a leftover replacement file.
template <class Convert>
void Rebuild(ExclusiveFile& source, const QString& path, QByteArray newHeader, int newRecordLength, Convert&& convert) {
    const QString replacement = Table::ReplacementPath(path);
    QFile::remove(replacement);
    sc::NativeFile out;
    if (!out.Open(replacement, sc::NativeFile::CreateTruncate))
        FailAt(path, QStringLiteral("nu pot crea %1 (%2)").arg(Native(replacement), out.ErrorString()));
    auto fail = [&](const QString& what) {
        out.Close();
        QFile::remove(replacement);
        FailAt(path, what);
    };
    // Written with count 0 first; the real count goes in once every record is there.
    PutU32(newHeader.data() + 4, 0);
    PutToday(newHeader.data() + 1);
    if (!out.WriteAt(0, newHeader.constData(), newHeader.size()))
        fail(QStringLiteral("nu pot scrie %1 (%2)").arg(Native(replacement), out.ErrorString()));

    const int recordLength = source.info.recordLength;
    const quint32 chunk = quint32(qMax(1, (4 << 20) / recordLength));
    QByteArray in(qsizetype(chunk) * recordLength, '\0');
    QByteArray buffer;
    qint64 at = newHeader.size();
    quint32 written = 0;
    for (quint32 first = 0; first < source.count; first += chunk) {
        const quint32 n = qMin(chunk, source.count - first);
        const qint64 length = qint64(n) * recordLength;
        if (source.file.ReadAt(source.info.headerLength + qint64(first) * recordLength, in.data(), length) != length)
            fail(QStringLiteral("tabelul nu poate fi citit (%1)").arg(source.file.ErrorString()));
        buffer.clear();
        for (quint32 i = 0; i < n; ++i) {
            const char* record = in.constData() + qint64(i) * recordLength;
            if (testing::g_stopRebuildAfterRecords >= 0 && written == quint32(testing::g_stopRebuildAfterRecords)) {
                out.WriteAt(at, buffer.constData(), buffer.size());
                testing::g_stopRebuildAfterRecords = -1;
                throw testing::SimulatedCrash();
            }
            if (convert(record, buffer))
                ++written;
        }
        if (!out.WriteAt(at, buffer.constData(), buffer.size()))
            fail(QStringLiteral("nu pot scrie %1 (%2)").arg(Native(replacement), out.ErrorString()));
        at += buffer.size();
    }
    if (at != newHeader.size() + qint64(written) * newRecordLength)
        fail(QStringLiteral("eroare interna la refacerea tabelului"));
    char tail[4];
    PutU32(tail, written);
    if (!out.WriteAt(at, "\x1A", 1) || !out.WriteAt(4, tail, 4) || !out.Sync())
        fail(QStringLiteral("nu pot scrie %1 (%2)").arg(Native(replacement), out.ErrorString()));
    out.Close();
    QString error;
    if (!sc::ReplaceFile(replacement, path, &error)) {
        QFile::remove(replacement);
        FailAt(path, QStringLiteral("tabelul nu poate fi inlocuit (%1)").arg(error));
    }
    sc::SyncFolder(QFileInfo(path).absolutePath());
}

} // namespace

void Table::Pack(const QString& path, int timeoutMs) {
    const QString resolved = filenames::ResolvePath(path);
    if (!QFileInfo(resolved).isFile())
        FailAt(resolved, QStringLiteral("tabelul nu exista"));
    ExclusiveFile source(resolved, timeoutMs);
    const int recordLength = source.info.recordLength;
    QByteArray header = source.bytes.left(source.info.headerLength);
    PutU32(header.data() + 16, U32(header.constData() + 16) + 1);
    Rebuild(source, resolved, header, recordLength, [&](const char* record, QByteArray& out) {
        if (record[0] == '*')
            return false;
        out.append(record, recordLength);
        return true;
    });
}

void Table::AddColumn(const QString& path, const ColumnDef& column, const QVariant& value, int timeoutMs) {
    const QString resolved = filenames::ResolvePath(path);
    if (!QFileInfo(resolved).isFile())
        FailAt(resolved, QStringLiteral("tabelul nu exista"));
    CheckColumn(column, resolved);
    ExclusiveFile source(resolved, timeoutMs);
    for (const Field& f : source.info.fields) {
        if (f.name.compare(column.name, Qt::CaseInsensitive) == 0)
            FailAt(resolved, QStringLiteral("coloana %1 exista deja").arg(column.name));
    }
    const int level = (source.info.version & 0x07) == 4 ? 7 : 3;
    const int added = LengthOf(column);
    const int oldLength = source.info.recordLength;
    const int newLength = oldLength + added;
    if (newLength > 0xFFFF || source.info.fields.size() >= (level == 7 ? 1024 : 255))
        FailAt(resolved, QStringLiteral("tabelul nu mai poate primi o coloana"));

    QByteArray descriptor = Descriptor32(column);
    if (level == 7) {
        // 48 bytes: name 0..31, type 32, length 33, decimals 34.
        QByteArray d(48, '\0');
        const QByteArray name = column.name.toUpper().toLatin1();
        std::memcpy(d.data(), name.constData(), size_t(name.size()));
        d[32] = column.type;
        d[33] = char(added);
        d[34] = char(column.decimals);
        descriptor = d;
    }
    // The new descriptor goes before the 0x0D; whatever follows it (level 7 field properties)
    // moves along unchanged.
    QByteArray header = source.bytes.left(source.info.headerLength);
    header.insert(source.info.terminatorOffset, descriptor);
    if (header.size() > 0xFFFF)
        FailAt(resolved, QStringLiteral("tabelul nu mai poate primi o coloana"));
    PutU16(header.data() + 8, quint16(header.size()));
    PutU16(header.data() + 10, quint16(newLength));
    PutU32(header.data() + 16, U32(header.constData() + 16) + 1);

    Field field;
    field.name = column.name.toUpper();
    field.type = column.type;
    field.length = added;
    field.decimals = column.decimals;
    const int page = CodePageOfLanguageDriver(source.info.languageDriver, source.info.driverName);
    QByteArray encoded(added, ' ');
    EncodeFieldValue(field, value, Charset::ForCodePage(page ? page : 1250), encoded.data(), resolved);
    Rebuild(source, resolved, header, newLength, [&](const char* record, QByteArray& out) {
        out.append(record, oldLength);
        out.append(encoded);
        return true;
    });
}

} // namespace dbase
