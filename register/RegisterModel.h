// The register browser's result set Rx as a table model: the statement (all columns, the table,
// the filter, the order) and the rows that passed it, kept as record numbers only. Fields are read
// from the table for the rows a view asks about, so the size of the register does not matter.
#pragma once

#include "platform/dbase/Query.h"
#include "store/Deadlines.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <array>
#include <memory>
#include <vector>

namespace dbase {
class Table;
}

class RegisterModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // Sort state of a column title: each column keeps its own.
    enum SortState { NoSort = 0, Ascending = 1, Descending = 2 };
    enum Role {
        FieldRole = Qt::UserRole, // the field's value as stored (or the calculated text)
        BandRole,                 // header: the band of the column, -1 for none
        SortStateRole,            // header: the column's SortState
        FieldNameRole,            // header: the column's field name
        ElideRole,                // header: the Qt::TextElideMode of the column's cells
        FoundInDocumentRole       // cells: true when the row was found in its attached document's text
    };
    struct ColumnInfo {
        const char* field;
        const char* title;
        int width; // 0: the grid's default
        int band;  // -1: none
        Qt::Alignment alignment;
        // Numbers lose their first digits rather than their last, which tell them apart.
        Qt::TextElideMode elide = Qt::ElideRight;
    };
    static constexpr int kColumnCount = 17;
    static constexpr int kScanColumn = 2;
    static constexpr int kContentColumn = 13;
    static const ColumnInfo& Info(int column);
    // Band 0 "Inregistrarea"; bands 1 and 2 have no caption.
    static QString BandTitle(int band);
    // Stored columns of the registrations table, in the order of creation.
    static const QStringList& StoredFieldNames();
    static bool IsCalculated(const QString& field);

    explicit RegisterModel(QObject* parent = nullptr);
    ~RegisterModel() override;

    // Line 1 of the statement; the table is opened by Open().
    void SetTable(const QString& path);
    QString TablePath() const { return m_tablePath; }
    // Line 2: the conditions every row meets (empty: all rows).
    void SetFilter(const QList<dbase::Query::Condition>& conditions);
    const QList<dbase::Query::Condition>& Filter() const { return m_filter; }
    // Line 3: the order.
    void SetOrder(const QList<dbase::Query::Order>& order);
    const QList<dbase::Query::Order>& Order() const { return m_order; }
    static QList<dbase::Query::Order> DefaultOrder(); // DINDATA, NR

    // The types list, without its "any" entry: TIPUL k shows line k.
    void SetTypes(const QStringList& types);

    // Runs the statement against the table as it is on disk now (the view is reset).
    void Open();
    void Close();
    bool IsOpen() const { return m_open; }
    int Count() const { return m_open ? int(m_result.Count()) : 0; }

    SortState ColumnSort(int column) const { return m_sort.at(size_t(column)); }
    void SetColumnSort(int column, SortState state);

    // A row's fields: stored columns by name and the calculated texts (MODINRS ... SCANARE).
    qint64 Id(int row) const;         // IDREGIS; -1 when out of range
    int FindId(qint64 idregis) const; // -1 when the registration is not in the result set
    QVariant Value(int row, const QString& field) const;
    QVariantMap Values(int row) const;
    // The stored columns of the table in its order, then the calculated fields.
    QStringList FieldNames() const;
    const dbase::ResultSet& Result() const { return m_result; }
    // The day and calendar by which rows with a passed or near deadline are coloured and their
    // deadline cells explained; without a valid day nothing is coloured.
    void SetDeadlines(const WorkCalendar& calendar, const QDate& today);
    // The state of a row's resolution (DATASCADS) or answer (DATARASPS) deadline; None for any
    // other column.
    DeadlineStatus Deadline(int row, int column) const;

    // The registrations the filter found in their attached document's text, ascending: their
    // "Continut" cells carry a mark. Empty when the filter does not look in documents.
    void SetDocumentMatches(std::shared_ptr<const std::vector<qint64>> ascendingIds);
    bool FoundInDocument(int row) const;
    static QString FoundInDocumentTip();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct CachedRow;
    const CachedRow& Fetch(int row) const;
    QString DisplayText(const CachedRow& cached, int column) const;
    void DropCache() const;

    QString m_tablePath;
    QList<dbase::Query::Condition> m_filter;
    QList<dbase::Query::Order> m_order;
    QStringList m_types;
    std::shared_ptr<dbase::Table> m_table;
    dbase::ResultSet m_result;
    bool m_open = false;
    std::array<SortState, kColumnCount> m_sort;
    // The rows on screen: a small direct-mapped cache, so a repaint reads each row once.
    static constexpr int kCacheSlots = 128;
    mutable std::unique_ptr<CachedRow[]> m_cache;
    WorkCalendar m_calendar;
    QDate m_today;
    DeadlineLimits m_limits;
    std::shared_ptr<const std::vector<qint64>> m_documentMatches;
};
