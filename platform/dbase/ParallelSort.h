#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dbase {

constexpr quint32 kMaxWorkers = 16;

// The cores this process may run on (those its affinity allows, which may be fewer than the
// machine has), at least 1.
quint32 Cores();

// The threads of the engine's passes over whole columns: the machine's cores, at most
// kMaxWorkers, or a count the engine's options force (see Options::workers).
struct Threads {
    quint32 forced = 0;
    // Threads for one pass over a whole column.
    quint32 Count() const;
    // Whether ordering `count` items is worth several threads.
    bool SideBySide(size_t count) const;
};

// Runs work(i) for every i in [0, count) on up to `threads` threads, the caller's among them,
// each thread taking the next index not yet taken. The first exception thrown by a work item is
// rethrown here once every thread has stopped.
void ParallelFor(quint32 count, quint32 threads, const std::function<void(quint32)>& work);

// Runs work(first, last) over [0, count) cut into `pieces` consecutive ranges of (count + pieces
// - 1) / pieces, on up to `threads` threads; more pieces than threads keep every thread busy when
// some of them are held up by other programs.
void ParallelRanges(size_t count, quint32 pieces, quint32 threads, const std::function<void(size_t, size_t)>& work);
// The pieces for `threads` threads.
inline quint32 PiecesFor(quint32 threads) {
    return threads > 1 ? threads * 4 : 1;
}

// Leaves the elements a resize adds uninitialised, so that the pages of a large buffer are first
// touched by the threads that fill it, side by side, rather than zeroed by one thread first.
template <typename T> struct UninitialisedAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = UninitialisedAllocator<U>; };
    UninitialisedAllocator() = default;
    template <typename U> UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}
    template <typename U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <typename U, typename... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
template <typename T> using RawVector = std::vector<T, UninitialisedAllocator<T>>;

// A record and its key in an order.
struct SortItem {
    quint64 key;
    quint32 record;
};

// Stable least-significant-digit radix sort of from[0, n) on the digits (bytes) below `digits`,
// a pass skipped where the items share its digit; the result ends in from, scratch (room for n)
// taking every other pass.
void RadixSortRange(SortItem* from, SortItem* scratch, size_t n, int digits);

// The same order of the 64-bit keys on several threads: the highest digit that differs first,
// then each of its buckets by the lower digits.
void ParallelRadixSort(RawVector<SortItem>& items, quint32 threads);

} // namespace dbase
