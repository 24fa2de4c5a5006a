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

// Streams the records of `source` through `convert` into a new file beside `path`, then renames
// it over `path`. A stop half way leaves the old table whole and a leftover replacement file.
template <class Convert>
void Rebuild(FileLayer& files, ExclusiveFile& source, const QString& path, QByteArray newHeader, int newRecordLength,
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
    // Written with count 0 first; the real count goes in once every record is there.
    PutU32(newHeader.data() + 4, 0);
    PutToday(newHeader.data() + 1);
    if (!out.WriteAt(0, newHeader.constData(), newHeader.size()))
        fail(QCoreApplication::translate("dbase", "nu pot scrie %1 (%2)").arg(Native(replacement), out.ErrorString()));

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
            fail(QCoreApplication::translate("dbase", "tabelul nu poate fi citit (%1)").arg(source.file.ErrorString()));
        buffer.clear();
        for (quint32 i = 0; i < n; ++i) {
            const char* record = in.constData() + qint64(i) * recordLength;
            if (convert(record, buffer))
                ++written;
        }
        if (!files.WriteRecords(out, at, buffer.constData(), buffer.size()))
            fail(QCoreApplication::translate("dbase", "nu pot scrie %1 (%2)")
                     .arg(Native(replacement), out.ErrorString()));
        at += buffer.size();
    }
    if (at != newHeader.size() + qint64(written) * newRecordLength)
        fail(QCoreApplication::translate("dbase", "eroare interna la refacerea tabelului"));
    char tail[4];
    PutU32(tail, written);
    if (!out.WriteAt(at, "\x1A", 1) || !out.WriteAt(4, tail, 4) || !out.Sync())
        fail(QCoreApplication::translate("dbase", "nu pot scrie %1 (%2)").arg(Native(replacement), out.ErrorString()));
    out.Close();
    QString error;
    if (!sc::ReplaceFile(replacement, path, &error)) {
        QFile::remove(replacement);
        FailAt(path, QCoreApplication::translate("dbase", "tabelul nu poate fi inlocuit (%1)").arg(error));
    }
    sc::SyncFolder(QFileInfo(path).absolutePath());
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
    Rebuild(engine.Files(), source, resolved, header, recordLength, [&](const char* record, QByteArray& out) {
        if (record[0] == '*')
            return false;
        out.append(record, recordLength);
        return true;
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
    Rebuild(engine.Files(), source, resolved, header, newLength, [&](const char* record, QByteArray& out) {
        out.append(record, oldLength);
        out.append(encoded);
        return true;
    });
}

} // namespace dbase
