#include "platform/dbase/ParallelSort.h"

#include "platform/base/Error.h"
#include "platform/dbase/Charset.h"
#include "platform/dbase/ColumnStore.h"

#include <QString>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>

namespace dbase {

quint32 Cores() {
    return quint32(qMax(1, QThread::idealThreadCount()));
}

quint32 Threads::Count() const {
    if (forced > 0)
        return forced;
    return qBound(1u, Cores(), kMaxWorkers);
}

namespace {

// Threads kept waiting for passes, since starting a thread for every pass costs more than many
// of the passes themselves. One pass at a time uses them (the caller holds inUse).
class Helpers {
public:
    static Helpers& Shared() {
        static Helpers helpers;
        return helpers;
    }
    std::mutex inUse;

    // Runs job on the caller's thread and on up to `count` helpers. Helpers that wake only after
    // the caller has finished the job leave it alone, so the caller waits only for those that
    // took it.
    void Run(quint32 count, const std::function<void()>& job) {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            while (m_threads.size() < count)
                m_threads.emplace_back([this] { Loop(); });
            m_job = &job;
            m_wanted = count;
            m_taken = 0;
            m_finished = 0;
            ++m_generation;
        }
        m_wake.notify_all();
        job();
        std::unique_lock<std::mutex> lock(m_lock);
        m_wanted = m_taken;
        m_done.wait(lock, [this] { return m_finished == m_taken; });
        m_job = nullptr;
    }

