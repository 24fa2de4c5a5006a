// Times the journal of changes at a given size: fills DATA_DIR's journal up to CHANGES rows through
// journal::Record (the program's write path: the last row's check, then the append and its side
// file entry), then lists the rows of one registration cold (a fresh reader: the identifiers come
// from the volumes' side files) and warm (the reader kept, as the "Istoric" window keeps it), the
// rows of one day, and one more append. Prints one line per measure: name, median ms, rows (and
// the volumes' sizes). REGISTERED (default 100,000) is the register's size: past the 100,000
// registrations the changes fall on, further rows are appended to REGIS.DBF in bulk once the
// adds are made, so that the write path meets a large register.
//
//   bench_journal DATA_DIR CHANGES [RUNS] [REGISTERED]
#include "platform/dbase/Engine.h"
#include "platform/dbase/Table.h"
#include "store/Journal.h"
#include "store/JournalIndex.h"
#include "store/Registrations.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr qint64 kRegistrations = 100000; // the changes fall on this many registrations

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

// Change number n, its journal row and then the change itself, as the program makes them: an add
// with its values, a modification of two columns, an attach. Registration id is record id - 1.
void RecordChange(const std::shared_ptr<dbase::Table>& regisTable, quint32 n, const QDateTime& start) {
    const qint64 id = qint64(n % kRegistrations) + 1;
    const journal::Author author{QStringLiteral("OPERATOR%1").arg(n % 7), QStringLiteral("STATIA-%1").arg(n % 5),
                                 start.addSecs(qint64(n) * 30)};
    const QString text = QStringLiteral("Cerere privind eliberarea certificatului de urbanism nr. %1").arg(n);
    if (n < kRegistrations) {
        journal::Record(regisTable, author, id, journal::Operation::Add,
                        {{QStringLiteral("NR"), {}, QString::number(id)},
                         {QStringLiteral("DINDATA"), {}, QStringLiteral("02.01.2026")},
                         {QStringLiteral("PARTENER"), {}, QStringLiteral("SC ALFA CONSTRUCT SRL")},
                         {QStringLiteral("CONTINUT"), {}, text}});
        regisTable->Append({{regis::IDREGIS, id},
                            {regis::NR, id},
                            {regis::DINDATA, QDate(2026, 1, 2)},
                            {regis::PARTENER, QStringLiteral("SC ALFA CONSTRUCT SRL")},
                            {regis::CONTINUT, text}});
    } else if (n % 10 == 3) {
        journal::Record(regisTable, author, id, journal::Operation::Attach,
                        {{QStringLiteral("EXTENSIE"), {}, QStringLiteral(".pdf")}});
        regisTable->Update(quint32(id - 1), {{regis::EXTENSIE, QStringLiteral(".pdf")}});
    } else {
        const QString before =
            regisTable->ReadValue(quint32(id - 1), regisTable->FieldIndexOrThrow(regis::CONTINUT)).toString();
        journal::Record(
            regisTable, author, id, journal::Operation::Modify,
            {{QStringLiteral("CONTINUT"), before, text}, {QStringLiteral("SOLUT"), {}, QStringLiteral("D")}});
        regisTable->Update(quint32(id - 1), {{regis::CONTINUT, text}, {regis::SOLUT, QStringLiteral("D")}});
    }
}

