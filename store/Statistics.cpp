#include "store/Statistics.h"

#include "platform/base/CodePage.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/Table.h"
#include "platform/xls/Workbook.h"
#include "resources/ListingTemplate.h"
#include "store/RegisterQuery.h"
#include "store/Registrations.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

const QString kUnspecified = QStringLiteral("nespecificat");

bool IsYes(dbase::CachedColumn& c, quint32 r) {
    const quint32 id = c.ids[r];
    return c.dictionary.Length(id) >= 1 && c.dictionary.Data(id)[0] == 'D';
}

// The `limit` texts counted most, most first, ties in name order; blank texts are not counted.
QList<NamedCount> Top(dbase::CachedColumn& column, const std::vector<qint64>& perId, int limit) {
    QList<NamedCount> all;
    for (size_t id = 0; id < perId.size(); ++id) {
        if (perId[id] == 0)
            continue;
        const QString name =
            codepage::Decode1250(column.dictionary.Data(quint32(id)), qsizetype(column.dictionary.Length(quint32(id))))
                .trimmed();
        if (!name.isEmpty())
            all.append({name, perId[id]});
    }
    std::sort(all.begin(), all.end(), [](const NamedCount& a, const NamedCount& b) {
        return a.count != b.count ? a.count > b.count : a.name < b.name;
    });
    if (all.size() > limit)
        all.resize(limit);
    return all;
}

int Code(const dbase::CachedColumn& c, quint32 r) {
    const double v = c.numbers[r];
    return std::isnan(v) ? 0 : int(v);
}

} // namespace

int NearestRank(std::vector<int>& values, double p) {
    if (values.empty())
        return -1;
    const size_t rank = std::max<size_t>(1, size_t(std::ceil(p * double(values.size()) - 1e-9)));
    std::nth_element(values.begin(), values.begin() + qsizetype(rank - 1), values.end());
    return values[rank - 1];
}

