/*
 * Picks a code page from a table's language driver and turns one page into 256-entry tables for
 * decoding, upper-casing, folding and sorting. The Charset constructor fills the tables once and
 * the other methods only read them, so one instance per page can be shared through ForCodePage.
 * WeightsOf ranks a character at three levels, which the constructor stores per byte and Compare
 * reads one level after another. Encode has no table of its own: it searches the decoding table
 * for the character.
 */
#include "platform/dbase/Charset.h"

#include "platform/base/CodePage.h"

#include <QChar>
#include <QHash>
#include <QMutex>

#include <map>
#include <memory>

namespace dbase {

// A function long on purpose: it is the table of language driver ids, one case per id, kept in one place
// beside the names a level 7 header gives.
int CodePageOfLanguageDriver(quint8 driver, const QByteArray& driverName) {
    // Language driver ids as dBase and its engines write them.
    switch (driver) {
    case 0x01:
        return 437;
    case 0x02:
        return 850;
    case 0x03:
        return 1252;
    case 0x08:
        return 865;
    case 0x09:
        return 437;
    case 0x0A:
        return 850;
    case 0x0B:
        return 437;
    case 0x0D:
        return 437;
    case 0x0E:
        return 850;
    case 0x0F:
        return 437;
    case 0x10:
        return 850;
    case 0x11:
        return 437;
    case 0x12:
        return 850;
    case 0x13:
        return 932;
    case 0x14:
        return 850;
    case 0x15:
        return 437;
    case 0x16:
        return 850;
    case 0x17:
        return 865;
    case 0x18:
        return 437;
    case 0x19:
        return 437;
    case 0x1A:
        return 850;
    case 0x1B:
        return 437;
    case 0x1C:
        return 863;
    case 0x1D:
        return 850;
    case 0x1F:
        return 852;
    case 0x22:
        return 852;
    case 0x23:
        return 852;
    case 0x24:
        return 860;
    case 0x25:
        return 850;
    case 0x26:
        return 866;
    case 0x37:
        return 850;
    case 0x40:
        return 852;
    case 0x57:
        return 1252;
    case 0x58:
        return 1252;
    case 0x59:
        return 1252;
    case 0x64:
        return 852;
    case 0x65:
        return 866;
    case 0x66:
        return 865;
    case 0x67:
        return 861;
    case 0x6A:
        return 737;
    case 0x6B:
        return 857;
    case 0x78:
        return 950;
    case 0x7A:
        return 936;
    case 0x7D:
        return 1255;
    case 0x7E:
        return 1256;
    case 0x86:
        return 737;
    case 0x87:
        return 852;
    case 0x88:
        return 857;
    case 0xC8:
        return 1250;
    case 0xC9:
        return 1251;
    case 0xCA:
        return 1254;
    case 0xCB:
        return 1253;
    case 0xCC:
        return 1257;
    // An id not listed above goes on to the driver name; a listed one decides alone, whatever the
    // name says.
    default:
        break;
    }
    // Level 7 driver names: "DBWINUS0", "DBWINWE0" (ANSI), "DB437US0", "DB852CZ0", ...
    const QByteArray name = driverName.left(driverName.indexOf('\0')).toUpper();
    // Tested before the plain "DB" prefix, which these names share: "WIN" is no number, so they
    // would end up as 0.
    if (name.startsWith("DBWIN") || name.startsWith("ANSI"))
        return 1252;
    // Characters 2 to 4 are the page number: "DB852CZ0" gives 852. Five characters are the least
    // that can hold it.
    if (name.startsWith("DB") && name.size() >= 5) {
        bool ok = false;
        const int page = name.mid(2, 3).toInt(&ok);
        if (ok)
            return page;
    }
    return 0;
}

namespace {

// One field per level of Compare. Primaries lie in separate ranges: symbols from 0x1000, digits
// from 0x2000, a to z from 0x3000, other letters from 0x4000.
struct Weights {
    quint16 primary;
    quint16 secondary;
    quint8 tertiary;
};

// Letters a..z get primaries 0x3000 + 8 * index; the Romanian letters take the slots after
// their base letter.
Weights WeightsOf(char16_t c) {
    const QChar ch(c);
    const quint8 tertiary = ch.isUpper() ? 1 : 0;
    const char16_t lower = ch.toLower().unicode();
    // Eight slots per letter leave room for variants: a is 0x3000, ă 0x3001, â 0x3002, and b
    // follows at 0x3008.
    auto letter = [&](char base, int variant, quint16 secondary) {
        return Weights{quint16(0x3000 + 8 * (base - 'a') + variant), secondary, tertiary};
    };
    // These letters must be caught before the decomposition below, which would reduce ă to a plain
    // a with an accent. Cedilla and comma-below forms get equal weights.
    switch (lower) {
    case 0x0103:
        return letter('a', 1, 0); // ă
    case 0x00E2:
        return letter('a', 2, 0); // â
    case 0x00EE:
        return letter('i', 1, 0); // î
    case 0x015F:
        return letter('s', 1, 0); // ş
    case 0x0219:
        return letter('s', 1, 0); // ș
    case 0x0163:
        return letter('t', 1, 0); // ţ
    case 0x021B:
        return letter('t', 1, 0); // ț
    default:
        break;
    }
    if (lower >= 'a' && lower <= 'z')
        return letter(char(lower), 0, 0);
    if (c >= '0' && c <= '9')
        return Weights{quint16(0x2000 + (c - '0')), 0, 0};
    if (ch.isLetter()) {
        // An accented letter takes its base letter's primary and its own code as secondary: é
        // sorts as e at the first level and after it at the second, 0x00E9 against 0.
        const QString decomposed = QChar(lower).decomposition();
        if (!decomposed.isEmpty()) {
            const char16_t base = decomposed.at(0).unicode();
            if (base >= 'a' && base <= 'z')
                return letter(char(base), 0, quint16(lower));
        }
        return Weights{quint16(0x4000 + (lower & 0x3FFF)), 0, tertiary};
    }
    // Blanks, punctuation and symbols come before digits, in code order.
    return Weights{quint16(0x1000 + (c & 0x0FFF)), 0, 0};
}

} // namespace

// The first pass must finish before the second, since the upper-case form of a byte may lie
// anywhere in the page and is found through the reverse map.
Charset::Charset(int codePage) : m_codePage(codePage) {
    QHash<char16_t, uchar> reverse;
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        const QString s =
            codePage == 1250 ? QString(QChar(codepage::kTable1250[b])) : codepage::Decode(&byte, 1, codePage);
        // A byte that does not decode to exactly one UTF-16 unit is held as U+FFFD, so the table
        // has an entry for it too.
        m_decode[b] = s.size() == 1 ? s.at(0).unicode() : char16_t(0xFFFD);
        // When several bytes decode to the same character, the lowest one is kept.
        if (!reverse.contains(m_decode[b]))
            reverse.insert(m_decode[b], uchar(b));
    }
    for (int b = 0; b < 256; ++b) {
        const QString up = QString(QChar(m_decode[b])).toUpper();
        // A byte stays as it is when its upper case is longer than one unit (ß becomes "SS") or is
        // not in the page.
        m_upper[b] = up.size() == 1 ? reverse.value(up.at(0).unicode(), uchar(b)) : uchar(b);
        const Weights w = WeightsOf(m_decode[b]);
        m_primary[b] = w.primary;
        m_secondary[b] = w.secondary;
        m_tertiary[b] = w.tertiary;
    }
    for (int b = 0; b < 256; ++b) {
        m_fold[b] = m_upper[b];
        char16_t base = 0;
        // Switching on the upper-case form serves both cases at once: in page 1250, ă (0xE3) goes
        // to Ă (0xC3) and then to A (0x41). Other accented letters keep their accent.
        switch (m_decode[m_upper[b]]) {
        case u'\u0102': // Ă
        case u'\u00C2': // Â
            base = u'A';
            break;
        case u'\u00CE': // Î
            base = u'I';
            break;
        case u'\u015E': // Ş
        case u'\u0218': // Ș
            base = u'S';
            break;
        case u'\u0162': // Ţ
        case u'\u021A': // Ț
            base = u'T';
            break;
        default:
            break;
        }
        if (base)
            m_fold[b] = reverse.value(base, m_upper[b]);
    }
}

