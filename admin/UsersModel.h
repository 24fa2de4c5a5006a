#pragma once

#include <QAbstractTableModel>

class UsersTable;

// The grid of the users window over the result set Ux: column NUME "Numele" and the calculated
// column RANGT "Rang". The password column is never shown. Rows are read from the table when
// asked.
class UsersModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit UsersModel(QObject* parent = nullptr);

    // The table shown, or nullptr; the rows are read again.
    void SetTable(UsersTable* table);
    // After a statement: the result set was reopened.
    void Refresh();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    UsersTable* m_table = nullptr;
};
