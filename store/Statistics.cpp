/*
 * Counts the registrations of a period in one pass over the cached columns of the register table
 * and turns the figures into tables ready to show. ComputeStatistics runs the register query,
 * reads the fields of each record found straight from the column store, and adds them to counters
 * indexed by month, code or dictionary id. Helpers then reduce those counters to medians, named
 * types and kinds, and the ten top issuers and recipients. StatisticsTables and
 * StatisticsPeriodText work only on the finished Statistics and never touch the table. Column
 * references and record numbers hold only for the last sync, so the order of syncing, querying and
 * counting matters.
 */
#include "store/Statistics.h"

#include "platform/base/CodePage.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/dbase/Charset.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Table.h"
#include "store/RegisterQuery.h"
#include "store/Registrations.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace {

//: a count of registrations without a type or kind
const char* const kUnspecified = QT_TRANSLATE_NOOP("statistics", "nespecificat");

// True when the text starts with a capital D, so "D" and "DA" both count as yes. The length test
// comes first because a blank cell may have no byte to read.
bool IsYes(dbase::CachedColumn& c, quint32 r) {
    const quint32 id = c.ids[r];
    return c.dictionary.Length(id) >= 1 && c.dictionary.Data(id)[0] == 'D';
}

bool IsBlankByte(char c) {
    return c == ' ' || c == '\t';
}

// The `limit` names counted most, most first, ties in Romanian order. Texts are grouped as the
// filter matches them: blanks at the ends dropped and runs of blanks as one, case and the Romanian
// diacritics folded. A group shows its most used form (ties: the first in Romanian order); blank
// texts are not counted.
QList<NamedCount> Top(dbase::CachedColumn& column, const std::vector<qint64>& perId, int limit,
                      const dbase::Charset& chars) {
    // The fold table maps one byte to one byte, so the key is built without decoding the text.
    const uchar* fold = chars.FoldTable();
    struct Group {
        qint64 count = 0;
        std::unordered_map<std::string, qint64> forms; // the trimmed texts and their counts
    };
    // Keyed by the folded text. Each group also keeps its unfolded forms, from which the shown
    // name is chosen later.
    std::unordered_map<std::string, Group> groups;
    // The index is the dictionary id, so a text is trimmed and folded once however many
    // registrations carry it. Ids with a zero count belong to texts that no counted registration
    // uses.
    for (size_t id = 0; id < perId.size(); ++id) {
        if (perId[id] == 0)
            continue;
        const char* data = column.dictionary.Data(quint32(id));
        size_t begin = 0, end = column.dictionary.Length(quint32(id));
        while (begin < end && IsBlankByte(data[begin]))
            ++begin;
        while (end > begin && IsBlankByte(data[end - 1]))
            --end;
        if (begin == end)
            continue;
        // The first byte after trimming is not blank, so data[i - 1] is read only from the second
        // byte on. In "Ana", two spaces, "Pop", the first space adds one ' ' and the second adds
        // nothing, since the byte before it is blank. A tab also becomes a space.
        std::string key;
        key.reserve(end - begin);
        for (size_t i = begin; i < end; ++i) {
            if (!IsBlankByte(data[i]))
                key += char(fold[uchar(data[i])]);
            else if (!IsBlankByte(data[i - 1]))
                key += ' ';
        }
        Group& g = groups[key];
        g.count += perId[id];
        // The form keeps its inner blanks and its case; only the ends are trimmed. Dictionary
        // texts that differ only at the ends therefore add up as one form.
        g.forms[std::string(data + begin, end - begin)] += perId[id];
    }
    auto before = [&chars](const std::string& a, const std::string& b) {
        return chars.Compare(a.data(), qsizetype(a.size()), b.data(), qsizetype(b.size())) < 0;
    };
    std::vector<std::pair<qint64, std::string>> all;
    all.reserve(groups.size());
    // A group is created together with its first form, so shown is set once the inner loop ends.
    // The tie rule is needed because an unordered map gives its forms in no fixed order, and the
    // shown name could otherwise change from run to run.
    for (const auto& [key, g] : groups) {
        const std::pair<const std::string, qint64>* shown = nullptr;
        for (const auto& form : g.forms)
            if (!shown || form.second > shown->second ||
                (form.second == shown->second && before(form.first, shown->first)))
                shown = &form;
        all.emplace_back(g.count, shown->first);
    }
    // Larger counts first; equal counts fall back to the Romanian order of the shown names.
    std::sort(all.begin(), all.end(), [&](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : before(a.second, b.second);
    });
    // The limit must not be negative: as a size_t it would become huge and cut nothing.
    if (all.size() > size_t(limit))
        all.resize(size_t(limit));
    QList<NamedCount> out;
    for (const auto& [count, name] : all)
        out.append({chars.Decode(name.data(), qsizetype(name.size())), count});
    return out;
}