Statistics ComputeStatistics(const std::shared_ptr<dbase::Table>& table, const StatisticsRequest& request,
                             const WorkCalendar& calendar, const QDate& today, const QStringList& typeNames) {
    if (!request.from.isValid() || !request.to.isValid() || request.from > request.to)
        throw sc::Error(QStringLiteral("Perioada aleasa nu este corecta: data de inceput este dupa data de sfarsit."));
    Statistics s;
    s.request = request;
    s.today = today;
    for (QDate m(request.from.year(), request.from.month(), 1); m <= request.to; m = m.addMonths(1))
        s.months.append({m});

    RegisterCriteria criteria;
    criteria.from = request.from;
    criteria.to = request.to;
    criteria.mode = request.mode;
    criteria.type = request.type;
    criteria.order.clear(); // counts need no order
    const dbase::Query query = BuildRegisterQuery(criteria);

    dbase::Table& t = *table;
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
    auto col = [&](int i) -> dbase::CachedColumn& { return store.Column(fields[i]); };
    dbase::CachedColumn &date = col(0), &mode = col(1), &kind = col(2), &type = col(3), &issuer = col(4),
                        &recipient = col(5), &cuscad = col(6), &datascad = col(7), &curasp = col(8), &datarasp = col(9),
                        &solut = col(10), &datasolut = col(11);

    // Each day of the period's months to its month, so that a row needs no calendar arithmetic.
    const qint64 firstDay = dates::DayNumber(s.months.front().month);
    std::vector<quint32> monthOfDay;
    for (qsizetype i = 0; i < s.months.size(); ++i)
        monthOfDay.insert(monthOfDay.end(), size_t(s.months[i].month.daysInMonth()), quint32(i));
    std::vector<std::vector<int>> days(size_t(s.months.size()));
    std::vector<qint64> perTypeSmall(256, 0); // most codes; the rest below
    std::map<int, qint64> perType;
    std::vector<qint64> perKind(5, 0);
    std::vector<qint64> perIssuer(issuer.dictionary.Size(), 0), perRecipient(recipient.dictionary.Size(), 0);
    const DeadlineLimits limits = LimitsOn(calendar, today);
    DeadlineFigures& d = s.deadlines;
    // The register's deadline rules, worked out once for each distinct deadline.
    std::unordered_map<qint32, qint32> movedDeadline;
    std::unordered_map<qint32, bool> overdueOn;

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
        const int typeCode = Code(type, r);
        if (typeCode >= 0 && typeCode < 256)
            ++perTypeSmall[size_t(typeCode)];
        else
            ++perType[typeCode];
        const int kindCode = Code(kind, r);
        ++perKind[kindCode >= 1 && kindCode <= 4 ? size_t(kindCode) : 0];
        ++perIssuer[issuer.ids[r]];
        ++perRecipient[recipient.ids[r]];

        const bool solved = IsYes(solut, r);
        const qint32 solvedOn = datasolut.dates[r];
        if (solved && solvedOn != dbase::kBlankDate) {
            if (solvedOn < registered)
                ++d.solvedBeforeDate;
            else
                days[month].push_back(int(solvedOn - registered));
        }

        // The earlier of the ticked deadlines.
        qint32 deadline = dbase::kBlankDate;
        if (IsYes(cuscad, r) && datascad.dates[r] != dbase::kBlankDate)
            deadline = datascad.dates[r];
        if (IsYes(curasp, r) && datarasp.dates[r] != dbase::kBlankDate &&
            (deadline == dbase::kBlankDate || datarasp.dates[r] < deadline))
            deadline = datarasp.dates[r];
        if (deadline == dbase::kBlankDate) {
            ++d.withoutDeadline;
            continue;
        }
        if (solved) {
            auto known = movedDeadline.find(deadline);
            if (known == movedDeadline.end())
                known = movedDeadline
                            .emplace(deadline,
                                     qint32(dates::DayNumber(calendar.NextWorkingDay(dates::FromDayNumber(deadline)))))
                            .first;
            const bool late = solvedOn != dbase::kBlankDate && solvedOn > known->second;
            ++(late ? d.late : d.onTime);
        } else {
            auto known = overdueOn.find(deadline);
            if (known == overdueOn.end())
                known = overdueOn
                            .emplace(deadline, DeadlineStatusOf(calendar, limits, today, true,
                                                                dates::FromDayNumber(deadline), false)
                                                       .state == DeadlineState::Overdue)
                            .first;
            ++(known->second ? d.overdue : d.open);
        }
    }

    for (qsizetype i = 0; i < s.months.size(); ++i) {
        std::vector<int>& v = days[size_t(i)];
        s.months[i].solvedWithDays = qint64(v.size());
        s.months[i].medianDays = NearestRank(v, 0.5);
        s.months[i].p90Days = NearestRank(v, 0.9);
    }
    for (int code = 0; code < 256; ++code)
        if (perTypeSmall[size_t(code)] > 0)
            perType[code] = perTypeSmall[size_t(code)];
    for (const auto& [code, count] : perType) {
        QString name = kUnspecified;
        if (code >= 1 && code <= typeNames.size())
            name = typeNames.at(code - 1);
        else if (code != 0)
            name = QStringLiteral("[%1]").arg(code);
        s.types.append({name, count});
    }
    const QStringList kinds = regis::KindNames();
    for (int k = 1; k <= 4; ++k)
        s.kinds.append({kinds.at(k), perKind[size_t(k)]});
    if (perKind[0] > 0)
        s.kinds.append({kUnspecified, perKind[0]});
    s.issuers = Top(issuer, perIssuer, 10);
    s.recipients = Top(recipient, perRecipient, 10);
    return s;
}

