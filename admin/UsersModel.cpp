/*
 * Feeds a view from a UsersTable it does not own. Cells are read from the table on request, with
 * no copy kept here. SetTable and Refresh change the rows inside a model reset, so attached views
 * drop their old indexes and ask again.
 */
#include "admin/UsersModel.h"

#include "store/UsersStore.h"

UsersModel::UsersModel(QObject* parent) : QAbstractTableModel(parent) {}

void UsersModel::SetTable(UsersTable* table) {
    beginResetModel();
    m_table = table;
    endResetModel();
}

void UsersModel::Refresh() {
    beginResetModel();
    if (m_table)
        m_table->Reopen();
    endResetModel();
}

// A valid parent is a cell, which has no children.
int UsersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_table ? 0 : int(m_table->Count());
}

int UsersModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

// checkIndex refuses a row past the current count, so the table is asked only for rows it has.
QVariant UsersModel::data(const QModelIndex& index, int role) const {
    if (!m_table || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    // The list shows a name on one line, cut if long; the hint shows it whole.
    if (role == Qt::ToolTipRole)
        return index.column() == 0 ? QVariant(m_table->Name(index.row())) : QVariant();
    if (role != Qt::DisplayRole)
        return {};
    if (index.column() == 0)
        return m_table->Name(index.row());
    return users::RankText(m_table->Rank(index.row()));
}

QVariant UsersModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section > 1)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return section == 0 ? tr("Numele") : tr("Rang");
    case Qt::TextAlignmentRole:
        return int(Qt::AlignCenter);
    default:
        return {};
    }
}