// The whole part of a numeric cell. A cell without a number is held as NaN and gives 0, the same
// code as "unspecified", so the callers need no separate test for blanks.
int Code(const dbase::CachedColumn& c, quint32 r) {
    const double v = c.numbers[r];
    return std::isnan(v) ? 0 : int(v);
}

} // namespace

namespace statistics {

// Expects p between 0 and 1 and reorders the caller's values. Five values with p = 0.5 give
// ceil(2.5), rank 3, the middle one; ten values with p = 0.9 give rank 9.
int NearestRank(std::vector<int>& values, double p) {
    if (values.empty())
        return -1;
    // The small subtraction keeps a product that rounding left a hair above a whole number from
    // moving up one rank. The lower bound of 1 keeps rank - 1 from wrapping round when p is 0.
    const size_t rank = std::max<size_t>(1, size_t(std::ceil(p * double(values.size()) - 1e-9)));
    // Puts only the wanted element in its sorted place, which is cheaper than a full sort.
    std::nth_element(values.begin(), values.begin() + qsizetype(rank - 1), values.end());
    return values[rank - 1];
}

namespace {

// The register's deadline rules, worked out once for each distinct deadline: a solved
// registration is late when solved after its deadline (moved to a working day), an open one is
// counted by its deadline status.
class DeadlineCounter {
public:
    // The calendar is kept by reference and must outlive the counter. Today and the limits are
    // fixed here, which is what lets the results be remembered per deadline.
    DeadlineCounter(const WorkCalendar& calendar, const QDate& today)
        : m_calendar(calendar), m_today(today), m_limits(deadlines::LimitsOn(calendar, today)) {}

