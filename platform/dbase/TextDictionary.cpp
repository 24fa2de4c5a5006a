/*
 * Keeps each distinct text of a column once and numbers it with an id in order of first arrival.
 * The texts lie end to end in one arena, each closed by a NUL, with their offsets beside it, and
 * an open-addressing hash table leads from bytes to id. Intern adds texts while Find only looks
 * them up, both by the same probing. Sorted and Ranks build the order on demand and extend it
 * after additions, which works because ids and stored bytes stay put until Clear.
 */
#include "platform/dbase/ColumnStore.h"

#include "platform/base/Error.h"
#include "platform/dbase/Charset.h"
#include "platform/dbase/ParallelSort.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

namespace dbase {

namespace {

using Item = SortItem;

// Stable radix sort on 64-bit keys; digits that every key shares are skipped.
void RadixSort(RawVector<Item>& items) {
    RawVector<Item> scratch(items.size());
    RadixSortRange(items.data(), scratch.data(), items.size(), 8);
}

} // namespace

// The length seeds the hash because the last 0 to 7 bytes are padded with zeros: otherwise a text
// and the same text plus a NUL could look alike. Eleven bytes make one chunk and a tail of three.
// The shifts bring high bits down to where the slot mask reads.
quint64 TextDictionary::Hash(const char* data, size_t size) {
    quint64 h = 0x9E3779B97F4A7C15ull ^ size;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 chunk;
        std::memcpy(&chunk, data + i, 8);
        h = (h ^ chunk) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    quint64 tail = 0;
    std::memcpy(&tail, data + i, size - i);
    h = (h ^ tail) * 0x94D049BB133111EBull;
    h ^= h >> 29;
    return h;
}

void TextDictionary::Reserve(size_t values) {
    if ((values + 1) * 2 <= m_slots.size())
        return;
    // A power of two, so that a mask can replace the modulo, and at most half full: 100 values
    // need 202 slots and get 256.
    size_t capacity = 64;
    while (capacity < (values + 1) * 2)
        capacity *= 2;
    Rehash(capacity);
    m_starts.reserve(values + 1);
}

void TextDictionary::Grow() {
    Rehash(m_slots.empty() ? 64 : m_slots.size() * 2);
}

void TextDictionary::Rehash(size_t capacity) {
    m_slots.assign(capacity, 0);
    const size_t mask = capacity - 1;
    // Stored texts are distinct, so the first free slot will do without comparing bytes. Slots
    // hold id + 1, leaving 0 for empty.
    for (quint32 id = 0; id < Size(); ++id) {
        size_t slot = Hash(Data(id), Length(id)) & mask;
        while (m_slots[slot])
            slot = (slot + 1) & mask;
        m_slots[slot] = id + 1;
    }
}

qint64 TextDictionary::Find(const char* data, size_t size) const {
    return Find(data, size, Hash(data, size));
}

qint64 TextDictionary::Find(const char* data, size_t size, quint64 hash) const {
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    // Half the slots at least are empty, so the probing ends. The hash passed in must be Hash of
    // the same bytes.
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const quint32 entry = m_slots[slot];
        if (!entry)
            return -1;
        const quint32 id = entry - 1;
        if (Length(id) == size && std::memcmp(Data(id), data, size) == 0)
            return id;
    }
}

quint32 TextDictionary::Intern(const char* data, size_t size) {
    // Must precede the slot computation, since growing changes the mask and moves entries. With 64
    // slots, the table doubles once 32 texts are held.
    if ((Size() + 1) * 2 > m_slots.size())
        Grow();
    const size_t mask = m_slots.size() - 1;
    size_t slot = Hash(data, size) & mask;
    for (;; slot = (slot + 1) & mask) {
        const quint32 entry = m_slots[slot];
        if (!entry)
            break;
        const quint32 id = entry - 1;
        if (Length(id) == size && std::memcmp(Data(id), data, size) == 0)
            return id;
    }
    // Offsets are 32-bit, so the arena's new end must fit, closing NUL included; checked before
    // the arena is touched.
    if (m_raw.size() + size + 1 > std::numeric_limits<quint32>::max())
        throw sc::Error(QStringLiteral("too many distinct texts in one column"));
    const quint32 id = Size();
    m_raw.insert(m_raw.end(), data, data + size);
    m_raw.push_back('\0');
    m_starts.push_back(quint32(m_raw.size()));
    m_slots[slot] = id + 1;
    return id;
}

