/*
 * Reads a .csv, .xlsx or .xls file into one grid of texts, of which the first row becomes the
 * heads and the others the rows to import. ReadSheet picks the reader by the file's suffix, and
 * the readers all end in FromGrid, so what follows need not know the format. Numbers in workbooks
 * are turned into plain text, a date held as a number arriving as its day number. Failures leave
 * as sc::Error with the path in front, while a person giving up travels as Stopped from Reading up
 * to ReadSheet.
 */
#include "store/ImportSource.h"

#include "platform/base/CodePage.h"
#include "platform/base/Error.h"
#include "platform/xls/Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace importing {

namespace {

// Applies to the files read whole through ReadAll, the .csv and .xlsx ones.
constexpr qint64 kMaxFileBytes = qint64(256) * 1024 * 1024;
// The largest unpacked size of one archive member, tested before memory for it is set aside.
constexpr qint64 kMaxMemberBytes = qint64(512) * 1024 * 1024;
constexpr int kMaxColumns = 1024;

// Being noreturn, it can end a function that returns a value, as in FirstSheetName.
[[noreturn]] void Fail(const QString& path, const QString& what) {
    throw sc::Error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), what));
}

// Thrown out of a reader when the person gave up; ReadSheet turns it into a cancelled sheet.
struct Stopped {};

// How far a reader is, told now and then; throws Stopped once the person gave up.
class Reading {
public:
    // The unit of the total is the caller's choice, cells for .xls and text length for the others;
    // At must count in the same direction towards it.
    Reading(ImportProgress* progress, qint64 total) : m_progress(progress), m_total(total) {}
    void At(qint64 done) {
        // Says nothing until 4096 units have passed since the last report, unless the total is
        // reached. The person's wish is asked only at a report, so a short .csv is read to its end
        // without asking.
        if (!m_progress || (done - m_told < kStep && done < m_total))
            return;
        m_told = done;
        m_progress->Checked(std::min(done, m_total), m_total);
        if (m_progress->Cancelled())
            throw Stopped();
    }

private:
    static constexpr qint64 kStep = 4096;
    ImportProgress* m_progress;
    qint64 m_total;
    qint64 m_told = 0;
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(path, QCoreApplication::translate("import", "fisierul nu poate fi citit (%1)").arg(file.errorString()));
    // The size is tested before the contents are loaded into memory.
    if (file.size() > kMaxFileBytes)
        Fail(path, QCoreApplication::translate("import", "fisierul este prea mare"));
    return file.readAll();
}

Sheet FromGrid(QList<QStringList> grid) {
    // Only blank rows at the end are removed. One in the middle keeps its place in the grid, since
    // Import works out a row's number from its position.
    Sheet sheet;
    // Rows with nothing in them (a workbook's trailing blank rows) are no registrations.
    while (!grid.isEmpty() && grid.back().join(QString()).trimmed().isEmpty())
        grid.removeLast();
    if (grid.isEmpty())
        return sheet;
    sheet.heads = grid.takeFirst();
    // Heads are trimmed because the mapping keeps them trimmed and Import looks them up by exact
    // text.
    for (QString& head : sheet.heads)
        head = head.trimmed();
    sheet.rows = std::move(grid);
    return sheet;
}

QString NumberText(double value) {
    // Fifteen significant digits drop the noise of binary fractions, 0.30000000000000004 becoming
    // "0.3", and write whole numbers of up to fifteen digits in full. The C locale keeps the point
    // as decimal sign, which is how the import reads numbers back.
    return QLocale::c().toString(value, 'g', 15);
}

