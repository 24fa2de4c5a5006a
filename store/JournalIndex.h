// The side file of a journal volume (REGISJUR.IDS beside REGISJUR.DBF): the IDREGIS of each of the
// volume's records in record order, so that listing one registration reads 8 bytes a row instead
// of the whole row. It is a shortcut only, never the truth: a reader uses no more of it than it can
// check against the volume, and reads the records it does not cover from the volume itself.
//
// Layout (little-endian): "SCJRID01", the volume's header length and record length (4 bytes
// each), a fingerprint of the volume's first record (8), the number of records covered (8), a
// running checksum of the covered identifiers (8); then one 8-byte identifier per record. The
// entries are written before the count and checksum that cover them, so a writer stopped half way
// leaves entries that nothing vouches for, never a count without its entries.
//
// Written only under the volume's exclusive write lock, read under its shared one.
#pragma once

#include <QString>

#include <vector>

namespace dbase {
class Table;
}

namespace journal {

// The side file of a volume.
QString IndexPath(const QString& volumePath);

// The identifiers the side file vouches for, at most the volume's first `count` records: none
// when it is missing, damaged, or made for another file than this volume.
std::vector<qint64> LoadIndex(const QString& indexPath, const dbase::Table& volume, quint32 count);

// Extends `ids` (the identifiers of the volume's first records) up to `count` records, decoded
// from the volume itself. Throws sc::Error when the volume cannot be read.
void DecodeIds(const dbase::Table& volume, quint32 count, std::vector<qint64>* ids);

// Brings the side file in step with the volume's first `count` records after the append of record
// count - 1, whose identifier is `lastId`: the common case writes one entry, a side file that is
// behind is caught up, one ahead of the volume (an older copy of the volume beside a newer side
// file) is cut back, and a missing or damaged one is made again. The identifiers not written yet
// come from `known` (those of the volume's records, when the caller has them all) or else from
// the volume. Caller holds the volume's write lock. Failures are ignored: the side file is never
// needed.
void UpdateIndex(const QString& indexPath, const dbase::Table& volume, quint32 count, qint64 lastId,
                 const std::vector<qint64>* known = nullptr);

// Writes the side file afresh for the volume's records, whose identifiers are `ids` (all of them).
// Caller holds the volume's write lock. Failures are ignored.
void WriteIndex(const QString& indexPath, const dbase::Table& volume, const std::vector<qint64>& ids);

} // namespace journal
