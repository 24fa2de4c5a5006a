/*
 * Makes throwaway certificates by running openssl, then uses them for a message server that plays
 * the far end of a test's exchange. Construction stops at the first failed step and leaves its
 * text in the error string. Serve wires up each new connection: login, announced request, packets
 * into a file, then a response sent one packet per NeedMoreData. The handlers read m_mode as
 * events arrive, so a test sets it before the exchange. Each connection has its own Session, while
 * the recorded logins, requests and errors belong to the whole server.
 */
#include "tests/support/ScriptedServer.h"

#include "platform/transport/MessageClient.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>

#include <memory>

using transport::MessageConnection;

TestCertificates::TestCertificates(const QStringList& altNames) {
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for the certificates");
        return;
    }
    QFile extensions(m_dir.filePath("server.ext"));
    if (!extensions.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write server.ext");
        return;
    }
    extensions.write(
        "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\nsubjectAltName=" + altNames.join(',').toUtf8() + "\n");
    // Flushes the text to disk before openssl, a separate process, reads it.
    extensions.close();
    const QStringList ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    // Makes the CA, then the server's key and signing request, then the signed certificate. The
    // last command reads files from both earlier ones, and the && stops at the first failure so
    // that m_error keeps the original cause.
    Run(QStringList{"req", "-x509"} + ecKey +
        QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Scriptorelia Test CA", "-addext",
                    "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"}) &&
        Run(QStringList{"req"} + ecKey +
            QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=server"}) &&
        Run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
             "server.pem", "-days", "2", "-extfile", "server.ext"});
}

// Builds the normal set first, then signs the same server.csr again over server.pem, so the CA and
// the server key stay as they were and only the certificate changes.
TestCertificates::TestCertificates(const QStringList& altNames, Expired) : TestCertificates(altNames) {
    if (!IsValid())
        return;
    // `openssl ca` is the one signer that takes a start and an end date; it wants a small
    // configuration and an empty database of its own.
    QFile config(m_dir.filePath("ca.cnf"));
    QFile index(m_dir.filePath("index.txt"));
    if (!config.open(QIODevice::WriteOnly) || !index.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write ca.cnf");
        return;
    }
    config.write("[ca]\ndefault_ca = test\n"
                 "[test]\ndatabase = index.txt\nnew_certs_dir = .\nserial = ca.srl\ndefault_md = sha256\n"
                 "policy = any\nunique_subject = no\n"
                 "[any]\ncommonName = supplied\n");
    config.close();
    index.close();
    Run({"ca", "-batch", "-notext", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key", "-in", "server.csr",
         "-out", "server.pem", "-startdate", "20200101000000Z", "-enddate", "20200131000000Z", "-extfile",
         "server.ext"});
}

// Blocks for up to 60 seconds, with relative file names resolved inside m_dir. An openssl that
// cannot be started also fails here, because waitForFinished then returns false.
bool TestCertificates::Run(const QStringList& arguments) {
    QProcess openssl;
    openssl.setWorkingDirectory(m_dir.path());
    openssl.start(QStringLiteral("openssl"), arguments);
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl %1 failed: %2")
                      .arg(arguments.join(' '), QString::fromLocal8Bit(openssl.readAllStandardError()));
        return false;
    }
    return true;
}

ScriptedServer::ScriptedServer(QObject* parent) : ScriptedServer(QHostAddress(QHostAddress::LocalHost), parent) {}

// The certificate is made from the parameter, not m_address, because members are built in
// declaration order and m_address comes last.
ScriptedServer::ScriptedServer(const QHostAddress& address, QObject* parent)
    : QObject(parent), m_certificates({"DNS:localhost", "IP:" + address.toString()}), m_address(address) {
    if (!m_certificates.IsValid()) {
        m_error = m_certificates.Error();
        return;
    }
    if (!m_server.LoadCertificate(m_certificates.CertificateFile(), m_certificates.KeyFile()) ||
        !m_server.Listen(address, 0)) {
        m_error = m_server.ErrorString();
        return;
    }
    m_listening = true;
    connect(&m_server, &transport::MessageServer::NewConnection, this, &ScriptedServer::Serve);
}

// Closes while all members are alive: m_errors and the other records are destroyed before
// m_server, and handlers run by a later close would write to them.
ScriptedServer::~ScriptedServer() {
    m_server.Close();
}

quint16 ScriptedServer::Port() const {
    return const_cast<ScriptedServer*>(this)->m_server.Port();
}