QList<StatisticsTable> StatisticsTables(const Statistics& s) {
    QList<StatisticsTable> out;
    StatisticsTable months{
        QStringLiteral("Pe luni"),
        {QStringLiteral("Luna"), QStringLiteral("Intrare"), QStringLiteral("Iesire"), QStringLiteral("Total")},
        {}};
    StatisticsTable days{QStringLiteral("Zile pana la solutie"),
                         {QStringLiteral("Luna"), QStringLiteral("Solutionate"), QStringLiteral("Mediana (zile)"),
                          QStringLiteral("Percentila 90 (zile)")},
                         {}};
    for (const MonthFigures& m : s.months) {
        const QString name = m.month.toString(QStringLiteral("MM.yyyy"));
        months.rows.append({name, m.incoming, m.outgoing, m.incoming + m.outgoing});
        auto rank = [](int v) { return v < 0 ? QVariant(QStringLiteral("-")) : QVariant(v); };
        days.rows.append({name, m.solvedWithDays, rank(m.medianDays), rank(m.p90Days)});
    }
    out.append(months);
    auto counts = [](const QString& title, const QString& head, const QList<NamedCount>& list) {
        StatisticsTable t{title, {head, QStringLiteral("Inregistrari")}, {}};
        for (const NamedCount& c : list)
            t.rows.append({c.name, c.count});
        return t;
    };
    out.append(counts(QStringLiteral("Pe tipuri"), QStringLiteral("Tipul"), s.types));
    out.append(counts(QStringLiteral("Pe feluri"), QStringLiteral("Felul"), s.kinds));
    out.append(counts(QStringLiteral("Emitenti"), QStringLiteral("Emitent"), s.issuers));
    out.append(counts(QStringLiteral("Destinatari"), QStringLiteral("Destinatar"), s.recipients));
    const DeadlineFigures& d = s.deadlines;
    out.append(counts(QStringLiteral("Termene"), QStringLiteral("Situatia"),
                      {{QStringLiteral("Solutionate la termen"), d.onTime},
                       {QStringLiteral("Solutionate cu intarziere"), d.late},
                       {QStringLiteral("Nesolutionate, termen depasit"), d.overdue},
                       {QStringLiteral("Nesolutionate, in termen"), d.open},
                       {QStringLiteral("Fara termen"), d.withoutDeadline},
                       {QStringLiteral("Solutie datata inaintea inregistrarii"), d.solvedBeforeDate}}));
    out.append(days);
    return out;
}

QString StatisticsPeriodText(const Statistics& s, const QStringList& typeNames) {
    QString text = QStringLiteral("Perioada %1 - %2").arg(dates::Format(s.request.from), dates::Format(s.request.to));
    const QStringList modes = regis::ModeNames();
    if (s.request.mode >= 1 && s.request.mode < modes.size())
        text += QStringLiteral(", %1").arg(modes.at(s.request.mode));
    if (s.request.type >= 1)
        text += QStringLiteral(", tipul %1")
                    .arg(s.request.type <= typeNames.size() ? typeNames.at(s.request.type - 1)
                                                            : QStringLiteral("[%1]").arg(s.request.type));
    return text;
}

namespace {

quint16 Get16(const char* p) {
    return quint16(quint8(p[0]) | quint8(p[1]) << 8);
}

// The records of a BIFF8 stream: type (2 bytes), length (2), data.
std::vector<xls::Record> SplitRecords(const QByteArray& stream) {
    std::vector<xls::Record> out;
    for (qsizetype at = 0; at + 4 <= stream.size();) {
        const quint16 type = Get16(stream.constData() + at), size = Get16(stream.constData() + at + 2);
        out.push_back({type, stream.mid(at + 4, size)});
        at += 4 + size;
    }
    return out;
}

// BOUNDSHEET: position (4), visibility (1), type (1), name length (1), options (1: 1 for
// UTF-16), name.
QByteArray BoundSheet(const QString& name) {
    QByteArray d(8, '\0');
    d[6] = char(name.size());
    d[7] = 1;
    for (QChar c : name) {
        d.append(char(c.unicode() & 0xFF));
        d.append(char(c.unicode() >> 8));
    }
    return d;
}

} // namespace