Sheet ReadXls(const QString& path, ImportProgress* progress) {
    xls::Workbook book = xls::Workbook::Open(path);
    if (book.SheetCount() < 1)
        Fail(path, QCoreApplication::translate("import", "registrul de calcul nu are foi"));
    // Sheets, rows and columns are counted from 1 here, and only the first sheet is read.
    xls::Sheet sheet = book.SheetAt(1);
    const int rows = sheet.LastUsedRow();
    const int cols = sheet.LastUsedColumn();
    QList<QStringList> grid;
    Reading reading(progress, qint64(rows) * cols);
    for (int r = 1; r <= rows; ++r) {
        // Told before the row is read, with the row already counted in, so the last row reports
        // the full total.
        reading.At(qint64(r) * cols);
        QStringList row;
        for (int c = 1; c <= cols; ++c) {
            const xls::CellValue v = sheet.Read(r, c);
            row << (v.kind == xls::CellValue::Number ? NumberText(v.number) : v.ToText());
        }
        grid << row;
    }
    return FromGrid(std::move(grid));
}

// A .xlsx is a zip archive. End of central directory: signature 0x06054b50, +10 entry count (2),
// +12 directory size (4), +16 directory offset (4). Each central entry: 0x02014b50, +10 method,
// +20 compressed size, +24 size, +28 name length, +30 extra length, +32 comment length, +42 local
// header offset, +46 name. A local header: 0x04034b50, +26 name length, +28 extra length, data
// after +30.
class Zip {
public:
    Zip(QString path, QByteArray bytes) : m_path(std::move(path)), m_bytes(std::move(bytes)) {
        const qsizetype n = m_bytes.size();
        qsizetype end = -1;
        // The end record is 22 bytes long and may be followed by a comment of up to 65535 bytes,
        // so it is looked for backwards from the last place where it fits. A file shorter than 22
        // bytes never enters the loop and is refused below.
        for (qsizetype at = n - 22; at >= 0 && at >= n - 22 - 65535; --at)
            if (U32(at) == 0x06054b50) {
                end = at;
                break;
            }
        if (end < 0)
            Bad();
        const quint16 entries = U16(end + 10);
        qsizetype at = U32(end + 16);
        for (int i = 0; i < entries; ++i) {
            // Each entry is checked to lie inside the file before its fields are used, as the
            // directory's offset and lengths come from the file itself.
            if (at + 46 > n || U32(at) != 0x02014b50)
                Bad();
            Entry e;
            e.method = U16(at + 10);
            // The sizes are taken from the central directory because a local header may leave them
            // at zero when the archive was written as a stream.
            e.packed = U32(at + 20);
            e.size = U32(at + 24);
            const int nameLength = U16(at + 28);
            e.local = U32(at + 42);
            if (at + 46 + nameLength > n)
                Bad();
            m_entries.insert(QString::fromUtf8(m_bytes.constData() + at + 46, nameLength), e);
            // The next entry starts after this one's name, extra field and comment, all of varying
            // length.
            at += 46 + nameLength + U16(at + 30) + U16(at + 32);
        }
    }

    bool Has(const QString& name) const { return m_entries.contains(name); }

