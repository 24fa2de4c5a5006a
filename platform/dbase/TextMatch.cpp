#include "platform/dbase/QueryParts.h"

#include "platform/dbase/Charset.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Table.h"
#include "platform/base/Error.h"

#include <QCoreApplication>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>

namespace dbase::detail {

namespace {

// The first occurrence of pattern in text from position `from`. With SSE2, 16 positions at a
// time are tested for the pattern's first and last bytes and only those are compared in full;
// the standard search elsewhere.
size_t Find(const std::string& text, size_t from, std::string_view pattern) {
    const size_t m = pattern.size();
    if (m == 1) {
        const void* hit = std::memchr(text.data() + from, pattern[0], text.size() - from);
        return hit ? size_t(static_cast<const char*>(hit) - text.data()) : std::string::npos;
    }
#if defined(__SSE2__) || defined(_M_X64)
    const char* data = text.data();
    const size_t size = text.size();
    const __m128i first = _mm_set1_epi8(pattern[0]);
    const __m128i last = _mm_set1_epi8(pattern[m - 1]);
    size_t i = from;
    for (; i + m - 1 + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + m - 1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask) {
            const size_t at = i + size_t(std::countr_zero(mask));
            if (std::memcmp(data + at + 1, pattern.data() + 1, m - 2) == 0)
                return at;
            mask &= mask - 1;
        }
    }
    return std::string_view(text).find(pattern, i);
#else
    return std::string_view(text).find(pattern, from);
#endif
}

} // namespace

void MarkTexts(Table& table, const Query::Condition& c, const Field& field, TextDictionary& dict,
               std::vector<uchar>& marks) {
    const quint32 n = dict.Size();
    marks.assign(n, 0);
    QByteArray needle;
    const bool representable = table.Chars().Encode(c.low.toString(), &needle);
    if (!representable) {
        if (c.kind == Query::Kind::NotEquals)
            std::fill(marks.begin(), marks.end(), 1);
        return; // a character the page cannot hold is in no value
    }
    // Folded comparisons read the dictionary's folded arena, at the raw values' offsets.
    const uchar* fold = table.Chars().FoldTable();
    const char* folded = nullptr;
    if (c.folded) {
        for (char& ch : needle)
            ch = char(fold[uchar(ch)]);
        folded = dict.Folded(fold).data();
    }
    auto valueData = [&](quint32 id) { return folded ? folded + dict.Starts()[id] : dict.Data(id); };
    switch (c.kind) {
    case Query::Kind::Equals:
    case Query::Kind::NotEquals: {
        qsizetype size = needle.size();
        while (size > 0 && needle[size - 1] == ' ')
            --size;
        if (!folded) {
            const qint64 id = dict.Find(needle.constData(), size_t(size));
            if (id >= 0)
                marks[size_t(id)] = 1;
        } else {
            for (quint32 id = 0; id < n; ++id)
                marks[id] = dict.Length(id) == size_t(size) &&
                            std::memcmp(valueData(id), needle.constData(), size_t(size)) == 0;
        }
        if (c.kind == Query::Kind::NotEquals) {
            for (uchar& m : marks)
                m = !m;
        }
        return;
    }
    case Query::Kind::BeginsWith: {
        const size_t p = size_t(needle.size());
        if (p > size_t(field.length))
            return;
        for (quint32 id = 0; id < n; ++id) {
            const size_t v = dict.Length(id);
            const size_t common = std::min(p, v);
            if (std::memcmp(valueData(id), needle.constData(), common) != 0)
                continue;
            bool match = true;
            for (size_t i = common; i < p && match; ++i)
                match = needle[qsizetype(i)] == ' ';
            marks[id] = match;
        }
        return;
    }
    case Query::Kind::Contains: {
        if (!folded) {
            const uchar* upper = table.Chars().UpperTable();
            for (char& ch : needle)
                ch = char(upper[uchar(ch)]);
        }
        if (needle.isEmpty()) {
            std::fill(marks.begin(), marks.end(), 1);
            return;
        }
        const std::string& arena = folded ? dict.Folded(fold) : dict.Upper(table.Chars().UpperTable());
        const std::vector<quint32>& starts = dict.Starts();
        const std::string_view pattern(needle.constData(), size_t(needle.size()));
        if (pattern.find('\0') != std::string_view::npos)
            return; // values hold no NUL
        size_t at = 0;
        size_t id = 0;
        while (true) {
            const size_t found = Find(arena, at, pattern);
            if (found == std::string::npos)
                break;
            // The value holding the match (values end with a NUL, so no match spans two): matches
            // move forward, so the search gallops on from the previous value.
            size_t low = id + 1;
            size_t step = 1;
            while (low + step < starts.size() && starts[low + step] <= found) {
                low += step;
                step <<= 1;
            }
            const size_t high = std::min(starts.size(), low + step);
            if (starts[low] <= found)
                low = size_t(std::upper_bound(starts.begin() + low, starts.begin() + high, quint32(found)) -
                             starts.begin());
            id = low - 1;
            marks[id] = 1;
            at = starts[id + 1];
        }
        return;
    }
    case Query::Kind::Range:
    case Query::Kind::AnyOf:
    case Query::Kind::AnyNumber:
        throw sc::Error(table.Path() + QStringLiteral(": a range needs a number or date field, not %1").arg(c.column));
    }
}

namespace {

// Every byte to itself: a comparison with case counting reads the texts as stored.
const uchar* IdentityTable() {
    static const auto table = [] {
        std::array<uchar, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[size_t(b)] = uchar(b);
        return t;
    }();
    return table.data();
}

} // namespace

