#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// The small line lists of the data folder beside the settings file (the types list, the holidays
// list), read with the settings file's checks and bounds: only a regular file is opened (a named
// pipe never blocks the reader), a file past the settings file's size limit is not read, and the
// text is taken as a text editor may have saved it (code page 1250, or UTF-8 / UTF-16 after a
// byte-order mark; lines end in CR LF, LF or CR alone; NUL bytes are dropped).
namespace datatext {

enum class State { Read, Missing, NotRegular, TooLarge, Failed };

struct Lines {
    State state = State::Missing;
    QStringList lines; // without their line ends; no empty line for the end of the last one
    qint64 size = 0;   // the file's size in bytes, when known
    QString error;     // the system's reason for Failed, without the path
};

Lines ReadLines(const QString& path);

} // namespace datatext
