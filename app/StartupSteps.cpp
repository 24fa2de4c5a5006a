#include "app/Program.h"

#include "platform/dbase/Table.h"

StartupSteps StartupSteps::Store() {
    StartupSteps steps;
    steps.packTable = [](const QString& path) { dbase::Table::Pack(path); };
    return steps;
}
