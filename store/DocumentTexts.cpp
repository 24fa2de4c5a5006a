#include "store/DocumentTexts.h"

#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <thread>

// Layout of TEXTDOC.DAT (little-endian).
//
// Header, 32 bytes: "SCTXTDOC", the version (4 bytes, 1), the header's length (4, 32), the file's
// generation (8, random, new for every file written whole: a reader that finds another one reads
// the file again from the start), 8 bytes zero.
//
// Then records, only ever appended: the mark "SXTR" (4), the payload's length (4), the CRC-32 of
// the payload (4), the payload. A payload is the operation (1: 1 an entry, 2 a drop) and IDREGIS
// (8); an entry goes on with its state (1: 0 text, 1 skipped, 2 failed), OCR (1), pages (4), the
// file's size (8) and last write in ms (8), then four pieces, each a length (4) and its bytes:
// the digest, the path relative to the scans folder (UTF-8), the reason (UTF-8), the text (UTF-8).
//
// A record is written and flushed whole before anything follows it. A writer that died leaves a
// torn last record, which readers ignore and the next writer cuts off under the lock. A damaged
// record further in is skipped up to the next mark that starts a sound record.

namespace documenttexts {

namespace {

// The folded UTF-8 of the code points 0x80..0x24F (Latin-1 and the Latin Extended letters), made
// once; the others are folded one by one.
struct FoldTable {
    std::array<std::array<char, 4>, 0x250> bytes{};
    std::array<quint8, 0x250> sizes{};
    std::array<bool, 0x250> blank{};
};

char32_t FoldCodePoint(char32_t c) {
    switch (c) {
    case 0x0102: // Ă
    case 0x0103: // ă
    case 0x00C2: // Â
    case 0x00E2: // â
        return U'A';
    case 0x00CE: // Î
    case 0x00EE: // î
        return U'I';
    case 0x015E: // Ş
    case 0x015F: // ş
    case 0x0218: // Ș
    case 0x0219: // ș
        return U'S';
    case 0x0162: // Ţ
    case 0x0163: // ţ
    case 0x021A: // Ț
    case 0x021B: // ț
        return U'T';
    default:
        break;
    }
    if (c < 0x10000) {
        const char16_t up = QChar(char16_t(c)).toUpper().unicode();
        return up;
    }
    return c;
}

int EncodeUtf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

bool IsBlank(char32_t c) {
    return c < 0x10000 && QChar(char16_t(c)).isSpace();
}

const FoldTable& Table() {
    static const FoldTable table = [] {
        FoldTable t;
        for (char32_t c = 0x80; c < 0x250; ++c) {
            t.blank[c] = IsBlank(c);
            t.sizes[c] = quint8(EncodeUtf8(FoldCodePoint(c), t.bytes[c].data()));
        }
        return t;
    }();
    return table;
}

} // namespace

QByteArray FoldUtf8(const char* data, qsizetype size) {
    const FoldTable& table = Table();
    QByteArray out;
    out.resize(size + 4);
    char* o = out.data();
    const char* const start = o;
    bool lastBlank = false;
    const auto* p = reinterpret_cast<const uchar*>(data);
    const auto* const end = p + size;
    while (p < end) {
        const uchar b = *p;
        if (b < 0x80) {
            ++p;
            // Every control character below the blank counts as one (line ends, tabs, page ends);
            // NUL included, so that no text holds the separator a search relies on.
            if (b <= 0x20) {
                if (!lastBlank)
                    *o++ = ' ';
                lastBlank = true;
                continue;
            }
            *o++ = char(b >= 'a' && b <= 'z' ? b - 32 : b);
            lastBlank = false;
            continue;
        }
        // A multi-byte sequence; a broken one counts as U+FFFD.
        char32_t c = 0xFFFD;
        int n = 1;
        if ((b & 0xE0) == 0xC0 && end - p >= 2 && (p[1] & 0xC0) == 0x80) {
            c = char32_t(b & 0x1F) << 6 | (p[1] & 0x3F);
            n = 2;
        } else if ((b & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
            c = char32_t(b & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
            n = 3;
        } else if ((b & 0xF8) == 0xF0 && end - p >= 4 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
                   (p[3] & 0xC0) == 0x80) {
            c = char32_t(b & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12 | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
            n = 4;
        }
        p += n;
        // Marks that only guide the layout (a soft hyphen, zero-width spaces) are no letters.
        if (c == 0x00AD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF)
            continue;
        const bool blank = c < 0x250 ? table.blank[c] : IsBlank(c);
        if (blank) {
            if (!lastBlank)
                *o++ = ' ';
            lastBlank = true;
            continue;
        }
        lastBlank = false;
        if (c < 0x250) {
            std::memcpy(o, table.bytes[c].data(), 4);
            o += table.sizes[c];
        } else if (c >= 0xFB00 && c <= 0xFB06) {
            // The Latin ligatures of PDF text layers as their letters ("ﬁ" is "FI"), never longer
            // than their own UTF-8.
            static const char* const kLigatures[] = {"FF", "FI", "FL", "FFI", "FFL", "ST", "ST"};
            const char* letters = kLigatures[c - 0xFB00];
            const size_t length = std::strlen(letters);
            std::memcpy(o, letters, length);
            o += length;
        } else {
            o += EncodeUtf8(FoldCodePoint(c), o);
        }
    }
    out.truncate(o - start);
    return out;
}

QByteArray Fold(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return FoldUtf8(utf8.constData(), utf8.size());
}

} // namespace documenttexts

namespace {

constexpr char kMagic[8] = {'S', 'C', 'T', 'X', 'T', 'D', 'O', 'C'};
constexpr quint32 kVersion = 1;
constexpr qint64 kHeaderSize = 32;
constexpr char kMark[4] = {'S', 'X', 'T', 'R'};
constexpr qint64 kRecordHead = 12;
// No payload is larger (a document's text is far smaller); a length beyond it is damage.
constexpr quint32 kMaxPayload = 256u << 20;
constexpr quint32 kMaxText = 64u << 20; // characters of a text

// Beyond any content (byte-range locks are mandatory on Windows): writers hold it exclusive.
constexpr qint64 kWriteLock = qint64(1) << 60;
constexpr int kLockTimeoutMs = 30000;
// Superseded and dropped records are compacted away once they take more than half the file and
// at least this much.
constexpr qint64 kCompactFrom = qint64(1) << 20;

constexpr quint8 kPut = 1;
constexpr quint8 kDrop = 2;

QString Native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

quint32 Crc(const char* data, qint64 size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt n = uInt(std::min<qint64>(size, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), n);
        data += n;
        size -= n;
    }
    return quint32(crc);
}

void PutU32(QByteArray& out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
void PutI64(QByteArray& out, qint64 v) {
    char b[8];
    qToLittleEndian(v, b);
    out.append(b, 8);
}
void PutPiece(QByteArray& out, const QByteArray& piece) {
    PutU32(out, quint32(piece.size()));
    out.append(piece);
}

QByteArray Record(const QByteArray& payload) {
    QByteArray record;
    record.reserve(kRecordHead + payload.size());
    record.append(kMark, 4);
    PutU32(record, quint32(payload.size()));
    PutU32(record, Crc(payload.constData(), payload.size()));
    record.append(payload);
    return record;
}

QByteArray PutPayload(const DocumentText& e) {
    QByteArray p;
    p.append(char(kPut));
    PutI64(p, e.file.idregis);
    p.append(char(e.state == DocumentText::State::Text ? 0 : e.state == DocumentText::State::Skipped ? 1 : 2));
    p.append(char(e.ocr ? 1 : 0));
    PutU32(p, quint32(std::max(0, e.pages)));
    PutI64(p, e.file.size);
    PutI64(p, e.file.modifiedMs);
    PutPiece(p, e.file.digest);
    PutPiece(p, e.file.relativePath.toUtf8());
    PutPiece(p, e.reason.toUtf8());
    PutPiece(p, e.text.toUtf8());
    return p;
}

QByteArray DropPayload(qint64 idregis) {
    QByteArray p;
    p.append(char(kDrop));
    PutI64(p, idregis);
    return p;
}

// Reads a payload; false when it is not one.
class PayloadReader {
public:
    PayloadReader(const char* data, qint64 size) : m_p(data), m_end(data + size) {}
    bool U8(quint8* v) {
        if (m_end - m_p < 1)
            return false;
        *v = quint8(*m_p++);
        return true;
    }
    bool U32(quint32* v) {
        if (m_end - m_p < 4)
            return false;
        *v = qFromLittleEndian<quint32>(m_p);
        m_p += 4;
        return true;
    }
    bool I64(qint64* v) {
        if (m_end - m_p < 8)
            return false;
        *v = qFromLittleEndian<qint64>(m_p);
        m_p += 8;
        return true;
    }
    bool Piece(const char** at, quint32* size) {
        if (!U32(size) || quint64(m_end - m_p) < *size)
            return false;
        *at = m_p;
        m_p += *size;
        return true;
    }
    bool AtEnd() const { return m_p == m_end; }

private:
    const char* m_p;
    const char* m_end;
};

// An entry as the store keeps it in memory: what the record says but its text, which is read
// from the file when asked for, and the text folded for searching.
struct Kept {
    DocumentText entry; // text left empty
    qint64 offset = 0;  // of its record in the file
    qint64 length = 0;  // of the record, its head included
    QByteArray folded;
};

// A payload decoded; the text's bytes are handed back apart, unconverted.
bool DecodePayload(const char* data, qint64 size, quint8* op, Kept* kept, const char** text, quint32* textSize) {
    PayloadReader r(data, size);
    qint64 id = 0;
    if (!r.U8(op) || !r.I64(&id))
        return false;
    kept->entry = DocumentText();
    kept->entry.file.idregis = id;
    if (*op == kDrop)
        return r.AtEnd();
    if (*op != kPut)
        return false;
    quint8 state = 0, ocr = 0;
    quint32 pages = 0;
    const char* digest = nullptr;
    const char* path = nullptr;
    const char* reason = nullptr;
    quint32 digestSize = 0, pathSize = 0, reasonSize = 0;
    DocumentText& e = kept->entry;
    if (!r.U8(&state) || state > 2 || !r.U8(&ocr) || !r.U32(&pages) || !r.I64(&e.file.size) ||
        !r.I64(&e.file.modifiedMs) || !r.Piece(&digest, &digestSize) || !r.Piece(&path, &pathSize) ||
        !r.Piece(&reason, &reasonSize) || !r.Piece(text, textSize) || !r.AtEnd())
        return false;
    e.state = state == 0   ? DocumentText::State::Text
              : state == 1 ? DocumentText::State::Skipped
                           : DocumentText::State::Failed;
    e.ocr = ocr != 0;
    e.pages = int(std::min<quint32>(pages, 1u << 30));
    e.file.digest = QByteArray(digest, digestSize);
    e.file.relativePath = QString::fromUtf8(path, pathSize);
    e.reason = QString::fromUtf8(reason, reasonSize);
    return true;
}

// Whether a sound record starts at `at` of buf (size n); its length in *length.
bool SoundRecord(const char* buf, qint64 n, qint64 at, qint64* length) {
    if (n - at < kRecordHead || std::memcmp(buf + at, kMark, 4) != 0)
        return false;
    const quint32 size = qFromLittleEndian<quint32>(buf + at + 4);
    if (size > kMaxPayload || n - at - kRecordHead < qint64(size))
        return false;
    if (Crc(buf + at + kRecordHead, size) != qFromLittleEndian<quint32>(buf + at + 8))
        return false;
    *length = kRecordHead + size;
    return true;
}

// Runs body(i) for i in [0, n) on the station's cores, in slices of about equal weight.
void OnCores(size_t n, const std::function<qint64(size_t)>& weight, const std::function<void(size_t)>& body) {
    qint64 total = 0;
    for (size_t i = 0; i < n; ++i)
        total += weight(i);
    const int cores = std::max(1, QThread::idealThreadCount());
    const int threads = int(std::min<qint64>(cores, std::max<qint64>(1, total / (256 * 1024))));
    if (threads <= 1 || n < 2) {
        for (size_t i = 0; i < n; ++i)
            body(i);
        return;
    }
    std::vector<size_t> bounds{0};
    qint64 sum = 0;
    for (size_t i = 0; i < n; ++i) {
        sum += weight(i);
        if (sum * threads >= total * qint64(bounds.size()) && bounds.size() < size_t(threads))
            bounds.push_back(i + 1);
    }
    bounds.push_back(n);
    std::vector<std::thread> workers;
    for (size_t t = 0; t + 1 < bounds.size(); ++t)
        workers.emplace_back([&, t] {
            for (size_t i = bounds[t]; i < bounds[t + 1]; ++i)
                body(i);
        });
    for (std::thread& w : workers)
        w.join();
}

} // namespace

struct DocumentTexts::Impl {
    QString dataFolder;
    QString path;
    mutable std::shared_mutex mutex;
    sc::NativeFile file; // the file the offsets below are in
    sc::FileId id;
    quint64 generation = 0;
    bool usable = false; // the file has our header (a missing file is not usable either)
    qint64 end = 0;      // the sound records end here
    std::map<qint64, Kept> entries;
    qint64 liveBytes = 0; // of the records that count

    void Clear() {
        entries.clear();
        liveBytes = 0;
        end = 0;
        usable = false;
        generation = 0;
    }

    QString ReadFailure() const {
        return QCoreApplication::translate("documenttexts", "%1: textele documentelor atasate nu pot fi citite: %2")
            .arg(Native(path), file.ErrorString());
    }
    QString WriteFailure(const QString& why) const {
        return QCoreApplication::translate("documenttexts", "%1: textele documentelor atasate nu pot fi scrise: %2")
            .arg(Native(path), why);
    }

    // Opens the file at the path afresh and reads it whole.
    void Reopen() {
        file.Close();
        Clear();
        id = {};
        switch (file.OpenRegular(path, sc::NativeFile::ReadWrite)) {
        case sc::NativeFile::Opened::Yes:
            break;
        case sc::NativeFile::Opened::NotRegular:
            return;
        case sc::NativeFile::Opened::Failed:
            // A station that may only read the folder.
            if (file.OpenRegular(path, sc::NativeFile::ReadOnly) != sc::NativeFile::Opened::Yes) {
                if (!QFile::exists(path))
                    return;
                throw sc::Error(ReadFailure());
            }
            break;
        }
        id = file.Id();
    }

    // Takes in what the file holds beyond what was read (the whole file when it was replaced or
    // is another one). Caller holds the mutex exclusive.
    void CatchUp() {
        if (!file.IsOpen() || sc::FileIdOfPath(path) != id)
            Reopen();
        if (!file.IsOpen())
            return;
        char head[kHeaderSize];
        const qint64 got = file.ReadAt(0, head, kHeaderSize);
        if (got < 0)
            throw sc::Error(ReadFailure());
        const bool ours = got == kHeaderSize && std::memcmp(head, kMagic, 8) == 0 &&
                          qFromLittleEndian<quint32>(head + 8) == kVersion &&
                          qFromLittleEndian<quint32>(head + 12) == quint32(kHeaderSize);
        if (!ours) {
            // Another version or no header: nothing in it can be read; the indexer fills it again.
            Clear();
            return;
        }
        const quint64 gen = qFromLittleEndian<quint64>(head + 16);
        const qint64 size = file.Size();
        if (size < 0)
            throw sc::Error(ReadFailure());
        if (!usable || gen != generation || size < end) {
            Clear();
            usable = true;
            generation = gen;
            end = kHeaderSize;
        }
        if (size > end)
            ReadRecords(size);
    }

    // Reads the records from `end` up to `size`.
    void ReadRecords(qint64 size) {
        QByteArray buffer;
        const qint64 n = size - end;
        buffer.resize(n);
        qint64 have = 0;
        while (have < n) {
            const qint64 got = file.ReadAt(end + have, buffer.data() + have, n - have);
            if (got < 0)
                throw sc::Error(ReadFailure());
            if (got == 0)
                break;
            have += got;
        }
        const char* buf = buffer.constData();
        struct Found {
            qint64 at;
            qint64 length;
        };
        std::vector<Found> found;
        qint64 at = 0, stop = 0;
        while (at < have) {
            qint64 length = 0;
            if (SoundRecord(buf, have, at, &length)) {
                found.push_back({at, length});
                at += length;
                stop = at;
                continue;
            }
            // Damage or a torn tail: go on at the next sound record, if any.
            qint64 next = -1;
            for (qint64 k = at + 1; k + kRecordHead <= have; ++k) {
                const void* m = std::memchr(buf + k, kMark[0], size_t(have - k));
                if (!m)
                    break;
                k = static_cast<const char*>(m) - buf;
                if (SoundRecord(buf, have, k, &length)) {
                    next = k;
                    break;
                }
            }
            if (next < 0)
                break;
            at = next;
        }
        // Decoded, and the texts folded, on every core.
        std::vector<Kept> kept(found.size());
        std::vector<quint8> ops(found.size(), 0);
        OnCores(
            found.size(), [&](size_t i) { return found[i].length; },
            [&](size_t i) {
                const char* text = nullptr;
                quint32 textSize = 0;
                if (!DecodePayload(buf + found[i].at + kRecordHead, found[i].length - kRecordHead, &ops[i], &kept[i],
                                   &text, &textSize)) {
                    ops[i] = 0;
                    return;
                }
                kept[i].offset = end + found[i].at;
                kept[i].length = found[i].length;
                if (ops[i] == kPut && kept[i].entry.state == DocumentText::State::Text)
                    kept[i].folded = documenttexts::FoldUtf8(text, textSize);
            });
        for (size_t i = 0; i < kept.size(); ++i)
            if (ops[i] != 0)
                Apply(ops[i], std::move(kept[i]));
        end += stop;
    }

    void Apply(quint8 op, Kept&& k) {
        const qint64 idregis = k.entry.file.idregis;
        auto it = entries.find(idregis);
        if (it != entries.end()) {
            liveBytes -= it->second.length;
            entries.erase(it);
        }
        if (op == kPut) {
            liveBytes += k.length;
            entries.emplace(idregis, std::move(k));
        }
    }

    // Holds the writers' lock on the file at the path (created when missing), with everything in
    // it read; the file is then the one at the path.
    void LockForWriting() {
        for (int attempt = 0;; ++attempt) {
            if (!file.IsOpen() || sc::FileIdOfPath(path) != id) {
                file.Close();
                Clear();
                id = {};
                if (file.OpenRegular(path, sc::NativeFile::OpenOrCreate) != sc::NativeFile::Opened::Yes)
                    throw sc::Error(WriteFailure(file.ErrorString()));
                id = file.Id();
            }
            if (!file.Lock(kWriteLock, 1, true, kLockTimeoutMs))
                throw sc::Error(WriteFailure(QCoreApplication::translate(
                    "documenttexts", "sunt scrise acum de alta statie; incercati din nou")));
            // Replaced while we waited: the lock is on a file nobody reads any more.
            if (sc::FileIdOfPath(path) == id || attempt > 100)
                break;
            file.Unlock(kWriteLock, 1);
        }
        try {
            // What a compaction that died left behind; no other writer can be compacting now.
            const QString scratch = path + QStringLiteral(".new");
            if (QFileInfo::exists(scratch))
                QFile::remove(scratch);
            CatchUp();
            if (!usable)
                WriteFresh({});
            else if (file.Size() > end && !file.Resize(end)) // a torn tail
                throw sc::Error(WriteFailure(file.ErrorString()));
        } catch (...) {
            file.Unlock(kWriteLock, 1);
            throw;
        }
    }

    void Unlock() {
        if (file.IsOpen())
            file.Unlock(kWriteLock, 1);
    }

    // Writes a new file of the given records' bytes (from the current file) in place of the one
    // at the path, renamed over it; the writers' lock then holds the new file. Caller holds the
    // lock.
    void WriteFresh(const std::vector<const Kept*>& keep) {
        const QString scratch = path + QStringLiteral(".new");
        sc::NativeFile out;
        if (out.OpenRegular(scratch, sc::NativeFile::CreateTruncate) != sc::NativeFile::Opened::Yes)
            throw sc::Error(WriteFailure(out.ErrorString()));
        auto fail = [&](const QString& why) {
            out.Close();
            QFile::remove(scratch);
            throw sc::Error(WriteFailure(why));
        };
        QByteArray head(kHeaderSize, '\0');
        std::memcpy(head.data(), kMagic, 8);
        qToLittleEndian(kVersion, head.data() + 8);
        qToLittleEndian(quint32(kHeaderSize), head.data() + 12);
        quint64 gen = 0;
        while (gen == 0 || gen == generation)
            gen = QRandomGenerator::system()->generate64();
        qToLittleEndian(gen, head.data() + 16);
        if (!out.WriteAt(0, head.constData(), kHeaderSize))
            fail(out.ErrorString());
        // The new file holds out's own lock from the start, so a writer that opens it after the
        // rename waits for us.
        if (!out.Lock(kWriteLock, 1, true, kLockTimeoutMs))
            fail(out.ErrorString());
        std::map<qint64, Kept> moved;
        qint64 at = kHeaderSize;
        QByteArray bytes;
        for (const Kept* k : keep) {
            bytes.resize(k->length);
            if (file.ReadAt(k->offset, bytes.data(), k->length) != k->length)
                fail(file.ErrorString());
            qint64 length = 0;
            if (!SoundRecord(bytes.constData(), bytes.size(), 0, &length))
                continue; // changed under us: the indexer reads that document again
            if (!out.WriteAt(at, bytes.constData(), k->length))
                fail(out.ErrorString());
            Kept copy = *k;
            copy.offset = at;
            at += k->length;
            moved.emplace(copy.entry.file.idregis, std::move(copy));
        }
        if (!out.Sync())
            fail(out.ErrorString());
        QString error;
        if (!sc::ReplaceFile(scratch, path, &error))
            fail(error);
        sc::SyncFolder(dataFolder);
        file.Unlock(kWriteLock, 1);
        file = std::move(out);
        id = file.Id();
        generation = gen;
        usable = true;
        end = at;
        entries = std::move(moved);
        liveBytes = at - kHeaderSize;
    }

    // Appends one record under the lock, flushed, and takes it in.
    void Append(const QByteArray& payload, quint8 op, Kept&& k) {
        const QByteArray record = Record(payload);
        if (!file.WriteAt(end, record.constData(), record.size()) || !file.Sync())
            throw sc::Error(WriteFailure(file.ErrorString()));
        k.offset = end;
        k.length = record.size();
        end += record.size();
        Apply(op, std::move(k));
        // The drop itself is no entry: it is dead weight from the start.
        const qint64 dead = end - kHeaderSize - liveBytes;
        if (dead >= kCompactFrom && dead > liveBytes) {
            std::vector<const Kept*> keep;
            for (const auto& [idregis, kept] : entries)
                keep.push_back(&kept);
            // The record is in already: a compaction that cannot be made now (the file held open
            // where a rename over it is refused, a full disk) is tried again by a later writer.
            try {
                WriteFresh(keep);
            } catch (const sc::Error&) {
            }
        }
    }

    // Runs write under the writers' lock.
    void Write(const std::function<void()>& write) {
        LockForWriting();
        try {
            write();
        } catch (...) {
            Unlock();
            throw;
        }
        Unlock();
    }
};

QString DocumentTexts::FileName() {
    return QStringLiteral("TEXTDOC.DAT");
}

DocumentTexts::DocumentTexts(const QString& dataFolder) : m_impl(std::make_unique<Impl>()) {
    m_impl->dataFolder = dataFolder;
    m_impl->path = filenames::Resolve(dataFolder, FileName());
}

DocumentTexts::~DocumentTexts() = default;

void DocumentTexts::Refresh() {
    std::unique_lock lock(m_impl->mutex);
    m_impl->CatchUp();
}

std::optional<DocumentText> DocumentTexts::Find(qint64 idregis) const {
    std::shared_lock lock(m_impl->mutex);
    const auto it = m_impl->entries.find(idregis);
    if (it == m_impl->entries.end())
        return std::nullopt;
    const Kept& k = it->second;
    DocumentText entry = k.entry;
    QByteArray bytes(k.length, '\0');
    qint64 length = 0;
    if (m_impl->file.ReadAt(k.offset, bytes.data(), k.length) != k.length ||
        !SoundRecord(bytes.constData(), k.length, 0, &length))
        throw sc::Error(m_impl->ReadFailure());
    quint8 op = 0;
    Kept decoded;
    const char* text = nullptr;
    quint32 textSize = 0;
    if (DecodePayload(bytes.constData() + kRecordHead, k.length - kRecordHead, &op, &decoded, &text, &textSize))
        entry.text = QString::fromUtf8(text, textSize);
    return entry;
}

std::optional<DocumentText> DocumentTexts::Describe(qint64 idregis) const {
    std::shared_lock lock(m_impl->mutex);
    const auto it = m_impl->entries.find(idregis);
    if (it == m_impl->entries.end())
        return std::nullopt;
    return it->second.entry;
}

std::vector<qint64> DocumentTexts::Identifiers() const {
    std::shared_lock lock(m_impl->mutex);
    std::vector<qint64> ids;
    ids.reserve(m_impl->entries.size());
    for (const auto& [idregis, kept] : m_impl->entries)
        ids.push_back(idregis);
    return ids;
}

void DocumentTexts::Put(const DocumentText& given) {
    // A text past the record's bound is cut, so that its record stays readable (at most 3 bytes
    // of UTF-8 a character).
    const DocumentText* entry = &given;
    DocumentText cut;
    if (given.text.size() > qsizetype(kMaxText)) {
        cut = given;
        cut.text.truncate(qsizetype(kMaxText));
        entry = &cut;
    }
    std::unique_lock lock(m_impl->mutex);
    Kept k;
    k.entry = *entry;
    k.entry.text.clear();
    if (entry->state == DocumentText::State::Text)
        k.folded = documenttexts::Fold(entry->text);
    m_impl->Write([&] { m_impl->Append(PutPayload(*entry), kPut, std::move(k)); });
}

void DocumentTexts::Drop(qint64 idregis) {
    std::unique_lock lock(m_impl->mutex);
    m_impl->Write([&] {
        if (m_impl->entries.count(idregis) == 0)
            return;
        Kept k;
        k.entry.file.idregis = idregis;
        m_impl->Append(DropPayload(idregis), kDrop, std::move(k));
    });
}

std::vector<qint64> DocumentTexts::Search(const QString& phrase) const {
    const QByteArray needle = documenttexts::Fold(phrase);
    if (needle.trimmed().isEmpty())
        return {};
    std::shared_lock lock(m_impl->mutex);
    std::vector<const Kept*> texts;
    texts.reserve(m_impl->entries.size());
    for (const auto& [idregis, kept] : m_impl->entries)
        if (kept.entry.state == DocumentText::State::Text && kept.folded.size() >= needle.size())
            texts.push_back(&kept);
    std::vector<uchar> hit(texts.size(), 0);
    const std::boyer_moore_horspool_searcher searcher(needle.constData(), needle.constData() + needle.size());
    OnCores(
        texts.size(), [&](size_t i) { return texts[i]->folded.size(); },
        [&](size_t i) {
            const QByteArray& text = texts[i]->folded;
            const char* end = text.constData() + text.size();
            hit[i] = uchar(std::search(text.constData(), end, searcher) != end);
        });
    std::vector<qint64> ids;
    for (size_t i = 0; i < texts.size(); ++i)
        if (hit[i])
            ids.push_back(texts[i]->entry.file.idregis);
    return ids;
}
