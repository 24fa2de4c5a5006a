// The cells of a register kept elsewhere, as the import reads them: the first sheet of an .xls or
// .xlsx workbook, or a .csv file, its first row the column heads.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace importing {

// What the import tells while it reads the file, reads the register and checks the file's rows,
// and where it asks whether the person gave up. Once the write begins it is not asked again: the
// write is one step that completes or leaves the register as it was.
class ImportProgress {
public:
    virtual ~ImportProgress() = default;
    virtual void Checked(qint64 done, qint64 total) = 0;
    virtual bool Cancelled() = 0;
    virtual void Writing() = 0; // the write begins
};

struct Sheet {
    QStringList heads;       // the first row
    QList<QStringList> rows; // the rows after it, as text; a number as written, without ".0"
    QString source;          // the file's name, which the journal's rows of an import record
    bool cancelled = false;  // the person gave up while it was read: nothing else is filled
};

// By the file's extension (.xls, .xlsx, .csv, case ignored). Throws sc::Error naming the file.
// `progress`, when given, hears how far the reading is and may stop it.
Sheet ReadSheet(const QString& path, ImportProgress* progress = nullptr);

// A .csv's bytes: UTF-8 with or without a byte-order mark, otherwise code page 1250; fields
// quoted as RFC 4180 says, separated by ';' or ',' (whichever the first line has more of outside
// quotes).
Sheet ParseCsv(const QByteArray& bytes, ImportProgress* progress = nullptr);

} // namespace importing
