#include "register/ExportXLSModelU.h"

#include "core/Desktop.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cmath>
#include <vector>

namespace listing {

QString ListingTitle(int modeIndex) {
    switch (modeIndex) {
    case 1:
        return QCoreApplication::translate("listing", "REGISTRU INTRARI");
    case 2:
        return QCoreApplication::translate("listing", "REGISTRU IESIRI");
    default:
        return QCoreApplication::translate("listing", "REGISTRU INTRARI - IESIRI");
    }
}

QString ListingPeriod(const QDate& from, const QDate& to) {
    return dates::Format(from) + QStringLiteral(" - ") + dates::Format(to);
}

} // namespace listing

namespace {

const char* const kListingTitle = QT_TRANSLATE_NOOP("listing", "Listare registru");

// What a column of the data row is filled with, besides a field's number.
constexpr int kNone = -1, kLineNumber = -2;

// The words of "Arata" when the desktop has no program for the file.
QString OpenFailedText() {
    return QCoreApplication::translate(
        "listing", "\rFisierul nu a putut fi deschis!\rVerificati ca exista un program pentru fisierele de "
                   "acest tip.");
}

QString Key(const xls::Sheet& sheet, int row, int col) {
    return sheet.Read(row, col).ToText().trimmed().toUpper();
}

// Puts back the rows' position when the fill ends, however it ends.
class PositionGuard {
public:
    explicit PositionGuard(ListingSource& rows) : m_rows(rows), m_position(rows.Position()) {}
    ~PositionGuard() { m_rows.SetPosition(m_position); }

private:
    ListingSource& m_rows;
    qint64 m_position;
};

// LibreOffice writes ".~lock.NAME#" beside a document it has open, Microsoft Office "~$NAME".
bool HeldByOwnerFile(const QDir& dir, const QString& file) {
    for (const QString& owner : {QStringLiteral(".~lock.%1#").arg(file), QStringLiteral("~$") + file}) {
        const QFileInfo info(dir.filePath(owner));
        if (info.exists() || info.isSymLink())
            return true;
    }
    return false;
}

} // namespace

TExportXLSModel::TExportXLSModel(Desktop& desktop, const QString& programFolder)
    : m_desktop(desktop), m_programFolder(programFolder) {}

TExportXLSModel::~TExportXLSModel() = default;

bool TExportXLSModel::OpenModel(const QString& path) {
    Close();
    m_modelPath = path;
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    // The built-in template takes some KB and an edited one a few MB at most; a larger file is
    // not a template, and reading it would only cost memory.
    constexpr qint64 kMaxTemplateBytes = qint64(32) * 1024 * 1024;
    if (info.size() > kMaxTemplateBytes)
        throw sc::Error(QCoreApplication::translate(
                            "listing", "Modelul de listare \"%1\" are %2 MB, mai mult decat poate avea un model (cel "
                                       "mult 32 MB). Refaceti modelul, sau stergeti fisierul ca programul sa scrie la "
                                       "pornire modelul initial.")
                            .arg(QDir::toNativeSeparators(path), QString::number(info.size() / (1024 * 1024))));
    auto workbook = std::make_unique<xls::Workbook>(xls::Workbook::Open(path));
    if (workbook->SheetCount() < 1)
        throw sc::Error(
            QCoreApplication::translate("listing", "Modelul \"%1\" nu are nicio foaie de calcul").arg(path));
    workbook->SheetAt(1);
    m_workbook = std::move(workbook);
    m_opened = true;
    return true;
}

xls::Sheet TExportXLSModel::ActiveSheet() {
    if (!m_opened || !m_workbook)
        throw sc::Error(QCoreApplication::translate(
                            "listing", "Nu este deschis niciun fisier .xls: modelul de listare \"%1\" lipseste.")
                            .arg(QDir::toNativeSeparators(m_modelPath)));
    return m_workbook->SheetAt(1);
}

void TExportXLSModel::ReplaceTag(const QString& tag, const QString& text) {
    xls::Sheet sheet = ActiveSheet();
    // Every position of the used range is looked at; an empty one can never be a marker, so
    // only the cells holding a value are read.
    const QString key = tag.trimmed().toUpper();
    for (const auto& [r, c] : sheet.ValueCells())
        if (Key(sheet, r, c) == key)
            sheet.WriteText(r, c, text);
}

