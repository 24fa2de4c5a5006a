// The cells of a register kept elsewhere, as the import reads them: the first sheet of an .xls or
// .xlsx workbook, or a .csv file, its first row the column heads.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace importing {

struct Sheet {
    QStringList heads;       // the first row
    QList<QStringList> rows; // the rows after it, as text; a number as written, without ".0"
    QString source;          // the file's name, which the journal's rows of an import record
};

// By the file's extension (.xls, .xlsx, .csv, case ignored). Throws sc::Error naming the file.
Sheet ReadSheet(const QString& path);

// A .csv's bytes: UTF-8 with or without a byte-order mark, otherwise code page 1250; fields
// quoted as RFC 4180 says, separated by ';' or ',' (whichever the first line has more of outside
// quotes).
Sheet ParseCsv(const QByteArray& bytes);

} // namespace importing
