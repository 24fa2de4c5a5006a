#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Independent programs that read back what we write (dBase readers, .xls readers, zlib). Locally a
// missing witness skips its test with a clear message; under CI (CI set) it fails the test, since
// the install script installs every witness.
namespace witness {

struct Result {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    bool started = false;
};

// Debian's own Python, never another one that comes first on PATH.
QString Python();
bool HasPythonModule(const QString& module);
bool HasProgram(const QString& program);

Result Run(const QString& program, const QStringList& args, const QByteArray& input = {}, int timeoutMs = 120000);
Result RunPython(const QString& script, const QStringList& args = {}, const QByteArray& input = {});

// Path of the command-line companion built beside the tests.
QString ToolPath();
Result RunTool(const QStringList& args, const QByteArray& input = {});

bool UnderCi();

} // namespace witness

// Inside a Qt Test function: skip (locally) or fail (under CI) when a witness is missing.
#define SC_REQUIRE_WITNESS(available, what)                                                                            \
    do {                                                                                                               \
        if (!(available)) {                                                                                            \
            if (witness::UnderCi())                                                                                    \
                QFAIL(qPrintable(QStringLiteral("witness missing under CI: ") + QStringLiteral(what)));                \
            QSKIP(qPrintable(QStringLiteral("witness missing (run scripts/install-deps): ") + QStringLiteral(what)));  \
        }                                                                                                              \
    } while (0)
