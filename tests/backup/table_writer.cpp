// Another station's write step on a table, held half done for the backup tests:
//   table_writer PATH OFFSET TEXT
// takes the table's write lock, writes the first half of TEXT at OFFSET, prints "ready", and on a
// line from stdin writes the rest, gives the lock back and ends.
#include "platform/dbase/Table.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 4)
        return 2;
    sc::NativeFile table;
    if (!table.Open(a.at(1), sc::NativeFile::ReadWrite) ||
        !table.Lock(dbase::Table::kWriteLock, 1, true, dbase::Table::kDefaultTimeoutMs))
        return 1;
    const qint64 offset = a.at(2).toLongLong();
    const QByteArray text = a.at(3).toLatin1();
    const qsizetype half = text.size() / 2;
    if (!table.WriteAt(offset, text.constData(), half))
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    if (!table.WriteAt(offset + half, text.constData() + half, text.size() - half))
        return 1;
    table.Unlock(dbase::Table::kWriteLock, 1);
    return 0;
}