    // Raises exactly one of four figures per call: late or on time when solved, overdue or open
    // when not. The deadline must be a real day number; the caller sets blank ones aside first.
    void Count(qint32 deadline, bool solved, qint32 solvedOn, DeadlineFigures& d) {
        if (solved) {
            auto known = m_movedDeadline.find(deadline);
            if (known == m_movedDeadline.end())
                known =
                    m_movedDeadline
                        .emplace(deadline,
                                 qint32(dates::DayNumber(m_calendar.NextWorkingDay(dates::FromDayNumber(deadline)))))
                        .first;
            // With a deadline on a Saturday moved to Monday, a solution on Monday is on time and
            // one on Tuesday is late. The blank test comes first so that a missing date is never
            // compared as if it were a day.
            const bool late = solvedOn != dbase::kBlankDate && solvedOn > known->second;
            ++(late ? d.late : d.onTime);
        } else {
            // The status gets the deadline as registered, not the moved one. Any state other than
            // overdue counts as open.
            auto known = m_overdueOn.find(deadline);
            if (known == m_overdueOn.end())
                known = m_overdueOn
                            .emplace(deadline, deadlines::DeadlineStatusOf(m_calendar, m_limits, m_today, true,
                                                                           dates::FromDayNumber(deadline), false)
                                                       .state == DeadlineState::Overdue)
                            .first;
            ++(known->second ? d.overdue : d.open);
        }
    }

private:
    const WorkCalendar& m_calendar;
    const QDate m_today;
    const DeadlineLimits m_limits;
    // From a deadline as registered to its moved day, both as day numbers.
    std::unordered_map<qint32, qint32> m_movedDeadline;
    // From a deadline to whether it is overdue today; used only for registrations not yet solved.
    std::unordered_map<qint32, bool> m_overdueOn;
};

// Each month's count of solved registrations with their days to solution, median and 90th
// percentile.
void SummariseMonths(std::vector<std::vector<int>>& days, Statistics& s) {
    // Entry i of days belongs to month i, so both lists must have the same length. NearestRank
    // shuffles v, which does not disturb the second call, as it accepts any order.
    for (qsizetype i = 0; i < s.months.size(); ++i) {
        std::vector<int>& v = days[size_t(i)];
        s.months[i].solvedWithDays = qint64(v.size());
        s.months[i].medianDays = NearestRank(v, 0.5);
        s.months[i].p90Days = NearestRank(v, 0.9);
    }
}

// The counts per document type, named from the types list, and per kind of registration.
void SummariseTypesAndKinds(const std::map<int, qint64>& perType, const std::vector<qint64>& perKind,
                            const QStringList& typeNames, Statistics& s) {
    // The map runs in ascending code order, and so does the list. Code n takes line n - 1 of the
    // types list; 0 stays "nespecificat"; a code the list does not reach, say 300, is shown as
    // "[300]".
    for (const auto& [code, count] : perType) {
        QString name = QCoreApplication::translate("statistics", kUnspecified);
        if (code >= 1 && code <= typeNames.size())
            name = typeNames.at(code - 1);
        else if (code != 0)
            name = QStringLiteral("[%1]").arg(code);
        s.types.append({name, count});
    }
    // The four known kinds are listed even with a zero count, while the unspecified ones in slot 0
    // appear only when there are some. KindNames is read at positions 1 to 4.
    const QStringList kinds = regis::KindNames();
    for (int k = 1; k <= 4; ++k)
        s.kinds.append({kinds.at(k), perKind[size_t(k)]});
    if (perKind[0] > 0)
        s.kinds.append({QCoreApplication::translate("statistics", kUnspecified), perKind[0]});
}

} // namespace

// Checks the period, lists its months, finds the records, counts them in a single loop and then
// summarises. Each record counted raises one month, one type and one kind, and either one deadline
// outcome or the count without a deadline.
Statistics ComputeStatistics(const std::shared_ptr<dbase::Table>& table, const StatisticsRequest& request,
                             const WorkCalendar& calendar, const QDate& today, const QStringList& typeNames) {
    if (!request.from.isValid() || !request.to.isValid() || request.from > request.to)
        throw sc::Error(QCoreApplication::translate(
            "statistics", "Perioada aleasa nu este corecta: data de inceput este dupa data de sfarsit."));
    Statistics s;
    s.request = request;
    s.today = today;
    // Starts from the first day of the month, so a period from 15 January to 3 March gives
    // January, February and March. The entries are whole months even where the period covers only
    // part of one.
    for (QDate m(request.from.year(), request.from.month(), 1); m <= request.to; m = m.addMonths(1))
        s.months.append({m});

    RegisterCriteria criteria;
    criteria.from = request.from;
    criteria.to = request.to;
    criteria.mode = request.mode;
    criteria.type = request.type;
    criteria.order.clear(); // counts need no order
    const dbase::Query query = regis::BuildRegisterQuery(criteria);

    dbase::Table& t = *table;
    // The order here fixes the positions that col() uses below; a field added or moved must change
    // both places.
    const QString names[] = {regis::DINDATA,  regis::MODINR,     regis::FELINR, regis::TIPUL,
                             regis::PARTENER, regis::DESTINATAR, regis::CUSCAD, regis::DATASCAD,
                             regis::CURASP,   regis::DATARASP,   regis::SOLUT,  regis::DATASOLUT};
    QList<int> fields;
    for (const QString& n : names)
        fields.append(t.FieldIndexOrThrow(n));
    dbase::ColumnStore& store = t.Columns();
    // Decoded before the query, so that its pass finds them current; synced again after it, since
    // the query syncs only its own columns and another station may have added records meanwhile.
    store.Sync(fields);
    const std::vector<quint32> records = query.Run(t);
    const quint32 count = store.Sync(fields);
    // The references are taken after the second sync, and no further sync happens while they are
    // in use.
    auto col = [&](int i) -> dbase::CachedColumn& { return store.Column(fields[i]); };
    dbase::CachedColumn &date = col(0), &mode = col(1), &kind = col(2), &type = col(3), &issuer = col(4),
                        &recipient = col(5), &cuscad = col(6), &datascad = col(7), &curasp = col(8), &datarasp = col(9),
                        &solut = col(10), &datasolut = col(11);

    // Each day of the period's months to its month, so that a row needs no calendar arithmetic.
    const qint64 firstDay = dates::DayNumber(s.months.front().month);
    // For a period starting in January, 1 February lies 31 days after firstDay and entry 31 holds
    // month 1. The lookup relies on the query returning only registrations dated within the
    // period.
    std::vector<quint32> monthOfDay;
    for (qsizetype i = 0; i < s.months.size(); ++i)
        monthOfDay.insert(monthOfDay.end(), size_t(s.months[i].month.daysInMonth()), quint32(i));
    std::vector<std::vector<int>> days(size_t(s.months.size()));
    // Codes 0 to 255 are counted by plain indexing; only the others, negative ones included, pay
    // for a map lookup on each row.
    std::vector<qint64> perTypeSmall(256, 0); // most codes; the rest below
    std::map<int, qint64> perType;
    std::vector<qint64> perKind(5, 0);
    // Sized after the last sync, so that every id in the columns has its slot.
    std::vector<qint64> perIssuer(issuer.dictionary.Size(), 0), perRecipient(recipient.dictionary.Size(), 0);
    DeadlineCounter deadlines(calendar, today);
    DeadlineFigures& d = s.deadlines;

    for (quint32 r : records) {
        if (r >= count) // gone in a pack between the two syncs
            continue;
        ++s.total;
        const qint32 registered = date.dates[r];
        const size_t month = monthOfDay[size_t(registered - firstDay)];
        MonthFigures& m = s.months[qsizetype(month)];
        const int modeCode = Code(mode, r);
        if (modeCode == 1)
            ++m.incoming;
        else if (modeCode == 2)
            ++m.outgoing;
        else
            ++m.otherMode;
        const int typeCode = Code(type, r);
        if (typeCode >= 0 && typeCode < 256)
            ++perTypeSmall[size_t(typeCode)];
        else
            ++perType[typeCode];
        const int kindCode = Code(kind, r);
        // Slot 0 gathers the blank kinds and those outside 1 to 4.
        ++perKind[kindCode >= 1 && kindCode <= 4 ? size_t(kindCode) : 0];
        ++perIssuer[issuer.ids[r]];
        ++perRecipient[recipient.ids[r]];

        const bool solved = IsYes(solut, r);
        const qint32 solvedOn = datasolut.dates[r];
        // A solution on the day of registration counts as 0 days. One dated earlier is only noted
        // and stays out of the days, but the registration still goes on to the deadline count
        // below.
        if (solved && solvedOn != dbase::kBlankDate) {
            if (solvedOn < registered)
                ++d.solvedBeforeDate;
            else
                days[month].push_back(int(solvedOn - registered));
        }

        // The earlier of the ticked deadlines.
        qint32 deadline = dbase::kBlankDate;
        // A deadline that is ticked but has no date is treated as not set.
        if (IsYes(cuscad, r) && datascad.dates[r] != dbase::kBlankDate)
            deadline = datascad.dates[r];
        // With the first deadline on 10 March and this one on 5 March, 5 March is kept. The blank
        // test on the deadline so far lets this one stand alone.
        if (IsYes(curasp, r) && datarasp.dates[r] != dbase::kBlankDate &&
            (deadline == dbase::kBlankDate || datarasp.dates[r] < deadline))
            deadline = datarasp.dates[r];
        // Solved and unsolved registrations alike end here when they have no deadline.
        if (deadline == dbase::kBlankDate) {
            ++d.withoutDeadline;
            continue;
        }
        deadlines.Count(deadline, solved, solvedOn, d);
    }

    SummariseMonths(days, s);
    // The map holds only codes outside 0 to 255 up to this point, so the assignment overwrites
    // nothing. Merging must come before the summary, which relies on the map for code order.
    for (int code = 0; code < 256; ++code)
        if (perTypeSmall[size_t(code)] > 0)
            perType[code] = perTypeSmall[size_t(code)];
    SummariseTypesAndKinds(perType, perKind, typeNames, s);
    s.issuers = Top(issuer, perIssuer, 10, t.Chars());
    s.recipients = Top(recipient, perRecipient, 10, t.Chars());
    return s;
}

// Builds the tables in the order they are shown. The months and the days to solution are filled in
// the same loop, but the days are appended last.
QList<StatisticsTable> StatisticsTables(const Statistics& s) {
    QList<StatisticsTable> out;
    StatisticsTable months{
        QCoreApplication::translate("statistics", "Pe luni"),
        {QCoreApplication::translate("statistics", "Luna"), QCoreApplication::translate("statistics", "Intrare"),
         QCoreApplication::translate("statistics", "Iesire"), QCoreApplication::translate("statistics", "Total")},
        {}};
    StatisticsTable days{QCoreApplication::translate("statistics", "Zile pana la solutie"),
                         {QCoreApplication::translate("statistics", "Luna"),
                          QCoreApplication::translate("statistics", "Solutionate"),
                          QCoreApplication::translate("statistics", "Mediana (zile)"),
                          QCoreApplication::translate("statistics", "Percentila 90 (zile)")},
                         {}};
    // Registrations of a mode neither in nor out (a table from elsewhere) get a column of their
    // own, so that every row adds up to its total.
    const bool otherModes =
        std::any_of(s.months.begin(), s.months.end(), [](const MonthFigures& m) { return m.otherMode > 0; });
    // Position 3 lies between the outgoing and the total, matching the place of otherMode in the
    // rows below.
    if (otherModes)
        months.heads.insert(3, QCoreApplication::translate("statistics", "Mod nespecificat"));
    for (const MonthFigures& m : s.months) {
        const QString name = m.month.toString(QStringLiteral("MM.yyyy"));
        if (otherModes)
            months.rows.append({name, m.incoming, m.outgoing, m.otherMode, m.incoming + m.outgoing + m.otherMode});
        else
            months.rows.append({name, m.incoming, m.outgoing, m.incoming + m.outgoing});
        auto rank = [](int v) { return v < 0 ? QVariant() : QVariant(v); }; // none: no value
        days.rows.append({name, m.solvedWithDays, rank(m.medianDays), rank(m.p90Days)});
    }
    out.append(months);
    // Turns a list of names and counts into a two-column table; shared by the types, kinds,
    // issuers, recipients and deadlines.
    auto counts = [](const QString& title, const QString& head, const QList<NamedCount>& list) {
        StatisticsTable t{title, {head, QCoreApplication::translate("statistics", "Inregistrari")}, {}};
        for (const NamedCount& c : list)
            t.rows.append({c.name, c.count});
        return t;
    };
    out.append(counts(QCoreApplication::translate("statistics", "Pe tipuri"),
                      QCoreApplication::translate("statistics", "Tipul"), s.types));
    out.append(counts(QCoreApplication::translate("statistics", "Pe feluri"),
                      QCoreApplication::translate("statistics", "Felul"), s.kinds));
    out.append(counts(QCoreApplication::translate("statistics", "Emitenti"),
                      QCoreApplication::translate("statistics", "Emitent"), s.issuers));
    out.append(counts(QCoreApplication::translate("statistics", "Destinatari"),
                      QCoreApplication::translate("statistics", "Destinatar"), s.recipients));
    const DeadlineFigures& d = s.deadlines;
    // The first five rows are exclusive and add up to the total. The last one overlaps them, as a
    // solution dated before its registration is also counted in one of the rows above.
    out.append(counts(
        QCoreApplication::translate("statistics", "Termene"), QCoreApplication::translate("statistics", "Situatia"),
        {{QCoreApplication::translate("statistics", "Solutionate la termen"), d.onTime},
         {QCoreApplication::translate("statistics", "Solutionate cu intarziere"), d.late},
         {QCoreApplication::translate("statistics", "Nesolutionate, termen depasit"), d.overdue},
         {QCoreApplication::translate("statistics", "Nesolutionate, in termen"), d.open},
         {QCoreApplication::translate("statistics", "Fara termen"), d.withoutDeadline},
         {QCoreApplication::translate("statistics", "Solutie datata inaintea inregistrarii"), d.solvedBeforeDate}}));
    out.append(days);
    return out;
}

// Mode and type are added only when the request chose them, 0 meaning any. A type past the end of
// the list appears as its code in brackets, as in the types table.
QString StatisticsPeriodText(const Statistics& s, const QStringList& typeNames) {
    QString text = QCoreApplication::translate("statistics", "Perioada %1 - %2")
                       .arg(dates::Format(s.request.from), dates::Format(s.request.to));
    const QStringList modes = regis::ModeNames();
    if (s.request.mode >= 1 && s.request.mode < modes.size())
        text += QStringLiteral(", %1").arg(modes.at(s.request.mode));
    if (s.request.type >= 1)
        text += QCoreApplication::translate("statistics", ", tipul %1")
                    .arg(s.request.type <= typeNames.size() ? typeNames.at(s.request.type - 1)
                                                            : QStringLiteral("[%1]").arg(s.request.type));
    return text;
}

} // namespace statistics
