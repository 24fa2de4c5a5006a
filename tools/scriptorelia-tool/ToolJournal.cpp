// journal DATA_DIR [--id N] [--from DATE] [--to DATE]: the journal of changes, newest first, as the
// window "Istoric" shows it.
#include "tools/scriptorelia-tool/ToolCommon.h"

#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "store/Journal.h"

#include <QFileInfo>

namespace tool {

namespace {

// An absent or empty option gives a null date and no error; only text that does not parse is
// refused.
QDate DateValue(Options& options, const QString& name) {
    const QString text = options.TakeValue(name);
    if (text.isEmpty())
        return {};
    const QDate d = dates::Parse(text);
    if (!d.isValid())
        throw sc::Error(QStringLiteral("%1: data \"%2\" nu este de forma zz.ll.aaaa").arg(name, text));
    return d;
}

} // namespace

int Journal(QStringList args) {
    Options options(std::move(args));
    journal::Filter filter;
    const QString id = options.TakeValue(QStringLiteral("--id"));
    if (!id.isEmpty()) {
        bool ok = false;
        // toLongLong returns 0 on failure, so only the flag tells a bad number from a typed 0,
        // which is accepted.
        filter.idregis = id.toLongLong(&ok);
        if (!ok || filter.idregis < 0)
            throw sc::Error(QStringLiteral("--id: \"%1\" nu este un numar de inregistrare").arg(id));
    }
    filter.from = DateValue(options, QStringLiteral("--from"));
    filter.to = DateValue(options, QStringLiteral("--to"));
    // Taken after the options, because the first plain word wins: in "--id 5 DIR" the 5 would
    // otherwise pass for the folder.
    const QString data = options.TakePositional(QStringLiteral("DATA_DIR"));
    options.ExpectEnd();
    if (!QFileInfo(data).isDir())
        throw sc::Error(QStringLiteral("Folderul \"%1\" nu exista.").arg(data));
    for (const journal::Entry& e : journal::Read(data, filter))
        Print(QStringLiteral("%1 | %2 | %3 | %4 | %5 | %6")
                  .arg(e.when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), e.user, e.station)
                  .arg(e.idregis)
                  .arg(e.operation, journal::ChangesText(e)));
    return 0;
}

} // namespace tool
