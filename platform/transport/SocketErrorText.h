#pragma once

#include <QAbstractSocket>
#include <QList>
#include <QSslError>
#include <QString>

class QSslSocket;

// Why a connection failed, in the user's language. Qt words its socket and TLS reasons in English;
// these are the same reasons as short Romanian clauses, meant to follow a ": " in a message.
namespace transport {

QString SocketErrorText(QAbstractSocket::SocketError error);
QString SslErrorText(QSslError::SslError error);
// The reasons of a certificate check, each once, in their order, joined by "; ".
QString SslErrorsText(const QList<QSslError>& errors);
// The reason a socket failed: the certificate check's reasons when the handshake found any, else
// its socket error.
QString SocketFailureText(const QSslSocket& socket);

} // namespace transport
