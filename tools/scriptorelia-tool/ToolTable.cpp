// Table commands of the companion: create, upgrade, pack, info and dump of tables; register
// queries with the filter's criteria.
#include "tools/scriptorelia-tool/ToolCommon.h"

#include "core/Folders.h"
#include "core/Settings.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "store/Deadlines.h"
#include "store/DocumentTexts.h"
#include "store/RegisterQuery.h"
#include "store/Registrations.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cstdio>

namespace tool {

namespace {

// Writes the bytes as they are, by their counted length and with no line end added, so the callers
// supply their own line ends.
void Write(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a,b becomes "a,b" and 5" pipe becomes "5"" pipe". Other texts, the empty one included,
// stay unquoted.
QString CsvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The text follows the type of the value; the field's definition matters only for decimals. Null
// gives an empty text, so in a dump it looks the same as an empty string.
QString ValueText(const dbase::Field& f, const QVariant& v) {
    if (v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return dates::Format(v.toDate());
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    case QMetaType::LongLong:
        return QString::number(v.toLongLong());
    case QMetaType::Double:
        // Numeric fields keep the decimals they were defined with, so 12.5 in a field with 2
        // decimals is written 12.50. A double in a field of another type has no such definition
        // and gets the shortest text that reads back as the same number. QString::number uses a
        // point whatever the locale.
        return f.type == 'N' || f.type == 'F' ? QString::number(v.toDouble(), 'f', f.decimals)
                                              : QString::number(v.toDouble(), 'f', QLocale::FloatingPointShortest);
    default:
        return v.toString();
    }
}

// The header's fields by their dBase names, literal: a line for scripts as much as for a person.
int Info(const QString& file) {
    auto t = dbase::Table::Open(file);
    // Two hexadecimal digits padded with zero: a version byte of 3 is printed as 0x03.
    Print(QStringLiteral("version 0x%1").arg(t->VersionByte(), 2, 16, QLatin1Char('0')));
    Print(QStringLiteral("level %1").arg(t->Level()));
    Print(QStringLiteral("code page %1").arg(t->CodePage()));
    Print(QStringLiteral("records %1").arg(t->RecordCount()));
    Print(QStringLiteral("header length %1").arg(t->HeaderLength()));
    Print(QStringLiteral("record length %1").arg(t->RecordLength()));
    for (const dbase::Field& f : t->Fields())
        Print(QStringLiteral("%1 %2 %3 %4")
                  .arg(f.name, QString(QLatin1Char(f.type)), QString::number(f.length), QString::number(f.decimals)));
    return 0;
}

// Writes the table as CSV in UTF-8 with CR LF line ends. The line of field names comes first and
// is written even when there are no records.
int Dump(const QString& file) {
    auto t = dbase::Table::Open(file);
    QStringList names;
    for (const dbase::Field& f : t->Fields())
        names << CsvField(f.name);
    Write((names.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8());
    const std::vector<quint32> records = dbase::Query().Run(*t);
    QByteArray out;
    for (quint32 r : records) {
        const QVariantList values = t->ReadRecord(r);
        QStringList cells;
        // Values and fields are matched by position, so ReadRecord has to return them in the order
        // of Fields().
        for (int i = 0; i < values.size(); ++i)
            cells << CsvField(ValueText(t->Fields()[i], values[i]));
        out += (cells.join(QLatin1Char(',')) + QStringLiteral("\r\n")).toUtf8();
        // Flushes once more than 1 MiB (1048576 bytes) has gathered, so a large table is not held
        // as text in memory. The test comes after a whole row, so the buffer can pass the limit by
        // up to one row.
        if (out.size() > (1 << 20)) {
            Write(out);
            out.clear();
        }
    }
    // Writes what is left since the last flush; without it a table below the limit would show only
    // its header line.
    Write(out);
    return 0;
}

} // namespace

// Each action takes exactly one target, so the count is checked once for all of them. For create
// and upgrade the target is the data folder; for pack, info and dump it is the path of a table
// file.
int Table(QStringList args) {
    //: The command names and the upper-case argument names stay as they are.
    const QString synopsis =
        QCoreApplication::translate("tool", "table create|upgrade DATA_DIR | table pack|info|dump FILE");
    if (args.size() != 2)
        Usage(synopsis);
    const QString what = args.at(0), target = args.at(1);
    if (what == QLatin1String("create")) {
        regis::CreateRegistrationsTable(FoldersOf(target));
        return 0;
    }
    if (what == QLatin1String("upgrade")) {
        const Folders folders = FoldersOf(target);
        // The data folder is passed for both folders of the settings, where the import command
        // passes folders.localData as the second.
        regis::UpgradeRegistrationsTable(folders, SettingsFiles(folders.data, folders.data));
        return 0;
    }
    if (what == QLatin1String("pack")) {
        regis::PackTable(target);
        return 0;
    }
    if (what == QLatin1String("info"))
        return Info(target);
    if (what == QLatin1String("dump"))
        return Dump(target);
    Usage(synopsis);
}

// Turns the options into RegisterCriteria, runs them over the register and prints either the
// number of rows found or their IDREGIS values. Contradicting options are refused before the
// register is opened.
int Query(QStringList args) {
    Options o(std::move(args));
    const QString dataDir = o.TakePositional(QStringLiteral("DATA_DIR"));
    // The day the date range and the overdue rule count from; today unless given.
    const QDate today =
        ParseDate(o.TakeValue(QStringLiteral("--today"), dates::Format(QDate::currentDate())), "--today");
    RegisterCriteria c;
    // The defaults follow --today, not the clock: --today 15.03.2022 alone searches from
    // 01.01.2022 to 15.03.2022. They are formatted and parsed again so that given and default
    // dates take the same path.
    c.from = ParseDate(o.TakeValue(QStringLiteral("--from"), dates::Format(QDate(today.year(), 1, 1))), "--from");
    c.to = ParseDate(o.TakeValue(QStringLiteral("--to"), dates::Format(today)), "--to");
    // Presence is tested separately because this date has no default: without the option, answerBy
    // is not set here.
    if (o.Has(QStringLiteral("--answer-by"))) {
        c.answerBy = true;
        c.answerDate = ParseDate(o.TakeValue(QStringLiteral("--answer-by")), "--answer-by");
    }
    // Registrations not solved with a passed deadline, by the holidays list of the data folder.
    if (o.TakeFlag(QStringLiteral("--overdue"))) {
        c.overdue = true;
        const WorkCalendar calendar = deadlines::LoadWorkCalendar(QDir::fromNativeSeparators(dataDir));
        if (!calendar.Problem().isEmpty())
            Warn(calendar.Problem());
        // The deadline limit is worked out from the calendar and the day given, so the same
        // --today and holidays repeat the same selection.
        c.overdueUpTo = deadlines::LimitsOn(calendar, today).passed;
    }
    c.mode = int(ParseInt(o.TakeValue(QStringLiteral("--mode"), QStringLiteral("0")), "--mode", 0));
    c.kind = int(ParseInt(o.TakeValue(QStringLiteral("--kind"), QStringLiteral("0")), "--kind", 0));
    c.type = int(ParseInt(o.TakeValue(QStringLiteral("--type"), QStringLiteral("0")), "--type", 0));
    // Unlike mode, kind and type above, the number is not narrowed to int.
    c.number = ParseInt(o.TakeValue(QStringLiteral("--number"), QStringLiteral("0")), "--number", 0);
    c.issuer = o.TakeValue(QStringLiteral("--issuer"));
    c.issuerNumber = o.TakeValue(QStringLiteral("--issuer-number"));
    c.content = o.TakeValue(QStringLiteral("--content"));
    // As the filter's "Continut" with "Text document" ticked: the content or the document's text.
    if (o.Has(QStringLiteral("--document-text"))) {
        // Both options fill c.content, so the second would overwrite the first; contentInDocuments
        // then tells which kind of search is meant.
        if (!c.content.isEmpty())
            throw sc::Error(QCoreApplication::translate("tool", "--content and --document-text exclude each other"));
        c.content = o.TakeValue(QStringLiteral("--document-text"));
        c.contentInDocuments = true;
    }
    c.recipient = o.TakeValue(QStringLiteral("--recipient"));
    c.solved = o.TakeValue(QStringLiteral("--solved"));
    // Only the capital letters are accepted; an empty text passes and means that the option was
    // not given.
    if (!c.solved.isEmpty() && c.solved != QLatin1String("D") && c.solved != QLatin1String("N"))
        throw sc::Error(QCoreApplication::translate("tool", "--solved: 'D' or 'N', not '%1'").arg(c.solved));
    c.resolution = o.TakeValue(QStringLiteral("--resolution"));
    const QString order = o.TakeValue(QStringLiteral("--order"));
    const bool desc = o.TakeFlag(QStringLiteral("--desc"));
    // The field name may be typed in any case, as it is raised to upper case here. --desc has an
    // effect only together with --order.
    if (!order.isEmpty())
        c.order = {{order.toUpper(), desc}};
    const bool count = o.TakeFlag(QStringLiteral("--count"));
    const bool ids = o.TakeFlag(QStringLiteral("--ids"));
    o.ExpectEnd();
    // Printing the count is already the default, so --count changes nothing by itself and matters
    // only in this check against --ids.
    if (count && ids)
        throw sc::Error(QCoreApplication::translate("tool", "--count and --ids exclude each other"));

    const QString data = QDir::fromNativeSeparators(dataDir);
    if (c.contentInDocuments) {
        DocumentTexts texts(data);
        // The texts are refreshed before the check for their file, so the warning speaks of the
        // state after the refresh. It does not stop the query.
        texts.Refresh();
        if (!QFileInfo::exists(QDir(data).filePath(DocumentTexts::FileName())))
            Warn(
                QCoreApplication::translate("tool", "textele documentelor atasate nu au fost citite inca (scan-text)"));
        // Has to come before RunRegisterQuery, which gets the same criteria; FoundInDocument asks
        // them again when the rows are written.
        regis::MatchDocuments(c, texts);
    }
    auto table = dbase::Table::Open(regis::TablePath(data));
    const dbase::ResultSet rows = regis::RunRegisterQuery(table, c);
    if (!ids) {
        Print(QString::number(rows.Count()));
        return 0;
    }
    // The position of the column is looked up once, outside the loop, and a table without IDREGIS
    // fails here before any output.
    const int field = table->FieldIndexOrThrow(regis::IDREGIS);
    QByteArray out;
    // A row found in its document's text is marked with a tab and "*".
    for (quint32 r : rows.Records()) {
        const qint64 id = table->ReadValue(r, field).toLongLong();
        // Registration 1523 found through its document gives 1523, a tab and "*"; otherwise the
        // line holds the number alone.
        out += QByteArray::number(id) + (regis::FoundInDocument(c, id) ? "\t*\n" : "\n");
    }
    // All lines go out in one write after the loop, so an error while reading a row leaves no
    // partial list, and no rows found gives no output.
    Write(out);
    return 0;
}

} // namespace tool
