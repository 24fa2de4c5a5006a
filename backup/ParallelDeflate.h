#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace archive {

// Blocks of this size are deflated apart; each is primed with the 32 KiB before it, so that the
// stream loses almost nothing against one made in one piece.
constexpr qint64 kDeflateBlock = 128 * 1024;
// The most compressing threads a member is ever given, whatever the machine has.
constexpr int kMaxDeflateThreads = 32;

// The threads that compress: `requested` when above 0, otherwise as many as the machine has cores;
// never more than kMaxDeflateThreads.
int DeflateThreads(int requested);

// Makes one complete zlib stream (header 0x78 0xDA, level 9, window 15, memory level 8, default
// strategy, Adler-32 of the whole content) out of a content that is deflated block by block on a
// pool of threads. The blocks are joined by sync flushes, the last one finishes the stream; any
// inflater reads the result as one stream. The output does not depend on the number of threads;
// at most a fixed number of blocks is held at a time.
class ParallelDeflate {
public:
    explicit ParallelDeflate(int threads);
    ~ParallelDeflate();
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // Fills `out` with the next `length` bytes of the content, fewer only where the content ends,
    // and returns how many; sets *end when no byte follows them. Throws on failure.
    using ReadFn = std::function<qint64(char* out, qint64 length, bool* end)>;
    // Takes the next piece of the stream; `contentBytes` is how much of the content it completes.
    using WriteFn = std::function<void(const char* data, qint64 length, qint64 contentBytes)>;

    // Compresses the content that `read` gives into `write`, in order; `idle` runs on this
    // thread while it waits for the pool. Returns false when zlib fails; whatever `read` or `write`
    // throw goes on up. After either the pool may not be used again.
    bool Compress(const ReadFn& read, const WriteFn& write, const std::function<void()>& idle);

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};

} // namespace archive
