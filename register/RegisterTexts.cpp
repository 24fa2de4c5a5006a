/*
 * Turns the stored codes, flags and dates of a registration into display texts, and presents a
 * result set as listing rows with those texts appended as further fields. FromRecord gathers the
 * stored values from a map keyed by column name, while RegisterListingSource::Load takes them from
 * a row by column index; Compute is where both kinds of input become texts. CalculatedFieldNames
 * fixes the names and order of the appended fields, and Texts::ByName finds the text for each
 * name. The listing source computes a row when a value of it is first asked for and keeps the
 * result while the position stays the same.
 */
#include "register/RegisterTexts.h"

#include "platform/base/Dates.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"

#include <QCoreApplication>

namespace registertexts {

// An entry's place in the list is its stored code, so the order must not change: 1 is "intrare", 2
// is "iesire", and 0 is the "any" entry. The list is translated once, on the first call, so a
// translator installed later does not alter it.
const QStringList& ModeList() {
    static const QStringList list{QCoreApplication::translate("registertexts", " * indiferent *"),
                                  QCoreApplication::translate("registertexts", "intrare"),
                                  QCoreApplication::translate("registertexts", "iesire")};
    return list;
}

const QStringList& KindList() {
    static const QStringList list{QCoreApplication::translate("registertexts", " * indiferent *"),
                                  QCoreApplication::translate("registertexts", "direct"),
                                  QCoreApplication::translate("registertexts", "fax"),
                                  QCoreApplication::translate("registertexts", "e-mail"),
                                  QCoreApplication::translate("registertexts", "scrisoare")};
    return list;
}

// The listing source numbers its calculated fields in this order, after the table's own. A name
// added here also needs a branch in Texts::ByName, or its field stays empty.
QStringList CalculatedFieldNames() {
    return {QStringLiteral("MODINRS"),   QStringLiteral("FELINRS"), QStringLiteral("DATASCADS"),
            QStringLiteral("DATARASPS"), QStringLiteral("TIPULS"),  QStringLiteral("DATASOLUTS"),
            QStringLiteral("HINT"),      QStringLiteral("SCANARE")};
}

QString Texts::ByName(const QString& field) const {
    const QString f = field.toUpper();
    if (f == QLatin1String("MODINRS"))
        return MODINRS;
    if (f == QLatin1String("FELINRS"))
        return FELINRS;
    if (f == QLatin1String("TIPULS"))
        return TIPULS;
    if (f == QLatin1String("DATASCADS"))
        return DATASCADS;
    if (f == QLatin1String("DATARASPS"))
        return DATARASPS;
    if (f == QLatin1String("DATASOLUTS"))
        return DATASOLUTS;
    if (f == QLatin1String("HINT"))
        return HINT;
    if (f == QLatin1String("SCANARE"))
        return SCANARE;
    return QString();
}

// Entry 0 of the list means "any" and is not a value a row can show, so codes start at 1. With the
// three entries of ModeList, 2 gives "iesire", while 0 and 3 give "[0]" and "[3]", which keeps an
// unknown code visible.
QString CodeText(const QStringList& listWithAny, qint64 code) {
    if (code >= 1 && code < listWithAny.size())
        return listWithAny.at(int(code));
    return QStringLiteral("[%1]").arg(code);
}

// The flag wins over the date: "N", with or without spaces around it, gives a dash even when a
// date is stored.
QString DeadlineText(const QString& flag, const QDate& date) {
    if (flag.trimmed() == QLatin1String("N"))
        return QStringLiteral("-");
    return dates::Format(date);
}

StoredValues FromRecord(const QVariantMap& row) {
    // Column names of the table are upper case; other spellings are looked up ignoring case.
    auto get = [&](const char* name) {
        const QString key = QString::fromLatin1(name);
        const auto it = row.constFind(key);
        if (it != row.constEnd())
            return it.value();
        // Reached only when the exact key is absent, since it walks the whole map. A column found
        // neither way yields an invalid QVariant, which converts to 0, an empty text or an invalid
        // date below.
        for (auto i = row.constBegin(); i != row.constEnd(); ++i)
            if (i.key().compare(key, Qt::CaseInsensitive) == 0)
                return i.value();
        return QVariant();
    };
    StoredValues v;
    v.modinr = get("MODINR").toLongLong();
    v.felinr = get("FELINR").toLongLong();
    v.tipul = get("TIPUL").toLongLong();
    v.cuscad = get("CUSCAD").toString();
    v.curasp = get("CURASP").toString();
    v.solut = get("SOLUT").toString();
    v.datascad = get("DATASCAD").toDate();
    v.datarasp = get("DATARASP").toDate();
    v.datasolut = get("DATASOLUT").toDate();
    v.continut = get("CONTINUT").toString();
    v.extensie = get("EXTENSIE").toString();
    return v;
}

Texts Compute(const StoredValues& v, const QStringList& types) {
    Texts t;
    t.MODINRS = CodeText(ModeList(), v.modinr);
    t.FELINRS = CodeText(KindList(), v.felinr);
    // Unlike the mode and kind lists, `types` has no "any" entry at its head, hence the shift by
    // one: with two types, code 2 reads entry 1 and code 3 gives "[3]".
    t.TIPULS =
        v.tipul >= 1 && v.tipul <= types.size() ? types.at(int(v.tipul - 1)) : QStringLiteral("[%1]").arg(v.tipul);
    t.DATASCADS = DeadlineText(v.cuscad, v.datascad);
    t.DATARASPS = DeadlineText(v.curasp, v.datarasp);
    t.DATASOLUTS = DeadlineText(v.solut, v.datasolut);
    // Translated once: the texts are computed for every row shown or listed.
    //: the tool tip of a grid row, followed by the registration's content
    static const QString hintLabel = QCoreApplication::translate("registertexts", "Continut:\r   ");
    t.HINT = hintLabel + v.continut;
    // Shown in a symbol font in which "G" draws an attachment mark.
    t.SCANARE = v.extensie.trimmed().isEmpty() ? QString() : QStringLiteral("G");
    return t;
}

} // namespace registertexts

