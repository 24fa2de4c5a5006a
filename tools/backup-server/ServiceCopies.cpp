// The commands on an account's stored copies: store one, list them, send one back, delete one.
#include "tools/backup-server/Service.h"

#include "tools/backup-server/Messages.h"
#include "tools/backup-server/Request.h"
#include "tools/backup-server/Store.h"

#include "backup/Archive.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/base/SystemError.h"
#include "platform/dbase/Table.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStorageInfo>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace backupserver {

namespace {

constexpr int kMaxNote = 120;
// Free space on the storage's disk that uploads leave alone: the database, the journal and the
// small requests (sign-in, list, restore) of the customers still have room when the disk fills.
constexpr qint64 kFreeReserve = qint64(64) << 20;

// Days since 30 December 1899, the fraction the time of day (local time).
// Whole seconds: the list shows "HH:mm:ss" rounded to the nearest second (a stored 12:00:00 may
// read back as 11:59:59.99999), so a time kept to the millisecond would show a copy made at
// 10:29:59.6 as stored at 10:30:00.
double DataOra(const QDateTime& when) {
    const double day = double(dates::DayNumber(when.date()));
    return day + (when.time().msecsSinceStartOfDay() / 1000) / 86400.0;
}

// Copies `size` bytes at `offset` of `from` into a new file `to`, in blocks, and flushes it to
// disk; `digest` takes every byte copied.
bool CopyRange(const QString& from, qint64 offset, qint64 size, const QString& to, QCryptographicHash& digest,
               QString* error) {
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !in.seek(offset)) {
        *error = sc::FileErrorText(in);
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        *error = sc::FileErrorText(out);
        return false;
    }
    QByteArray block;
    for (qint64 left = size; left > 0;) {
        block = in.read(qMin<qint64>(left, 1 << 20));
        if (block.isEmpty() || out.write(block) != block.size()) {
            *error = block.isEmpty() ? sc::FileErrorText(in) : sc::FileErrorText(out);
            out.remove();
            return false;
        }
        digest.addData(block);
        left -= block.size();
    }
    if (!out.flush() || ::fsync(out.handle()) != 0) {
        *error = sc::FileErrorText(out);
        out.remove();
        return false;
    }
    return true;
}

// The copy id of "/GET_FILE id" or "/DEL id": a positive decimal number as the list writes it,
// nothing else. "01" names no copy: the client looks for the file under the id it sent, and the
// copy goes out under its own id.
qint64 CopyId(const QString& line) {
    const QString arg = CommandArgument(line);
    for (QChar c : arg)
        if (!c.isDigit() || c.unicode() > 127)
            return 0;
    bool ok = false;
    const qint64 id = arg.toLongLong(&ok);
    return ok && id > 0 && arg == QString::number(id) ? id : 0;
}

// Makes a rename in `folder` survive a crash: the folder's entry is on disk before the copy is
// listed.
bool SyncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

