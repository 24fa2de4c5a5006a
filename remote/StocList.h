#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The list of copies kept by the remote backup service: the dBase table "Stoc.dbf" that the
// server attaches to its answer to "/GET_STOC", with the columns IDSTOC (number), DATAORA (days
// since 30 December 1899, the fraction the time of day) and OBS (the note).
namespace remote {

struct StocRow {
    QString id; // text form of IDSTOC: the backup id of "/GET_FILE " and "/DEL "
    double dataOra = 0;
    QString obs;
    QString datas; // DATAORA as "dd.MM.yyyy"
    QString oras;  // DATAORA as "HH:mm:ss"
};

// The text form of a number read from a table: whole numbers without decimals.
QString NumberText(const QVariant& value);
// DATAS and ORAS of a stored copy.
QString DayText(double dataOra);
QString TimeText(double dataOra);

// The live rows of the file, in the file's order. Throws sc::Error when it cannot be read.
QList<StocRow> ReadStocList(const QString& path);
// Deletes every row whose IDSTOC equals id (a typed condition on the column).
void DeleteStocRows(const QString& path, const QString& id);

// The grid's rows: "Data", "Ora", "Observatii".
class StocModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    // S1: reads the file (the rows are empty when it cannot be read, and the failure is thrown on).
    void Open(const QString& path);
    void Close();
    bool IsOpen() const { return m_open; }
    const QList<StocRow>& Rows() const { return m_rows; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<StocRow> m_rows;
    bool m_open = false;
};

} // namespace remote
