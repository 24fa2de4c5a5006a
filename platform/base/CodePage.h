#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The one place where byte text on disk becomes QString and back. Everything the program stores
// (tables, settings, types file, users store, protocol files) is code page 1250.
namespace codepage {

// Unicode value of each byte of code page 1250. The five bytes the page leaves undefined map to
// the C1 control of the same value, so that decoding and encoding give the bytes back.
extern const char16_t kTable1250[256];

QString Decode1250(const char* data, qsizetype size);
inline QString Decode1250(const QByteArray& bytes) {
    return Decode1250(bytes.constData(), bytes.size());
}

// The Romanian letters with comma below, which the page lacks, become their cedilla forms
// (ș ț Ș Ț as ş ţ Ş Ţ); any other character outside the page becomes "?".
QByteArray Encode1250(QStringView text);
char EncodeChar1250(char16_t c);
// Whether the text comes back unchanged from code page 1250: no comma-below letter and nothing
// else outside the page.
bool Holds1250(QStringView text);

// Text in another code page, as named by a dBase language driver: 437, 850, 852, 866, 1250, 1251,
// 1252, ... Unknown pages decode as Latin-1.
QString Decode(const char* data, qsizetype size, int codePage);

} // namespace codepage
