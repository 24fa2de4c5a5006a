#pragma once

#include "register/ExportXLSModelU.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

// The texts the register shows for a registration's stored codes and deadlines: the browser's
// calculated fields, also written by the listing.
namespace registertexts {

// The filter lists: item 0 is the "any" entry, so a code is the position of its text.
const QStringList& ModeList(); // " * indiferent *", "intrare", "iesire"
const QStringList& KindList(); // " * indiferent *", "direct", "fax", "e-mail", "scrisoare"

// The stored values the texts depend on.
struct StoredValues {
    qint64 modinr = 0;
    qint64 felinr = 0;
    qint64 tipul = 0;
    QString cuscad, curasp, solut; // "D" / "N"
    QDate datascad, datarasp, datasolut;
    QString continut;
    QString extensie;
};

struct Texts {
    QString MODINRS, FELINRS, TIPULS, DATASCADS, DATARASPS, DATASOLUTS, HINT, SCANARE;
    QString ByName(const QString& field) const; // one of the names above; empty otherwise
};

// The names of the calculated fields, in the browser's order.
QStringList CalculatedFieldNames();

// From a row of the registrations table (column names as keys, any case).
StoredValues FromRecord(const QVariantMap& row);

// `types` is the types list without its "any" entry: code k is its k-th line. A code without a
// text shows its number in brackets ("[7]").
Texts Compute(const StoredValues& values, const QStringList& types);

// The text of code in a list whose item 0 is the "any" entry.
QString CodeText(const QStringList& listWithAny, qint64 code);
// "-" when the flag is "N", otherwise the date as dd.MM.yyyy (empty for a missing date).
QString DeadlineText(const QString& flag, const QDate& date);

} // namespace registertexts

namespace dbase {
class ResultSet;
}

// The rows of a registrations result set as the listing reads them: the table's columns in
// their order, then the calculated texts. Each row is read from the table once, when current.
class RegisterListingSource : public ListingSource {
public:
    RegisterListingSource(const dbase::ResultSet& rows, QStringList types, qint64 position = 0);

    bool IsOpen() const override;
    int FieldCount() const override { return int(m_names.size()); }
    QString FieldName(int field) const override { return m_names.at(field); }
    FieldType Type(int field) const override { return m_types.at(field); }
    QVariant Value(int field) const override;
    bool AtEnd() const override;
    void Next() override { ++m_position; }
    qint64 Position() const override { return m_position; }
    void SetPosition(qint64 position) override { m_position = position; }
    qint64 RemainingRows() const override;

private:
    void Load() const;

    const dbase::ResultSet& m_rows;
    QStringList m_typesList;
    QStringList m_names;
    std::vector<FieldType> m_types;
    int m_stored = 0;
    // Where the columns the texts depend on sit in a stored row (-1 when missing).
    int m_modinr = -1, m_felinr = -1, m_tipul = -1, m_cuscad = -1, m_curasp = -1, m_solut = -1, m_datascad = -1,
        m_datarasp = -1, m_datasolut = -1, m_continut = -1, m_extensie = -1;
    qint64 m_position = 0;
    mutable qint64 m_loaded = -1;
    mutable QVariantList m_values;
};
