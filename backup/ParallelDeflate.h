#pragma once

#include <QtGlobal>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace archive {

// Blocks of this size are deflated apart; each is primed with the 32 KiB before it, so that the
// stream loses almost nothing against one made in one piece.
constexpr qint64 kDeflateBlock = 128 * 1024;
// The most compressing threads a member is ever given, whatever the machine has.
constexpr int kMaxDeflateThreads = 32;

// The threads that compress: `requested` when above 0, otherwise as many as the machine has cores;
// never more than kMaxDeflateThreads.
int DeflateThreads(int requested);

// SHA-256 of some bytes.
using Digest = std::array<unsigned char, 32>;
Digest DigestOf(const char* data, qint64 length);

// What the compressed bytes of one block depend on, beside the compression parameters: its own
// bytes, the dictionary it is primed with (the bytes before it) and whether it finishes the stream.
struct BlockKey {
    Digest input{};
    Digest window{};
    qint32 length = 0;
    qint32 windowLength = 0;
    bool last = false;
    bool operator==(const BlockKey& other) const = default;
};

// One block as it went into the stream.
struct BlockMade {
    BlockKey key;
    Digest output{}; // of its compressed bytes
    qint64 outputLength = 0;
    quint32 adler = 0; // of its own bytes
};

// Compressed blocks of an earlier stream, to be taken instead of compressing the same block again.
class BlockReuse {
public:
    virtual ~BlockReuse() = default;
    // Puts into `out` the compressed bytes that compressing the block of `key` gives, with the
    // Adler-32 of its bytes, when they are known; false otherwise. Called from many threads at once.
    virtual bool Find(const BlockKey& key, std::vector<char>* out, qint64* length, quint32* adler) = 0;
};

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
    // `block` describes a block's compressed bytes; nullptr for the zlib header and check.
    using WriteFn = std::function<void(const char* data, qint64 length, qint64 contentBytes, const BlockMade* block)>;

    // Compresses the content that `read` gives into `write`, in order; `idle` runs on this
    // thread while it waits for the pool. Returns false when zlib fails; whatever `read` or `write`
    // throw goes on up. After either the pool may not be used again. With `reuse` a block it
    // knows is taken from there rather than compressed; the stream is the same either way.
    bool Compress(const ReadFn& read, const WriteFn& write, const std::function<void()>& idle,
                  BlockReuse* reuse = nullptr);

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};

} // namespace archive
