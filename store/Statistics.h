// The register's figures over a period: registrations per month, by type and kind, the issuers
// and recipients with most registrations, and how the deadlines were kept. No widgets: the
// statistics window, its workbook and `scriptorelia-tool stats` all show these.
#pragma once

#include "store/Deadlines.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

namespace dbase {
class Table;
}

// The period and the filter's mode and type (0 for any).
struct StatisticsRequest {
    QDate from;
    QDate to;
    int mode = 0;
    int type = 0;
};

struct NamedCount {
    QString name;
    qint64 count = 0;
};

struct MonthFigures {
    QDate month; // its first day
    qint64 incoming = 0;
    qint64 outgoing = 0;
    qint64 otherMode = 0; // a mode code neither 1 nor 2, or none
    // Days from registration to solution of the registrations of this month solved on or after
    // their date (nearest rank); -1 when there is none.
    qint64 solvedWithDays = 0;
    int medianDays = -1;
    int p90Days = -1;
};

// A registration with a ticked deadline is judged by the earlier of its deadlines, moved to the
// next working day as the register moves it: solved by then (or solved with no date of
// solution) is on time, solved after it late; not solved, overdue once it has passed.
struct DeadlineFigures {
    qint64 onTime = 0;
    qint64 late = 0;
    qint64 overdue = 0;
    qint64 open = 0;
    qint64 withoutDeadline = 0;
    // Solutions dated before their registration: counted above, left out of the days.
    qint64 solvedBeforeDate = 0;
};

struct Statistics {
    StatisticsRequest request;
    QDate today;
    qint64 total = 0;
    QList<MonthFigures> months; // every month the period touches, in order
    QList<NamedCount> types;    // codes met, in code order; 0 or blank as "nespecificat"
    QList<NamedCount> kinds;    // direct, fax, e-mail, scrisoare (and "nespecificat" when met)
    QList<NamedCount> issuers;  // the ten with most registrations, most first, ties in Romanian order
    QList<NamedCount> recipients;
    DeadlineFigures deadlines;
};

namespace statistics {

// Counts the registrations of the period that pass the filter's conditions for the mode and
// the type, in one pass of the register query. typeNames are the types list (code n is its
// n-th line). Throws sc::Error when the table cannot be read or the period is reversed.
Statistics ComputeStatistics(const std::shared_ptr<dbase::Table>& table, const StatisticsRequest& request,
                             const WorkCalendar& calendar, const QDate& today, const QStringList& typeNames);

// The value of day numbers at rank ceil(p * n) of the sorted values; -1 for none.
int NearestRank(std::vector<int>& values, double p);

} // namespace statistics

// One table of figures as it is shown, printed and listed: a title, column heads, and rows of
// texts and numbers; a null value where there is nothing to show ("-" on screen and in text,
// an empty cell in the workbook).
struct StatisticsTable {
    QString title; // also the sheet's name
    QStringList heads;
    QList<QVariantList> rows;
};

namespace statistics {

QList<StatisticsTable> StatisticsTables(const Statistics& s);
// "01.01.2026 - 31.12.2026", and the mode and type when chosen.
QString StatisticsPeriodText(const Statistics& s, const QStringList& typeNames);

// Writes the tables into one workbook, a sheet per table (a table past a sheet's rows goes on
// over further sheets), each under a head with the organisation and the period, the column
// heads frozen and printed on every page. Saves whole or not at all; throws sc::Error (Romanian).
void WriteStatisticsWorkbook(const QList<StatisticsTable>& tables, const QString& organisation, const QString& period,
                             const QString& path);

} // namespace statistics