    // Gives the unpacked bytes of one member. A missing part and a damaged one end in different
    // messages.
    QByteArray Member(const QString& name) const {
        const auto it = m_entries.constFind(name);
        if (it == m_entries.constEnd())
            Fail(m_path, QCoreApplication::translate("import", "lipseste partea %1 a registrului").arg(name));
        const Entry& e = *it;
        const qint64 n = m_bytes.size();
        if (e.local + 30 > n || U32(e.local) != 0x04034b50 || e.size > kMaxMemberBytes)
            Bad();
        // The name and extra lengths are read again from the local header, whose extra field may
        // differ in length from the one in the central directory.
        const qint64 data = e.local + 30 + U16(e.local + 26) + U16(e.local + 28);
        if (data + e.packed > n)
            Bad();
        // Method 0 is stored data and is copied out as it is; method 8 is deflate, and no other is
        // read.
        if (e.method == 0)
            return m_bytes.mid(data, e.packed);
        if (e.method != 8)
            Bad();
        QByteArray out(qsizetype(e.size), '\0');
        z_stream z;
        std::memset(&z, 0, sizeof z);
        // Negative window bits mean a raw deflate stream, which is what a zip member holds: there
        // is no zlib header or checksum around it.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            Bad();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(m_bytes.constData() + data));
        z.avail_in = uInt(e.packed);
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        // The whole input and an output buffer of the declared size are given at once, so a single
        // call with Z_FINISH has to reach the end of the stream.
        const int rc = inflate(&z, Z_FINISH);
        const uLong produced = z.total_out;
        inflateEnd(&z);
        // A stream that ends early, would need more room or gives fewer bytes than declared is
        // refused, so a part is never read half unpacked.
        if (rc != Z_STREAM_END || qint64(produced) != e.size)
            Bad();
        return out;
    }

private:
    struct Entry {
        quint16 method = 0;
        qint64 packed = 0;
        qint64 size = 0;
        qint64 local = 0;
    };
    [[noreturn]] void Bad() const {
        Fail(m_path, QCoreApplication::translate("import", "fisierul nu este un registru de calcul .xlsx"));
    }
    quint32 U32(qint64 at) const {
        // The bounds are tested in 64 bits, so adding to an offset taken from the file cannot wrap
        // round.
        if (at < 0 || at + 4 > m_bytes.size())
            Bad();
        const auto* p = reinterpret_cast<const uchar*>(m_bytes.constData() + at);
        // The least significant byte comes first: the bytes 50 4B 05 06 read as 0x06054b50. The
        // casts before the shifts keep the top byte out of an int's sign bit.
        return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    }
    quint16 U16(qint64 at) const {
        if (at < 0 || at + 2 > m_bytes.size())
            Bad();
        const auto* p = reinterpret_cast<const uchar*>(m_bytes.constData() + at);
        return quint16(p[0] | p[1] << 8);
    }

    QString m_path;
    QByteArray m_bytes;
    QHash<QString, Entry> m_entries;
};

// "AB12" -> column 28 (1-based); 0 when there is no letter.
int ColumnOf(QStringView ref) {
    // The letters count in base 26 with A as 1, not 0: "AB" is 1 * 26 + 2 = 28. Past 16384, the
    // last column an .xlsx sheet can have, the result is 0 and the caller places the cell itself.
    int col = 0;
    for (const QChar c : ref) {
        if (c < QLatin1Char('A') || c > QLatin1Char('Z'))
            break;
        col = col * 26 + (c.unicode() - 'A' + 1);
        if (col > 16384)
            return 0;
    }
    return col;
}

// The text of an <si> or inline <is>: every <t> inside it, rich runs joined.
QString ReadStringItem(QXmlStreamReader& xml) {
    QString text;
    // Called with the reader on the opening tag and returns with it on the matching closing tag,
    // so the caller's loop goes on right after the item.
    const QString end = xml.name().toString();
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("t"))
            text += xml.readElementText();
        else if (xml.isEndElement() && xml.name() == end)
            break;
    }
    return text;
}