void Service::PutFile(qint64 account, const QString& line, const Request& request, const QString& requestFile,
                      Response& r) {
    const QString note = CommandArgument(line);
    auto refuse = [&r](const QString& text, const char* outcome) {
        r.lines << Msg(text);
        r.outcome = QString::fromLatin1(outcome);
    };
    if (request.attachments.size() != 1)
        return refuse(QStringLiteral("Cererea trebuie sa contina exact o copie a bazei de date."), "refused");
    if (note.isEmpty() || note.size() > kMaxNote)
        return refuse(QStringLiteral("Observatia trebuie sa aiba intre 1 si %1 caractere.").arg(kMaxNote), "refused");
    const RequestAttachment& a = request.attachments.first();
    if (a.size > m_config.maxArchive)
        return refuse(QStringLiteral("Copia este prea mare."), "too-large");
    const QString fullQuota =
        QStringLiteral("Ati atins numarul maxim de copii (%1). Stergeti o copie veche.").arg(m_config.maxCopies);
    const QString fullBytes = QStringLiteral("Nu mai aveti spatiu pe server. Stergeti o copie veche.");
    const QString fullDisk = QStringLiteral("Discul serverului este plin; copia nu a fost pastrata. Incercati mai "
                                            "tarziu.");
    // A first look before the copy is written out; the count that holds is taken with the row.
    const QList<StoredCopy> copies = m_store.Copies(account);
    qint64 used = 0;
    for (const StoredCopy& c : copies)
        used += c.size;
    // Other uploads of the account on their way count as stored: the account cannot pass its
    // quota with sends made at once.
    const qint64 pending = m_inFlightByAccount.value(account);
    if (copies.size() >= m_config.maxCopies)
        return refuse(fullQuota, "quota");
    if (used + pending + a.size > m_config.maxBytes)
        return refuse(fullBytes, "quota");
    if (pending + a.size > 2 * m_config.maxArchive)
        return refuse(QStringLiteral("Se trimit deja alte copii ale contului. Incercati din nou dupa ce se termina."),
                      "busy-account");
    // Until the text part is judged nothing is on disk; then the request and the copy made of it
    // each take the archive's size, and every upload on its way as much again.
    const QStorageInfo disk(m_config.storage);
    const qint64 needed = (request.head ? 2 : 1) * a.size + 2 * m_inFlight;
    if (disk.isValid() && disk.bytesAvailable() - needed < kFreeReserve)
        return refuse(fullDisk, "disk-full");
    if (request.head) {
        r.proceed = true;
        r.account = account;
        r.outcome = QStringLiteral("receiving");
        return;
    }

    const QString part = TempPath(QStringLiteral(".part"));
    r.temporary << part;
    QString error;
    // The note and the archive's bytes name the send: the same archive sent again with another
    // note is a copy of its own.
    QCryptographicHash digest(QCryptographicHash::Sha256);
    digest.addData(note.toUtf8());
    digest.addData(QByteArray(1, '\0'));
    if (!CopyRange(requestFile, a.offset, a.size, part, digest, &error)) {
        QFile::remove(part);
        const QStorageInfo after(m_config.storage);
        if ((after.isValid() && after.bytesAvailable() < a.size) || error == sc::SystemErrorText(ENOSPC) ||
            error == sc::SystemErrorText(EDQUOT))
            return refuse(fullDisk, "disk-full");
        return refuse(QStringLiteral("Copia nu a putut fi scrisa: %1").arg(error), "error");
    }
    QString reason;
    if (!archive::VerifyArchive(part, {}, &reason)) {
        // The reader's reason goes to the log; the client is told in its own language.
        r.lines << Msg(QStringLiteral("Copia trimisa este deteriorata si nu a fost pastrata."));
        r.outcome = QStringLiteral("damaged: ") + reason;
        return;
    }
    const QString hex = QString::fromLatin1(digest.result().toHex());
    // The same archive sent again, because the answer to its first send was lost (a broken link,
    // a service killed between storing and answering): the copy kept then is the answer.
    if (const std::optional<qint64> twin = m_store.CopyWithDigest(account, hex)) {
        r.lines << Msg(QStringLiteral("Copia a fost salvata pe server.")) << QStringLiteral("/STOCAT %1").arg(*twin);
        r.outcome = QStringLiteral("stored-before id=%1").arg(*twin);
        return;
    }
    Store::Quota over = Store::Quota::Within;
    const qint64 id = m_store.BeginCopy(account, DataOra(QDateTime::fromMSecsSinceEpoch(m_clock.NowMs())), note, a.size,
                                        m_config.maxCopies, m_config.maxBytes, &over);
    if (over == Store::Quota::Copies)
        return refuse(fullQuota, "quota");
    if (over == Store::Quota::Bytes)
        return refuse(fullBytes, "quota");
    if (!QFile::rename(part, CopyPath(id)) || !SyncFolder(m_config.storage)) {
        QFile::remove(CopyPath(id));
        m_store.DropCopy(id);
        return refuse(QStringLiteral("Copia nu a putut fi pastrata."), "error");
    }
    m_store.SetCopyDigest(id, account, hex);
    m_store.ConfirmCopy(id);
    r.lines << Msg(QStringLiteral("Copia a fost salvata pe server.")) << QStringLiteral("/STOCAT %1").arg(id);
    r.outcome = QStringLiteral("stored id=%1").arg(id);
}

void Service::GetStoc(qint64 account, Response& r) {
    const QString folder = TempPath(QStringLiteral(".stoc"));
    r.temporary << folder;
    if (!QDir().mkpath(folder))
        throw sc::Error(tr("Nu pot face dosarul %1.").arg(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("Stoc.dbf"));
    dbase::Table::Create(path, {{"IDSTOC", 'N', 10, 0}, {"DATAORA", 'F', 20, 10}, {"OBS", 'C', kMaxNote, 0}});
    QList<QVariantMap> rows;
    for (const StoredCopy& c : m_store.Copies(account))
        rows << QVariantMap{{"IDSTOC", c.id}, {"DATAORA", c.dataOra}, {"OBS", c.obs}};
    if (!rows.isEmpty())
        dbase::Table::Open(path)->AppendMany(rows);
    r.attachments << path;
}

void Service::GetFile(qint64 account, const QString& line, Response& r) {
    const qint64 id = CopyId(line);
    if (id <= 0 || !m_store.Copy(account, id) || !QFileInfo(CopyPath(id)).isFile()) {
        r.lines << Msg(QStringLiteral("Copia ceruta nu exista."));
        r.outcome = QStringLiteral("no-such-copy");
        return;
    }
    r.attachments << CopyPath(id);
}

void Service::Delete(qint64 account, const QString& line, Response& r) {
    const qint64 id = CopyId(line);
    if (id <= 0 || !m_store.Copy(account, id)) {
        r.lines << Msg(QStringLiteral("Copia ceruta nu exista."));
        r.outcome = QStringLiteral("no-such-copy");
        return;
    }
    m_store.DropCopy(id);
    QFile::remove(CopyPath(id));
    r.lines << Msg(QStringLiteral("Copia a fost stearsa."));
    r.outcome = QStringLiteral("deleted id=%1").arg(id);
}

} // namespace backupserver