// The mapping the texts of a byte search go through: folded, upper case for contains, as stored
// for begins-with.
const uchar* SearchMap(const Table& table, const Query::Condition& c) {
    if (c.folded)
        return table.Chars().FoldTable();
    return c.kind == Query::Kind::BeginsWith ? IdentityTable() : table.Chars().UpperTable();
}

// Adds the text of `field` in each of n records (from record `at`) to a part of mapped texts:
// trailing blanks removed, mapped through `map`, followed by a NUL. `expected` records in all
// size the part on its first call.
void AppendMapped(ColumnStore::MappedTexts::Part& out, const Field& field, const uchar* map, quint32 expected,
                  quint32 at, const char* bytes, quint32 n, size_t length) {
    const size_t width = size_t(field.length);
    if (out.starts.empty()) {
        out.first = at;
        out.starts.reserve(size_t(expected) + 2);
        out.arena.reserve(size_t(expected + 1) * std::min<size_t>(width + 1, 32));
    }
    // Room for the whole chunk at once, cut back to what it took after.
    size_t end = out.arena.size();
    if (out.arena.capacity() < end + n * (width + 1))
        out.arena.reserve(std::max(out.arena.capacity() * 2, end + n * (width + 1)));
    out.arena.resize(end + n * (width + 1));
    char* arena = out.arena.data();
    for (quint32 i = 0; i < n; ++i) {
        const char* p = bytes + i * length + field.offset;
        size_t size = width;
        // Trailing blanks eight at a time while they last, then byte by byte.
        while (size >= 8) {
            quint64 tail;
            std::memcpy(&tail, p + size - 8, 8);
            if (tail != 0x2020202020202020ull)
                break;
            size -= 8;
        }
        while (size > 0 && (p[size - 1] == ' ' || p[size - 1] == '\0'))
            --size;
        out.starts.push_back(quint32(end));
        char* to = arena + end;
        for (size_t k = 0; k < size; ++k)
            to[k] = char(map[uchar(p[k])]);
        to[size] = '\0';
        end += size + 1;
    }
    out.arena.resize(end);
}

namespace {

// The texts of `field` in the records below count, trailing blanks removed and mapped through
// `map`, one arena per part of the file built side by side, kept in the column store for the
// next search until it finds the file changed.
const ColumnStore::MappedTexts& MappedColumn(Table& table, ColumnStore& store, const Field& field, quint32 count,
                                             const uchar* map) {
    ColumnStore::MappedTexts& texts = store.Mapped(int(&field - table.Fields().constData()), map);
    if (texts.current)
        return texts;
    const size_t length = size_t(table.RecordLength());
    const quint32 parts = ColumnStore::Parts(count);
    texts.parts.assign(parts, {});
    bool ok = true;
    table.WithReadLock([&] {
        ok = ColumnStore::ScanRecords(table, count, parts, [&](quint32 part, quint32 at, const char* bytes, quint32 n) {
            AppendMapped(texts.parts[part], field, map, count / parts, at, bytes, n, length);
        });
    });
    if (!ok) {
        texts.parts.clear();
        throw sc::Error(QCoreApplication::translate("dbase", "%1: inregistrarile nu pot fi citite (%2)")
                            .arg(table.Path(), ColumnStore::ScanFailure()));
    }
    for (auto& part : texts.parts)
        part.starts.push_back(quint32(part.arena.size()));
    texts.current = true;
    return texts;
}

// Runs visit on every part of the mapped texts, each on a thread of its own.
void EachPart(const ColumnStore::MappedTexts& texts,
              const std::function<void(const ColumnStore::MappedTexts::Part&)>& visit) {
    std::vector<std::thread> workers;
    for (size_t k = 1; k < texts.parts.size(); ++k)
        workers.emplace_back(visit, std::cref(texts.parts[k]));
    if (!texts.parts.empty())
        visit(texts.parts[0]);
    for (std::thread& w : workers)
        w.join();
}

} // namespace

// Marks the records (below count) whose text in `field` holds the condition's text, compared as
// the dictionary's search compares them: the texts mapped through the upper-case or folding
// table, searched in parallel over the parts of the file.
void SearchBytes(Table& table, ColumnStore& store, const Query::Condition& c, const Field& field, quint32 count,
                 std::vector<uchar>& records) {
    records.assign(count, 0);
    QByteArray needle;
    if (!table.Chars().Encode(c.low.toString(), &needle))
        return;
    const uchar* map = SearchMap(table, c);
    for (char& ch : needle)
        ch = char(map[uchar(ch)]);
    if (needle.isEmpty()) {
        std::fill(records.begin(), records.end(), uchar(1));
        return;
    }
    const std::string_view pattern(needle.constData(), size_t(needle.size()));
    if (pattern.find('\0') != std::string_view::npos)
        return;
    const ColumnStore::MappedTexts& texts = MappedColumn(table, store, field, count, map);
    EachPart(texts, [&](const ColumnStore::MappedTexts::Part& part) {
        const std::vector<quint32>& starts = part.starts;
        for (size_t at = 0;;) {
            const size_t found = Find(part.arena, at, pattern);
            if (found == std::string::npos)
                break;
            const size_t value =
                size_t(std::upper_bound(starts.begin(), starts.end(), quint32(found)) - starts.begin()) - 1;
            if (part.first + value < count)
                records[part.first + value] = 1;
            at = starts[value + 1];
        }
    });
}

} // namespace dbase::detail
