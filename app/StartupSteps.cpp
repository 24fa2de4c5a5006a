/*
 * Binds the steps to the registrations store: the lambdas only pass their arguments on, and the
 * one for createTable drops the settings, which its target does not take.
 */
#include "app/Program.h"

#include "store/Registrations.h"

StartupSteps StartupSteps::Store() {
    StartupSteps steps;
    steps.ensureTemplate = [](const Folders& folders) { regis::EnsureTemplate(folders); };
    steps.createTable = [](const Folders& folders, const SettingsFiles&) { regis::CreateRegistrationsTable(folders); };
    steps.packTable = [](const QString& path) { regis::PackTable(path); };
    steps.upgradeTable = [](const Folders& folders, const SettingsFiles& settings) {
        regis::UpgradeRegistrationsTable(folders, settings);
    };
    return steps;
}
