// libFuzzer target: any input given to UnpackArchive either unpacks or is refused, never writes
// outside its target folder, and gives the same result whatever the reader's buffer size.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DSCRIPTORELIA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_unpack && build-fuzz/tests/backup/fuzz_unpack CORPUS_DIR
#include "tests/backup/fuzz/UnpackHarness.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir work(QDir::tempPath() + QStringLiteral("/fuzz-unpack-XXXXXX"));
    static harness::Sandbox sandbox(work.path());
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));

    const harness::Outcome whole = sandbox.Unpack(bytes, 64 * 1024);
    const harness::Outcome small = sandbox.Unpack(bytes, 7);
    for (const harness::Outcome* o : {&whole, &small}) {
        if (!o->violation.isEmpty()) {
            std::fprintf(stderr, "violation: %s\n", qPrintable(o->violation));
            std::abort();
        }
    }
    if (whole.unpacked != small.unpacked || whole.reason != small.reason || whole.files != small.files) {
        std::fprintf(stderr, "buffer size changed the result: %s | %s\n", qPrintable(whole.reason),
                     qPrintable(small.reason));
        std::abort();
    }
    return 0;
}
