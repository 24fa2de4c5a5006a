/*
 * Keeps attached documents on disk in step with the register's EXTENSIE field and its journal.
 * Attaching checks the file name and the record, copies the source into an uncommitted
 * replacement, then, inside one write section, journals, updates EXTENSIE and commits the file.
 * Viewing copies the stored file out to a temporary name, and a change of year moves it and
 * journals both places. The helpers in the unnamed namespaces do the copying and record lookup and
 * report most failures as sc::Error with Romanian text, so callers need few checks of their own.
 */
#include "register/Attachments.h"

#include "core/Folders.h"
#include "platform/base/CodePage.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "platform/base/SystemError.h"
#include "store/ScanFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <vector>

namespace attachments {

namespace {

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Copies everything from `in` to `out` in blocks; false when a read or a write fails.
bool CopyAll(QFile& in, QIODevice& out, qint64 blockSize) {
    // With 64 KiB blocks a 150000-byte file goes through as 65536, 65536 and 18928 bytes, then a
    // read of 0 ends the loop.
    std::vector<char> block(static_cast<size_t>(blockSize));
    for (;;) {
        const qint64 got = in.read(block.data(), blockSize);
        if (got < 0)
            return false;
        // A read of 0 bytes is success only at the end of the file; a source that stops giving
        // data earlier counts as a failed copy.
        if (got == 0)
            return in.atEnd();
        // A short write is a failure too; going on would leave a hole in the copy.
        if (out.write(block.data(), got) != got)
            return false;
    }
}

// Expects `in` named but not yet open. A folder is refused with the same message as a missing
// file.
void OpenSource(QFile& in) {
    const QFileInfo info(in.fileName());
    if (!info.exists() || info.isDir())
        throw sc::Error(
            QCoreApplication::translate("attachments", "Fisierul \"%1\" nu exista.").arg(Native(in.fileName())));
    if (!in.open(QIODevice::ReadOnly))
        throw sc::Error(QCoreApplication::translate("attachments", "Fisierul \"%1\" nu poate fi citit: %2")
                            .arg(Native(in.fileName()), sc::FileErrorText(in)));
}

// Opens dest's replacement (a fresh file beside it, put in place by commit) and copies source into
// it whole; throws sc::Error, and the replacement is dropped when `out` goes uncommitted.
void CopyToReplacement(QFile& in, QSaveFile& out) {
    if (!out.open(QIODevice::WriteOnly))
        throw sc::Error(QCoreApplication::translate("attachments", "Fisierul \"%1\" nu poate fi scris: %2")
                            .arg(Native(out.fileName()), sc::FileErrorText(out)));
    if (!CopyAll(in, out, 64 * 1024)) {
        // The reason is read before cancelWriting, which sets an error of its own on `out`. The
        // source's error comes first; when it has none, the failure is put down to the writing
        // side.
        const QString why = in.error() != QFileDevice::NoError ? sc::FileErrorText(in) : sc::FileErrorText(out);
        out.cancelWriting();
        throw sc::Error(QCoreApplication::translate("attachments", "Copierea fisierului \"%1\" a esuat: %2")
                            .arg(Native(in.fileName()), why));
    }
}

// Gives the first matching record, or -1 when there is none. The number holds only under the lock
// the caller has; once that is released, the record must be looked up again, as AttachDocument
// does.
qint64 FindRecord(dbase::Table& table, qint64 idregis) {
    const std::vector<quint32> records = dbase::Query().Equals(QStringLiteral("IDREGIS"), idregis).Run(table);
    return records.empty() ? -1 : qint64(records.front());
}

bool InTable(const QString& tablePath, qint64 idregis) {
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(tablePath);
    bool found = false;
    // The table is shared with other stations, so the lookup runs under a read lock. The answer
    // can be out of date as soon as the lock is gone.
    table->WithReadLock([&] { found = FindRecord(*table, idregis) >= 0; });
    return found;
}

} // namespace

QString ScansFolder(const Folders& folders) {
    return scanfiles::ScansFolder(folders);
}

QString ScanFileLocation(const Folders& folders, const QString& idregis, const QDate& date) {
    return scanfiles::ScanFileLocation(folders, idregis, date);
}

QString ScanFilePath(const Folders& folders, const QString& idregis, const QDate& date) {
    const QString path = ScanFileLocation(folders, idregis, date);
    const QString folder = QFileInfo(path).path();
    // mkpath also succeeds when the folder is already there, so a second document of the same year
    // passes. The isDir test confirms that a folder really stands at that path.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw sc::Error(
            QCoreApplication::translate("attachments", "Folderul \"%1\" nu poate fi creat.").arg(Native(folder)));
    return path;
}

QString ExtensionOf(const QString& path) {
    // Only the file name is searched, so a dot in a folder name does not count: "a.b/act" gives an
    // empty extension, "act.2024.pdf" gives ".pdf" and "act." gives "." alone.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot);
}