// Builds a page's set at the first request and keeps it until the program ends, so the reference
// stays valid after the lock is released.
const Charset& Charset::ForCodePage(int codePage) {
    static QMutex mutex;
    static std::map<int, std::unique_ptr<Charset>> sets;
    QMutexLocker lock(&mutex);
    auto& slot = sets[codePage];
    if (!slot)
        slot = std::make_unique<Charset>(codePage);
    return *slot;
}

QString Charset::Decode(const char* data, qsizetype size) const {
    QString out(size, Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    // Each byte gives one UTF-16 unit, so the size set above is exact. The cast to uchar matters
    // where char is signed: 0xC3 would index below the table.
    for (qsizetype i = 0; i < size; ++i)
        d[i] = m_decode[uchar(data[i])];
    return out;
}

bool Charset::Encode(QStringView text, QByteArray* out) const {
    out->clear();
    out->reserve(text.size());
    bool all = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        switch (c) {
        case 0x0218:
            c = 0x015E;
            break; // Ș as Ş
        case 0x0219:
            c = 0x015F;
            break; // ș as ş
        case 0x021A:
            c = 0x0162;
            break; // Ț as Ţ
        case 0x021B:
            c = 0x0163;
            break; // ț as ţ
        default:
            break;
        }
        int found = -1;
        // The shortcut for ASCII holds only where the page maps that byte to itself; otherwise the
        // whole table is searched.
        if (c < 0x80 && m_decode[c] == c) {
            found = c;
        } else {
            for (int b = 0; b < 256; ++b) {
                if (m_decode[b] == c) {
                    found = b;
                    break;
                }
            }
        }
        if (found < 0) {
            all = false;
            out->append('?');
            // A surrogate pair is one character, so its second half is skipped and the pair yields
            // a single "?".
            if (text[i].isHighSurrogate() && i + 1 < text.size())
                ++i;
        } else {
            out->append(char(found));
        }
    }
    return all;
}

