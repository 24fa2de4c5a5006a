/*
 * Builds archive bytes by hand with nothing but Qt and zlib, and captures folders for comparison.
 * Zlib makes a stream and Member puts the name length, name and content size in front of it; an
 * Int32 count followed by such members is the layout kPythonReader walks. RegisterLikeText and
 * DbaseTable supply content that compresses well, Noise content that hardly does. Tree and
 * ReadFile feed Snapshot, which reduces a folder to one string.
 */
#include "tests/backup/ArchiveFixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QtEndian>

#include <zlib.h>

#include <random>

namespace fixture {

// No compressed length is stored, so the script hands the decompressor everything that remains and
// finds the end of the stream from unused_data: with 100 bytes left and 30 unused, the stream took
// 70. A mismatch fails an assert and so ends Python with a non-zero exit code. Without
// "one-stream" the limit is -1, which no content size is small enough to meet.
const char* const kPythonReader = R"(
import sys, os, struct, zlib
arc = open(sys.argv[1], 'rb').read()
folder = sys.argv[2]
one_stream = int(sys.argv[4]) if sys.argv[3:4] == ['one-stream'] else -1
count, = struct.unpack_from('<i', arc, 0)
pos = 4
names = []
for k in range(count):
    n, = struct.unpack_from('<i', arc, pos); pos += 4
    name = arc[pos:pos + n].decode('cp1250'); pos += n
    size, = struct.unpack_from('<i', arc, pos); pos += 4
    d = zlib.decompressobj()
    content = d.decompress(arc[pos:])
    assert d.eof, name
    used = len(arc) - pos - len(d.unused_data)
    stream = arc[pos:pos + used]; pos += used
    assert len(content) == size, name
    assert open(os.path.join(folder, name), 'rb').read() == content, name
    assert stream[:2] == b'\x78\xda', name
    assert struct.unpack('>I', stream[-4:])[0] == zlib.adler32(content), name
    if size <= one_stream:
        c = zlib.compressobj(9, zlib.DEFLATED, 15, 8, zlib.Z_DEFAULT_STRATEGY)
        assert c.compress(content) + c.flush() == stream, name
    names.append(name)
assert pos == len(arc), 'bytes after the last member'
sys.stdout.buffer.write('\n'.join(names).encode('utf-8'))
)";

QByteArray Int32(qint32 value) {
    char bytes[4];
    qToLittleEndian<qint32>(value, bytes);
    return QByteArray(bytes, 4);
}

QByteArray Zlib(const QByteArray& content, int level, int windowBits, const QByteArray& dictionary) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // A preset dictionary must go in before the first deflate call.
    if (!dictionary.isEmpty())
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.constData()), uInt(dictionary.size()));
    // deflateBound leaves room for the whole stream, so one deflate call with Z_FINISH completes
    // it without a loop; the buffer is then cut to total_out.
    QByteArray out(int(deflateBound(&z, uLong(content.size()))) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.constData()));
    z.avail_in = uInt(content.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// The size goes in unchecked, so a member can claim 5 bytes over a stream that inflates to 9.
QByteArray Member(const QByteArray& name, qint32 size, const QByteArray& stream) {
    return Int32(qint32(name.size())) + name + Int32(size) + stream;
}

QByteArray Member(const QByteArray& name, const QByteArray& content) {
    return Member(name, qint32(content.size()), Zlib(content));
}

QByteArray RegisterLikeText(int rows) {
    static const char* const parties[] = {"PRIMARIA MUNICIPIULUI", "CONSILIUL JUDETEAN", "SC EXEMPLU SRL",
                                          "DIRECTIA DE TAXE SI IMPOZITE", "INSPECTORATUL SCOLAR"};
    static const char* const contents[] = {"Cerere eliberare certificat", "Adresa privind situatia",
                                           "Raspuns la solicitarea nr.", "Notificare termen de plata"};
    QByteArray text;
    for (int i = 0; i < rows; ++i) {
        text += QByteArray::number(100000 + i).rightJustified(8, ' ');
        // Days stay within 1 to 28, which every month has: row 30 gives 03.07.2024.
        text += QByteArray::number(1 + i % 28).rightJustified(2, '0') + '.' +
                QByteArray::number(1 + i % 12).rightJustified(2, '0') + ".2024";
        text += QByteArray(parties[i % 5]).leftJustified(40, ' ');
        text += QByteArray(contents[(i / 3) % 4]).leftJustified(60, ' ') + QByteArray::number(i % 997) + '\n';
    }
    return text;
}

QByteArray DbaseTable(int rows) {
    const QByteArray records = RegisterLikeText(rows);
    // 32 bytes of table header, 32 for the single field and the closing 0x0D make 65.
    QByteArray header(64 + 1, '\0');
    header[0] = 0x03;
    header[1] = 124;
    header[2] = 1;
    header[3] = 1;
    qToLittleEndian<qint32>(rows, header.data() + 4);
    qToLittleEndian<qint16>(qint16(header.size()), header.data() + 8);
    // qMax keeps an empty table from dividing by zero; its record length is then 0.
    qToLittleEndian<qint16>(qint16(records.size() / qMax(rows, 1)), header.data() + 10);
    header[28] = 0x01; // production index present
    header[29] = char(0xC8);
    const QByteArray field = QByteArray("CONTINUT").leftJustified(11, '\0');
    header.replace(32, 11, field);
    header[43] = 'C';
    header[48] = char(records.size() / qMax(rows, 1));
    header[64] = 0x0D;
    return header + records + char(0x1A);
}

QByteArray Noise(int size, quint32 seed) {
    // The same seed gives the same bytes on every platform, so a run can be repeated.
    std::mt19937 random(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(random());
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, just like one without content.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Tree(const QString& folder) {
    QStringList entries;
    const QDir root(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Links to folders are listed without the slash, and the iterator does not descend into
        // them.
        entries << root.relativeFilePath(info.filePath()) + (info.isDir() && !info.isSymLink() ? "/" : "");
    }
    // The iterator promises no order, so sorting is what makes two listings comparable.
    entries.sort();
    return entries;
}

QString Snapshot(const QString& folder) {
    QString text;
    for (const QString& entry : Tree(folder)) {
        text += entry;
        if (!entry.endsWith('/'))
            text += ' ' + QCryptographicHash::hash(ReadFile(folder + '/' + entry), QCryptographicHash::Sha256).toHex();
        text += '\n';
    }
    return text;
}

} // namespace fixture
