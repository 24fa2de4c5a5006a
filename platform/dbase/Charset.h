#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

namespace dbase {

// Code page named by a table's language driver byte (header byte 29) or, for level 7 tables, by
// the driver name at header bytes 32..63. 0 when the table names none.
int CodePageOfLanguageDriver(quint8 driver, const QByteArray& driverName = {});

// The single-byte code page of one table, as tables: decoding, encoding a typed value, the
// upper-case form used by "contains", and the weights of the Romanian alphabetical order.
class Charset {
public:
    explicit Charset(int codePage);
    static const Charset& ForCodePage(int codePage); // shared instances

    int CodePage() const { return m_codePage; }
    QString Decode(const char* data, qsizetype size) const;
    // A typed value in this page. Returns false when a character has no byte in the page, so
    // that a search for it cannot match anything; the comma-below letters count as their cedilla
    // forms, as the program stores them. *out gets "?" for each such character.
    bool Encode(QStringView text, QByteArray* out) const;
    uchar Upper(uchar b) const { return m_upper[b]; }
    const uchar* UpperTable() const { return m_upper.data(); }
    // The upper-case form with the Romanian letters folded to their base letters (ă â -> A,
    // î -> I, ş -> S, ţ -> T, in both cases), for searches typed without diacritics.
    const uchar* FoldTable() const { return m_fold.data(); }

    // Romanian alphabetical order of two values in this page: letters first by their place in
    // the alphabet (a ă â b ... i î ... s ş t ţ ... z, other accents as their base letter), then
    // by accent, then lower case before upper case, then byte by byte.
    int Compare(const char* a, qsizetype aSize, const char* b, qsizetype bSize) const;
    // The weight of a byte at the first level of Compare.
    quint16 PrimaryWeight(uchar byte) const { return m_primary[byte]; }

private:
    int m_codePage;
    std::array<char16_t, 256> m_decode{};
    std::array<uchar, 256> m_upper{};
    std::array<uchar, 256> m_fold{};
    std::array<quint16, 256> m_primary{};
    std::array<quint16, 256> m_secondary{};
    std::array<quint8, 256> m_tertiary{};
};

} // namespace dbase
