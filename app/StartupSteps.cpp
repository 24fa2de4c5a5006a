/*
 * Fills each step with a lambda that forwards to the store's function; table creation ignores its
 * settings argument, which the step's signature carries all the same.
 */
#include "app/Program.h"

#include "store/Registrations.h"

StartupSteps StartupSteps::Store() {
    StartupSteps steps;
    steps.ensureTemplate = [](const Folders& folders) { EnsureTemplate(folders); };
    steps.createTable = [](const Folders& folders, const SettingsFiles&) { CreateRegistrationsTable(folders); };
    steps.packTable = [](const QString& path) { PackTable(path); };
    steps.upgradeTable = [](const Folders& folders, const SettingsFiles& settings) {
        UpgradeRegistrationsTable(folders, settings);
    };
    return steps;
}
