/*
 * Runs a query and holds its rows as record numbers, in one of two forms told apart by whether
 * m_order is set. Without it, m_records lists the record numbers in row order. With it, the result
 * is compact: m_order is a shared list of records, m_bits marks the places of it that are in the
 * result, and m_blockRanks counts the rows ahead of each block. PlaceOf and RowOfPlace convert
 * between rows and places. Row and Value read field values from the table when asked, so they show
 * changes made after the query.
 */
#include "platform/dbase/Query.h"

#include "platform/base/Error.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/QueryParts.h"
#include "platform/dbase/Table.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

namespace dbase {

using namespace detail;

namespace {

// One bit per record.
class RecordBits {
public:
    // Rounds up: 65 records take two words. Set and Test check no range, so r must be below count.
    explicit RecordBits(quint32 count) : m_words((size_t(count) + 63) / 64, 0) {}
    void Set(quint32 r) { m_words[r >> 6] |= quint64(1) << (r & 63); }
    bool Test(quint32 r) const { return (m_words[r >> 6] >> (r & 63)) & 1; }
    const std::vector<quint64>& Words() const { return m_words; }

private:
    std::vector<quint64> m_words;
};

} // namespace

ResultSet::ResultSet(std::shared_ptr<Table> table, Query query) : m_table(std::move(table)), m_query(std::move(query)) {
    Reopen();
}

namespace {
constexpr size_t kWordsPerBlock = 8; // 512 places
}

// Builds the result in locals and swaps it in at the end, so an error thrown by the query leaves
// the previous rows in place.
void ResultSet::Reopen() {
    if (!m_table)
        throw sc::Error(QStringLiteral("the result set has no table"));
    std::vector<quint32> records;
    std::shared_ptr<const std::vector<quint32>> order;
    std::vector<quint64> bits;
    m_query.RunInto(*m_table, true, records, order, bits);
    std::vector<quint32> blockRanks;
    qsizetype count = qsizetype(records.size());
    if (order) {
        blockRanks.reserve(bits.size() / kWordsPerBlock + 2);
        quint32 rows = 0;
        // With 20 words, ranks are stored before words 0, 8 and 16 and the total is added last:
        // four entries. The total is also the row count, as a compact result has no record list to
        // count.
        for (size_t w = 0; w < bits.size(); ++w) {
            if (w % kWordsPerBlock == 0)
                blockRanks.push_back(rows);
            rows += quint32(std::popcount(bits[w]));
        }
        blockRanks.push_back(rows);
        count = rows;
    }
    m_records.swap(records);
    m_order = std::move(order);
    m_bits.swap(bits);
    m_blockRanks.swap(blockRanks);
    m_count = count;
    m_lastRow = m_lastPlace = -1;
}

// clear() alone would keep the memory, hence shrink_to_fit. Table and query stay, so Reopen can
// fill the result again.
void ResultSet::Close() {
    m_records.clear();
    m_records.shrink_to_fit();
    m_order.reset();
    m_bits.clear();
    m_bits.shrink_to_fit();
    m_blockRanks.clear();
    m_blockRanks.shrink_to_fit();
    m_count = 0;
    m_lastRow = m_lastPlace = -1;
}

// The place in the kept order of a compact result's row.
qsizetype ResultSet::PlaceOf(qsizetype row) const {
    // The row must be from 0 to m_count - 1, as RecordNumber checks; the word loop below has no
    // other stop at the end of m_bits. The remembered pair changes even though the method is
    // const, so threads sharing one object need a lock.
    if (row == m_lastRow)
        return m_lastPlace;
    size_t word;
    quint64 bitsLeft;
    qsizetype skip;
    if (m_lastRow >= 0 && row > m_lastRow && row - m_lastRow <= 64) {
        // Onwards from the last row: the bits after its place.
        word = size_t(m_lastPlace) / 64;
        const unsigned bit = unsigned(m_lastPlace % 64);
        // A shift by 64 is undefined, so a last place at bit 63 leaves nothing of its word and the
        // loop goes on to the next.
        bitsLeft = bit == 63 ? 0 : m_bits[word] & (~quint64(0) << (bit + 1));
        skip = row - m_lastRow - 1;
    } else {
        // The block that holds the row, then its words.
        const auto block = std::upper_bound(m_blockRanks.begin(), m_blockRanks.end(), quint32(row)) - 1;
        // Blocks without rows repeat a rank, and stepping back from upper_bound lands on the last
        // of them: with ranks 0, 5, 5, 9, row 5 starts in block 2 with nothing to skip.
        word = size_t(block - m_blockRanks.begin()) * kWordsPerBlock;
        bitsLeft = m_bits[word];
        skip = row - qsizetype(*block);
    }
    for (;;) {
        const int ones = std::popcount(bitsLeft);
        if (skip < ones)
            break;
        skip -= ones;
        bitsLeft = m_bits[++word];
    }
    // Drops the lowest set bit for each row still to skip: bits 10110 with skip 1 leave 10100, so
    // the row is at bit 2.
    for (; skip > 0; --skip)
        bitsLeft &= bitsLeft - 1;
    m_lastRow = row;
    m_lastPlace = qsizetype(word * 64 + size_t(std::countr_zero(bitsLeft)));
    return m_lastPlace;
}

qsizetype ResultSet::RowOfPlace(size_t place) const {
    const size_t word = place / 64;
    const quint64 bit = quint64(1) << (place % 64);
    if (!(m_bits[word] & bit))
        return -1;
    // Place 700 is bit 60 of word 10: the rank of block 1, plus the set bits of words 8 and 9,
    // plus those below bit 60.
    qsizetype row = m_blockRanks[word / kWordsPerBlock];
    for (size_t w = word - word % kWordsPerBlock; w < word; ++w)
        row += std::popcount(m_bits[w]);
    return row + std::popcount(m_bits[word] & (bit - 1));
}

quint32 ResultSet::RecordNumber(qsizetype row) const {
    if (row < 0 || row >= m_count)
        throw std::out_of_range("ResultSet::RecordNumber: no such row");
    if (!m_order)
        return m_records[size_t(row)];
    return (*m_order)[size_t(PlaceOf(row))];
}

// A linear search in both forms. A record can be in the shared order and yet not in the result;
// RowOfPlace then gives -1.
qsizetype ResultSet::RowOfRecord(quint32 record) const {
    if (!m_order) {
        const auto at = std::find(m_records.begin(), m_records.end(), record);
        return at == m_records.end() ? -1 : qsizetype(at - m_records.begin());
    }
    const auto at = std::find(m_order->begin(), m_order->end(), record);
    return at == m_order->end() ? -1 : RowOfPlace(size_t(at - m_order->begin()));
}

std::vector<quint32> ResultSet::Records() const {
    if (!m_order)
        return m_records;
    std::vector<quint32> out;
    out.reserve(size_t(m_count));
    for (size_t w = 0; w < m_bits.size(); ++w) {
        for (quint64 b = m_bits[w]; b; b &= b - 1)
            out.push_back((*m_order)[w * 64 + size_t(std::countr_zero(b))]);
    }
    return out;
}

size_t ResultSet::HeldBytes() const {
    return m_records.capacity() * sizeof(quint32) + m_bits.capacity() * sizeof(quint64) +
           m_blockRanks.capacity() * sizeof(quint32);
}

QVariantList ResultSet::Row(qsizetype row) const {
    return m_table->ReadRecord(RecordNumber(row));
}

QVariant ResultSet::Value(qsizetype row, const QString& column) const {
    return m_table->ReadValue(RecordNumber(row), m_table->FieldIndexOrThrow(column));
}

qsizetype ResultSet::Find(const QString& column, const QVariant& value) const {
    const int field = m_table->FieldIndexOrThrow(column);
    bool ok = false;
    ColumnStore::KindOf(m_table->Fields()[field].type, &ok);
    if (!ok) {
        for (qsizetype i = 0; i < Count(); ++i) {
            if (Value(i, column) == value)
                return i;
        }
        return -1;
    }
    ColumnStore& store = m_table->Columns();
    const quint32 count = store.Sync({field});
    CachedColumn& c = store.Column(field);
    Query::Condition condition{Query::Kind::Equals, column, value, {}};
    // The records that hold the value, marked in one pass in file order; then the first row
    // that is one of them.
    RecordBits hits(count);
    bool any = false;
    switch (c.kind) {
    case CachedColumn::Number: {
        const double v = NumberOf(*m_table, condition, value);
        for (quint32 r = 0; r < count; ++r) {
            if (c.numbers[r] == v) {
                hits.Set(r);
                any = true;
            }
        }
        break;
    }
    case CachedColumn::Date: {
        bool open = false;
        const qint32 d = DayOf(*m_table, condition, value, &open);
        for (quint32 r = 0; !open && r < count; ++r) {
            if (c.dates[r] == d) {
                hits.Set(r);
                any = true;
            }
        }
        break;
    }
    case CachedColumn::Text: {
        std::vector<uchar> marks;
        MarkTexts(*m_table, condition, m_table->Fields()[field], c.dictionary, marks);
        for (quint32 r = 0; r < count; ++r) {
            if (marks[c.ids[r]]) {
                hits.Set(r);
                any = true;
            }
        }
        break;
    }
    }
    if (!any)
        return -1;
    if (!m_order) {
        for (qsizetype i = 0; i < Count(); ++i) {
            const quint32 r = m_records[size_t(i)];
            // hits covers just the count records that Sync returned; a higher record number must
            // not reach Test.
            if (r < count && hits.Test(r))
                return i;
        }
        return -1;
    }
    // row counts the set bits passed, so at a hit it is the row number without a call to
    // RowOfPlace.
    qsizetype row = 0;
    for (size_t w = 0; w < m_bits.size(); ++w) {
        for (quint64 b = m_bits[w]; b; b &= b - 1, ++row) {
            const quint32 r = (*m_order)[w * 64 + size_t(std::countr_zero(b))];
            if (r < count && hits.Test(r))
                return row;
        }
    }
    return -1;
}

} // namespace dbase
