/*
 * Reads the table of stored copies into rows, deletes rows from it by id, and presents the rows to
 * a view. ReadStocList turns each live record into a StocRow with its date and time texts already
 * made, and StocModel keeps that list until the next Open or Close. DeleteStocRows changes only
 * the file, so an open model shows the deletion after another Open.
 */
#include "remote/StocList.h"

#include "platform/base/Dates.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"

#include <QDateTime>

#include <cmath>

namespace remote {

namespace {

QDateTime FromDays(double days) {
    // floor keeps the fraction between 0 and 1 for negative values too: -1.25 is day -2 at 18:00.
    const double whole = std::floor(days);
    const QDate date = dates::FromDayNumber(qint64(whole));
    // Milliseconds of the day, rounded so that 12:00:00 stored as 0.4999999 reads 12:00:00.
    const qint64 ms = qBound(qint64(0), qint64(std::llround((days - whole) * 86400.0)) * 1000, qint64(86399000));
    // The upper bound matters just before midnight: a fraction of 0.999999 rounds to 86400
    // seconds, which addMSecs would wrap to 00:00:00 of the same date; bounded, it reads 23:59:59.
    return QDateTime(date, QTime(0, 0).addMSecs(int(ms)));
}

} // namespace

QString NumberText(const QVariant& value) {
    if (value.typeId() == QMetaType::Double) {
        const double d = value.toDouble();
        // Whole values below 1e15 go through qint64, so 1234567 stays "1234567" and 12.0 gives
        // "12". The limit keeps the cast in range; larger, fractional and non-finite values take
        // the 15-digit form.
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', 15);
    }
    return value.toString();
}

QString DayText(double dataOra) {
    return FromDays(dataOra).date().toString(QStringLiteral("dd.MM.yyyy"));
}

QString TimeText(double dataOra) {
    return FromDays(dataOra).time().toString(QStringLiteral("HH:mm:ss"));
}

QList<StocRow> ReadStocList(const QString& path) {
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(path);
    // The columns are looked up before any record is read, so a table lacking one throws instead
    // of giving partial rows.
    const int id = table->FieldIndexOrThrow(QStringLiteral("IDSTOC"));
    const int dataOra = table->FieldIndexOrThrow(QStringLiteral("DATAORA"));
    const int obs = table->FieldIndexOrThrow(QStringLiteral("OBS"));
    QList<StocRow> rows;
    // The count and the records are read under one lock, so that they belong to the same state of
    // the file.
    table->WithReadLock([&] {
        const quint32 count = table->Refresh();
        for (quint32 record = 0; record < count; ++record) {
            bool deleted = false;
            const QVariantList values = table->ReadRecord(record, &deleted);
            // A deleted dBase record keeps its place in the file with a mark, so it is still
            // counted and has to be skipped here.
            if (deleted)
                continue;
            StocRow row;
            row.id = NumberText(values.value(id));
            row.dataOra = values.value(dataOra).toDouble();
            row.obs = values.value(obs).toString();
            row.datas = DayText(row.dataOra);
            row.oras = TimeText(row.dataOra);
            rows.append(row);
        }
    });
    return rows;
}

void DeleteStocRows(const QString& path, const QString& id) {
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(path);
    const dbase::Field& field = table->Fields().at(table->FieldIndexOrThrow(QStringLiteral("IDSTOC")));
    bool ok = false;
    // The id is converted to the column's kind of number. For a column without decimals "12"
    // becomes the integer 12, while "12.5" or "abc" fails the conversion and nothing is deleted.
    const QVariant value =
        field.decimals > 0 || field.type == 'F' ? QVariant(id.toDouble(&ok)) : QVariant(id.toLongLong(&ok));
    if (!ok)
        return; // no row can have it
    // Held from the search to the last mark, so the record numbers found still fit when they are
    // used.
    dbase::Table::WriteSection section(table);
    for (const quint32 record : dbase::Query().Equals(QStringLiteral("IDSTOC"), value).Run(*table))
        table->MarkDeleted(record);
}

void StocModel::Open(const QString& path) {
    beginResetModel();
    m_rows.clear();
    // Set before the read, so IsOpen is also true after an Open that threw; Close clears it.
    m_open = true;
    try {
        m_rows = ReadStocList(path);
    } catch (...) {
        // Each beginResetModel needs its endResetModel, on failure too, or attached views would
        // stay in the middle of a reset.
        endResetModel();
        throw;
    }
    endResetModel();
}

void StocModel::Close() {
    beginResetModel();
    m_rows.clear();
    m_open = false;
    endResetModel();
}

int StocModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: only the invisible root has rows, and a cell has no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int StocModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 3;
}

QVariant StocModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const StocRow& row = m_rows.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return row.datas;
        case 1:
            return row.oras;
        case 2:
            return row.obs;
        }
    }
    // Centres the date and time columns; the note keeps the view's default alignment.
    if (role == Qt::TextAlignmentRole && index.column() < 2)
        return int(Qt::AlignCenter);
    return {};
}

QVariant StocModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case 0:
        //: column title: the day the copy was stored
        return tr("Data");
    case 1:
        //: column title: the time of day the copy was stored
        return tr("Ora");
    case 2:
        //: column title: the note sent with the copy
        return tr("Observatii");
    }
    return {};
}

} // namespace remote
