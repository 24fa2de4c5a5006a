// Times the start-up pack of the registrations table beside a plain copy and sync of the same
// file: the table's bytes read in blocks of 512 KiB, written to a new file in the same folder and
// fsync'ed (the copy's removal afterwards is not timed). Before each round 1 in DELETE_EVERY
// records (default 1,000) is marked deleted through the engine, so that every pack drops records.
// Before each timed step the file system is synced (what the step before left, a removed file's
// journal commit and discards, is not paid by the next), the table is read once (both find it in
// the page cache), and the bench pauses 3 s (a virtual machine hands memory freed by the step
// before back to its host within about 2 s, so that both sides then find the same memory).
// Pack and copy run in turn, which goes first changing each round; prints every round, the
// medians and the median of the ratios pack / copy. The pack's time is until it returns, as the
// start-up waits for it; the old file's close, which the engine leaves to a thread of its own, is
// waited for after that and shown beside it.
//
//   bench_pack TABLE [ROUNDS] [DELETE_EVERY]
#include "platform/base/NativeFile.h"
#include "platform/dbase/Engine.h"
#include "platform/dbase/Table.h"
#include "store/Registrations.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>
#include <utility>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool SyncFile(const QString& path) {
    sc::NativeFile f;
    return f.Open(path, sc::NativeFile::ReadWrite) && f.Sync();
}

// Reads the file once, so that both sides find it in the page cache.
void ReadWhole(const QString& path) {
    sc::NativeFile in;
    if (!in.Open(path, sc::NativeFile::ReadOnly))
        qFatal("cannot open %s", qPrintable(path));
    std::vector<char> buffer(4 << 20);
    for (qint64 at = 0, n; (n = in.ReadAt(at, buffer.data(), qint64(buffer.size()))) > 0;)
        at += n;
}

// Seconds for the copy of `from` to `to` in blocks of 512 KiB and its fsync. (Blocks of 4 MiB
// took five times as long on the machine measured, whose system then backs the new file's cache
// with large pages taken back from the host.)
double CopyAndSync(const QString& from, const QString& to) {
    QElapsedTimer t;
    t.start();
    sc::NativeFile in, out;
    if (!in.Open(from, sc::NativeFile::ReadOnly) || !out.Open(to, sc::NativeFile::CreateTruncate))
        qFatal("cannot open %s or %s", qPrintable(from), qPrintable(to));
    std::vector<char> buffer(512 << 10);
    for (qint64 at = 0;;) {
        const qint64 n = in.ReadAt(at, buffer.data(), qint64(buffer.size()));
        if (n < 0)
            qFatal("read failed");
        if (n == 0)
            break;
        if (!out.WriteAt(at, buffer.data(), n))
            qFatal("write failed");
        at += n;
    }
    if (!out.Sync())
        qFatal("fsync failed");
    out.Close();
    in.Close();
    return double(t.nsecsElapsed()) / 1e9;
}

// Seconds for the pack as the start-up waits for it, and until the old file is closed as well.
std::pair<double, double> Pack(const QString& path) {
    QElapsedTimer t;
    t.start();
    regis::PackTable(path);
    const double packed = double(t.nsecsElapsed()) / 1e9;
    dbase::Engine::Default().WaitForClosing();
    return {packed, double(t.nsecsElapsed()) / 1e9};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: bench_pack TABLE [ROUNDS] [DELETE_EVERY]\n");
        return 2;
    }
    const QString table = QFileInfo(args.at(0)).absoluteFilePath();
    const int rounds = args.size() > 1 ? args.at(1).toInt() : 5;
    const quint32 every = args.size() > 2 ? args.at(2).toUInt() : 1000;
    const QString copy = table + QStringLiteral(".copy");
    std::vector<double> packs, released, copies, ratios, releasedRatios;
    for (int round = 0; round < rounds; ++round) {
        quint32 records = 0;
        {
            auto t = dbase::Table::Open(table);
            records = t->RecordCount();
            for (quint32 r = quint32(round) % every; every && r < records; r += every)
                t->MarkDeleted(r);
        }
        if (!SyncFile(table))
            qFatal("cannot sync %s", qPrintable(table));
        const qint64 bytes = QFileInfo(table).size();
        std::pair<double, double> pack;
        double copied = 0;
        for (int step = 0; step < 2; ++step) {
            // What the step before left to the file system (the journal's commit of a removed
            // file, write-back) is done before the next step is timed.
            ::sync();
            ReadWhole(table);
            ::sleep(3); // see the top of the file
            if ((step == 0) == (round % 2 == 0)) {
                pack = Pack(table);
            } else {
                copied = CopyAndSync(table, copy);
                QFile::remove(copy);
            }
        }
        packs.push_back(pack.first);
        released.push_back(pack.second);
        copies.push_back(copied);
        ratios.push_back(pack.first / copied);
        releasedRatios.push_back(pack.second / copied);
        std::printf("round %d: %u records, %.1f MB, pack %.3f s (old file closed %.3f s), copy and sync %.3f s, "
                    "ratio %.2f (%.2f)%s\n",
                    round + 1, records, double(bytes) / 1e6, pack.first, pack.second, copied, pack.first / copied,
                    pack.second / copied, round % 2 == 0 ? " (pack first)" : " (copy first)");
        std::fflush(stdout);
    }
    std::printf("median: pack %.3f s, old file closed %.3f s, copy and sync %.3f s, ratio of the pairs %.2f "
                "(%.2f-%.2f), with the close %.2f\n",
                Median(packs), Median(released), Median(copies), Median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                Median(releasedRatios));
    return 0;
}
