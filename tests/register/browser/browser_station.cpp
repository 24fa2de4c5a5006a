// Another station at work on a register: appends registration 9 with the given issuer, moves
// registration 2 into 2023 in place and deletes registration 6.
#include "platform/dbase/Table.h"

#include <QCoreApplication>
#include <QDate>
#include <QVariantMap>

#include <cstdio>

// Changes an existing table from a process of its own, so that a program already holding the table
// open can be checked before and after its next refresh. The rows are scanned for the two ids to
// alter, and one row is then appended. The exit code tells the caller how it went: 0 when done, 1
// after a caught exception, 2 for a wrong argument count.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name counts too, so two real arguments make three.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: browser_station TABLE ISSUER\n");
        return 2;
    }
    try {
        const auto table = dbase::Table::Open(args.at(1));
        const int id = table->FieldIndexOrThrow(QStringLiteral("IDREGIS"));
        for (quint32 r = 0; r < table->Refresh(); ++r) {
            const qint64 value = table->ReadValue(r, id).toLongLong();
            if (value == 2)
                table->Update(r, {{QStringLiteral("DINDATA"), QDate(2023, 1, 1)}});
            else if (value == 6)
                table->MarkDeleted(r);
        }
        // Appended after the scan, so the loop above does not visit this row.
        table->Append({{QStringLiteral("IDREGIS"), 9},
                       {QStringLiteral("NR"), 9},
                       {QStringLiteral("DINDATA"), QDate(2024, 5, 5)},
                       {QStringLiteral("MODINR"), 1},
                       {QStringLiteral("FELINR"), 1},
                       {QStringLiteral("CUSCAD"), QStringLiteral("N")},
                       {QStringLiteral("CURASP"), QStringLiteral("N")},
                       {QStringLiteral("SOLUT"), QStringLiteral("N")},
                       {QStringLiteral("PARTENER"), args.at(2)},
                       {QStringLiteral("TIPUL"), 1},
                       {QStringLiteral("NRPAG"), 1}});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