// Tests length, then characters, then code page, and returns the first problem found. An empty
// extension passes here; AttachProblem is the one that refuses it.
QString ExtensionProblem(const QString& extension) {
    // The dot counts towards the limit: ".xhtml" has 6 characters and passes, ".config" has 7 and
    // is refused.
    if (extension.size() > kMaxExtension)
        return QCoreApplication::translate("attachments",
                                           "Extensia \"%1\" are mai mult de %2 caractere (cu punct cu tot)!\r"
                                           "Redenumiti fisierul cu o extensie mai scurta.")
            .arg(extension, QString::number(kMaxExtension));
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : extension)
        if (c.unicode() < 0x20 || forbidden.contains(c))
            return QCoreApplication::translate("attachments",
                                               "Extensia \"%1\" contine caractere nepermise intr-un nume de fisier!")
                .arg(extension);
    // The extension must survive the round trip through code page 1250 unchanged; otherwise the
    // text read back from the table would differ from the one chosen.
    if (codepage::Decode1250(codepage::Encode1250(extension)) != extension)
        return QCoreApplication::translate("attachments", "Extensia \"%1\" contine caractere care nu pot fi memorate!")
            .arg(extension);
    return QString();
}

QString AttachProblem(const QString& path) {
    const QString extension = ExtensionOf(path);
    // A size of 1 is a name ending in a bare dot, such as "act.", which is treated like a name
    // with no dot.
    if (extension.size() <= 1)
        return QCoreApplication::translate("attachments",
                                           "Fisierul \"%1\" nu are extensie!\r"
                                           "Redenumiti fisierul cu extensia tipului sau (de exemplu .pdf).")
            .arg(QFileInfo(path).fileName());
    return ExtensionProblem(extension);
}

void StoreDocument(const QString& source, const QString& dest) {
    QFile in(source);
    OpenSource(in);
    // QSaveFile writes a fresh file in dest's folder and renames it over dest on commit.
    QSaveFile out(dest);
    // A failed copy throws here, before commit, so dest is still the old document.
    CopyToReplacement(in, out);
    if (!out.commit())
        throw sc::Error(QCoreApplication::translate("attachments", "Copierea fisierului \"%1\" in \"%2\" a esuat: %3")
                            .arg(Native(source), Native(dest), sc::FileErrorText(out)));
}

QString ViewingCopy(const Folders& folders, const QString& stored, const QString& extension) {
    // The extension becomes part of a file name below, so it is checked again here even though it
    // was checked when attached.
    const QString problem = ExtensionProblem(extension);
    if (!problem.isEmpty())
        throw sc::Error(problem);
    QFile in(stored);
    OpenSource(in);
    const QString name = folderops::NewTempFileName(folders, QStringLiteral("Temp"), extension);
    if (name.isEmpty())
        throw sc::Error(
            QCoreApplication::translate("attachments", "Nu am gasit un nume liber pentru copia temporara in \"%1\".")
                .arg(Native(folders.temp + QStringLiteral("/TmpRA"))));
    QFile out(name);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw sc::Error(QCoreApplication::translate("attachments", "Fisierul \"%1\" nu poate fi scris: %2")
                            .arg(Native(name), sc::FileErrorText(out)));
    // flush brings out a failure of data still in the buffer; close returns nothing and would let
    // it pass unnoticed.
    if (!CopyAll(in, out, 1000) || !out.flush()) {
        // Taken before close, which can reset the error. The file is then closed before removal,
        // since Windows does not normally delete an open file.
        const QString why = in.error() != QFileDevice::NoError ? sc::FileErrorText(in) : sc::FileErrorText(out);
        out.close();
        QFile::remove(name);
        throw sc::Error(QCoreApplication::translate("attachments", "Copierea fisierului \"%1\" a esuat: %2")
                            .arg(Native(stored), why));
    }
    out.close();
    return name;
}

bool SetExtension(const QString& tablePath, qint64 idregis, const QString& extension, const journal::Author& author) {
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(tablePath);
    dbase::Table::WriteSection section(table);
    const qint64 record = FindRecord(*table, idregis);
    // Nothing has been written yet, neither journal nor table, so the caller can treat false as no
    // change.
    if (record < 0)
        return false;
    const QVariantMap values{{QStringLiteral("EXTENSIE"), extension}};
    // The journal row comes before Update because Differences compares the new value with the one
    // still in the table; after the update there would be no difference to find.
    journal::Record(table, author, idregis,
                    extension.isEmpty() ? journal::Operation::Detach : journal::Operation::Attach,
                    journal::Differences(*table, quint32(record), values));
    table->Update(quint32(record), {{QStringLiteral("EXTENSIE"), extension}});
    return true;
}

