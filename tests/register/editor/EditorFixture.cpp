/*
 * Builds a small register on disk for the editor's tests and lets them write and read its rows
 * without going through the editor. The constructor lays down the folder, the settings files, the
 * table and the types file, and the other methods work on those same files. Each read or append
 * opens the table anew by its path, so a test sees what the code under test has just written. Rows
 * added here move the identifier counter forward but leave the registration number counters alone;
 * a test sets those itself.
 */
#include "tests/register/editor/EditorFixture.h"

#include "platform/dbase/Table.h"

#include <QDir>

namespace editortest {

// Three small lambdas stand for the column types: C and N take a width, while D is 8 wide, the
// dBASE yyyymmdd form. The width of CONTINUT, 254, is what the editor's limit on that text has to
// fit.
void CreateTable(const QString& path) {
    const auto c = [](const char* name, int length) {
        return dbase::ColumnDef{QString::fromLatin1(name), 'C', length, 0};
    };
    const auto n = [](const char* name, int length) {
        return dbase::ColumnDef{QString::fromLatin1(name), 'N', length, 0};
    };
    const auto d = [](const char* name) { return dbase::ColumnDef{QString::fromLatin1(name), 'D', 8, 0}; };
    dbase::Table::Create(path,
                         {n("IDREGIS", 10),   n("NR", 12),       d("DINDATA"),   n("MODINR", 6),      n("FELINR", 6),
                          c("CUSCAD", 1),     d("DATASCAD"),     c("CURASP", 1), d("DATARASP"),       c("SOLUT", 1),
                          d("DATASOLUT"),     c("PARTENER", 50), n("TIPUL", 6),  n("NRPAG", 6),       c("COMPART", 50),
                          c("CONTINUT", 254), c("LIN1", 50),     c("LIN2", 50),  c("DESTINATAR", 50), c("EXTENSIE", 6),
                          c("LUCRARE", 50)});
}

Register::Register(Mode mode) {
    m_folders = Folders::ForProgramFolder(m_dir.path());
    // The data folder has to exist before the settings files, the table and the types file are
    // placed in it.
    QDir().mkpath(m_folders.data);
    m_files = std::make_unique<SettingsFiles>(m_folders.data, m_folders.localData);
    CreateTable(TablePath());
    admin::WriteTypes(admin::TypesPath(m_folders.data), AdminSettings::BuiltInTypes());
    m_settings.socDenum = QStringLiteral("PRIMARIA ORASULUI");
    SetMode(mode);
}

QString Register::TablePath() const {
    return m_folders.data + QStringLiteral("/REGIS.DBF");
}

// Both settings are written each time, so changing mode leaves nothing of the former one: Single
// gives 0 and false, Cumulative 0 and true, Separate 1 and false.
void Register::SetMode(Mode mode) {
    m_settings.modLucru = mode == Mode::Separate ? 1 : 0;
    m_settings.cumulat = mode == Mode::Cumulative;
}

qint64 Register::AddRow(qint64 nr, const QDate& date, int modInr, QVariantMap more) {
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(TablePath());
    qint64 id = more.value(QStringLiteral("IDREGIS"), 0).toLongLong();
    // Without an identifier the row gets the highest live one plus 1, so the first row of an empty
    // table gets 1.
    if (id == 0) {
        for (const QVariantMap& row : Rows())
            id = qMax(id, row.value(QStringLiteral("IDREGIS")).toLongLong());
        ++id;
    }
    QVariantMap values = {
        {QStringLiteral("IDREGIS"), id},
        {QStringLiteral("NR"), nr},
        {QStringLiteral("DINDATA"), date},
        {QStringLiteral("MODINR"), qint64(modInr)},
        {QStringLiteral("FELINR"), qint64(1)},
        {QStringLiteral("CUSCAD"), QStringLiteral("N")},
        {QStringLiteral("DATASCAD"), date.addMonths(1)},
        {QStringLiteral("CURASP"), QStringLiteral("N")},
        {QStringLiteral("DATARASP"), date.addMonths(1)},
        {QStringLiteral("SOLUT"), QStringLiteral("N")},
        {QStringLiteral("DATASOLUT"), date},
        {QStringLiteral("PARTENER"), modInr == 1 ? QStringLiteral("SC ALFA SRL") : m_settings.socDenum},
        {QStringLiteral("DESTINATAR"), modInr == 1 ? m_settings.socDenum : QStringLiteral("SC ALFA SRL")},
        {QStringLiteral("TIPUL"), qint64(1)},
        {QStringLiteral("NRPAG"), qint64(1)},
        {QStringLiteral("CONTINUT"), QStringLiteral("cerere")},
    };
    // Applied after the defaults, so a column given by the caller replaces the usual value.
    for (auto it = more.begin(); it != more.end(); ++it)
        values.insert(it.key(), it.value());
    table->Append(values);
    // The counter holds the next free identifier. It moves only when it has not passed this row:
    // after id 5 a counter at 5 becomes 6, while one at 9 stays.
    if (m_files->ReadCounter(QStringLiteral("IDREGIS")).toLongLong() <= id)
        SetCounter(QStringLiteral("IDREGIS"), id + 1);
    return id;
}

QList<QVariantMap> Register::Rows() const {
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(TablePath());
    QList<QVariantMap> rows;
    // Count and records are read under one read lock, so they belong to the same state of the
    // table even when another process is writing to it.
    table->WithReadLock([&] {
        const quint32 count = table->Refresh();
        for (quint32 r = 0; r < count; ++r) {
            bool deleted = false;
            const QVariantList values = table->ReadRecord(r, &deleted);
            if (deleted)
                continue;
            QVariantMap row;
            for (int i = 0; i < table->Fields().size(); ++i)
                row.insert(table->Fields()[i].name, values.value(i));
            rows.append(row);
        }
    });
    return rows;
}

// Reads the whole table on each call. An unknown identifier gives an empty map, whose values then
// read as 0 or empty text.
QVariantMap Register::Row(qint64 idregis) const {
    for (const QVariantMap& row : Rows())
        if (row.value(QStringLiteral("IDREGIS")).toLongLong() == idregis)
            return row;
    return {};
}

void Register::SetCounter(const QString& key, qint64 value) const {
    m_files->SetCounter(key, QString::number(value));
}

} // namespace editortest
