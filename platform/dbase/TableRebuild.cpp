#include "platform/dbase/TableFile.h"

#include "platform/base/CodePage.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"
#include "platform/dbase/Charset.h"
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

#include <cmath>
#include <cstring>
#include <vector>

namespace dbase {

using namespace detail;

static void CheckColumn(const ColumnDef& c, const QString& path) {
    static const QRegularExpression name(QStringLiteral("^[A-Z_][A-Z0-9_]{0,9}$"));
    if (!name.match(c.name.toUpper()).hasMatch())
        FailAt(path, QCoreApplication::translate("dbase", "numele de coloana '%1' nu este permis").arg(c.name));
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
        FailAt(path,
               QCoreApplication::translate("dbase", "definitia coloanei %1 nu este permisa (%2 %3,%4)")
                   .arg(c.name, QString(QLatin1Char(c.type)), QString::number(c.length), QString::number(c.decimals)));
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
        FailAt(path, QCoreApplication::translate("dbase", "un tabel are intre 1 si 255 de coloane"));
    QSet<QString> names;
    int recordLength = 1;
    for (const ColumnDef& c : columns) {
        CheckColumn(c, path);
        if (names.contains(c.name.toUpper()))
            FailAt(path, QCoreApplication::translate("dbase", "coloana %1 apare de doua ori").arg(c.name));
        names.insert(c.name.toUpper());
        recordLength += LengthOf(c);
    }
    if (recordLength > 0xFFFF)
        FailAt(path, QCoreApplication::translate("dbase", "inregistrarea este prea lunga"));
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
        FailAt(path, QCoreApplication::translate("dbase", "tabelul exista deja"));
    // Written whole under a temporary name, then renamed into place without replacing anything:
    // another station never opens a half-written header, and of two stations creating at once
    // one wins.
    const QString temporary = path + QStringLiteral(".%1.tmp").arg(QCoreApplication::applicationPid());
    // The scratch is held locked until it is in place or gone: a start-up that finds it unheld
    // knows that its writer died and removes it.
    sc::NativeFile file;
    if (!file.Open(temporary, sc::NativeFile::CreateTruncate))
        FailAt(path, QCoreApplication::translate("dbase", "tabelul nu poate fi creat (%1)").arg(file.ErrorString()));
    if (!file.TryLock(filenames::kCreationScratchLock, 1, true)) {
        // Another writer of the same process number on another station holds it: its file.
        file.Close();
        FailAt(path, QCoreApplication::translate("dbase", "tabelul nu poate fi creat (%1 este in lucru)")
                         .arg(Native(temporary)));
    }
    if (!file.WriteAt(0, bytes.constData(), bytes.size())) {
        const QString error = file.ErrorString();
        file.Close();
        QFile::remove(temporary);
        FailAt(path, QCoreApplication::translate("dbase", "tabelul nu poate fi creat (%1)").arg(error));
    }
    const bool placed = sc::RenameNoReplace(temporary, path);
    if (!placed)
        QFile::remove(temporary);
    file.Close();
    if (!placed) {
        if (QFileInfo::exists(path))
            FailAt(path, QCoreApplication::translate("dbase", "tabelul exista deja"));
        FailAt(path, QCoreApplication::translate("dbase", "tabelul nu poate fi creat"));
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

// Writes the replacement file's records in the order they come, in writes that end on the
// file's multiples of kWrite (the page cache then takes whole pages): pieces of 64 KiB and more
// are written from where they lie, shorter ones gathered in a buffer of its own. A pack thus
// writes the runs of live records between the deleted ones without copying them in memory. No
// write is longer than kWrite: on writes of several MiB the system backs the new file's cache
// with large pages, and finding those took five times as long as the copy itself on a virtual
// machine whose free memory goes back to its host.
class RecordSink {
public:
    static constexpr qint64 kWrite = 512 << 10;
    static constexpr qint64 kDirect = 64 << 10;

    RecordSink(FileLayer& files, sc::NativeFile& out, qint64 at) : m_files(files), m_out(out), m_at(at) {
        m_pending.reserve(size_t(kWrite));
    }

    bool Put(const char* data, qint64 length) {
        while (length > 0) {
            const qint64 take = qMin(length, kWrite - End() % kWrite);
            if (take >= kDirect) {
                if (!Flush() || !m_files.WriteRecords(m_out, m_at, data, take))
                    return false;
                m_at += take;
            } else {
                m_pending.insert(m_pending.end(), data, data + take);
                if (End() % kWrite == 0 && !Flush())
                    return false;
            }
            data += take;
            length -= take;
        }
        return true;
    }

    bool Flush() {
        if (m_pending.empty())
            return true;
        if (!m_files.WriteRecords(m_out, m_at, m_pending.data(), qint64(m_pending.size())))
            return false;
        m_at += qint64(m_pending.size());
        m_pending.clear(); // keeps its memory
        return true;
    }

    // Where the next byte goes, once flushed.
    qint64 End() const { return m_at + qint64(m_pending.size()); }

private:
    FileLayer& m_files;
    sc::NativeFile& m_out;
    qint64 m_at;
    std::vector<char> m_pending;
};

// Streams the records of `source` through `convert`, a block at a time, into a new file beside
// `path`, then renames it over `path`. A stop half way leaves the old table whole and a leftover
// replacement file. `convert(in, n, sink)` puts the new records of the `n` records at `in` into
// the sink and returns how many it put, or -1 when the sink refused.
template <class Convert>
void Rebuild(Engine& engine, ExclusiveFile& source, const QString& path, QByteArray newHeader, int newRecordLength,
             Convert&& convert) {
    const QString replacement = Table::ReplacementPath(path);
    QFile::remove(replacement);
    sc::NativeFile out;
    if (!out.Open(replacement, sc::NativeFile::CreateTruncate))
        FailAt(path,
               QCoreApplication::translate("dbase", "nu pot crea %1 (%2)").arg(Native(replacement), out.ErrorString()));
    auto fail = [&](const QString& what) {
        out.Close();
        QFile::remove(replacement);
        FailAt(path, what);
    };
    auto failWrite = [&] {
        fail(QCoreApplication::translate("dbase", "nu pot scrie %1 (%2)").arg(Native(replacement), out.ErrorString()));
    };
    // Written with count 0 first; the real count goes in once every record is there.
    PutU32(newHeader.data() + 4, 0);
    PutToday(newHeader.data() + 1);
    if (!out.WriteAt(0, newHeader.constData(), newHeader.size()))
        failWrite();

    // Blocks of 512 KiB, each written as soon as it is read, while its bytes are still in the
    // core's cache. The buffer is allocated once: one made afresh for every block costs a page
    // fault per page.
    const int recordLength = source.info.recordLength;
    const quint32 chunk = quint32(qMax<qint64>(1, RecordSink::kWrite / recordLength));
    std::vector<char> in(size_t(qMin<quint64>(chunk, source.count)) * size_t(recordLength));
    RecordSink sink(engine.Files(), out, newHeader.size());
    quint32 written = 0;
    for (quint32 first = 0; first < source.count; first += chunk) {
        const quint32 n = qMin(chunk, source.count - first);
        const qint64 length = qint64(n) * recordLength;
        if (source.file.ReadAt(source.info.headerLength + qint64(first) * recordLength, in.data(), length) != length)
            fail(QCoreApplication::translate("dbase", "tabelul nu poate fi citit (%1)").arg(source.file.ErrorString()));
        const qint64 put = convert(static_cast<const char*>(in.data()), n, sink);
        if (put < 0)
            failWrite();
        written += quint32(put);
    }
    if (!sink.Flush())
        failWrite();
    const qint64 at = sink.End();
    if (at != newHeader.size() + qint64(written) * newRecordLength)
        fail(QCoreApplication::translate("dbase", "eroare interna la refacerea tabelului"));
    char tail[4];
    PutU32(tail, written);
    if (!out.WriteAt(at, "\x1A", 1) || !out.WriteAt(4, tail, 4) || !out.Sync())
        failWrite();
    out.Close();
    QString error;
    if (!sc::ReplaceFile(replacement, path, &error)) {
        QFile::remove(replacement);
        FailAt(path, QCoreApplication::translate("dbase", "tabelul nu poate fi inlocuit (%1)").arg(error));
    }
    sc::SyncFolder(QFileInfo(path).absolutePath());
    // The old file is gone from the folder; whoever waits for its lock finds the new one.
    source.file.Unlock(Table::kInUseLock, 1);
    engine.CloseLater(std::move(source.file));
}

} // namespace

void Table::Pack(const QString& path, int timeoutMs) {
    Pack(Engine::Default(), path, timeoutMs);
}

void Table::AddColumn(const QString& path, const ColumnDef& column, const QVariant& value, int timeoutMs) {
    AddColumn(Engine::Default(), path, column, value, timeoutMs);
}

void Table::Pack(Engine& engine, const QString& path, int timeoutMs) {
    const QString resolved = filenames::ResolvePath(path);
    if (!QFileInfo(resolved).isFile())
        FailAt(resolved, QCoreApplication::translate("dbase", "tabelul nu exista"));
    ExclusiveFile source(resolved, timeoutMs);
    const int recordLength = source.info.recordLength;
    QByteArray header = source.bytes.left(source.info.headerLength);
    PutU32(header.data() + 16, U32(header.constData() + 16) + 1);
    // The live records go out in runs between the deleted ones.
    Rebuild(engine, source, resolved, header, recordLength, [&](const char* in, quint32 n, RecordSink& sink) -> qint64 {
        quint32 kept = 0;
        for (quint32 i = 0; i < n;) {
            const quint32 from = i;
            while (i < n && in[qint64(i) * recordLength] != '*')
                ++i;
            if (i > from && !sink.Put(in + qint64(from) * recordLength, qint64(i - from) * recordLength))
                return -1;
            kept += i - from;
            while (i < n && in[qint64(i) * recordLength] == '*')
                ++i;
        }
        return kept;
    });
}

void Table::AddColumn(Engine& engine, const QString& path, const ColumnDef& column, const QVariant& value,
                      int timeoutMs) {
    const QString resolved = filenames::ResolvePath(path);
    if (!QFileInfo(resolved).isFile())
        FailAt(resolved, QCoreApplication::translate("dbase", "tabelul nu exista"));
    CheckColumn(column, resolved);
    ExclusiveFile source(resolved, timeoutMs);
    for (const Field& f : source.info.fields) {
        if (f.name.compare(column.name, Qt::CaseInsensitive) == 0)
            FailAt(resolved, QCoreApplication::translate("dbase", "coloana %1 exista deja").arg(column.name));
    }
    const int level = (source.info.version & 0x07) == 4 ? 7 : 3;
    const int added = LengthOf(column);
    const int oldLength = source.info.recordLength;
    const int newLength = oldLength + added;
    if (newLength > 0xFFFF || source.info.fields.size() >= (level == 7 ? 1024 : 255))
        FailAt(resolved, QCoreApplication::translate("dbase", "tabelul nu mai poate primi o coloana"));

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
        FailAt(resolved, QCoreApplication::translate("dbase", "tabelul nu mai poate primi o coloana"));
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
    Rebuild(engine, source, resolved, header, newLength, [&](const char* in, quint32 n, RecordSink& sink) {
        for (quint32 i = 0; i < n; ++i) {
            if (!sink.Put(in + qint64(i) * oldLength, oldLength) || !sink.Put(encoded.constData(), added))
                return qint64(-1);
        }
        return qint64(n);
    });
}

} // namespace dbase
