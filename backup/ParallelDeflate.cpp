#include "backup/ParallelDeflate.h"

#include <QThread>

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace archive {

namespace {

// Deflate reaches back at most this far; a block needs no more of the bytes before it.
constexpr qint64 kWindow = 32 * 1024;

struct Block {
    std::vector<char> input; // the dictionary (end of the block before), then the block's own bytes
    qint64 dictionary = 0;
    qint64 length = 0;
    bool last = false;
    std::vector<char> output; // raw deflate data, ending on a byte boundary (sync flush) or finished
    qint64 outputLength = 0;
    uLong adler = 0; // of the block's own bytes
    BlockMade made;  // filled when a reuse is at hand
    bool done = false;
    bool failed = false;
};

// One block as raw deflate data at the archive's parameters. The zlib header and check are the
// caller's: only the whole content has them.
bool DeflateBlock(z_stream& z, Block& block) {
    if (deflateReset(&z) != Z_OK)
        return false;
    if (block.dictionary > 0 &&
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(block.input.data()), uInt(block.dictionary)) != Z_OK)
        return false;
    // The bound covers the data; a sync flush adds an empty stored block (at most 6 bytes more).
    const size_t bound = deflateBound(&z, uLong(block.length)) + 16;
    if (block.output.size() < bound)
        block.output.resize(bound);
    z.next_in = reinterpret_cast<Bytef*>(block.input.data() + block.dictionary);
    z.avail_in = uInt(block.length);
    z.next_out = reinterpret_cast<Bytef*>(block.output.data());
    z.avail_out = uInt(block.output.size());
    const int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        const int ret = deflate(&z, flush);
        if (ret == Z_STREAM_ERROR)
            return false;
        if (block.last ? ret == Z_STREAM_END : (z.avail_in == 0 && z.avail_out > 0))
            break;
        if (z.avail_out > 0)
            return false; // neither done nor short of room: zlib is stuck
        const size_t used = block.output.size();
        block.output.resize(used * 2);
        z.next_out = reinterpret_cast<Bytef*>(block.output.data() + used);
        z.avail_out = uInt(used);
    }
    block.outputLength = qint64(block.output.size() - z.avail_out);
    block.adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(block.input.data() + block.dictionary),
                          uInt(block.length));
    return true;
}

// Takes the block from `reuse` when it has it, otherwise compresses it; either way the block's
// description is filled for the next stream's reuse.
bool MakeBlock(z_stream& z, Block& block, BlockReuse& reuse) {
    BlockKey& key = block.made.key;
    key.window = DigestOf(block.input.data(), block.dictionary);
    key.input = DigestOf(block.input.data() + block.dictionary, block.length);
    key.length = qint32(block.length);
    key.windowLength = qint32(block.dictionary);
    key.last = block.last;
    qint64 length = 0;
    quint32 adler = 0;
    if (reuse.Find(key, &block.output, &length, &adler)) {
        block.outputLength = length;
        block.adler = adler;
    } else if (!DeflateBlock(z, block)) {
        return false;
    }
    block.made.output = DigestOf(block.output.data(), block.outputLength);
    block.made.outputLength = block.outputLength;
    block.made.adler = quint32(block.adler);
    return true;
}

} // namespace

