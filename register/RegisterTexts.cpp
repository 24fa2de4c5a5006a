#include "register/RegisterTexts.h"

#include "platform/base/Dates.h"
#include "platform/dbase/Query.h"
#include "platform/dbase/Table.h"

namespace registertexts {

const QStringList& ModeList() {
    static const QStringList list{QStringLiteral(" * indiferent *"), QStringLiteral("intrare"),
                                  QStringLiteral("iesire")};
    return list;
}

const QStringList& KindList() {
    static const QStringList list{QStringLiteral(" * indiferent *"), QStringLiteral("direct"), QStringLiteral("fax"),
                                  QStringLiteral("e-mail"), QStringLiteral("scrisoare")};
    return list;
}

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

QString CodeText(const QStringList& listWithAny, qint64 code) {
    if (code >= 1 && code < listWithAny.size())
        return listWithAny.at(int(code));
    return QStringLiteral("[%1]").arg(code);
}

QString DeadlineText(const QString& flag, const QDate& date) {
    if (flag.trimmed() == QLatin1String("N"))
        return QStringLiteral("-");
    return dates::Format(date);
}

StoredValues FromRecord(const QVariantMap& row) {
    QVariantMap upper;
    for (auto it = row.begin(); it != row.end(); ++it)
        upper.insert(it.key().toUpper(), it.value());
    StoredValues v;
    v.modinr = upper.value(QStringLiteral("MODINR")).toLongLong();
    v.felinr = upper.value(QStringLiteral("FELINR")).toLongLong();
    v.tipul = upper.value(QStringLiteral("TIPUL")).toLongLong();
    v.cuscad = upper.value(QStringLiteral("CUSCAD")).toString();
    v.curasp = upper.value(QStringLiteral("CURASP")).toString();
    v.solut = upper.value(QStringLiteral("SOLUT")).toString();
    v.datascad = upper.value(QStringLiteral("DATASCAD")).toDate();
    v.datarasp = upper.value(QStringLiteral("DATARASP")).toDate();
    v.datasolut = upper.value(QStringLiteral("DATASOLUT")).toDate();
    v.continut = upper.value(QStringLiteral("CONTINUT")).toString();
    v.extensie = upper.value(QStringLiteral("EXTENSIE")).toString();
    return v;
}

Texts Compute(const StoredValues& v, const QStringList& types) {
    Texts t;
    t.MODINRS = CodeText(ModeList(), v.modinr);
    t.FELINRS = CodeText(KindList(), v.felinr);
    t.TIPULS =
        v.tipul >= 1 && v.tipul <= types.size() ? types.at(int(v.tipul - 1)) : QStringLiteral("[%1]").arg(v.tipul);
    t.DATASCADS = DeadlineText(v.cuscad, v.datascad);
    t.DATARASPS = DeadlineText(v.curasp, v.datarasp);
    t.DATASOLUTS = DeadlineText(v.solut, v.datasolut);
    t.HINT = QStringLiteral("Continut:\r   ") + v.continut;
    // Shown in a symbol font in which "G" draws an attachment mark.
    t.SCANARE = v.extensie.trimmed().isEmpty() ? QString() : QStringLiteral("G");
    return t;
}

} // namespace registertexts

RegisterListingSource::RegisterListingSource(const dbase::ResultSet& rows, QStringList types, qint64 position)
    : m_rows(rows), m_typesList(std::move(types)), m_position(position) {
    if (!rows.IsOpen())
        return;
    for (const dbase::Field& f : rows.TableRef()->Fields()) {
        m_names << f.name;
        m_types.push_back(f.type == 'C' ? FieldType::Text : f.type == 'D' ? FieldType::Date : FieldType::Number);
    }
    m_stored = int(m_names.size());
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

qint64 RegisterListingSource::RemainingRows() const {
    return std::max<qint64>(0, m_rows.Count() - m_position);
}

void RegisterListingSource::Load() const {
    if (m_loaded == m_position)
        return;
    m_values = m_rows.Row(m_position);
    QVariantMap byName;
    for (int i = 0; i < m_stored && i < m_values.size(); ++i)
        byName.insert(m_names.at(i), m_values.at(i));
    const registertexts::Texts t = registertexts::Compute(registertexts::FromRecord(byName), m_typesList);
    for (int i = m_stored; i < m_names.size(); ++i)
        m_values.append(t.ByName(m_names.at(i)));
    m_loaded = m_position;
}

QVariant RegisterListingSource::Value(int field) const {
    if (AtEnd())
        return QVariant();
    Load();
    return field < m_values.size() ? m_values.at(field) : QVariant();
}