QString FirstSheetName(const Zip& zip, const QString& path) {
    // The workbook's first <sheet> names its relationship; the relationships give its part.
    QXmlStreamReader book(zip.Member(QStringLiteral("xl/workbook.xml")));
    QString rid;
    // The reader gives names without their prefix, so the attribute r:id is found as "id", and
    // sheetId is not mistaken for it.
    while (!book.atEnd() && rid.isEmpty()) {
        book.readNext();
        if (book.isStartElement() && book.name() == QLatin1String("sheet"))
            for (const QXmlStreamAttribute& a : book.attributes())
                if (a.name() == QLatin1String("id"))
                    rid = a.value().toString();
    }
    // Without a relationship to follow, the usual name of the first sheet's part is tried; if that
    // is missing too, Member reports it.
    if (rid.isEmpty() || !zip.Has(QStringLiteral("xl/_rels/workbook.xml.rels")))
        return QStringLiteral("xl/worksheets/sheet1.xml");
    QXmlStreamReader rels(zip.Member(QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!rels.atEnd()) {
        rels.readNext();
        if (rels.isStartElement() && rels.name() == QLatin1String("Relationship") &&
            rels.attributes().value(QLatin1String("Id")) == rid) {
            QString target = rels.attributes().value(QLatin1String("Target")).toString();
            // A target with a leading slash counts from the archive's root, where members have no
            // slash. Any other is relative to the workbook's folder: "worksheets/sheet1.xml"
            // becomes "xl/worksheets/sheet1.xml".
            if (target.startsWith(QLatin1Char('/')))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    Fail(path, QCoreApplication::translate("import", "prima foaie a registrului nu poate fi gasita"));
}

Sheet ReadXlsx(const QString& path, ImportProgress* progress) {
    const Zip zip(path, ReadAll(path));
    QStringList shared;
    // Loaded before the sheet because its cells refer to these texts by position. The part is
    // optional, as a workbook may have no shared texts.
    if (zip.Has(QStringLiteral("xl/sharedStrings.xml"))) {
        QXmlStreamReader xml(zip.Member(QStringLiteral("xl/sharedStrings.xml")));
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("si"))
                shared << ReadStringItem(xml);
        }
    }
    const QByteArray member = zip.Member(FirstSheetName(zip, path));
    QXmlStreamReader xml(member);
    Reading reading(progress, member.size());
    QList<QStringList> grid;
    int rowNumber = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
            // The offset counts characters and the total bytes, so a sheet with diacritics ends a
            // little short of the total and never beyond it.
            reading.At(xml.characterOffset());
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            // A row without a number follows the one before it. The limit below is the most rows
            // an .xlsx sheet can have, and it also bounds the filling that comes next.
            rowNumber = r > 0 ? r : rowNumber + 1;
            if (rowNumber > 1048576)
                Fail(path, QCoreApplication::translate("import", "foaia are prea multe randuri"));
            // Rows the sheet leaves out are filled with blank ones: after row 1, a row numbered 4
            // first adds 2 and 3, so positions in the grid stay equal to row numbers.
            while (grid.size() < rowNumber)
                grid << QStringList();
        } else if (xml.isStartElement() && xml.name() == QLatin1String("c") && rowNumber > 0) {
            const QXmlStreamAttributes a = xml.attributes();
            int col = ColumnOf(a.value(QLatin1String("r")));
            // The reference stays valid through this branch, since the grid itself grows only when
            // a row opens.
            QStringList& row = grid[rowNumber - 1];
            if (col <= 0)
                col = int(row.size()) + 1;
            const QString type = a.value(QLatin1String("t")).toString();
            QString value;
            while (!xml.atEnd()) {
                xml.readNext();
                // For a formula only <v>, its stored result, is taken; the formula's own text is
                // passed over.
                if (xml.isStartElement() && xml.name() == QLatin1String("v"))
                    value = xml.readElementText();
                else if (xml.isStartElement() && xml.name() == QLatin1String("is"))
                    value = ReadStringItem(xml);
                else if (xml.isEndElement() && xml.name() == QLatin1String("c"))
                    break;
            }
            if (type == QLatin1String("s")) {
                bool ok = false;
                const int index = value.toInt(&ok);
                // A position outside the shared texts gives a blank cell, not an error.
                value = ok && index >= 0 && index < shared.size() ? shared[index] : QString();
            } else if (type.isEmpty() || type == QLatin1String("n")) {
                bool ok = false;
                const double number = value.toDouble(&ok);
                // Numbers go through NumberText, so both workbook formats write them alike. Other
                // types, such as inline text, keep their text as read.
                if (ok)
                    value = NumberText(number);
            }
            // Left out before the column limit is tested, so blank cells far to the right that
            // carry only formatting do not make the file fail.
            if (value.isEmpty())
                continue;
            // A register has a few dozen columns; a value far to the right is no register's.
            if (col > kMaxColumns)
                Fail(path,
                     QCoreApplication::translate("import", "foaia are valori dincolo de coloana %1").arg(kMaxColumns));
            // Cells left out of the file are filled in as blanks: a first value in column 5 gets
            // four blank cells before it.
            while (row.size() < col)
                row << QString();
            row[col - 1] = value;
        }
    }
    // The loops above also end when the XML is broken, so without this test a damaged sheet would
    // pass as a shorter one.
    if (xml.hasError())
        Fail(path, QCoreApplication::translate("import", "foaia nu poate fi citita (%1)").arg(xml.errorString()));
    return FromGrid(std::move(grid));
}

