#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Unpacks arbitrary bytes as an archive inside a sandbox and checks what it left behind. Shared by
// the fuzz target and the seeded mutation test.
namespace harness {

struct Outcome {
    bool unpacked = false;
    QString reason;
    QString files;     // name and digest of every file left in the target, one a line
    QString violation; // empty unless something appeared outside the target or was not a plain file
};

class Sandbox {
public:
    // `work` must exist; the archive file lies in it, beside (not inside) the sandbox.
    explicit Sandbox(const QString& work);
    Outcome Unpack(const QByteArray& archive, qint64 readBufferSize);

private:
    QString m_archive;
    QString m_sandbox;
    QString m_target;
};

} // namespace harness