    ~Helpers() {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    Helpers() = default;

    void Loop() {
        std::unique_lock<std::mutex> lock(m_lock);
        quint64 seen = m_generation;
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop)
                return;
            seen = m_generation;
            if (m_taken >= m_wanted)
                continue;
            ++m_taken;
            const std::function<void()>* job = m_job;
            lock.unlock();
            (*job)();
            lock.lock();
            if (++m_finished == m_taken)
                m_done.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_threads;
    const std::function<void()>* m_job = nullptr;
    quint64 m_generation = 0;
    quint32 m_wanted = 0, m_taken = 0, m_finished = 0;
    bool m_stop = false;
};

} // namespace

// Set on a thread while it works on a pass: a pass started from inside one runs on that thread
// alone, as the helpers are taken and the thread may hold them.
thread_local bool t_inPass = false;

void ParallelFor(quint32 count, quint32 threads, const std::function<void(quint32)>& work) {
    threads = t_inPass ? 1u : qBound(1u, threads, qMax(1u, count));
    std::atomic<quint32> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto run = [&] {
        const bool outer = !t_inPass;
        t_inPass = true;
        try {
            for (quint32 i = next++; i < count; i = next++)
                work(i);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            next = count; // the others stop at their next item
        }
        if (outer)
            t_inPass = false;
    };
    if (threads > 1) {
        std::unique_lock<std::mutex> pool(Helpers::Shared().inUse, std::try_to_lock);
        if (pool.owns_lock()) {
            Helpers::Shared().Run(threads - 1, run);
        } else {
            // Another pass has the helpers: this one starts threads of its own.
            std::vector<std::thread> others;
            others.reserve(threads - 1);
            for (quint32 t = 1; t < threads; ++t)
                others.emplace_back(run);
            run();
            for (std::thread& t : others)
                t.join();
        }
    } else {
        run();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void ParallelRanges(size_t count, quint32 pieces, quint32 threads, const std::function<void(size_t, size_t)>& work) {
    pieces = qMax(1u, pieces);
    const size_t per = (count + pieces - 1) / pieces;
    ParallelFor(pieces, threads, [&](quint32 t) {
        const size_t first = std::min(count, t * per);
        work(first, std::min(count, first + per));
    });
}

bool Threads::SideBySide(size_t count) const {
    return forced > 0 ? count >= 2 : count >= 65536 && Count() > 1;
}

void RadixSortRange(SortItem* from, SortItem* scratch, size_t n, int digits) {
    if (n < 2 || digits == 0)
        return;
    std::array<size_t, 8 * 256> counts{};
    for (size_t i = 0; i < n; ++i) {
        for (int d = 0; d < digits; ++d)
            ++counts[size_t(d) * 256 + ((from[i].key >> (8 * d)) & 0xFF)];
    }
    SortItem* in = from;
    SortItem* out = scratch;
    for (int d = 0; d < digits; ++d) {
        size_t* c = &counts[size_t(d) * 256];
        if (*std::max_element(c, c + 256) == n)
            continue;
        size_t sum = 0;
        for (int b = 0; b < 256; ++b) {
            const size_t k = c[b];
            c[b] = sum;
            sum += k;
        }
        for (size_t i = 0; i < n; ++i)
            out[c[(in[i].key >> (8 * d)) & 0xFF]++] = in[i];
        std::swap(in, out);
    }
    if (in != from)
        std::copy(in, in + n, from);
}

// The highest digit that differs is dealt first, stable, by pieces of the items side by side;
// then each of its 256 buckets is ordered by the lower digits on a thread, in its own cache.
void ParallelRadixSort(RawVector<SortItem>& items, quint32 threads) {
    const size_t n = items.size();
    if (n < 2)
        return;
    const quint32 pieces = PiecesFor(threads);
    // Piece t of ParallelRanges begins at t * per (the empty ones past the end write nothing).
    const size_t per = (n + pieces - 1) / pieces;
    std::vector<size_t> counts(size_t(pieces) * 8 * 256, 0);
    ParallelRanges(n, pieces, threads, [&](size_t first, size_t last) {
        size_t* c = &counts[first / per * 8 * 256];
        for (size_t i = first; i < last; ++i) {
            for (int d = 0; d < 8; ++d)
                ++c[d * 256 + ((items[i].key >> (8 * d)) & 0xFF)];
        }
    });
    int top = -1;
    for (int d = 7; d >= 0 && top < 0; --d) {
        for (int b = 0; b < 256; ++b) {
            size_t total = 0;
            for (quint32 r = 0; r < pieces; ++r)
                total += counts[(size_t(r) * 8 + d) * 256 + b];
            if (total == n)
                break;
            if (total > 0) {
                top = d;
                break;
            }
        }
    }
    if (top < 0)
        return; // every key the same
    std::vector<size_t> places(size_t(pieces) * 256);
    size_t sum = 0;
    std::array<size_t, 257> buckets{};
    for (int b = 0; b < 256; ++b) {
        buckets[b] = sum;
        for (quint32 r = 0; r < pieces; ++r) {
            places[size_t(r) * 256 + b] = sum;
            sum += counts[(size_t(r) * 8 + top) * 256 + b];
        }
    }
    buckets[256] = sum;
    RawVector<SortItem> other(n);
    ParallelRanges(n, pieces, threads, [&](size_t first, size_t last) {
        size_t* place = &places[first / per * 256];
        for (size_t i = first; i < last; ++i)
            other[place[(items[i].key >> (8 * top)) & 0xFF]++] = items[i];
    });
    ParallelFor(256, threads, [&](quint32 b) {
        const size_t first = buckets[b], count = buckets[b + 1] - first;
        RadixSortRange(other.data() + first, items.data() + first, count, top);
        std::copy(other.begin() + qsizetype(first), other.begin() + qsizetype(first + count),
                  items.begin() + qsizetype(first));
    });
}

// ---------------------------------------------------------------------------------------------

// The parts' values are spread over shards by their hashes; each shard is worked through by one
// thread, parts in order and values in id order, so that the first occurrence of a value (the one
// a serial pass would have given the new id) is found in every shard as a serial pass finds it.
// Then the new values are numbered in part order and id order, their bytes appended side by side,
// and the hash slots take them by atomic exchanges (their place in the slots does not matter,
// only that each value can be found). One function, long on purpose: its steps share the shards, blocks
// and per-value outcomes the threads fill; each step is marked below.
void TextDictionary::InternAll(const std::vector<const TextDictionary*>& parts, std::vector<std::vector<quint32>>& maps,
                               Threads use) {
    const quint32 count = quint32(parts.size());
    const quint32 threads = use.Count();
    maps.assign(count, {});
    if (count == 0)
        return;
    int shardBits = 0;
    while ((1u << shardBits) < threads * 4)
        ++shardBits;
    const quint32 shards = 1u << shardBits;
    auto shardOf = [shardBits](quint64 hash) { return shardBits ? quint32(hash >> (64 - shardBits)) : 0u; };

    // What became of value `id` of a part: a value this dictionary had, the first occurrence of a
    // new value, or a repeat of a new value first met in an earlier part.
    constexpr quint64 kNew = ~quint64(0);
    constexpr quint64 kHere = quint64(1) << 63;
    struct Work {
        RawVector<quint64> hashes;
        std::vector<quint32> byShard;     // ids grouped by shard, in id order within one
        std::vector<quint32> shardStarts; // where each shard's ids begin in byShard, and the end
        RawVector<quint64> links;
    };
    std::vector<Work> work(count);
    // Work on every part's values in blocks, so that threads held up elsewhere leave theirs to
    // the others.
    constexpr quint32 kBlock = 16384;
    std::vector<std::pair<quint32, quint32>> blocks; // part, first id
    for (quint32 p = 0; p < count; ++p) {
        for (quint32 id = 0; id < parts[p]->Size(); id += kBlock)
            blocks.push_back({p, id});
    }
    auto inBlocks = [&](const std::function<void(quint32, quint32, quint32)>& job) {
        ParallelFor(quint32(blocks.size()), threads, [&](quint32 b) {
            const auto [p, first] = blocks[b];
            job(p, first, qMin(parts[p]->Size(), first + kBlock));
        });
    };
    for (quint32 p = 0; p < count; ++p) {
        work[p].hashes.resize(parts[p]->Size());
        work[p].links.resize(parts[p]->Size());
    }
    inBlocks([&](quint32 p, quint32 first, quint32 last) {
        for (quint32 id = first; id < last; ++id) {
            work[p].hashes[id] = Hash(parts[p]->Data(id), parts[p]->Length(id));
            work[p].links[id] = kNew;
        }
    });
    ParallelFor(count, threads, [&](quint32 p) {
        Work& w = work[p];
        const quint32 n = parts[p]->Size();
        w.shardStarts.assign(shards + 1, 0);
        for (quint32 id = 0; id < n; ++id)
            ++w.shardStarts[shardOf(w.hashes[id]) + 1];
        for (quint32 s = 0; s < shards; ++s)
            w.shardStarts[s + 1] += w.shardStarts[s];
        std::vector<quint32> fill(w.shardStarts.begin(), w.shardStarts.end() - 1);
        w.byShard.resize(n);
        maps[p].resize(n);
        for (quint32 id = 0; id < n; ++id)
            w.byShard[fill[shardOf(w.hashes[id])]++] = id;
    });

    ParallelFor(shards, threads, [&](quint32 s) {
        size_t values = 0;
        for (const Work& w : work)
            values += w.shardStarts[s + 1] - w.shardStarts[s];
        size_t capacity = 16;
        while (capacity < values * 2)
            capacity *= 2;
        const size_t mask = capacity - 1;
        struct Slot {
            quint32 part = 0; // part + 1, 0 for an empty slot
            quint32 id = 0;
        };
        std::vector<Slot> seen(capacity);
        for (quint32 p = 0; p < count; ++p) {
            const TextDictionary& part = *parts[p];
            Work& w = work[p];
            for (quint32 i = w.shardStarts[s]; i < w.shardStarts[s + 1]; ++i) {
                const quint32 id = w.byShard[i];
                const char* data = part.Data(id);
                const size_t length = part.Length(id);
                const quint64 hash = w.hashes[id];
                const qint64 here = Find(data, length, hash);
                if (here >= 0) {
                    w.links[id] = kHere | quint64(here);
                    continue;
                }
                size_t slot = size_t(hash) & mask;
                for (;; slot = (slot + 1) & mask) {
                    const Slot& e = seen[slot];
                    if (!e.part)
                        break;
                    const Work& first = work[e.part - 1];
                    const TextDictionary& other = *parts[e.part - 1];
                    if (first.hashes[e.id] == hash && other.Length(e.id) == length &&
                        std::memcmp(other.Data(e.id), data, length) == 0)
                        break;
                }
                if (seen[slot].part)
                    w.links[id] = (quint64(seen[slot].part - 1) << 32) | seen[slot].id;
                else
                    seen[slot] = {p + 1, id};
            }
        }
    });

    // Each block counts its new values and their bytes; numbered block after block (parts in
    // order, ids in order within a part), they take their ids and places side by side.
    struct Added {
        quint32 values = 0, firstId = 0;
        size_t bytes = 0, firstByte = 0;
    };
    std::vector<Added> added(blocks.size());
    ParallelFor(quint32(blocks.size()), threads, [&](quint32 b) {
        const auto [p, first] = blocks[b];
        const TextDictionary& part = *parts[p];
        for (quint32 id = first; id < qMin(part.Size(), first + kBlock); ++id) {
            if (work[p].links[id] == kNew) {
                ++added[b].values;
                added[b].bytes += part.Length(id) + 1;
            }
        }
    });
    quint32 ids = Size();
    size_t bytes = m_raw.size();
    for (Added& a : added) {
        a.firstId = ids;
        a.firstByte = bytes;
        ids += a.values;
        bytes += a.bytes;
    }
    if (bytes > std::numeric_limits<quint32>::max())
        throw sc::Error(QStringLiteral("too many distinct texts in one column"));
    const quint32 before = Size();
    m_raw.resize(bytes);
    m_starts.resize(size_t(ids) + 1);

    // New values take their ids and places; repeats take them from their first occurrence after.
    ParallelFor(quint32(blocks.size()), threads, [&](quint32 b) {
        const auto [p, first] = blocks[b];
        const TextDictionary& part = *parts[p];
        std::vector<quint32>& map = maps[p];
        quint32 next = added[b].firstId;
        size_t at = added[b].firstByte;
        for (quint32 id = first; id < qMin(part.Size(), first + kBlock); ++id) {
            const quint64 link = work[p].links[id];
            if (link == kNew) {
                const size_t length = part.Length(id) + 1; // with its NUL
                std::memcpy(m_raw.data() + at, part.Data(id), length);
                at += length;
                m_starts[next + 1] = quint32(at);
                map[id] = next++;
            } else if (link & kHere) {
                map[id] = quint32(link);
            }
        }
    });
    inBlocks([&](quint32 p, quint32 first, quint32 last) {
        std::vector<quint32>& map = maps[p];
        for (quint32 id = first; id < last; ++id) {
            const quint64 link = work[p].links[id];
            if (link != kNew && !(link & kHere))
                map[id] = maps[link >> 32][quint32(link)];
        }
    });

    // The slots: all again when they must grow, else only the new values.
    const bool grow = (size_t(Size()) + 1) * 2 > m_slots.size();
    if (grow) {
        size_t capacity = qMax<size_t>(64, m_slots.size());
        while (capacity < (size_t(Size()) + 1) * 2)
            capacity *= 2;
        m_slots.clear();
        m_slots.resize(capacity);
        ParallelRanges(capacity, PiecesFor(threads), threads, [&](size_t first, size_t last) {
            std::fill(m_slots.begin() + qsizetype(first), m_slots.begin() + qsizetype(last), 0u);
        });
    }
    const size_t mask = m_slots.size() - 1;
    auto place = [this, mask](quint32 id, quint64 hash) {
        for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
            quint32 empty = 0;
            if (std::atomic_ref<quint32>(m_slots[slot]).compare_exchange_strong(empty, id + 1))
                return;
        }
    };
    if (grow) {
        ParallelRanges(before, PiecesFor(threads), threads, [&](size_t first, size_t last) {
            for (size_t id = first; id < last; ++id)
                place(quint32(id), Hash(Data(quint32(id)), Length(quint32(id))));
        });
    }
    inBlocks([&](quint32 p, quint32 first, quint32 last) {
        for (quint32 id = first; id < last; ++id) {
            if (work[p].links[id] == kNew)
                place(maps[p][id], work[p].hashes[id]);
        }
    });
}

// Values are dealt into buckets by splitters taken from an even sample of them, in the same
// order; the buckets are ordered side by side and laid end to end.
void TextDictionary::SortIdsSideBySide(const Charset& chars, std::vector<quint32>& ids, Threads use) const {
    const size_t n = ids.size();
    const quint32 threads = use.Count();
    const quint32 buckets = use.forced > 0 ? threads : threads * 4;
    if (!use.SideBySide(n)) {
        SortIds(chars, ids);
        return;
    }
    auto less = [&](quint32 a, quint32 b) {
        const int c = chars.Compare(Data(a), qsizetype(Length(a)), Data(b), qsizetype(Length(b)));
        return c != 0 ? c < 0 : a < b;
    };
    const size_t samples = std::min<size_t>(n, size_t(buckets) * 32);
    std::vector<quint32> sample(samples);
    for (size_t i = 0; i < samples; ++i)
        sample[i] = ids[i * n / samples];
    std::sort(sample.begin(), sample.end(), less);
    std::vector<quint32> splitters;
    for (quint32 b = 1; b < buckets; ++b)
        splitters.push_back(sample[size_t(b) * samples / buckets]);

    // Each chunk of ids counts its values per bucket, then puts them in place: bucket by bucket,
    // and within a bucket chunk by chunk, so that every bucket keeps the ids' order.
    const quint32 chunks = threads * 4;
    const size_t perChunk = (n + chunks - 1) / chunks;
    RawVector<quint16> bucketOf(n);
    std::vector<size_t> counts(size_t(chunks) * buckets, 0);
    ParallelFor(chunks, threads, [&](quint32 c) {
        const size_t end = std::min(n, (c + 1) * perChunk);
        size_t* count = &counts[size_t(c) * buckets];
        for (size_t i = c * perChunk; i < end; ++i) {
            const auto at = std::upper_bound(splitters.begin(), splitters.end(), ids[i], less);
            bucketOf[i] = quint16(at - splitters.begin());
            ++count[bucketOf[i]];
        }
    });
    std::vector<size_t> starts(size_t(buckets) + 1, 0);
    std::vector<size_t> places(counts.size());
    size_t sum = 0;
    for (quint32 b = 0; b < buckets; ++b) {
        starts[b] = sum;
        for (quint32 c = 0; c < chunks; ++c) {
            places[size_t(c) * buckets + b] = sum;
            sum += counts[size_t(c) * buckets + b];
        }
    }
    starts[buckets] = sum;
    RawVector<quint32> dealt(n);
    ParallelFor(chunks, threads, [&](quint32 c) {
        const size_t end = std::min(n, (c + 1) * perChunk);
        size_t* place = &places[size_t(c) * buckets];
        for (size_t i = c * perChunk; i < end; ++i)
            dealt[place[bucketOf[i]]++] = ids[i];
    });
    // A bucket's values are copied together first (in the same order, so that ties by id fall
    // the same way): ordering goes over them eight bytes at a time, round after round, and they
    // then stay in the cache instead of being fetched from all over the dictionary each round.
    ParallelFor(buckets, threads, [&](quint32 b) {
        const quint32* bucket = dealt.data() + starts[b];
        const quint32 count = quint32(starts[b + 1] - starts[b]);
        TextDictionary local;
        local.m_starts.reserve(size_t(count) + 1);
        size_t bytes = 0;
        for (quint32 i = 0; i < count; ++i)
            bytes += Length(bucket[i]) + 1;
        local.m_raw.reserve(bytes);
        for (quint32 i = 0; i < count; ++i) {
            local.m_raw.insert(local.m_raw.end(), Data(bucket[i]), Data(bucket[i]) + Length(bucket[i]) + 1);
            local.m_starts.push_back(quint32(local.m_raw.size()));
        }
        std::vector<quint32> order(count);
        for (quint32 i = 0; i < count; ++i)
            order[i] = i;
        local.SortIds(chars, order);
        for (quint32 i = 0; i < count; ++i)
            ids[starts[b] + i] = bucket[order[i]];
    });
}

} // namespace dbase