QString DecodeText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    // Stateless makes a sequence cut off at the end an error instead of one held back for more
    // input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens when the result is turned into a QString, so hasError means something
    // only after this line.
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Code page 1250 letters with diacritics rarely form valid UTF-8: its "ş" is the single byte
    // BA, which cannot begin a UTF-8 character. Plain ASCII reads the same either way.
    return codepage::Decode1250(bytes);
}

} // namespace

Sheet ParseCsv(const QByteArray& bytes, ImportProgress* progress) {
    const QString text = DecodeText(bytes);
    // The separator: the one the first line has more of outside quotes.
    int semicolons = 0, commas = 0;
    bool quoted = false;
    for (const QChar c : text) {
        // A doubled quote inside a quoted field flips the flag twice and so changes nothing.
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        else if (!quoted && c == QLatin1Char(';'))
            ++semicolons;
        else if (!quoted && c == QLatin1Char(','))
            ++commas;
    }
    // A tie goes to the semicolon, and a line with neither counts as comma separated. In the line
    // Nr.;"Data, ora";Mod the quoted comma is not counted and the semicolons win by 2 to 0.
    const QChar separator = semicolons >= commas && semicolons > 0 ? QLatin1Char(';') : QLatin1Char(',');

    QList<QStringList> grid;
    QStringList row;
    QString field;
    bool inQuotes = false;
    bool any = false; // the current row has begun
    const qsizetype n = text.size();
    Reading reading(progress, n);
    for (qsizetype i = 0; i < n; ++i) {
        reading.At(i);
        const QChar c = text[i];
        // Inside quotes separators and line ends belong to the field, and a doubled quote stands
        // for one: "a ""b""" gives a "b".
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            inQuotes = true;
            // Marks the row as begun even if the quotes turn out to hold nothing.
            any = true;
        } else if (c == separator) {
            row << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            // A carriage return with a line feed after it is one line end; either alone is one as
            // well.
            if (c == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
                ++i;
            // An empty line adds no row, while a line of separators alone does, with blank fields.
            if (any || !field.isEmpty()) {
                row << field;
                grid << row;
            }
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // Takes in a last line that has no line end.
    if (any || !field.isEmpty()) {
        row << field;
        grid << row;
    }
    return FromGrid(std::move(grid));
}

Sheet ReadSheet(const QString& path, ImportProgress* progress) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    Sheet sheet;
    try {
        if (suffix == QLatin1String("csv"))
            sheet = ParseCsv(ReadAll(path), progress);
        else if (suffix == QLatin1String("xlsx"))
            sheet = ReadXlsx(path, progress);
        else if (suffix == QLatin1String("xls"))
            sheet = ReadXls(path, progress);
        else
            Fail(path, QCoreApplication::translate("import", "se pot importa doar fisiere .xls, .xlsx si .csv"));
    } catch (const Stopped&) {
        // A fresh sheet is returned, so nothing of a partly read file can reach the import.
        Sheet stopped;
        stopped.cancelled = true;
        return stopped;
    }
    // The name without its folder; Import writes it into the journal of the rows it adds.
    sheet.source = QFileInfo(path).fileName();
    return sheet;
}

} // namespace importing
