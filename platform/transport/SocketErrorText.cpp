/*
 * Turns Qt socket and TLS error codes into short Romanian clauses that fit inside a longer
 * message. Two switches each map one code to its clause, one for socket errors and one for
 * certificate errors. A third function runs a list of certificate errors through the second switch
 * and folds the results into one string. The last function starts from a socket and chooses
 * between the two paths, putting certificate errors before the general socket code. No state is
 * kept between calls; the result depends on the arguments and on the translators installed in the
 * application.
 */
#include "platform/transport/SocketErrorText.h"

#include <QCoreApplication>
#include <QSslSocket>
#include <QStringList>

namespace transport {

// Each literal is also the lookup key in the "transport" translation context. Rewording one cuts
// it off from any catalogue entry made for the old wording, and without a matching entry the
// Romanian literal itself is returned.
QString SocketErrorText(QAbstractSocket::SocketError error) {
    using S = QAbstractSocket;
    // There is no default label, so a compiler that warns about unhandled enumerators can point at
    // a missing code. A value that matches no case drops out of the switch and gets the general
    // text at the end.
    switch (error) {
    case S::ConnectionRefusedError:
        return QCoreApplication::translate("transport", "serverul a refuzat conexiunea");
    case S::RemoteHostClosedError:
        return QCoreApplication::translate("transport", "serverul a inchis conexiunea");
    case S::HostNotFoundError:
        return QCoreApplication::translate("transport", "adresa serverului nu a fost gasita");
    case S::SocketAccessError:
        return QCoreApplication::translate("transport", "sistemul nu permite aceasta operatie de retea");
    case S::SocketResourceError:
        return QCoreApplication::translate("transport", "sistemul nu mai are resurse pentru o conexiune noua");
    case S::SocketTimeoutError:
        return QCoreApplication::translate("transport", "timpul de asteptare a expirat");
    case S::DatagramTooLargeError:
        return QCoreApplication::translate("transport", "pachetul este prea mare");
    case S::NetworkError:
        return QCoreApplication::translate("transport", "legatura cu reteaua s-a intrerupt");
    case S::AddressInUseError:
        return QCoreApplication::translate("transport", "adresa si portul sunt folosite deja de alt program");
    case S::SocketAddressNotAvailableError:
        return QCoreApplication::translate("transport", "adresa nu apartine acestui calculator");
    case S::UnsupportedSocketOperationError:
        return QCoreApplication::translate("transport", "sistemul nu suporta aceasta operatie de retea");
    case S::UnfinishedSocketOperationError:
        return QCoreApplication::translate("transport", "o operatie de retea anterioara nu s-a terminat");
    case S::ProxyAuthenticationRequiredError:
        return QCoreApplication::translate("transport", "serverul proxy cere autentificare");
    // This clause says that the handshake failed but not why. SocketFailureText comes here for
    // such a failure only when the socket has recorded no certificate errors that would give a
    // closer reason.
    case S::SslHandshakeFailedError:
        return QCoreApplication::translate("transport", "stabilirea legaturii criptate a esuat");
    case S::ProxyConnectionRefusedError:
        return QCoreApplication::translate("transport", "serverul proxy a refuzat conexiunea");
    case S::ProxyConnectionClosedError:
        return QCoreApplication::translate("transport", "serverul proxy a inchis conexiunea");
    case S::ProxyConnectionTimeoutError:
        return QCoreApplication::translate("transport", "serverul proxy nu a raspuns in timp util");
    case S::ProxyNotFoundError:
        return QCoreApplication::translate("transport", "serverul proxy nu a fost gasit");
    case S::ProxyProtocolError:
        return QCoreApplication::translate("transport", "serverul proxy a raspuns gresit");
    case S::OperationError:
        return QCoreApplication::translate("transport", "operatia nu este permisa in starea de acum a conexiunii");
    case S::SslInternalError:
        return QCoreApplication::translate("transport", "eroare interna a bibliotecii de criptare");
    case S::SslInvalidUserDataError:
        return QCoreApplication::translate("transport", "certificatul sau cheia legaturii criptate sunt gresite");
    case S::TemporaryError:
        return QCoreApplication::translate("transport", "eroare temporara a retelei");
    // Named explicitly so that the enumerator counts as handled, while it shares the fallback text
    // with values outside the list.
    case S::UnknownSocketError:
        break;
    }
    return QCoreApplication::translate("transport", "eroare necunoscuta a conexiunii");
}

// Several codes share one clause, so different codes can give equal strings. SslErrorsText
// compares these strings to drop repeats; codes that should merge in a message must therefore
// return exactly the same text.
QString SslErrorText(QSslError::SslError error) {
    using E = QSslError;
    switch (error) {
    case E::NoError:
        return QCoreApplication::translate("transport", "nicio eroare");
    // One incomplete certificate chain can raise more than one of these codes during a single
    // check. With a common text the user reads one reason instead of two or three.
    case E::UnableToGetIssuerCertificate:
    case E::UnableToGetLocalIssuerCertificate:
    case E::UnableToVerifyFirstCertificate:
        return QCoreApplication::translate("transport", "certificatul nu este emis de o autoritate de incredere");
    case E::UnableToDecryptCertificateSignature:
    case E::CertificateSignatureFailed:
        return QCoreApplication::translate("transport", "semnatura certificatului nu este valabila");
    case E::UnableToDecodeIssuerPublicKey:
        return QCoreApplication::translate("transport",
                                           "cheia publica a emitentului certificatului nu poate fi citita");
    case E::CertificateNotYetValid:
        return QCoreApplication::translate("transport", "certificatul nu este inca valabil");
    case E::CertificateExpired:
        return QCoreApplication::translate("transport", "certificatul a expirat");
    case E::InvalidNotBeforeField:
    case E::InvalidNotAfterField:
        return QCoreApplication::translate("transport", "perioada de valabilitate a certificatului este gresita");
    case E::SelfSignedCertificate:
        return QCoreApplication::translate("transport",
                                           "certificatul este semnat de el insusi si nu este de incredere");
    case E::SelfSignedCertificateInChain:
        return QCoreApplication::translate(
            "transport", "lantul certificatului se termina intr-o autoritate care nu este de incredere");
    case E::CertificateRevoked:
        return QCoreApplication::translate("transport", "certificatul a fost revocat");
    case E::InvalidCaCertificate:
        return QCoreApplication::translate("transport", "certificatul autoritatii emitente nu este valabil");
    case E::PathLengthExceeded:
        return QCoreApplication::translate("transport", "lantul certificatului este prea lung");
    case E::InvalidPurpose:
        return QCoreApplication::translate("transport", "certificatul nu este facut pentru un server");
    case E::CertificateUntrusted:
        return QCoreApplication::translate("transport", "autoritatea emitenta nu este de incredere pentru acest scop");
    case E::CertificateRejected:
        return QCoreApplication::translate("transport", "autoritatea emitenta este refuzata pentru acest scop");
    case E::SubjectIssuerMismatch:
    case E::AuthorityIssuerSerialNumberMismatch:
        return QCoreApplication::translate("transport", "certificatul nu se potriveste cu cel al emitentului");
    case E::NoPeerCertificate:
        return QCoreApplication::translate("transport", "serverul nu a prezentat niciun certificat");
    case E::HostNameMismatch:
        return QCoreApplication::translate("transport", "certificatul este al altui server");
    case E::NoSslSupport:
        return QCoreApplication::translate("transport", "legaturile criptate nu sunt disponibile pe acest calculator");
    case E::CertificateBlacklisted:
        return QCoreApplication::translate("transport", "certificatul este pe lista celor interzise");
    case E::CertificateStatusUnknown:
    case E::OcspStatusUnknown:
    case E::OcspResponseCertIdUnknown:
        return QCoreApplication::translate("transport", "starea certificatului nu este cunoscuta");
    // Here the status query itself failed or its answer could not be used, whereas the group above
    // covers a status that is unknown. The spelling OcspSigRequred is that of Qt's own enumerator
    // and has to stay for the code to compile.
    case E::OcspNoResponseFound:
    case E::OcspMalformedRequest:
    case E::OcspMalformedResponse:
    case E::OcspInternalError:
    case E::OcspTryLater:
    case E::OcspSigRequred:
    case E::OcspUnauthorized:
    case E::OcspResponseCannotBeTrusted:
    case E::OcspResponseExpired:
        return QCoreApplication::translate("transport", "starea certificatului nu a putut fi verificata");
    // Leaves the switch for the general certificate text, as does a code with no case here.
    case E::UnspecifiedError:
        break;
    }
    return QCoreApplication::translate("transport", "eroare necunoscuta a certificatului");
}

// Repeats are detected on the finished text, not on the code. For example, CertificateExpired,
// UnableToGetIssuerCertificate and UnableToVerifyFirstCertificate give two clauses, the expiry
// first. An empty list gives an empty string, so a caller that needs a reason has to test for that
// first, as SocketFailureText does.
QString SslErrorsText(const QList<QSslError>& errors) {
    QStringList texts;
    for (const QSslError& error : errors) {
        const QString text = SslErrorText(error.error());
        // The linear search keeps the first occurrence in its place, which preserves the order of
        // the check; a set would lose it.
        if (!texts.contains(text))
            texts << text;
    }
    return texts.join(QStringLiteral("; "));
}

QString SocketFailureText(const QSslSocket& socket) {
    // When a certificate is refused, the socket's own error is just the general handshake failure,
    // so the list is consulted first. It is empty for plain network failures such as a refused
    // connection, and then the socket error is the best reason there is.
    const QList<QSslError> errors = socket.sslHandshakeErrors();
    return errors.isEmpty() ? SocketErrorText(socket.error()) : SslErrorsText(errors);
}

} // namespace transport
