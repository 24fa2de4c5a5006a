#pragma once

#include "platform/transport/MessageServer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

// Certificates for a test, made at test time with the `openssl` command in a temporary folder
// (removed with the object): a CA, and a server certificate signed by it whose subjectAltName
// entries are `altNames` (e.g. "DNS:localhost", "IP:127.0.0.1"). A client that trusts CaFile()
// accepts the server for those names only.
class TestCertificates {
public:
    explicit TestCertificates(const QStringList& altNames = {"DNS:localhost", "IP:127.0.0.1"});
    // The same, with a server certificate that expired (valid in January 2020 only).
    struct Expired {};
    TestCertificates(const QStringList& altNames, Expired);
    bool IsValid() const { return m_error.isEmpty(); }
    QString Error() const { return m_error; }
    QString CaFile() const { return m_dir.filePath("ca.pem"); }
    QString CertificateFile() const { return m_dir.filePath("server.pem"); }
    QString KeyFile() const { return m_dir.filePath("server.key"); }

private:
    bool Run(const QStringList& arguments);
    QTemporaryDir m_dir;
    QString m_error;
};

// A remote backup server for tests, in the test's own process and event loop: it listens on
// 127.0.0.1 (a free port) with fresh TestCertificates, records every login and every request
// stream it receives (each into a file of its own folder), and answers each request with the
// scripted response bytes, paced by the client's requests. Its mode makes it misbehave.
//
//   ScriptedServer server;                       // listening; QVERIFY(server.IsListening())
//   client.SetHost(server.Host()); client.SetPort(server.Port()); client.SetCaFile(server.CaFile());
//   server.SetResponse("/PASS ok\r\n/END\r\n");
//   ... run the exchange ...
//   QCOMPARE(server.Request(0), expectedBytes);
//
// After the response was delivered (the client confirmed every byte) the server closes the
// connection, as the real service does.
class ScriptedServer : public QObject {
    Q_OBJECT
public:
    enum class Mode {
        Answer,            // accept the login and the request, send the response, close
        RefuseLogin,       // answer the login with not-let-in and close
        CloseAfterRequest, // receive the whole request, then close without answering
        NeverAnswer,       // receive the whole request, then do nothing (pings are still answered)
        DropMidTransfer,   // announce the response, send about half of it, close the connection
        DenyStream,        // refuse the request stream
        HugeStream,        // announce a response of HugeSize() bytes and send zeros while asked
    };
    // The response to one request, from its index (0 for the first request received) and the
    // file that holds the request's bytes.
    using Responder = std::function<QByteArray(int index, const QString& requestFile)>;

    explicit ScriptedServer(QObject* parent = nullptr);
    // Listening on `address` (e.g. a network namespace's own address), with a certificate that
    // names it.
    explicit ScriptedServer(const QHostAddress& address, QObject* parent = nullptr);
    ~ScriptedServer() override;

    bool IsListening() const { return m_listening; }
    QString Error() const { return m_error; }
    QString Host() const { return m_address.toString(); }
    quint16 Port() const;
    QString CaFile() const { return m_certificates.CaFile(); }
    const TestCertificates& Certificates() const { return m_certificates; }
    transport::MessageServer& Server() { return m_server; }

    void SetMode(Mode mode) { m_mode = mode; }
    void SetResponse(const QByteArray& bytes) { m_response = bytes; }
    // A response read from a file while it is sent (for large responses), instead of bytes.
    void SetResponseFile(const QString& path) { m_responseFile = path; }
    void SetResponder(Responder responder) { m_responder = std::move(responder); }
    static qint64 HugeSize() { return qint64(100) << 30; }

    struct Login {
        QString userName;
        QString room;
    };
    const QList<Login>& Logins() const { return m_logins; }
    // Requests received whole, in order.
    int RequestCount() const { return m_requests.size(); }
    QString RequestFile(int index) const { return m_requests.value(index); }
    QByteArray Request(int index) const;
    // Description texts of the announced requests, in order (also of denied ones).
    const QStringList& Descriptions() const { return m_descriptions; }
    // Connections that ended, and the error texts the server side saw on them.
    int Disconnections() const { return m_disconnections; }
    const QStringList& Errors() const { return m_errors; }

private:
    void Serve(transport::MessageConnection* connection);

    TestCertificates m_certificates;
    QTemporaryDir m_folder;
    transport::MessageServer m_server;
    bool m_listening = false;
    QString m_error;
    Mode m_mode = Mode::Answer;
    QByteArray m_response;
    QString m_responseFile;
    Responder m_responder;
    QList<Login> m_logins;
    QStringList m_requests;
    QStringList m_descriptions;
    QStringList m_errors;
    int m_disconnections = 0;
    int m_announced = 0;
    QHostAddress m_address;
};