Digest DigestOf(const char* data, qint64 length) {
    Digest digest{};
    unsigned int size = 0;
    // SHA-256 needs no state that can fail to be made; the call fails only without memory.
    if (EVP_Digest(data, size_t(length), digest.data(), &size, EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
    return digest;
}

int DeflateThreads(int requested) {
    const int wanted = requested > 0 ? requested : QThread::idealThreadCount();
    return std::clamp(wanted, 1, kMaxDeflateThreads);
}

struct ParallelDeflate::Shared {
    std::mutex mutex;
    std::condition_variable work;     // a block waits, or the pool stops
    std::condition_variable finished; // a block is done
    std::deque<Block*> queue;
    BlockReuse* reuse = nullptr; // of the stream being made
    bool stop = false;
    // Blocks in flight at most: enough that no thread waits for the reader or the writer.
    std::vector<std::unique_ptr<Block>> blocks;
    std::vector<std::thread> threads;

    void Work() {
        z_stream z{};
        const bool ready = deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            work.wait(lock, [&] { return stop || !queue.empty(); });
            if (stop)
                break;
            Block* block = queue.front();
            queue.pop_front();
            BlockReuse* const blocks = reuse;
            lock.unlock();
            bool ok = false;
            try {
                ok = ready && (blocks ? MakeBlock(z, *block, *blocks) : DeflateBlock(z, *block));
            } catch (...) {
                ok = false; // no memory: told as a failure of the stream
            }
            lock.lock();
            block->failed = !ok;
            block->done = true;
            finished.notify_all();
        }
        lock.unlock();
        if (ready)
            deflateEnd(&z);
    }
};

ParallelDeflate::ParallelDeflate(int threads) : m_shared(std::make_unique<Shared>()) {
    threads = std::clamp(threads, 1, kMaxDeflateThreads);
    m_shared->blocks.resize(size_t(2 * threads + 2));
    for (auto& block : m_shared->blocks)
        block = std::make_unique<Block>();
    for (int i = 0; i < threads; ++i)
        m_shared->threads.emplace_back([shared = m_shared.get()] { shared->Work(); });
}

ParallelDeflate::~ParallelDeflate() {
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_shared->work.notify_all();
    for (std::thread& thread : m_shared->threads)
        thread.join();
}

bool ParallelDeflate::Compress(const ReadFn& read, const WriteFn& write, const std::function<void()>& idle,
                               BlockReuse* reuse) {
    Shared& shared = *m_shared;
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.reuse = reuse;
    }
    const size_t depth = shared.blocks.size();
    // 0x78: deflate with a 32 KiB window; 0xDA: level 9, no dictionary, check bits of the pair.
    static const char kHeader[2] = {'\x78', '\xDA'};
    write(kHeader, 2, 0, nullptr);

    uLong adler = adler32(0, nullptr, 0);
    size_t next = 0;   // blocks handed to the pool
    size_t oldest = 0; // blocks written out
    bool lastQueued = false;
    while (!lastQueued || oldest < next) {
        // Slots are reused in turn; the one filled is never the block before it, whose end it
        // takes as its dictionary, since at least two slots exist.
        while (!lastQueued && next - oldest < depth) {
            Block& block = *shared.blocks[next % depth];
            const Block* before = next > 0 ? shared.blocks[(next - 1) % depth].get() : nullptr;
            block.dictionary = before ? std::min(kWindow, before->length) : 0;
            block.input.resize(size_t(block.dictionary + kDeflateBlock));
            if (before)
                std::memcpy(block.input.data(),
                            before->input.data() + before->dictionary + before->length - block.dictionary,
                            size_t(block.dictionary));
            bool end = false;
            block.length = read(block.input.data() + block.dictionary, kDeflateBlock, &end);
            block.last = end;
            block.done = false;
            block.failed = false;
            lastQueued = block.last;
            {
                std::lock_guard<std::mutex> lock(shared.mutex);
                shared.queue.push_back(&block);
            }
            shared.work.notify_one();
            ++next;
        }

        Block& front = *shared.blocks[oldest % depth];
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(shared.mutex);
                if (shared.finished.wait_for(lock, std::chrono::milliseconds(20), [&] { return front.done; }))
                    break;
            }
            if (idle)
                idle();
        }
        if (front.failed)
            return false;
        adler = adler32_combine(adler, front.adler, front.length);
        write(front.output.data(), front.outputLength, front.length, reuse ? &front.made : nullptr);
        ++oldest;
        if (idle && oldest % 8 == 0)
            idle();
    }

    const char check[4] = {char(adler >> 24), char(adler >> 16), char(adler >> 8), char(adler)};
    write(check, 4, 0, nullptr);
    return true;
}

} // namespace archive
