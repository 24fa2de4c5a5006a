#pragma once

#include <QString>

class SettingsFiles;
struct Folders;

// Finding the remote backup server: a small text file served over HTTP names it.
namespace remote {

inline constexpr quint16 kDefaultServerPort = 1235;

// The address file's URL: the web server named by the local settings key CONST/ADRESAWEB (a host,
// host:port or a whole "scheme://host" base, for a self-hosted service) or the one fixed when the
// program was built, followed by the path "/demo/BackUpS/adr.txt".
QString AddressFileUrl(const SettingsFiles& files);
// The remote server's port: the local settings key CONST/PORTSERVER, 1235 when missing or not a port.
quint16 ServerPort(const SettingsFiles& files);
// The CA certificate file the server's certificate must chain to: the local settings key
// CONST/CAFILE; "" for the system's trust store.
QString ServerCaFile(const SettingsFiles& files);

// HTTP GET of url into the file path: agent "Sugestii", never answered from a cache, the body
// written whatever the status, in blocks of at most 1024 bytes, events processed between blocks.
// 0 the body was written; 1 the local file could not be created; 2 the URL or the web server could
// not be reached. A body longer than maxBytes (when >= 0) stops the download with result 2.
// `caFile` (PEM, may be empty): authorities an HTTPS web server's certificate may chain to, beside
// the system's; a file that holds none gives result 2.
int DownloadToFile(const QString& url, const QString& path, qint64 maxBytes = -1, const QString& caFile = {});

// The server address from the address file, fetched into a fresh "Down" + n + ".txt" of the
// temporary folder and deleted again; "" when the file cannot be fetched or its text, trimmed and
// written with CR LF after each line, is not 7 to 20 characters long. `caFile` as for
// DownloadToFile: the private authority of a self-hosted service serves its address file too.
QString FindServerAddress(const Folders& folders, const QString& url, const QString& caFile = {});

} // namespace remote
