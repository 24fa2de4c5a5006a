#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One running copy per user and program folder. The first copy holds a lock file for its whole
// run and listens on a local socket; a later copy finds the lock taken, asks the running copy to
// come to the front and ends without opening any window.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // key: what tells programs apart (the application title); the program folder is added so that
    // two installations may run side by side.
    SingleInstance(const QString& key, const QString& programFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this is the only copy; it then listens for later copies. False when another copy
    // runs: that copy has been asked to activate itself (as far as it could be reached).
    bool Claim();

    QString ServerName() const { return m_name; }

Q_SIGNALS:
    // A later copy was started: bring the program's window to the front.
    void ActivationRequested();

private:
    bool SignalRunningCopy() const;
    void OnNewConnection();

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};
