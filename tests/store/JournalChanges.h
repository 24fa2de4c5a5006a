// Changes to a register as the program makes them, for the journal's tests: the journal's row
// first, then (unless the station "stops" in between) the change itself, both inside the
// register's write section.
#pragma once

#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"
#include "store/Journal.h"
#include "store/Registrations.h"

#include <QDir>
#include <QFileInfo>

namespace journaltest {

inline void MakeRegister(const QString& data) {
    QDir().mkpath(data);
    if (!QFileInfo::exists(regis::TablePath(data)))
        dbase::Table::Create(data + QStringLiteral("/") + regis::kTableName, regis::Columns());
    journal::CreateJournalTable(data);
}

// Adds registration `id` with the contents `text`, or changes its contents to `text` when it is
// there. `made` false leaves the register as it was, as a station stopped after the journal's row.
// `options` are those the journal's row is written by.
inline void Change(const QString& data, qint64 id, const QString& text, const QDateTime& when, bool made = true,
                   const journal::Options& options = {}) {
    const std::shared_ptr<dbase::Table> table = dbase::Table::Open(regis::TablePath(data));
    dbase::Table::WriteSection section(table);
    table->Refresh();
    const std::vector<quint32> found = dbase::Query().Equals(regis::IDREGIS, id).Run(*table);
    const journal::Author author{QStringLiteral("OPERATOR"), QStringLiteral("STATIA-1"), when};
    if (found.empty()) {
        journal::Record(table, author, id, journal::Operation::Add, {{regis::CONTINUT, {}, text}}, options);
        if (made)
            table->Append({{regis::IDREGIS, id}, {regis::CONTINUT, text}});
        return;
    }
    const QString before = table->ReadValue(found.front(), table->FieldIndexOrThrow(regis::CONTINUT)).toString();
    journal::Record(table, author, id, journal::Operation::Modify, {{regis::CONTINUT, before, text}}, options);
    if (made)
        table->Update(found.front(), {{regis::CONTINUT, text}});
}

} // namespace journaltest
