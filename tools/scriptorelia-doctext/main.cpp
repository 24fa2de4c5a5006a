// scriptorelia-doctext: reads the text of one document for the program and its tool, which run it
// as a child process under a time and a memory limit. Usage: scriptorelia-doctext [--kind .EXT]
// [--] FILE (the kind: the extension the file is known by, when its name has none); the OCR's
// threads are bounded by OMP_THREAD_LIMIT. The answer (platform/doctext/Answer.h) is the only thing written on
// the standard output; whatever the libraries print goes to the standard error.
#include "platform/doctext/Answer.h"
#include "platform/doctext/Ocr.h"
#include "platform/doctext/Reader.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <new>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#define SC_DUP _dup
#define SC_DUP2 _dup2
#define SC_WRITE _write
#else
#include <unistd.h>
#define SC_DUP dup
#define SC_DUP2 dup2
#define SC_WRITE write
#endif

namespace {

// The standard output kept for the answer alone; the libraries' own output goes to stderr.
int TakeStandardOutput() {
    std::fflush(stdout);
    const int answer = SC_DUP(1);
    SC_DUP2(2, 1);
#ifdef Q_OS_WIN
    _setmode(answer, _O_BINARY);
#endif
    return answer;
}

bool WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const auto n = SC_WRITE(fd, bytes.constData() + done, static_cast<unsigned>(bytes.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int out = TakeStandardOutput();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString kind;
    if (args.size() >= 2 && args[0] == QLatin1String("--kind")) {
        kind = args[1];
        args = args.mid(2);
    }
    if (!args.isEmpty() && args[0] == QLatin1String("--"))
        args = args.mid(1);
    if (args.size() != 1) {
        std::fputs("usage: scriptorelia-doctext [--kind .EXT] [--] FILE\n", stderr);
        return 2;
    }

    QByteArray bytes;
    try {
        doctext::ReadOptions options;
        options.kind = kind;
        options.tessdata = doctext::FindTessdata(QCoreApplication::applicationDirPath());
        bytes = doctext::WriteAnswer(doctext::ReadDocument(args[0], options));
    } catch (const std::bad_alloc&) {
        // Whatever was read is gone with the stack; the answer that says so is small.
        doctext::Answer memory;
        memory.cause = doctext::Cause::Memory;
        bytes = doctext::WriteAnswer(memory);
    }
    return WriteAll(out, bytes) ? 0 : 1;
}
