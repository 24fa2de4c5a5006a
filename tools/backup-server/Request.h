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
};

// Reads the request file; false with *error (Romanian) when it is not a well-formed request.
bool ReadRequest(const QString& path, Request* request, QString* error);

// The command word of a line (upper case) and its argument (trimmed).
QString CommandWord(const QString& line);
QString CommandArgument(const QString& line);

} // namespace backupserver
