#pragma once

#include <QString>

// The machine-wide record of the installation (values CALE and VER), written at every start and
// never read back by the program. On Windows the key HKEY_LOCAL_MACHINE\Software\Belvano\53;
// elsewhere the current user's configuration of organisation "Belvano", application "53".
class MachineRecord {
public:
    virtual ~MachineRecord() = default;
    // Creates the record when missing and stores value under name; throws sc::Error on failure.
    virtual void Write(const QString& name, const QString& value) = 0;
};

class SystemMachineRecord : public MachineRecord {
public:
    SystemMachineRecord() = default;
    // An INI file in place of the system's record (for the companion tool and tests).
    explicit SystemMachineRecord(const QString& iniFile) : m_iniFile(iniFile) {}
    void Write(const QString& name, const QString& value) override;

private:
    QString m_iniFile;
};
