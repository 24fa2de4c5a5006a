#include "platform/desktop/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr char kActivate[] = "activate\n";

} // namespace

SingleInstance::SingleInstance(const QString& key, const QString& programFolder, QObject* parent) : QObject(parent) {
    // The home folder makes the name per user: local socket names are shared by all users of a
    // machine on some systems.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(key.toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QDir::cleanPath(QDir(programFolder).absolutePath()).toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(QDir::homePath().toUtf8());
    m_name = QStringLiteral("scriptorelia-") + QString::fromLatin1(hash.result().toHex().left(24));
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Claim() {
    const QString lockPath = QDir(QDir::tempPath()).filePath(m_name + QStringLiteral(".lock"));
    m_lock = std::make_unique<QLockFile>(lockPath);
    // Never stale by age: a lock of a copy that died is recognised by its process id.
    m_lock->setStaleLockTime(0);
    if (!m_lock->tryLock(0)) {
        m_lock.reset();
        SignalRunningCopy();
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(m_name); // a socket left by a copy that died
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::OnNewConnection);
    m_server->listen(m_name);
    return true;
}

bool SingleInstance::SignalRunningCopy() const {
    // The running copy may still be starting up and not yet listening: retry for a moment.
    QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(m_name);
        if (socket.waitForConnected(500)) {
            socket.write(kActivate);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            if (socket.state() != QLocalSocket::UnconnectedState)
                socket.waitForDisconnected(500);
            return sent;
        }
        QThread::msleep(100);
    }
    return false;
}

void SingleInstance::OnNewConnection() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains(kActivate))
                Q_EMIT ActivationRequested();
        });
    }
}
