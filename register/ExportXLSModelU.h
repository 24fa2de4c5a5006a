#pragma once

// TExportXLSModel: fills the listing template with the rows of a result set and saves the
// printable register (no window of its own).

#include "platform/xls/Workbook.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class Desktop;
class Progress;

// The rows a listing is filled from, as the browser and the companion tool both provide them:
// named, typed fields, walked from the current row to the end.
class ListingSource {
public:
    enum class FieldType { Text, Number, Date };

    virtual ~ListingSource() = default;
    virtual bool IsOpen() const = 0;
    virtual int FieldCount() const = 0;
    virtual QString FieldName(int field) const = 0;
    virtual FieldType Type(int field) const = 0;
    // Text fields: QString; numbers: any numeric QVariant; dates: QDate. Null for an empty field.
    virtual QVariant Value(int field) const = 0;
    virtual bool AtEnd() const = 0;
    virtual void Next() = 0;
    virtual qint64 Position() const = 0;
    virtual void SetPosition(qint64 position) = 0;
    // Rows from the current one to the end, or -1 when not known in advance.
    virtual qint64 RemainingRows() const { return -1; }
};

namespace listing {

// The title that "#REGISTRU" becomes for the browser's mode criterion (0 any, 1 intrare,
// 2 iesire), and the text of "#PERIOADA" for its date range.
QString ListingTitle(int modeIndex);
QString ListingPeriod(const QDate& from, const QDate& to);

} // namespace listing

class TExportXLSModel {
public:
    // Listings are saved in programFolder; SaveAndOpen hands the file to the desktop.
    TExportXLSModel(Desktop& desktop, const QString& programFolder);
    ~TExportXLSModel();

    bool IsOpened() const { return m_opened; }
    const QString& FileName() const { return m_fileName; }
    // The sheets the last FillRows wrote lines on (1 unless the lines continued on copies).
    int FilledSheets() const { return m_filledSheets; }

    // Opens the template and makes its first sheet active; false (and the flag clear) when the
    // file does not exist. A damaged file, or one over 32 MB, throws sc::Error.
    bool OpenModel(const QString& path);
    // Every cell whose text, trimmed and ignoring case, is the marker becomes `text`.
    void ReplaceTag(const QString& tag, const QString& text);
    // Repeats the row marked "#DBF" once per row of `rows`, from its current row to the end; the
    // rows' position is given back afterwards, also after a failure. Lines past the 65,536 rows
    // of a sheet continue on copies of the template's sheet, each named by the range of line
    // numbers it holds ("1-65000", "65001-130000", ...). Throws sc::Error (and writes nothing)
    // when the template alone takes more than half a sheet and the lines need a second one.
    void FillRows(ListingSource& rows, Progress* progress = nullptr);
    // Saves under NextReportName(program folder), closes and opens the file with the desktop
    // (saying so when no program can open it); with no free name it closes without saving and
    // says nothing.
    void SaveAndOpen();
    // Saves under `path` (whole or not at all) and closes.
    void SaveAs(const QString& path);
    void Close();
    // The first of folder/Rap0.xls .. Rap100.xls that is free or can be deleted and has no
    // owner file of a program that holds it open beside it; empty if none.
    QString NextReportName(const QString& folder) const;

private:
    xls::Sheet ActiveSheet();
    static void WriteLine(xls::Sheet& sheet, int row, const std::vector<int>& action, ListingSource& rows, qint64 line);

    Desktop& m_desktop;
    QString m_programFolder;
    QString m_modelPath;
    std::unique_ptr<xls::Workbook> m_workbook;
    bool m_opened = false;
    QString m_fileName;
    int m_filledSheets = 1;
};
