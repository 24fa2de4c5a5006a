#include "platform/dbase/Query.h"

#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/dbase/Charset.h"
#include "platform/dbase/ColumnStore.h"
#include "platform/dbase/QueryParts.h"
#include "platform/dbase/Table.h"
#include "platform/dbase/Engine.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace dbase {

using namespace detail;

namespace {

// The values of a dictionary that some live record holds, blanks left out, in Romanian
// alphabetical order.
void AppendLiveTexts(Table& table, TextDictionary& dictionary, const std::vector<quint32>& live, QVariantList& out) {
    for (quint32 id : dictionary.Sorted(table.Chars(), table.Owner().SortThreads())) {
        if (!live[id])
            continue;
        const char* p = dictionary.Data(id);
        const size_t n = dictionary.Length(id);
        bool blank = true;
        for (size_t i = 0; i < n && blank; ++i)
            blank = p[i] == ' ';
        if (!blank)
            out.append(table.Chars().Decode(p, qsizetype(n)));
    }
}

// The distinct values of a text column not decoded, from one pass over the records' bytes: each
// part of the file interns its texts (deleted records' too, so that values the order takes as
// equal fall as in the decoded column) in a dictionary of its own with a count of live records
// per value, merged in part order after. Nothing is decoded; the answer serves again while the
// file stays as it was.
// The distinct values of text columns not decoded, from one pass over the records' bytes for all
// of them: each part of the file interns its texts (deleted records' too, so that values the
// order takes as equal fall as in the decoded column) in a dictionary of its own per column with
// a count of live records per value, merged in part order after. Nothing is decoded; each
// column's answer serves again while the file stays as it was. Columns whose answer is kept for
// the file as it is now are not read again.
void ScanDistinctTexts(Table& table, ColumnStore& store, const std::vector<int>& wanted) {
    table.WithReadLock([&] {
        const ColumnStore::FileState state = store.CurrentState();
        std::vector<int> fields;
        for (int field : wanted) {
            ColumnStore::ScannedValues& kept = store.Scanned(field);
            if (!(kept.valid && kept.state == state) &&
                std::find(fields.begin(), fields.end(), field) == fields.end()) {
                kept.valid = false;
                fields.push_back(field);
            }
        }
        if (fields.empty())
            return;
        table.Owner().CountDistinctScan();
        const size_t length = size_t(table.RecordLength());
        const quint32 parts = ColumnStore::Parts(state.count);
        struct Part {
            TextDictionary dictionary;
            std::vector<quint32> live;
        };
        // found[part * columns + column]
        const size_t columns = fields.size();
        std::vector<Part> found(parts * columns);
        std::vector<const Field*> defs;
        for (int field : fields)
            defs.push_back(&table.Fields()[field]);
        const bool ok = ColumnStore::ScanRecords(
            table, state.count, parts, [&](quint32 part, quint32, const char* bytes, quint32 n) {
                for (quint32 i = 0; i < n; ++i) {
                    const char* record = bytes + size_t(i) * length;
                    const bool live = record[0] != '*';
                    for (size_t k = 0; k < columns; ++k) {
                        Part& own = found[part * columns + k];
                        const char* p = record + defs[k]->offset;
                        size_t size = size_t(defs[k]->length);
                        while (size > 0 && (p[size - 1] == ' ' || p[size - 1] == '\0'))
                            --size;
                        const quint32 id = own.dictionary.Intern(p, size);
                        if (id >= own.live.size())
                            own.live.resize(size_t(id) + 1, 0);
                        own.live[id] += live;
                    }
                }
            });
        if (!ok)
            throw sc::Error(QCoreApplication::translate("dbase", "%1: inregistrarile nu pot fi citite (%2)")
                                .arg(table.Path(), ColumnStore::ScanFailure()));
        for (size_t k = 0; k < columns; ++k) {
            TextDictionary all;
            std::vector<quint32> live;
            for (quint32 part = 0; part < parts; ++part) {
                const Part& from = found[part * columns + k];
                for (quint32 id = 0; id < from.dictionary.Size(); ++id) {
                    const quint32 to = all.Intern(from.dictionary.Data(id), from.dictionary.Length(id));
                    if (to >= live.size())
                        live.resize(size_t(to) + 1, 0);
                    live[to] += from.live[id];
                }
            }
            ColumnStore::ScannedValues& kept = store.Scanned(fields[k]);
            kept.values.clear();
            AppendLiveTexts(table, all, live, kept.values);
            kept.state = state;
            kept.valid = true;
        }
    });
}

} // namespace

void PrepareDistinct(Table& table, const QStringList& columns) {
    ColumnStore& store = table.Columns();
    std::vector<int> fields;
    for (const QString& column : columns) {
        const int field = table.FieldIndexOrThrow(column);
        if (table.Fields()[field].type == 'C' && !store.Has(field))
            fields.push_back(field);
    }
    if (!fields.empty())
        ScanDistinctTexts(table, store, fields);
}

QVariantList Distinct(Table& table, const QString& column) {
    const int field = table.FieldIndexOrThrow(column);
    ColumnStore& store = table.Columns();
    if (table.Fields()[field].type == 'C' && !store.Has(field)) {
        ScanDistinctTexts(table, store, {field});
        return store.Scanned(field).values;
    }
    const quint32 count = store.Sync({field});
    const std::vector<uchar>& deleted = store.Deleted();
    CachedColumn& c = store.Column(field);
    QVariantList out;
    switch (c.kind) {
    case CachedColumn::Text:
        // The dictionary's values that some live record holds.
        AppendLiveTexts(table, c.dictionary, store.LiveCounts(field), out);
        break;
    case CachedColumn::Number: {
        std::vector<double> values;
        for (quint32 r = 0; r < count; ++r) {
            if (!deleted[r] && !std::isnan(c.numbers[r]))
                values.push_back(c.numbers[r]);
        }
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        const Field& f = table.Fields()[field];
        for (double v : values) {
            if (f.decimals == 0 && v == std::floor(v) && std::fabs(v) < 9e15)
                out.append(qint64(v));
            else
                out.append(v);
        }
        break;
    }
    case CachedColumn::Date: {
        std::vector<qint32> values;
        for (quint32 r = 0; r < count; ++r) {
            if (!deleted[r] && c.dates[r] != kBlankDate)
                values.push_back(c.dates[r]);
        }
        std::sort(values.begin(), values.end());
        values.erase(std::unique(values.begin(), values.end()), values.end());
        for (qint32 v : values)
            out.append(dates::FromDayNumber(v));
        break;
    }
    }
    return out;
}

} // namespace dbase
