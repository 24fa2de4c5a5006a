// journal DATA_DIR [--id N] [--from DATE] [--to DATE]: the journal of changes, newest first, one
// row a line, its fields separated by tabs: date and time, user, station, IDREGIS, operation, then
// for each changed column its name, old value and new value (an empty value as an empty field).
// Within a field a backslash, tab, carriage return and line feed are written \\, \t, \r and \n,
// so a tab always separates two fields and a line is always one row.
#include "tools/scriptorelia-tool/ToolCommon.h"

#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "store/Journal.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace tool {

namespace {

QString Field(const QString& text) {
    QString field;
    field.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            field += QStringLiteral("\\\\");
            break;
        case '\t':
            field += QStringLiteral("\\t");
            break;
        case '\r':
            field += QStringLiteral("\\r");
            break;
        case '\n':
            field += QStringLiteral("\\n");
            break;
        default:
            field += c;
        }
    }
    return field;
}

QDate DateValue(Options& options, const QString& name) {
    const QString text = options.TakeValue(name);
    if (text.isEmpty())
        return {};
    const QDate d = dates::Parse(text);
    if (!d.isValid())
        throw sc::Error(
            QCoreApplication::translate("tool", "%1: data \"%2\" nu este de forma zz.ll.aaaa").arg(name, text));
    return d;
}

} // namespace

int Journal(QStringList args) {
    Options options(std::move(args));
    journal::Filter filter;
    const QString id = options.TakeValue(QStringLiteral("--id"));
    if (!id.isEmpty()) {
        bool ok = false;
        filter.idregis = id.toLongLong(&ok);
        if (!ok || filter.idregis < 0)
            throw sc::Error(
                QCoreApplication::translate("tool", "--id: \"%1\" nu este un numar de inregistrare").arg(id));
    }
    filter.from = DateValue(options, QStringLiteral("--from"));
    filter.to = DateValue(options, QStringLiteral("--to"));
    const QString data = options.TakePositional(QStringLiteral("DATA_DIR"));
    options.ExpectEnd();
    if (!QFileInfo(data).isDir())
        throw sc::Error(QCoreApplication::translate("tool", "Folderul \"%1\" nu exista.").arg(data));
    // One row at a time, so that a whole journal is listed in bounded memory.
    journal::Each(data, filter, true, [](const journal::Entry& e) {
        QStringList fields{e.when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), Field(e.user), Field(e.station),
                           QString::number(e.idregis), e.operation};
        for (const journal::Change& c : e.changes)
            fields << Field(c.column) << Field(c.before) << Field(c.after);
        Print(fields.join(u'\t'));
        return true;
    });
    return 0;
}

} // namespace tool
