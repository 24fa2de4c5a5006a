/*
 * Locates the backup server by downloading a small text file over HTTP and taking its first line
 * as the address. The settings readers supply the URL, port and CA file as plain values. The
 * caller passes the URL and CA file to FindServerAddress, which has DownloadToFile write the body
 * to a temporary file, then reads, deletes and checks it. DownloadToFile blocks its caller but
 * runs a local event loop, so other events of the thread are handled during the transfer.
 */
#include "remote/ServerAddress.h"

#include "core/Folders.h"
#include "core/Settings.h"
#include "platform/base/CodePage.h"
#include "remote/RemoteCodes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QUrl>

#ifndef SCRIPTORELIA_ADDRESS_HOST
#define SCRIPTORELIA_ADDRESS_HOST "www.scriptorelia.ro"
#endif

namespace remote {

namespace {

const QString kConst = QStringLiteral("CONST");

// The lines of a text, ended by CR, LF or CR LF; a final line break adds no empty line.
QStringList SplitLines(const QString& text) {
    QStringList lines;
    QString current;
    // Tells an unfinished last line from the emptiness after a break: "a\r\n\r\nb" gives "a", ""
    // and "b", while "a\r\n" gives only "a".
    bool pending = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(current);
            current.clear();
            pending = false;
            // Skips the LF of a CR LF pair, which would otherwise count as a second break and add
            // an empty line.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            current += c;
            pending = true;
        }
    }
    if (pending)
        lines.append(current);
    return lines;
}

QString JoinWithCrLf(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

} // namespace

QString AddressFileUrl(const SettingsFiles& files) {
    QString base = files.ReadLocalSetting(kConst, QStringLiteral("ADRESAWEB")).trimmed();
    if (base.isEmpty())
        base = QStringLiteral(SCRIPTORELIA_ADDRESS_HOST);
    if (!base.contains(QLatin1String("://")))
        base = QStringLiteral("http://") + base;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QStringLiteral("/demo/BackUpS/adr.txt");
}

quint16 ServerPort(const SettingsFiles& files) {
    bool ok = false;
    const int port = files.ReadLocalSetting(kConst, QStringLiteral("PORTSERVER")).trimmed().toInt(&ok);
    // toInt clears ok for empty or non-numeric text, and the range test keeps the cast to quint16
    // from wrapping: "70000" gives 1235, not 4464.
    return ok && port > 0 && port < 65536 ? quint16(port) : kDefaultServerPort;
}

QString ServerCaFile(const SettingsFiles& files) {
    return files.ReadLocalSetting(kConst, QStringLiteral("CAFILE")).trimmed();
}

int DownloadToFile(const QString& url, const QString& path, qint64 maxBytes, const QString& caFile) {
    const QUrl address(url);
    if (!address.isValid() || address.host().isEmpty())
        return 2;
    QNetworkAccessManager manager;
    QNetworkRequest request(address);
    if (!caFile.isEmpty()) {
        const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile, QSsl::Pem);
        if (authorities.isEmpty())
            return 2;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(authorities);
        request.setSslConfiguration(tls);
    }
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Sugestii"));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Aborts a transfer that stalls for 60 seconds; the abort emits finished, which ends the event
    // loop below.
    request.setTransferTimeout(60000);
    QNetworkReply* reply = manager.get(request);
    reply->setReadBufferSize(1024);

    QFile file(path);
    bool opened = false;
    int result = 0;
    QEventLoop loop;
    // Runs on each signal and once more after the loop. A nonzero result makes later calls return
    // at once, so the first failure is the one reported.
    auto drain = [&] {
        if (result != 0)
            return;
        // The web server answered (a status line came): the body is written whatever the status.
        if (!opened) {
            // Without a status the file is not opened, so a failed connection leaves a file
            // already at path untouched.
            if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
                return;
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                result = 1;
                reply->abort();
                return;
            }
            opened = true;
        }
        while (reply->bytesAvailable() > 0) {
            const QByteArray block = reply->read(1024);
            // Checked before writing, so the file never exceeds the limit: with maxBytes 65536, a
            // body of exactly that size passes and one more byte gives result 2.
            if (maxBytes >= 0 && file.size() + block.size() > maxBytes) {
                result = 2;
                reply->abort();
                return;
            }
            if (file.write(block) != block.size()) {
                result = 1;
                reply->abort();
                return;
            }
        }
    };
    // The loop is the context object of both connections. It is destroyed before the file and the
    // reply, so drain cannot run on locals that are gone.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, drain);
    QObject::connect(reply, &QIODevice::readyRead, &loop, drain);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    // Takes what arrived with the end of the transfer, and creates the empty file when a status
    // came without a body.
    drain();
    if (result == 0 && !opened)
        result = 2; // no web server answered
    reply->deleteLater();
    file.close();
    // Only a body over the limit gets here with an open file. After a failed write (result 1) the
    // partial file stays for the caller to remove.
    if (result == 2 && opened)
        file.remove();
    return result;
}

QString FindServerAddress(const Folders& folders, const QString& url, const QString& caFile) {
    const QString path = folderops::NewTempFileName(folders, QStringLiteral("Down"), QStringLiteral(".txt"));
    if (path.isEmpty())
        return {};
    // The file is a line or two; anything far longer cannot give an address.
    const int result = DownloadToFile(url, path, 64 * 1024, caFile);
    if (result != 0) {
        QFile::remove(path);
        return {};
    }
    QFile file(path);
    // Stays empty when the file cannot be opened, and the length test below then gives "".
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    file.close();
    QFile::remove(path);
    // Trimming works on the whole text, so the lines are joined for it and split again afterwards.
    const QStringList lines = SplitLines(TrimControl(JoinWithCrLf(SplitLines(codepage::Decode1250(bytes)))));
    const QString joined = JoinWithCrLf(lines);
    if (joined.size() < 7 || joined.size() > 20 || lines.isEmpty())
        return {};
    return lines.first();
}

} // namespace remote
