#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

// A web server for tests on 127.0.0.1 (a free port): answers every GET with the same status and
// body and keeps the requests it got.
class WebServer : public QObject {
public:
    // On another address than 127.0.0.1 for a client in another network namespace.
    explicit WebServer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    QString Url() const; // the address file's URL on this server
    QString HostAndPort() const;

    QByteArray status = "200 OK";
    QByteArray body;
    QList<QByteArray> requests;

private:
    QTcpServer m_server;
};

// A port nothing listens on.
quint16 ClosedPort();
