/*
 * Turns Qt's socket and TLS error codes into short Romanian texts for messages shown to people.
 * SocketFailureText is the entry for a failed TLS socket: it prefers the certificate errors of the
 * handshake, joined by SslErrorsText, and falls back to the general socket error. The functions
 * keep no state and can be called in any order.
 */
#include "platform/transport/SocketErrorText.h"

#include <QSslSocket>
#include <QStringList>

namespace transport {

// The texts start in lower case and have no final period, because callers put them inside a
// sentence: Listen sets one after "Portul 1235 nu poate fi deschis: ". Many speak of the server,
// as seen from a client.
QString SocketErrorText(QAbstractSocket::SocketError error) {
    using S = QAbstractSocket;
    // Has no default, so a compiler that warns about unhandled enumerators points out codes added
    // by a newer Qt. Until they get a text, they reach the general one at the end.
    switch (error) {
    case S::ConnectionRefusedError:
        return QStringLiteral("serverul a refuzat conexiunea");
    case S::RemoteHostClosedError:
        return QStringLiteral("serverul a inchis conexiunea");
    case S::HostNotFoundError:
        return QStringLiteral("adresa serverului nu a fost gasita");
    // Besides blocked connections, this is what listening on a port reserved for privileged
    // processes gives.
    case S::SocketAccessError:
        return QStringLiteral("sistemul nu permite aceasta operatie de retea");
    case S::SocketResourceError:
        return QStringLiteral("sistemul nu mai are resurse pentru o conexiune noua");
    case S::SocketTimeoutError:
        return QStringLiteral("timpul de asteptare a expirat");
    case S::DatagramTooLargeError:
        return QStringLiteral("pachetul este prea mare");
    case S::NetworkError:
        return QStringLiteral("legatura cu reteaua s-a intrerupt");
    // The usual reason for Listen to fail: another socket already holds the same address and port.
    case S::AddressInUseError:
        return QStringLiteral("adresa si portul sunt folosite deja de alt program");
    case S::SocketAddressNotAvailableError:
        return QStringLiteral("adresa nu apartine acestui calculator");
    case S::UnsupportedSocketOperationError:
        return QStringLiteral("sistemul nu suporta aceasta operatie de retea");
    case S::UnfinishedSocketOperationError:
        return QStringLiteral("o operatie de retea anterioara nu s-a terminat");
    case S::ProxyAuthenticationRequiredError:
        return QStringLiteral("serverul proxy cere autentificare");
    // Tells only that the handshake failed; when a certificate caused it, the detail is in the
    // handshake errors, which SocketFailureText looks at first.
    case S::SslHandshakeFailedError:
        return QStringLiteral("stabilirea legaturii criptate a esuat");
    case S::ProxyConnectionRefusedError:
        return QStringLiteral("serverul proxy a refuzat conexiunea");
    case S::ProxyConnectionClosedError:
        return QStringLiteral("serverul proxy a inchis conexiunea");
    case S::ProxyConnectionTimeoutError:
        return QStringLiteral("serverul proxy nu a raspuns in timp util");
    case S::ProxyNotFoundError:
        return QStringLiteral("serverul proxy nu a fost gasit");
    case S::ProxyProtocolError:
        return QStringLiteral("serverul proxy a raspuns gresit");
    case S::OperationError:
        return QStringLiteral("operatia nu este permisa in starea de acum a conexiunii");
    case S::SslInternalError:
        return QStringLiteral("eroare interna a bibliotecii de criptare");
    case S::SslInvalidUserDataError:
        return QStringLiteral("certificatul sau cheia legaturii criptate sunt gresite");
    case S::TemporaryError:
        return QStringLiteral("eroare temporara a retelei");
    // Named so that the switch stays complete; it shares the final text with codes not listed
    // here.
    case S::UnknownSocketError:
        break;
    }
    return QStringLiteral("eroare necunoscuta a conexiunii");
}

// Follows the same pattern as SocketErrorText. Codes that mean the same to the reader share one
// text, which SslErrorsText relies on to avoid repeating itself.
QString SslErrorText(QSslError::SslError error) {
    using E = QSslError;
    switch (error) {
    case E::NoError:
        return QStringLiteral("nicio eroare");
    // Three ways in which the chain cannot be followed to a known issuer.
    case E::UnableToGetIssuerCertificate:
    case E::UnableToGetLocalIssuerCertificate:
    case E::UnableToVerifyFirstCertificate:
        return QStringLiteral("certificatul nu este emis de o autoritate de incredere");
    case E::UnableToDecryptCertificateSignature:
    case E::CertificateSignatureFailed:
        return QStringLiteral("semnatura certificatului nu este valabila");
    case E::UnableToDecodeIssuerPublicKey:
        return QStringLiteral("cheia publica a emitentului certificatului nu poate fi citita");
    case E::CertificateNotYetValid:
        return QStringLiteral("certificatul nu este inca valabil");
    case E::CertificateExpired:
        return QStringLiteral("certificatul a expirat");
    // The dates themselves cannot be read, unlike the two cases above, where they are readable but
    // do not cover the present.
    case E::InvalidNotBeforeField:
    case E::InvalidNotAfterField:
        return QStringLiteral("perioada de valabilitate a certificatului este gresita");
    // The server's own certificate is self-signed; in the next case it is the root at the end of
    // the chain, as with a private authority that is missing from the CA certificates in use.
    case E::SelfSignedCertificate:
        return QStringLiteral("certificatul este semnat de el insusi si nu este de incredere");
    case E::SelfSignedCertificateInChain:
        return QStringLiteral("lantul certificatului se termina intr-o autoritate care nu este de incredere");
    case E::CertificateRevoked:
        return QStringLiteral("certificatul a fost revocat");
    case E::InvalidCaCertificate:
        return QStringLiteral("certificatul autoritatii emitente nu este valabil");
    case E::PathLengthExceeded:
        return QStringLiteral("lantul certificatului este prea lung");
    case E::InvalidPurpose:
        return QStringLiteral("certificatul nu este facut pentru un server");
    case E::CertificateUntrusted:
        return QStringLiteral("autoritatea emitenta nu este de incredere pentru acest scop");
    case E::CertificateRejected:
        return QStringLiteral("autoritatea emitenta este refuzata pentru acest scop");
    case E::SubjectIssuerMismatch:
    case E::AuthorityIssuerSerialNumberMismatch:
        return QStringLiteral("certificatul nu se potriveste cu cel al emitentului");
    case E::NoPeerCertificate:
        return QStringLiteral("serverul nu a prezentat niciun certificat");
    // The chain may be in order here; only the name differs from the host that was asked for. A
    // server reached by its IP address gives this when the certificate lists just a DNS name.
    case E::HostNameMismatch:
        return QStringLiteral("certificatul este al altui server");
    case E::NoSslSupport:
        return QStringLiteral("legaturile criptate nu sunt disponibile pe acest calculator");
    case E::CertificateBlacklisted:
        return QStringLiteral("certificatul este pe lista celor interzise");
    // The status is not known for these three; in the OCSP group below, the query or its answer
    // failed, so the status could not be checked.
    case E::CertificateStatusUnknown:
    case E::OcspStatusUnknown:
    case E::OcspResponseCertIdUnknown:
        return QStringLiteral("starea certificatului nu este cunoscuta");
    case E::OcspNoResponseFound:
    case E::OcspMalformedRequest:
    case E::OcspMalformedResponse:
    case E::OcspInternalError:
    case E::OcspTryLater:
    // Spelled this way in Qt's own enumeration; a corrected name would not compile.
    case E::OcspSigRequred:
    case E::OcspUnauthorized:
    case E::OcspResponseCannotBeTrusted:
    case E::OcspResponseExpired:
        return QStringLiteral("starea certificatului nu a putut fi verificata");
    case E::UnspecifiedError:
        break;
    }
    return QStringLiteral("eroare necunoscuta a certificatului");
}

// Duplicates are dropped by text, not by code, and the first occurrence sets the order.
// UnableToGetLocalIssuerCertificate, UnableToVerifyFirstCertificate and CertificateExpired give
// two texts joined by "; ", because the first two share one. An empty list gives an empty string.
QString SslErrorsText(const QList<QSslError>& errors) {
    QStringList texts;
    for (const QSslError& error : errors) {
        const QString text = SslErrorText(error.error());
        if (!texts.contains(text))
            texts << text;
    }
    return texts.join(QStringLiteral("; "));
}

// A refused connection never reaches the handshake, so the list is empty and the socket error
// gives "serverul a refuzat conexiunea". An expired certificate fills the list, and its text
// replaces the vaguer one about the failed handshake. The empty test also keeps the result from
// being blank.
QString SocketFailureText(const QSslSocket& socket) {
    const QList<QSslError> errors = socket.sslHandshakeErrors();
    return errors.isEmpty() ? SocketErrorText(socket.error()) : SslErrorsText(errors);
}

} // namespace transport