// Orders ids (ascending on entry) as Charset::Compare orders their values, ties by id: by the
// first-level weights of eight bytes at a time packed into one key, radix sorted, going deeper
// only within runs of equal keys; values equal at the first level through their whole length
// are then compared in full. Falls back to comparing in full when the page has more first-level
// weights than a byte can rank.
void TextDictionary::SortIds(const Charset& chars, std::vector<quint32>& ids) const {
    auto less = [&](quint32 a, quint32 b) {
        const int c = chars.Compare(Data(a), qsizetype(Length(a)), Data(b), qsizetype(Length(b)));
        return c != 0 ? c < 0 : a < b;
    };
    std::array<quint16, 256> weights;
    for (int b = 0; b < 256; ++b)
        weights[b] = chars.PrimaryWeight(uchar(b));
    std::vector<quint16> distinct(weights.begin(), weights.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (distinct.size() > 255) {
        std::sort(ids.begin(), ids.end(), less);
        return;
    }
    // Weights 10, 20, 20, 30 get ranks 1, 2, 2, 3: bytes of equal weight stay tied.
    std::array<uchar, 256> rank; // 0 is left for "past the end", which sorts first
    for (int b = 0; b < 256; ++b)
        rank[b] = uchar(std::lower_bound(distinct.begin(), distinct.end(), weights[b]) - distinct.begin() + 1);
    RawVector<Item> items;
    auto sortFrom = [&](auto& self, size_t first, size_t last, size_t depth) -> void {
        if (last - first < 2)
            return;
        if (last - first < 48) {
            std::sort(ids.begin() + qsizetype(first), ids.begin() + qsizetype(last), less);
            return;
        }
        items.resize(last - first);
        bool deeper = false;
        for (size_t i = first; i < last; ++i) {
            const quint32 id = ids[i];
            const char* data = Data(id);
            const size_t length = Length(id);
            // The earliest byte lands highest, so integer order follows the texts: "AB" gives two
            // ranks and six zeros, and sorts before "ABC".
            quint64 key = 0;
            for (size_t k = depth; k < depth + 8; ++k)
                key = (key << 8) | (k < length ? rank[uchar(data[k])] : 0);
            deeper |= length > depth + 8;
            items[i - first] = {key, id};
        }
        RadixSort(items); // stable: ties stay in id order
        for (size_t i = first; i < last; ++i)
            ids[i] = items[i - first].record;
        // Runs are collected before recursing because nested calls overwrite the shared items.
        std::vector<std::pair<size_t, size_t>> runs;
        for (size_t i = 0; i < last - first;) {
            size_t j = i + 1;
            while (j < last - first && items[j].key == items[i].key)
                ++j;
            if (j - i > 1)
                runs.push_back({first + i, first + j});
            i = j;
        }
        for (const auto& [b, e] : runs) {
            // If one text of the run goes past these eight bytes, none ends inside them, as a 0
            // would have changed its key. One ending exactly there gets key 0 in the next round
            // and comes first.
            bool longer = false;
            for (size_t i = b; i < e && !longer; ++i)
                longer = Length(ids[i]) > depth + 8;
            if (deeper && longer)
                self(self, b, e, depth + 8);
            else
                std::sort(ids.begin() + qsizetype(b), ids.begin() + qsizetype(e), less);
        }
    };
    sortFrom(sortFrom, 0, ids.size(), 0);
}

// The kept order does not record which page made it, so calls must pass the same chars until
// Clear.
const std::vector<quint32>& TextDictionary::Sorted(const Charset& chars, Threads use) {
    const quint32 sorted = quint32(m_sorted.size());
    if (sorted == Size())
        return m_sorted;
    auto less = [&](quint32 a, quint32 b) {
        const int c = chars.Compare(Data(a), qsizetype(Length(a)), Data(b), qsizetype(Length(b)));
        return c != 0 ? c < 0 : a < b;
    };
    // Values added since the last call are sorted alone and merged in.
    std::vector<quint32> added(Size() - sorted);
    for (quint32 i = 0; i < added.size(); ++i)
        added[i] = sorted + i;
    SortIdsSideBySide(chars, added, use);
    std::vector<quint32> merged;
    merged.reserve(Size());
    std::merge(m_sorted.begin(), m_sorted.end(), added.begin(), added.end(), std::back_inserter(merged), less);
    m_sorted.swap(merged);
    // The inverse of m_sorted: order 2, 0, 1 gives ranks 1, 2, 0. Each id occurs once, so the
    // threads write different elements and need no lock.
    m_ranks.assign(Size(), 0);
    const quint32 threads = use.SideBySide(Size()) ? use.Count() : 1;
    ParallelRanges(Size(), PiecesFor(threads), threads, [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i)
            m_ranks[m_sorted[i]] = quint32(i);
    });
    return m_sorted;
}

const std::vector<quint32>& TextDictionary::Ranks(const Charset& chars, Threads use) {
    Sorted(chars, use);
    return m_ranks;
}

// Maps only the bytes added since the last call, so an arena must stay with one table.
const std::string& TextDictionary::Mapped(std::string& arena, const uchar* table) {
    const size_t from = arena.size();
    arena.resize(m_raw.size());
    for (size_t i = from; i < m_raw.size(); ++i)
        arena[i] = char(table[uchar(m_raw[i])]);
    return arena;
}

void TextDictionary::Clear() {
    *this = TextDictionary();
}

} // namespace dbase
