// Times the register's typical queries through the engine's API on a generated register, warm
// (decoded columns kept between refreshes, as the register browser keeps its table open), and a
// plain read of the whole file as the floor. Prints one line per measure: name, median ms, rows.
#include "platform/dbase/Engine.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "store/Deadlines.h"
#include "store/RegisterQuery.h"
#include "store/Registrations.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void Measure(const char* name, int runs, const std::function<qsizetype()>& run) {
    qsizetype rows = run(); // warm-up: decodes the columns the query needs
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        rows = run();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("%s %.3f %lld\n", name, Median(times), static_cast<long long>(rows));
    std::fflush(stdout);
}

// The same query on a table opened just before it, nothing decoded: what the first query after
// the program starts costs.
void MeasureCold(const char* name, const QString& path, int runs,
                 const std::function<qsizetype(const std::shared_ptr<dbase::Table>&)>& run) {
    std::vector<double> times;
    qsizetype rows = 0;
    for (int i = 0; i < runs; ++i) {
        dbase::Engine::Default().DropKeptColumns();
        QElapsedTimer t;
        t.start();
        auto table = dbase::Table::Open(path);
        rows = run(table);
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::printf("%s %.3f %lld\n", name, Median(times), static_cast<long long>(rows));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: bench_register DATA_DIR [RUNS] [FROM dd.MM.yyyy] [TO]\n");
        return 1;
    }
    const int runs = args.size() > 2 ? args[2].toInt() : 15;
    const QDate today = QDate::currentDate();
    const QDate from = args.size() > 3 ? QDate::fromString(args[3], "dd.MM.yyyy") : QDate(today.year(), 1, 1);
    const QDate to = args.size() > 4 ? QDate::fromString(args[4], "dd.MM.yyyy") : today;
    const QString path = regis::TablePath(args[1]);
    RegisterCriteria year;
    year.from = from;
    year.to = to;

    const int coldRuns = qMax(3, runs / 3);
    MeasureCold("cold_a_issuer_prefix", path, coldRuns, [&](const auto& table) {
        RegisterCriteria c = year;
        c.issuer = QStringLiteral("SC ALFA");
        return regis::RunRegisterQuery(table, c).Count();
    });
    MeasureCold("cold_b_content_contains", path, coldRuns, [&](const auto& table) {
        RegisterCriteria c = year;
        c.content = QStringLiteral("autoriza");
        return regis::RunRegisterQuery(table, c).Count();
    });
    MeasureCold("cold_c_sort_issuer_desc", path, coldRuns, [&](const auto& table) {
        RegisterCriteria c = year;
        c.order = {{regis::PARTENER, true}};
        return regis::RunRegisterQuery(table, c).Count();
    });
    MeasureCold("cold_d_distinct_issuers", path, coldRuns,
                [&](const auto& table) { return qsizetype(dbase::Distinct(*table, regis::PARTENER).size()); });

    auto table = dbase::Table::Open(path);

    Measure("floor_read", runs, [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        std::vector<char> buffer(8 << 20);
        qint64 total = 0;
        for (qint64 n; (n = f.read(buffer.data(), qint64(buffer.size()))) > 0;)
            total += n;
        return qsizetype(total);
    });
    Measure("a_issuer_prefix", runs, [&] {
        RegisterCriteria c = year;
        c.issuer = QStringLiteral("SC ALFA");
        return regis::RunRegisterQuery(table, c).Count();
    });
    Measure("b_content_contains", runs, [&] {
        RegisterCriteria c = year;
        c.content = QStringLiteral("autoriza");
        return regis::RunRegisterQuery(table, c).Count();
    });
    Measure("c_sort_issuer_desc", runs, [&] {
        RegisterCriteria c = year;
        c.order = {{regis::PARTENER, true}};
        return regis::RunRegisterQuery(table, c).Count();
    });
    // The same search as (b) without folding, as the filter compared before.
    Measure("b_plain_contains", runs, [&] {
        dbase::Query q;
        q.Range(regis::DINDATA, from, to).Contains(regis::CONTINUT, QStringLiteral("autoriza"));
        q.OrderBy(regis::DINDATA).OrderBy(regis::NR);
        return qsizetype(q.Run(*table).size());
    });
    // "Restante": the date range and the overdue condition (weekends as days off, today).
    const DeadlineLimits limits = deadlines::LimitsOn(WorkCalendar(), today);
    Measure("e_overdue", runs, [&] {
        RegisterCriteria c = year;
        c.overdue = true;
        c.overdueUpTo = limits.passed;
        return regis::RunRegisterQuery(table, c).Count();
    });
    // The main window's panel: overdue and due-soon over the whole table.
    Measure("f_deadline_counts", runs, [&] {
        const DeadlineCounts counts = deadlines::CountDeadlines(*table, limits);
        return counts.overdue + counts.dueSoon;
    });
    Measure("d_distinct_issuers", runs, [&] { return qsizetype(dbase::Distinct(*table, regis::PARTENER).size()); });
    return 0;
}
