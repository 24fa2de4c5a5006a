#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Hand-made archive bytes and small file helpers shared by the archive tests.
namespace fixture {

// Reads an archive with nothing but Python's zlib, member by member: checks every member against
// the folder's file, its zlib header and Adler-32 check, and with "one-stream N" each member of N
// bytes or less also against what zlib itself makes at the format's parameters in one piece;
// prints the names in order.
extern const char* const kPythonReader;

QByteArray Int32(qint32 value);
// One zlib stream with the given parameters; a dictionary, when given, is preset.
QByteArray Zlib(const QByteArray& content, int level = 9, int windowBits = 15, const QByteArray& dictionary = {});
// A member: name length, name, content size, stream; each field may be given wrong on purpose.
QByteArray Member(const QByteArray& name, qint32 size, const QByteArray& stream);
QByteArray Member(const QByteArray& name, const QByteArray& content);

// Text as a register table holds it: repetitive, with numbers changing row by row.
QByteArray RegisterLikeText(int rows);
// A small dBase IV table header (production-index flag set) followed by records.
QByteArray DbaseTable(int rows);
QByteArray Noise(int size, quint32 seed);

bool WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);
// Names and contents of every entry below folder (relative paths, folders marked with "/").
QStringList Tree(const QString& folder);
// Every file of folder with its content, for before/after comparisons.
QString Snapshot(const QString& folder);

} // namespace fixture