int Charset::Compare(const char* a, qsizetype aSize, const char* b, qsizetype bSize) const {
    const qsizetype n = qMin(aSize, bSize);
    for (qsizetype i = 0; i < n; ++i) {
        const quint16 pa = m_primary[uchar(a[i])], pb = m_primary[uchar(b[i])];
        if (pa != pb)
            return pa < pb ? -1 : 1;
    }
    // Length decides before accents and case: "ré" comes before "res", though é outweighs e at the
    // next level. Past this point both values have n bytes.
    if (aSize != bSize)
        return aSize < bSize ? -1 : 1;
    for (qsizetype i = 0; i < n; ++i) {
        const quint16 sa = m_secondary[uchar(a[i])], sb = m_secondary[uchar(b[i])];
        if (sa != sb)
            return sa < sb ? -1 : 1;
    }
    // Case counts only when letters and accents all agree: "ana" comes before "Ana".
    for (qsizetype i = 0; i < n; ++i) {
        const quint8 ta = m_tertiary[uchar(a[i])], tb = m_tertiary[uchar(b[i])];
        if (ta != tb)
            return ta < tb ? -1 : 1;
    }
    // Different bytes may share all three weights, so the raw bytes settle the tie and 0 is
    // returned only for identical values.
    const int raw = memcmp(a, b, size_t(n));
    return raw < 0 ? -1 : raw > 0 ? 1 : 0;
}

} // namespace dbase