AttachOutcome AttachDocument(const Folders& folders, const QString& tablePath, qint64 idregis, const QDate& date,
                             const QString& source, const journal::Author& author) {
    const QString problem = AttachProblem(source);
    if (!problem.isEmpty())
        throw sc::Error(problem);
    // An early check that spares creating the year subfolder and copying a large file for a
    // registration already deleted. It does not replace the lookup under the write lock below,
    // because the record can go while the copy runs.
    if (!InTable(tablePath, idregis))
        return AttachOutcome::RegistrationGone;
    const QString dest = ScanFilePath(folders, QString::number(idregis), date);
    QFile in(source);
    OpenSource(in);
    // Until commit the copy is a fresh file beside dest; an uncommitted QSaveFile removes it.
    QSaveFile out(dest);
    CopyToReplacement(in, out);
    // The source is fully read, so it is not held open while waiting for the register's write
    // section.
    in.close();

    // The record and the file change under one write lock, so no station sees the new extension
    // with the old document, and the old extension is put back when the document cannot be placed.
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(tablePath);
    dbase::Table::WriteSection section(table);
    const qint64 record = FindRecord(*table, idregis);
    if (record < 0) {
        out.cancelWriting();
        return AttachOutcome::RegistrationGone;
    }
    // The old value serves twice: as the journal's text when the extension stays the same, and as
    // the value put back if commit fails.
    const QVariant before =
        table->ReadRecord(quint32(record)).value(table->FieldIndexOrThrow(QStringLiteral("EXTENSIE")));
    const QVariantMap values{{QStringLiteral("EXTENSIE"), ExtensionOf(source)}};
    // A document replaced by one of the same extension changes no column, but is still an attach.
    QList<journal::Change> changes = journal::Differences(*table, quint32(record), values);
    // Replacing one .pdf with another gives an empty list; the added entry has ".pdf" as both old
    // and new value, so the attach still has a change to record.
    if (changes.isEmpty())
        changes.append({QStringLiteral("EXTENSIE"), journal::ValueText(before), journal::ValueText(before)});
    journal::Record(table, author, idregis, journal::Operation::Attach, changes);
    // If this throws, `out` is destroyed uncommitted and the earlier document stays in place.
    // Committing first would risk a new document under the old extension.
    table->Update(quint32(record), values);
    if (!out.commit()) {
        const QString why = sc::FileErrorText(out);
        table->Update(quint32(record), {{QStringLiteral("EXTENSIE"), before}});
        throw sc::Error(QCoreApplication::translate("attachments", "Copierea fisierului \"%1\" in \"%2\" a esuat: %3")
                            .arg(Native(source), Native(dest), why));
    }
    return AttachOutcome::Attached;
}

namespace {

// The row of a document moved with its registration into another year's subfolder. Written once
// the file is in its new place, under the register's write section like every journal row.
void RecordMove(const Folders& folders, const QString& tablePath, qint64 idregis, const QString& from,
                const QString& to, const journal::Author& author) {
    // The table path is optional in MoveScanToYear; without it the file moves and no journal row
    // is written.
    if (tablePath.isEmpty())
        return;
    const QDir scans(ScansFolder(folders));
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(tablePath);
    dbase::Table::WriteSection section(table);
    // For registration 15 moved from 2023 to 2024 the row holds "2023/Scan15" and "2024/Scan15",
    // which stay meaningful if the scans folder itself is relocated.
    journal::Record(table, author, idregis, journal::Operation::MoveYear,
                    {{QStringLiteral("FISIER"), scans.relativeFilePath(from), scans.relativeFilePath(to)}});
}

} // namespace

bool MoveScanToYear(const Folders& folders, qint64 idregis, const QDate& oldDate, const QDate& newDate,
                    const QString& tablePath, const journal::Author& author) {
    // The year alone picks the subfolder, so a change from March to November 2023 needs no move.
    if (!oldDate.isValid() || !newDate.isValid() || oldDate.year() == newDate.year())
        return false;
    const QString id = QString::number(idregis);
    const QString from = ScanFileLocation(folders, id, oldDate);
    // Tested before ScanFilePath, which creates folders, so a registration without a document
    // leaves no empty year subfolder behind.
    if (!QFileInfo(from).isFile())
        return false;
    const QString to = ScanFilePath(folders, id, newDate);
    QString error;
    if (sc::ReplaceFile(from, to, &error)) {
        RecordMove(folders, tablePath, idregis, from, to, author);
        return true;
    }
    // A year subfolder on another volume: copy whole, then drop the old file.
    try {
        StoreDocument(from, to);
    } catch (const sc::Error& e) {
        // Wraps the copy's error in a message naming both places, so the clerk sees which move
        // failed as well as why.
        throw sc::Error(
            QCoreApplication::translate("attachments", "Documentul atasat nu a putut fi mutat din \"%1\" in \"%2\": %3")
                .arg(Native(from), Native(to), e.Message()));
    }
    // The old file goes only after StoreDocument has committed the new one; in the other order a
    // failed copy would lose the document.
    QFile::remove(from);
    RecordMove(folders, tablePath, idregis, from, to, author);
    return true;
}

} // namespace attachments
