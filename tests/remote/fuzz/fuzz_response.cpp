// libFuzzer target: any bytes read as a response either are read or give an error report, never
// write outside the temporary folder and never leave the response file behind.
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DSCRIPTORELIA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_response && build-fuzz/tests/remote/fuzz_response CORPUS_DIR
#include "tests/remote/fuzz/ResponseHarness.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir work(QDir::tempPath() + QStringLiteral("/fuzz-response-XXXXXX"));
    static harness::ResponseSandbox sandbox(work.path());
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const harness::ResponseOutcome outcome = sandbox.Read(bytes);
    if (!outcome.violation.isEmpty()) {
        std::fprintf(stderr, "violation: %s\n", qPrintable(outcome.violation));
        std::abort();
    }
    return 0;
}
