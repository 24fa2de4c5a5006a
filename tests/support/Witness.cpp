/*
 * Runs outside programs for the tests and hands back their exit code and output. Calls for Python
 * and the companion tool end in Run(), which blocks until the program ends or its time is up. A
 * missing Python module shows as a nonzero exit code of a one-line import.
 */
#include "tests/support/Witness.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace witness {

QString Python() {
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStringLiteral("python3");
}

bool HasPythonModule(const QString& module) {
    return Run(Python(), {QStringLiteral("-c"), QStringLiteral("import ") + module}).exitCode == 0;
}

bool HasProgram(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

Result Run(const QString& program, const QStringList& args, const QByteArray& input, int timeoutMs) {
    // A program that cannot start leaves exitCode at -1 and started false. A timeout or crash also
    // gives -1, but with started true.
    Result r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(10000))
        return r;
    r.started = true;
    if (!input.isEmpty())
        p.write(input);
    // Closing the channel gives the child end of input, so one that reads to the end can finish.
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = "timed out";
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

Result RunPython(const QString& script, const QStringList& args, const QByteArray& input) {
    return Run(Python(), QStringList{QStringLiteral("-c"), script} + args, input);
}

QString ToolPath() {
    return qEnvironmentVariable("SC_TOOL");
}

Result RunTool(const QStringList& args, const QByteArray& input) {
    return Run(ToolPath(), args, input);
}

bool UnderCi() {
    return !qEnvironmentVariable("CI").isEmpty();
}

} // namespace witness