RegisterListingSource::RegisterListingSource(const dbase::ResultSet& rows, QStringList types, qint64 position)
    : m_rows(rows), m_typesList(std::move(types)), m_position(position) {
    // Closed rows leave the source without any fields, as TableRef is not consulted.
    if (!rows.IsOpen())
        return;
    // m_names and m_types grow in step, so one index serves both.
    for (const dbase::Field& f : rows.TableRef()->Fields()) {
        m_names << f.name;
        m_types.push_back(f.type == 'C' ? FieldType::Text : f.type == 'D' ? FieldType::Date : FieldType::Number);
    }
    // The count of the table's own columns is also the index of the first calculated field; Load
    // starts appending there.
    m_stored = int(m_names.size());
    const dbase::Table& table = *rows.TableRef();
    m_modinr = table.FieldIndex(QStringLiteral("MODINR"));
    m_felinr = table.FieldIndex(QStringLiteral("FELINR"));
    m_tipul = table.FieldIndex(QStringLiteral("TIPUL"));
    m_cuscad = table.FieldIndex(QStringLiteral("CUSCAD"));
    m_curasp = table.FieldIndex(QStringLiteral("CURASP"));
    m_solut = table.FieldIndex(QStringLiteral("SOLUT"));
    m_datascad = table.FieldIndex(QStringLiteral("DATASCAD"));
    m_datarasp = table.FieldIndex(QStringLiteral("DATARASP"));
    m_datasolut = table.FieldIndex(QStringLiteral("DATASOLUT"));
    m_continut = table.FieldIndex(QStringLiteral("CONTINUT"));
    m_extensie = table.FieldIndex(QStringLiteral("EXTENSIE"));
    for (const QString& name : registertexts::CalculatedFieldNames()) {
        m_names << name;
        m_types.push_back(FieldType::Text);
    }
}

bool RegisterListingSource::IsOpen() const {
    return m_rows.IsOpen();
}

bool RegisterListingSource::AtEnd() const {
    return m_position >= m_rows.Count();
}

// Never negative, even with the position past the last row; PaintRegister takes a negative total
// as unknown and would count the rows by walking them.
qint64 RegisterListingSource::RemainingRows() const {
    return std::max<qint64>(0, m_rows.Count() - m_position);
}

// Fills m_values for the current row, stored columns first and calculated texts after them. The
// row must exist, which Value checks before calling. Reading sixteen columns of one row therefore
// fetches and computes it once.
void RegisterListingSource::Load() const {
    if (m_loaded == m_position)
        return;
    m_values = m_rows.Row(m_position);
    // An index outside the row reads as an invalid QVariant, so that column counts as 0, empty or
    // without a date.
    auto at = [&](int i) { return i >= 0 && i < m_values.size() ? m_values.at(i) : QVariant(); };
    registertexts::StoredValues v;
    v.modinr = at(m_modinr).toLongLong();
    v.felinr = at(m_felinr).toLongLong();
    v.tipul = at(m_tipul).toLongLong();
    v.cuscad = at(m_cuscad).toString();
    v.curasp = at(m_curasp).toString();
    v.solut = at(m_solut).toString();
    v.datascad = at(m_datascad).toDate();
    v.datarasp = at(m_datarasp).toDate();
    v.datasolut = at(m_datasolut).toDate();
    v.continut = at(m_continut).toString();
    v.extensie = at(m_extensie).toString();
    const registertexts::Texts t = registertexts::Compute(v, m_typesList);
    // Appending puts each text at its field's index only if the row brought exactly m_stored
    // values: with 20 stored columns, MODINRS must land at index 20.
    for (int i = m_stored; i < m_names.size(); ++i)
        m_values.append(t.ByName(m_names.at(i)));
    m_loaded = m_position;
}

// `field` must not be negative, as only the upper bound is tested; CellText returns early for a
// column it has no field for.
QVariant RegisterListingSource::Value(int field) const {
    if (AtEnd())
        return QVariant();
    Load();
    return field < m_values.size() ? m_values.at(field) : QVariant();
}
