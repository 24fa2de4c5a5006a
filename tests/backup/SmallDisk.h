#pragma once

#include <QString>
#include <QtGlobal>

// A file system of a few KiB mounted at a fresh folder for the length of a test, so that writes
// meet a full disk for real. Needs root (a tmpfs mount); Ready() is false otherwise, with Why().
class SmallDisk {
public:
    SmallDisk(const QString& folder, qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Ready() const { return m_mounted; }
    const QString& Why() const { return m_why; }
    const QString& Path() const { return m_folder; }

private:
    QString m_folder;
    QString m_why;
    bool m_mounted = false;
};