void WriteStatisticsWorkbook(const QList<StatisticsTable>& tables, const QString& organisation, const QString& period,
                             const QString& path) {
    // The built-in template's sheet, emptied, gives each table its page setup and formats.
    xls::Workbook base = xls::Workbook::FromBytes(ListingTemplateBytes());
    {
        xls::Sheet sheet = base.SheetAt(1);
        if (sheet.RowCount() > 0)
            sheet.DeleteRows(1, sheet.RowCount());
    }
    const std::vector<xls::Record> records = SplitRecords(base.WorkbookStream());
    constexpr quint16 kBof = 0x0809, kEof = 0x000A, kBoundSheetType = 0x0085, kName = 0x0018;
    std::vector<xls::Record> globals, sheet;
    size_t i = 0;
    for (; i < records.size(); ++i) {
        globals.push_back(records[i]);
        if (records[i].type == kEof)
            break;
    }
    for (++i; i < records.size(); ++i)
        sheet.push_back(records[i]);
    if (sheet.empty() || sheet.front().type != kBof)
        throw sc::Error(QStringLiteral("Modelul de listare incorporat este deteriorat"));
    // One BOUNDSHEET per table in place of the template's; its defined names (print titles of
    // rows that are gone) are dropped with it.
    std::vector<xls::Record> newGlobals;
    for (const xls::Record& r : globals) {
        if (r.type == kName)
            continue;
        if (r.type == kBoundSheetType) {
            for (const StatisticsTable& t : tables)
                newGlobals.push_back({kBoundSheetType, BoundSheet(t.title.left(31))});
            continue;
        }
        newGlobals.push_back(r);
    }
    // A plain sheet: no frozen panes (the template freezes its own header rows), and only the
    // first one selected and shown.
    constexpr quint16 kWindow2 = 0x023E, kPane = 0x0041, kSelection = 0x001D;
    std::vector<xls::Record> plain;
    for (xls::Record r : sheet) {
        if (r.type == kPane || r.type == kSelection)
            continue;
        if (r.type == kWindow2 && r.data.size() >= 2) // options: 0x0008 frozen, 0x0100 frozen without split
            r.data[0] = char(quint8(r.data[0]) & ~0x08);
        plain.push_back(r);
    }
    std::vector<std::vector<xls::Record>> sheets(size_t(tables.size()), plain);
    for (size_t n = 1; n < sheets.size(); ++n)
        for (xls::Record& r : sheets[n])
            if (r.type == kWindow2 && r.data.size() >= 2) // 0x0200 selected, 0x0400 shown
                r.data[1] = char(quint8(r.data[1]) & ~0x06);
    for (std::vector<xls::Record>& s : sheets)
        for (xls::Record& r : s)
            if (r.type == kWindow2 && r.data.size() >= 2)
                r.data[1] = char(quint8(r.data[1]) & ~0x01);
    xls::Workbook book = xls::Workbook::FromRecords(std::move(newGlobals), std::move(sheets));
    for (qsizetype n = 0; n < tables.size(); ++n) {
        const StatisticsTable& t = tables[n];
        xls::Sheet out = book.SheetAt(int(n) + 1);
        out.WriteText(1, 1, organisation);
        out.WriteText(2, 1, t.title);
        out.WriteText(3, 1, period);
        for (int c = 0; c < t.heads.size(); ++c)
            out.WriteText(5, c + 1, t.heads[c]);
        int row = 6;
        for (const QVariantList& values : t.rows) {
            for (int c = 0; c < values.size(); ++c) {
                const QVariant& v = values[c];
                if (v.typeId() == QMetaType::QString)
                    out.WriteText(row, c + 1, v.toString());
                else
                    out.WriteInteger(row, c + 1, v.toLongLong());
            }
            ++row;
        }
    }
    book.Save(path);
}
