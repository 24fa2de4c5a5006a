/*
 * Serves one canned answer per connection over plain sockets. Each socket collects its bytes until
 * the blank line that ends the headers, then the request is recorded, answered and the connection
 * closed.
 */
#include "tests/remote/WebServer.h"

#include <QTcpSocket>

WebServer::WebServer(const QHostAddress& address) {
    m_server.listen(address);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            // Shared by this socket's readyRead calls, since a request may arrive in pieces.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                if (!buffer->contains("\r\n\r\n"))
                    return;
                requests.append(*buffer);
                socket->write("HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) +
                              "\r\nConnection: close\r\n\r\n" + body);
                // Closes only after the pending bytes are written.
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString WebServer::HostAndPort() const {
    return QStringLiteral("%1:%2").arg(m_server.serverAddress().toString()).arg(m_server.serverPort());
}

QString WebServer::Url() const {
    return QStringLiteral("http://%1/demo/BackUpS/adr.txt").arg(HostAndPort());
}

quint16 ClosedPort() {
    QTcpServer probe;
    // The system picks a free port, which is released when `probe` goes out of scope.
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}
