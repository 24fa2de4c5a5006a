/*
 * Moves the administrator's settings and the list of types between their files and memory.
 * ReadAdminSettings fills a whole AdminSettings, with defaults for numbers that do not parse;
 * WriteAdminSettings stores the counters, register mode, cumulative option and organisation texts
 * one by one, but not the three paths. TypesOfLines turns edited text into a list, and WriteTypes
 * stores a list in code page 1250. A failed read of the types returns false, a failed write throws
 * sc::Error.
 */
#include "store/AdminSettings.h"

#include "core/DataTextFile.h"
#include "core/Settings.h"
#include "platform/base/CodePage.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/SystemError.h"

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

QStringList AdminSettings::BuiltInTypes() {
    return {QStringLiteral("adeverinta"), QStringLiteral("adresa"), QStringLiteral("altele"),
            QStringLiteral("aviz"),       QStringLiteral("cerere"), QStringLiteral("factura")};
}

namespace admin {

qint64 ReadWhole(const QString& text, qint64 fallback) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : fallback;
}

AdminSettings ReadAdminSettings(const SettingsFiles& files) {
    AdminSettings s;
    s.nrAct = ReadWhole(files.ReadCounter(QStringLiteral("NRACT")), 1);
    s.nrActOut = ReadWhole(files.ReadCounter(QStringLiteral("NRACTOUT")), 1);
    // Bounded before the cast to int, so the result is 0 or 1: a stored 7 gives 1, a stored -3
    // gives 0.
    s.modLucru = int(qBound(qint64(0), ReadWhole(files.ReadSetting("CONST", "MODLUCRU"), 0), qint64(1)));
    s.cumulat = files.ReadSetting("CONST", "CUMULAT") == QLatin1String("DA");
    const QString backup = files.ReadSetting("CONST", "CALESALVARI");
    // Anything shorter than two characters, also an empty value, reads as "-".
    s.caleSalvari = backup.size() < 2 ? QStringLiteral("-") : backup;
    s.caleServer = files.ReadLocalSetting("CONST", "SERVER");
    s.caleScanari = files.ReadLocalSetting("CONST", "CALESCANARI");
    s.socDenum = files.ReadSetting("CONST", "SocDenum");
    s.socDetalii = files.ReadSetting("CONST", "SocDetalii");
    return s;
}

void WriteAdminSettings(const SettingsFiles& files, const AdminSettings& values) {
    files.SetCounter(QStringLiteral("NRACT"), QString::number(values.nrAct));
    files.SetCounter(QStringLiteral("NRACTOUT"), QString::number(values.nrActOut));
    files.WriteSetting("CONST", "MODLUCRU", QString::number(values.modLucru));
    // The cumulative option applies to the single register only, so with separate registers NU is
    // stored even if the box was set.
    const bool cumulat = values.cumulat && !values.SeparateRegisters();
    files.WriteSetting("CONST", "CUMULAT", cumulat ? QStringLiteral("DA") : QStringLiteral("NU"));
    files.WriteSetting("CONST", "SocDenum", values.socDenum);
    files.WriteSetting("CONST", "SocDetalii", values.socDetalii);
}

bool CanStorePath(const QString& path) {
    return codepage::Holds1250(path) && !path.contains(u'\n') && !path.contains(u'\r') && path.trimmed() == path;
}

bool TypesOfLines(const QString& text, QStringList* types) {
    QStringList lines = text.split(u'\n');
    // A pasted Tab or other control character would go into the file and every listing: each
    // becomes a blank, and the blanks at the ends go.
    for (QString& line : lines) {
        // A CR left from a CRLF is a control character too: it becomes a blank here and the trim
        // below removes it.
        for (QChar& c : line)
            if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
                c = u' ';
        line = line.trimmed();
    }
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    *types = lines;
    // Blank lines at the end are already gone, so this finds gaps: "cerere", "", "factura" gives
    // false, with *types filled all the same. Empty text gives an empty list and true.
    for (const QString& line : lines)
        if (line.trimmed().isEmpty())
            return false;
    return true;
}

QString TypesPath(const QString& dataFolder) {
    return filenames::Resolve(dataFolder, QString::fromLatin1(kTypesFile));
}

bool ReadTypes(const QString& path, QStringList* lines) {
    datatext::Lines read = datatext::ReadLines(path);
    // On failure *lines keeps what it held.
    if (read.state != datatext::State::Read)
        return false;
    *lines = std::move(read.lines);
    return true;
}

void WriteTypes(const QString& path, const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += codepage::Encode1250(line) + "\r\n";
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // write leaves the old list in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw sc::Error(QCoreApplication::translate("admin", "Nu pot scrie fisierul %1: %2")
                            .arg(QDir::toNativeSeparators(path), sc::FileErrorText(file)));
}

} // namespace admin
