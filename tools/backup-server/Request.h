#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A request file as the client writes it: command lines, "#ATTACH name : size" lines, "/END",
// then the attached bytes. Only the text part is read here; the attachments are located by
// offset and copied out by the caller.
namespace backupserver {

struct RequestAttachment {
    QString name;
    qint64 size = 0;
    qint64 offset = 0; // in the request file
};

struct Request {
    QStringList commands; // command lines in order, without "#ATTACH" lines
    QList<RequestAttachment> attachments;
    // Only the text part has arrived: the commands are judged (account, password, limits) before
    // any attached byte is taken, and nothing is stored.
    bool head = false;
};

// The longest text part a request may have.
extern const qint64 kMaxRequestHead;

// Reads the text part from the first bytes of a request: Complete once its "/END" line ended
// (*headLength: the bytes of the text part, where the attachments begin), Incomplete while more
// bytes are needed, Bad (with *error in Romanian) when it cannot be a well-formed request.
enum class HeadResult { Incomplete, Bad, Complete };
HeadResult ParseRequestHead(const QByteArray& bytes, Request* request, qint64* headLength, QString* error);
// The sum of the sizes the "#ATTACH" lines give.
qint64 AttachedBytes(const Request& request);

// Reads the request file; false with *error (Romanian) when it is not a well-formed request.
bool ReadRequest(const QString& path, Request* request, QString* error);

// The command word of a line (upper case) and its argument (trimmed).
QString CommandWord(const QString& line);
QString CommandArgument(const QString& line);

} // namespace backupserver
