// A second station for the table tests: acts on a table from its own process.
//   dbase_child hold PATH              opens the table, prints "ready", waits for stdin to close
//   dbase_child append PATH NAME N     appends N records with NAME in the first field
//   dbase_child update PATH REC NAME   sets the first field of record REC
//   dbase_child delete PATH REC        marks record REC deleted
//   dbase_child section PATH NAME      appends inside a write section held until stdin closes
#include "platform/dbase/Table.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    try {
        auto table = dbase::Table::Open(a.at(2));
        const QString first = table->Fields().at(0).name;
        const QString cmd = a.at(1);
        if (cmd == QLatin1String("hold")) {
            std::puts("ready");
            std::fflush(stdout);
            std::string line;
            while (std::getline(std::cin, line)) {
            }
        } else if (cmd == QLatin1String("append")) {
            for (int i = 0; i < a.at(4).toInt(); ++i)
                table->Append({{first, a.at(3)}});
        } else if (cmd == QLatin1String("update")) {
            table->Update(a.at(3).toUInt(), {{first, a.at(4)}});
        } else if (cmd == QLatin1String("delete")) {
            table->MarkDeleted(a.at(3).toUInt());
        } else if (cmd == QLatin1String("section")) {
            dbase::Table::WriteSection section(table);
            table->Append({{first, a.at(3)}});
            std::puts("ready");
            std::fflush(stdout);
            std::string line;
            while (std::getline(std::cin, line)) {
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
