/*
 * Stores one named value per call through QSettings, in the given INI file if there is one and
 * otherwise in the platform's native store.
 */
#include "platform/desktop/MachineRecord.h"

#include "platform/base/Error.h"

#include <QCoreApplication>
#include <QSettings>

#include <memory>

void SystemMachineRecord::Write(const QString& name, const QString& value) {
    std::unique_ptr<QSettings> settings;
    if (!m_iniFile.isEmpty())
        settings = std::make_unique<QSettings>(m_iniFile, QSettings::IniFormat);
    else {
#ifdef Q_OS_WIN
        const auto scope = QSettings::SystemScope;
#else
        const auto scope = QSettings::UserScope;
#endif
        settings = std::make_unique<QSettings>(QSettings::NativeFormat, scope, QStringLiteral("Belvano"),
                                               QStringLiteral("53"));
    }
    settings->setValue(name, value);
    // setValue may only change memory; sync forces the write, so that status can report a store
    // that is not writable here rather than after the call has returned.
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw sc::Error(QCoreApplication::translate("desktop", "Nu pot scrie valoarea %1 in registrul sistemului (%2).")
                            .arg(name, settings->fileName()));
}
