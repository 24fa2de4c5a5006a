#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The request and response files of the remote backup service. Both have the same layout: text
// lines in code page 1250, each ended by CR LF, then the line "/END", then the bytes of the
// attached files one after the other. Every attachment has a line "#ATTACH name : size" among the
// text lines; the data part is the last `sum of sizes` bytes of the file.
namespace remote {

// Writes the request: the command lines, one "#ATTACH" line for each attachment that exists (an
// attachment path that does not exist gets neither line nor bytes), "/END", then the attachments'
// bytes, copied in blocks. `processEvents` runs after each attachment. Throws sc::Error.
void WriteRequestFile(const QString& path, const QStringList& commandLines, const QStringList& attachments,
                      const std::function<void()>& processEvents = {});

// The same request file, written while it is being sent: the constructor writes the lines and
// opens the attachments (throwing sc::Error as WriteRequestFile does), then a thread of its own
// copies the attachments' bytes, so that the reader of the file only waits for bytes not yet in
// place. The destructor stops the copying and waits for the thread.
class RequestFileWriter {
public:
    RequestFileWriter(const QString& path, const QStringList& commandLines, const QStringList& attachments);
    ~RequestFileWriter();
    RequestFileWriter(const RequestFileWriter&) = delete;
    RequestFileWriter& operator=(const RequestFileWriter&) = delete;

    // The length of the whole file.
    qint64 Size() const;
    // Waits until the file's first `bytes` bytes are in place; false when the copying failed or
    // was stopped before them.
    bool WaitFor(qint64 bytes);
    // Waits for the end of the copying; throws its sc::Error when it failed.
    void Finish();
    // Stops the copying and waits for the thread.
    void Cancel();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// What the tag lines of a response said.
struct ResponseTags {
    bool passRefused = false; // "/PASS" "NO" (any case): the rest was ignored
    int waitMinutes = 0;      // "/WAIT" n: the login was refused for too many failures, for n minutes
    int codConf = -1;         // -1 no "/CODCONF"; 1 its value was "NO" exactly; 0 anything else
    bool hasDataIn = false;   // a "/DATAIN" line was read
    QString dataIn;           // its value
    // "/STOCAT": the answer to "/PUT_FILE" of a service that says it: the stored copy's id, or
    // "NO" when the copy was refused (the reason came as a message). Empty without the tag.
    QString stored;
    QStringList messages; // every "/MSG_DLG" value, in order
    QStringList written;  // attached files written, full paths
};

// What a person is told when the server refused the login: to wait when it refused it for too
// many failed tries, otherwise that the password is wrong.
QString RefusedLoginText(const ResponseTags& tags);

// Reads the response file's tag lines up to "/END" (the file's last line is never read as a tag),
// shows each "/MSG_DLG" value through `showMessage` as it is read, writes the attached files under
// their final name component directly into `tempFolder` (emptied of its files first when there
// is at least one byte to write) and deletes the response file. Lines are read in bounded pieces:
// only their first 4096 bytes count. A size that is not a decimal number, sizes that add up past
// the file's end or a name that is no plain file name throw sc::Error; files already written stay.
// `tags` is filled as the lines are read, so that it holds what was read also when an error is
// thrown afterwards.
void ReadResponse(const QString& responseFile, const QString& tempFolder, ResponseTags& tags,
                  const std::function<void(const QString&)>& showMessage,
                  const std::function<void()>& processEvents = {});
// The same, for callers that only look at the tags when the reading succeeded.
ResponseTags ReadResponse(const QString& responseFile, const QString& tempFolder,
                          const std::function<void(const QString&)>& showMessage,
                          const std::function<void()>& processEvents = {});

// The final component of a name sent by the server, or "" when it cannot name a plain file in a
// folder on any system ("", ".", "..", device names such as "CON" or "LPT1", characters that
// file systems refuse).
QString PlainFileName(const QString& name);

} // namespace remote
