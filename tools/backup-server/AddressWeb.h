#pragma once

#include <QHostAddress>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

class QTcpServer;
class QTcpSocket;

// The server address file "/demo/BackUpS/adr.txt" over HTTP and HTTPS: its one line is the
// service's public address. Every other path gets 404; requests are read up to a small bound.
namespace backupserver {

class AddressWeb : public QObject {
    Q_OBJECT
public:
    explicit AddressWeb(const QString& publicAddress, QObject* parent = nullptr);
    ~AddressWeb() override;
    // Connections held at once on each port, in all and from one address (0: no bound); set
    // before listening.
    void SetConnectionLimits(int total, int perAddress);
    bool ListenHttp(const QHostAddress& address, quint16 port, QString* error);
    bool ListenHttps(const QHostAddress& address, quint16 port, const QString& certificateFile, const QString& keyFile,
                     QString* error);
    quint16 HttpPort() const;
    quint16 HttpsPort() const;

private:
    void Serve(QTcpSocket* socket);
    QString m_address;
    int m_total = 0;
    int m_perAddress = 0;
    QTcpServer* m_http = nullptr;
    QTcpServer* m_https = nullptr;
};

} // namespace backupserver
