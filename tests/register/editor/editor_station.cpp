// One station saving registrations into a shared data folder, through the editor's storage path:
// the number from the register's counter, then the checks, the identifier and the insert under
// the table's write section.
//
//   editor_station DATA_DIR COUNT MODE DATE [ANSWER_NR [HOLD_MS [modify]]]
//
// MODE is single, cumulative or separate; DATE (dd.MM.yyyy) dates every registration. With ANSWER_NR 0 (or none) the
// station alternates incoming and outgoing registrations; otherwise every attempt is an outgoing answer numbered
// ANSWER_NR. HOLD_MS is the time between the checks and the insert, as when the editor closes
// after its checks passed. With "modify" the station then changes the content of each registration
// it added. Prints one line per attempt: "added IDREGIS NR MODINR" or "refused KIND".
#include "core/Settings.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "register/Numbering.h"

#include <QCoreApplication>
#include <QDate>
#include <QTextStream>
#include <QThread>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        QTextStream(stderr) << "usage: editor_station DATA_DIR COUNT single|cumulative|separate DATE [ANSWER_NR "
                               "[HOLD_MS]]\n";
        return 2;
    }
    const QString data = args[1];
    const int count = args[2].toInt();
    numbering::Rules rules;
    rules.separate = args[3] == QLatin1String("separate");
    rules.cumulat = args[3] == QLatin1String("cumulative");
    const QDate date = dates::Parse(args[4]);
    const qint64 answer = args.size() > 5 ? args[5].toLongLong() : 0;
    const int holdMs = args.size() > 6 ? args[6].toInt() : 0;
    const bool modify = args.size() > 7 && args[7] == QLatin1String("modify");
    const QString table = data + QStringLiteral("/REGIS.DBF");

    SettingsFiles files(data, data);
    QTextStream out(stdout);
    try {
        for (int i = 0; i < count; ++i) {
            numbering::Registration r;
            r.dinData = date;
            r.modInr = answer > 0 || i % 2 ? numbering::kOutgoing : numbering::kIncoming;
            r.nr = answer;
            r.partener = QStringLiteral("STAŢIA %1").arg(QCoreApplication::applicationPid());
            r.continut = QStringLiteral("înregistrarea %1").arg(i);
            if (answer == 0)
                r.nr = regis::CounterNumber(files.NextCounter(regis::CounterKey(numbering::ModeOf(rules), r.modInr)));
            numbering::PendingInsert pending(table);
            const numbering::Refusal refusal = pending.Check(rules, r.nr, r.dinData, r.modInr);
            if (refusal) {
                out << "refused " << int(refusal.kind) << "\n";
            } else {
                QThread::msleep(holdMs);
                const qint64 id = pending.Commit(files, rules, r);
                out << "added " << id << " " << r.nr << " " << r.modInr << "\n";
                if (modify) {
                    r.continut += QStringLiteral(" (modificată)");
                    numbering::PendingUpdate(table).Commit(id, r);
                }
            }
            out.flush();
        }
    } catch (const sc::Error& e) {
        QTextStream(stderr) << e.Message() << "\n";
        return 1;
    }
    return 0;
}