// An index with no request yields an empty file name, which cannot be opened, so the result is
// empty just as for a request of no bytes.
QByteArray ScriptedServer::Request(int index) const {
    QFile file(RequestFile(index));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

namespace {

// What one connection is doing: the request being written, the response being sent.
struct Session {
    QFile request;
    std::unique_ptr<QIODevice> response;
    qint64 responseSize = 0;
    qint64 sent = 0;
    qint64 dropAt = -1; // DropMidTransfer: bytes after which the connection is closed
    bool huge = false;
    bool dropped = false;
};

} // namespace

void ScriptedServer::Serve(MessageConnection* connection) {
    // The lambdas below share ownership of the Session, so it lives as long as one of them stays
    // connected.
    auto session = std::make_shared<Session>();
    connect(connection, &MessageConnection::LoginRequested, this,
            [this, connection](const QString& user, const QString& room) {
                m_logins << Login{user, room};
                if (m_mode == Mode::RefuseLogin)
                    connection->NotLetIn();
                else
                    connection->Accept();
            });
    connect(connection, &MessageConnection::StreamAnnounced, this,
            [this, connection, session](qint64, const QString& description) {
                m_descriptions << description;
                if (m_mode == Mode::DenyStream) {
                    connection->DenyStream();
                    return;
                }
                // m_announced runs over all connections, so a request cut short keeps its own
                // file. Numbers can run ahead of indexes: if request0.bin is never finished,
                // request1.bin gets index 0.
                session->request.setFileName(m_folder.filePath(QStringLiteral("request%1.bin").arg(m_announced++)));
                if (!session->request.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    m_errors << session->request.errorString();
                    connection->Abort();
                    return;
                }
                connection->AcceptStream();
            });
    connect(connection, &MessageConnection::PacketReceived, this,
            [session](const QByteArray& data) { session->request.write(data); });
    connect(connection, &MessageConnection::StreamReceived, this, [this, connection, session] {
        // Closed first so that the buffered bytes are on disk when a responder opens the file.
        session->request.close();
        const int index = m_requests.size();
        m_requests << session->request.fileName();
        switch (m_mode) {
        case Mode::CloseAfterRequest:
            connection->Close();
            return;
        case Mode::NeverAnswer:
            return;
        case Mode::HugeStream:
            session->huge = true;
            session->responseSize = HugeSize();
            break;
        default: {
            // A responder wins over a response file, and a file over fixed bytes.
            if (m_responder) {
                auto* buffer = new QBuffer;
                buffer->setData(m_responder(index, session->request.fileName()));
                session->response.reset(buffer);
            } else if (!m_responseFile.isEmpty()) {
                session->response = std::make_unique<QFile>(m_responseFile);
            } else {
                auto* buffer = new QBuffer;
                buffer->setData(m_response);
                session->response.reset(buffer);
            }
            if (!session->response->open(QIODevice::ReadOnly)) {
                m_errors << session->response->errorString();
                connection->Abort();
                return;
            }
            session->responseSize = session->response->size();
            // Half of 1000 bytes is 500. For a 1-byte response the half rounds to 0, which would
            // drop the connection before anything was sent, so the floor is 1.
            if (m_mode == Mode::DropMidTransfer)
                session->dropAt = qMax<qint64>(1, session->responseSize / 2);
        }
        }
        connection->SendStream(session->responseSize, QStringLiteral("\"raspuns\""));
    });
    connect(connection, &MessageConnection::NeedMoreData, this, [connection, session] {
        // Tested between packets, so the cut comes at the first packet boundary at or past dropAt:
        // with packets of 400 bytes and dropAt 500, after 800 bytes.
        if (session->dropAt >= 0 && session->sent >= session->dropAt) {
            // The packets already written still reach the client, then the connection ends.
            session->dropAt = -1;
            session->dropped = true;
            connection->Close();
            return;
        }
        // Clearing dropAt switches off the test above, so this flag is what holds back further
        // packets.
        if (session->dropped)
            return;
        const qint64 left = session->responseSize - session->sent;
        const qint64 size = qMin<qint64>(left, transport::kMaxPacket);
        const QByteArray packet = session->huge ? QByteArray(size, '\0') : session->response->read(size);
        // Empty once everything is sent, since size is then 0, and also when a read gives nothing.
        if (packet.isEmpty())
            return;
        session->sent += packet.size();
        connection->SendPacket(packet);
    });
    connect(connection, &MessageConnection::StreamDelivered, connection, &MessageConnection::Close);
    connect(connection, &MessageConnection::Error, this, [this](const QString& text) { m_errors << text; });
    connect(connection, &MessageConnection::Disconnected, this, [this] { ++m_disconnections; });
}