void TExportXLSModel::FillRows(ListingSource& rows, Progress* progress) {
    xls::Sheet sheet = ActiveSheet();
    m_filledSheets = 1;
    if (!rows.IsOpen())
        return;
    const int lastCol = sheet.LastUsedColumn();
    // The last row holding "#DBF" is the data row; in each such row the first marker is emptied.
    int dataRow = 0;
    for (const auto& [r, c] : sheet.ValueCells())
        if (r != dataRow && Key(sheet, r, c) == QLatin1String("#DBF")) {
            sheet.WriteText(r, c, QString());
            dataRow = r;
        }
    if (dataRow == 0)
        return;

    // A sheet holds the template's rows and as many lines as fit in 65,536 rows; the lines past
    // that continue on copies of the template's sheet, a round thousand on each, so that the
    // sheet names ("1-65000", "65001-130000", ...) read well. A template that takes half a sheet
    // by itself (rows formatted far down) is never a real one: it is named instead.
    const int templateRows = sheet.RowCount();
    const qint64 capacity = qint64(xls::Sheet::kMaxRows) - templateRows + 1;
    qint64 total = rows.RemainingRows();
    if (total < 0) {
        PositionGuard counting(rows);
        for (total = 0; !rows.AtEnd(); rows.Next())
            ++total;
    }
    const qint64 perSheet = total <= capacity  ? std::max<qint64>(total, 1)
                            : capacity >= 1000 ? capacity / 1000 * 1000
                                               : std::max<qint64>(capacity, 1);
    const qint64 sheets = (total + perSheet - 1) / perSheet;
    if (sheets > 1 && (templateRows > xls::Sheet::kMaxRows / 2 || capacity < 1))
        throw sc::Error(
            QCoreApplication::translate("listing",
                                        "Modelul de listare \"%1\" ocupa singur %2 de randuri din cele 65.536 ale unei "
                                        "foi .xls si nu mai lasa loc inregistrarilor. Stergeti randurile de prisos de "
                                        "la sfarsitul modelului, sau stergeti fisierul ca programul sa scrie la "
                                        "pornire modelul initial.")
                .arg(QDir::toNativeSeparators(m_modelPath), QLocale(QLocale::Romanian).toString(templateRows)));

    // What each column of the data row asks for; every copy of the row holds the same texts.
    std::vector<int> action(size_t(lastCol) + 1, kNone);
    for (int c = 1; c <= lastCol; ++c) {
        const QString key = Key(sheet, dataRow, c);
        if (key.isEmpty())
            continue;
        if (key == QLatin1String("%NRCRT")) {
            action[c] = kLineNumber;
            continue;
        }
        for (int f = 0; f < rows.FieldCount(); ++f)
            if (QLatin1Char('#') + rows.FieldName(f).toUpper() == key) {
                action[c] = f;
                break;
            }
    }

    // The continuation sheets are copied from the template's sheet before its first line.
    std::vector<xls::Sheet> targets{sheet};
    if (sheets > 1) {
        const auto rangeName = [&](qint64 k) {
            return QStringLiteral("%1-%2").arg(k * perSheet + 1).arg(std::min(total, (k + 1) * perSheet));
        };
        for (qint64 k = 1; k < sheets; ++k)
            targets.push_back(m_workbook->CopySheet(1, rangeName(k)));
        sheet.Rename(rangeName(0));
    }

    m_filledSheets = int(targets.size());
    PositionGuard guard(rows);
    qint64 line = 0;
    for (xls::Sheet& target : targets) {
        const int lines = int(std::min(perSheet, total - line));
        // The lines take the marked row's place: copies of it go in above it, and it is deleted
        // after the last one.
        target.InsertRowCopies(dataRow, dataRow, lines);
        int q = dataRow;
        for (int n = 0; n < lines && !rows.AtEnd(); ++n, ++q) {
            ++line;
            WriteLine(target, q, action, rows, line);
            rows.Next();
            if (progress)
                progress->ProcessEvents();
        }
        target.DeleteRows(q, dataRow + lines - q + 1);
    }
    // The rows were counted before the first line; a source that grew meanwhile would lose lines.
    if (!rows.AtEnd())
        throw sc::Error(QCoreApplication::translate(
            "listing", "Inregistrarile s-au schimbat in timpul listarii; listati din nou."));
}

void TExportXLSModel::WriteLine(xls::Sheet& sheet, int q, const std::vector<int>& action, ListingSource& rows,
                                qint64 line) {
    for (int c = 1; c < int(action.size()); ++c) {
        const int a = action[c];
        if (a == kNone)
            continue;
        if (a == kLineNumber) {
            sheet.WriteInteger(q, c, line);
            continue;
        }
        const QVariant v = rows.Value(a);
        switch (rows.Type(a)) {
        case ListingSource::FieldType::Text:
            sheet.WriteText(q, c, v.toString());
            break;
        case ListingSource::FieldType::Number: {
            const double d = v.toDouble();
            if (d == 0)
                sheet.WriteText(q, c, QString());
            else if (d == std::floor(d) && std::fabs(d) < 9e15)
                sheet.WriteInteger(q, c, qint64(d));
            else
                sheet.WriteNumber(q, c, d);
            break;
        }
        case ListingSource::FieldType::Date: {
            const QDate date = v.toDate();
            if (!date.isValid())
                sheet.WriteText(q, c, QString());
            else
                sheet.WriteInteger(q, c, dates::DayNumber(date));
            break;
        }
        }
    }
}

void TExportXLSModel::SaveAs(const QString& path) {
    ActiveSheet();
    m_workbook->Save(path);
    m_fileName = path;
    Close();
}

void TExportXLSModel::SaveAndOpen() {
    if (!m_opened)
        return;
    const QString name = NextReportName(m_programFolder);
    if (name.isEmpty()) {
        Close();
        return;
    }
    SaveAs(name);
    if (!m_desktop.OpenDocument(name))
        m_desktop.Message(QCoreApplication::translate("listing", kListingTitle), OpenFailedText(), MessageKind::Error,
                          MessageButton::Ok);
}

void TExportXLSModel::Close() {
    m_workbook.reset();
    m_opened = false;
}

QString TExportXLSModel::NextReportName(const QString& folder) const {
    const QDir dir(folder);
    for (int n = 0; n <= 100; ++n) {
        const QString file = QStringLiteral("Rap%1.xls").arg(n);
        const QString name = dir.filePath(file);
        // Programs that do not lock a file they hold open leave an owner file beside it: a
        // spreadsheet held that way is still in use, and so is its number.
        if (HeldByOwnerFile(dir, file))
            continue;
        const QFileInfo info(name);
        if (!info.exists() && !info.isSymLink())
            return name;
        // A listing still open in another program cannot be deleted: its number is skipped.
        if (info.isFile() && QFile::remove(name))
            return name;
    }
    return QString();
}