// The register's rows past the registrations the changes fall on, identifiers from 100,001 on.
void FillRegister(const std::shared_ptr<dbase::Table>& regisTable, qint64 registered) {
    const qint64 have = regisTable->Refresh();
    QList<QVariantMap> batch;
    for (qint64 id = have + 1; id <= registered; ++id) {
        batch << QVariantMap{{regis::IDREGIS, id},
                             {regis::NR, id},
                             {regis::DINDATA, QDate(2026, 1, 2)},
                             {regis::PARTENER, QStringLiteral("SC BETA SERVICE SRL")},
                             {regis::CONTINUT, QStringLiteral("Adresa nr. %1").arg(id)}};
        if (batch.size() == 20000 || id == registered) {
            regisTable->AppendMany(batch);
            batch.clear();
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_journal DATA_DIR CHANGES [RUNS] [REGISTERED]\n");
        return 1;
    }
    const QString data = args[1];
    const quint32 changes = args[2].toUInt();
    const int runs = args.size() > 3 ? args[3].toInt() : 15;
    const qint64 registered = args.size() > 4 ? args[4].toLongLong() : kRegistrations;
    QDir().mkpath(data);
    if (!QFileInfo::exists(regis::TablePath(data)))
        dbase::Table::Create(data + QStringLiteral("/") + regis::kTableName, regis::Columns());
    journal::CreateJournalTable(data);
    const std::shared_ptr<dbase::Table> regisTable = dbase::Table::Open(regis::TablePath(data));
    const QDateTime start(QDate(2026, 1, 2), QTime(8, 0));
    {
        quint32 have = 0;
        for (const QString& volume : journal::VolumePaths(data))
            have += dbase::Table::Open(volume)->Refresh();
        const double ms = Ms([&] {
            for (quint32 n = have; n < changes; n += 10000) {
                dbase::Table::WriteSection section(regisTable);
                for (quint32 i = n; i < std::min(changes, n + 10000); ++i) {
                    if (i == kRegistrations)
                        FillRegister(regisTable, registered);
                    RecordChange(regisTable, i, start);
                }
            }
        });
        if (changes > have)
            std::printf("fill %.3f %u\n", ms / double(changes - have), changes - have);
        have = std::max(have, changes);
    }
    qint64 bytes = 0;
    qint64 sideBytes = 0;
    qint64 records = 0;
    const QStringList volumes = journal::VolumePaths(data);
    for (const QString& volume : volumes) {
        bytes += QFileInfo(volume).size();
        sideBytes += QFileInfo(journal::IndexPath(volume)).size();
        records += dbase::Table::Open(volume)->Refresh();
    }
    std::printf("size_mb %.1f %u\n", double(bytes) / 1e6, changes);
    std::printf("volumes %lld %lld\n", static_cast<long long>(volumes.size()), static_cast<long long>(records));
    std::printf("bytes_per_row %.1f %lld\n", double(bytes) / double(std::max<qint64>(1, records)),
                static_cast<long long>(records));
    std::printf("side_files_mb %.1f %lld\n", double(sideBytes) / 1e6, static_cast<long long>(volumes.size()));

    // Cold: a fresh reader, and nothing of the journal left decoded in this process (the decoded
    // columns of tables closed lately are kept), as in a program just started.
    qsizetype rows = 0;
    std::vector<double> cold;
    for (int i = 0; i < 3; ++i) {
        dbase::Engine::Default().DropKeptColumns();
        cold.push_back(Ms([&] { rows = journal::Read(data, {4242 + i, {}, {}}).size(); }));
    }
    std::printf("by_id_cold %.3f %lld\n", Median(cold), static_cast<long long>(rows));

    journal::Reader reader(data);
    reader.Read({1, {}, {}});
    std::vector<double> warm;
    for (int i = 0; i < runs; ++i)
        warm.push_back(Ms([&] { rows = reader.Read({1 + (i * 7919) % kRegistrations, {}, {}}).size(); }));
    std::printf("by_id_warm %.3f %lld\n", Median(warm), static_cast<long long>(rows));

    const QDate day = start.addSecs(qint64(changes / 2) * 30).date();
    reader.Read({-1, day, day});
    std::vector<double> period;
    for (int i = 0; i < runs; ++i)
        period.push_back(Ms([&] { rows = reader.Read({-1, day, day}).size(); }));
    std::printf("one_day_warm %.3f %lld\n", Median(period), static_cast<long long>(rows));

    std::vector<double> append;
    for (int i = 0; i < runs; ++i)
        append.push_back(Ms([&] {
            dbase::Table::WriteSection section(regisTable);
            RecordChange(regisTable, changes + quint32(i), start);
        }));
    std::printf("append_one %.3f 1\n", Median(append));
    return 0;
}
