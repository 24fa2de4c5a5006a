#pragma once

#include <QByteArray>
#include <QString>

// Reads arbitrary bytes as a response of the remote backup service inside a sandbox and checks
// what it left behind. Shared by the fuzz target and the seeded mutation test.
namespace harness {

struct ResponseOutcome {
    bool read = false; // no error report
    QString reason;    // the error's text
    QString violation; // empty unless a file appeared outside the temporary folder, a
                       // non-file appeared inside it, or the response file stayed
};

class ResponseSandbox {
public:
    // `work` must exist; the sandbox lives in it.
    explicit ResponseSandbox(const QString& work);
    ResponseOutcome Read(const QByteArray& response);

private:
    QString m_root; // the sandbox, three levels above the temporary folder
    QString m_temp; // its temporary folder
};

} // namespace harness
