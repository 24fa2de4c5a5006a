/*
 * Turns the records that pass a filter into the cells, colours, tips and marks a grid asks for.
 * The setters store table path, conditions and order, and Open() turns them into a query whose
 * result set replaces the old one inside a model reset. Reads by cell then go through Fetch(),
 * which loads one record into a cache slot and computes its derived texts; display, values,
 * deadlines and document marks build on that slot. Whatever changes the rows or the inputs of
 * those texts has to drop the cache first, or cells would keep old content.
 */
#include "register/RegisterModel.h"

#include "platform/base/Dates.h"
#include "platform/dbase/Table.h"
#include "register/RegisterTexts.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr Qt::Alignment kLeft = Qt::AlignLeft | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;

// Indexed by column number, so the order here is the order on screen. kScanColumn (2) and
// kContentColumn (13) point at SCANARE and CONTINUT by position; a column inserted before them
// means changing those constants as well as kColumnCount. A field that StoredFieldNames() lacks,
// such as MODINRS, is taken from the calculated texts instead.
const RegisterModel::ColumnInfo kColumns[RegisterModel::kColumnCount] = {
    {"NR", QT_TRANSLATE_NOOP("RegisterModel", "Nr."), 62, 0, kLeft, Qt::ElideLeft},
    {"DINDATA", QT_TRANSLATE_NOOP("RegisterModel", "Din data"), 74, 0, kCentre},
    {"SCANARE", QT_TRANSLATE_NOOP("RegisterModel", "Scan"), 38, -1, kCentre},
    {"MODINRS", QT_TRANSLATE_NOOP("RegisterModel", "Mod"), 55, -1, kCentre},
    {"NRPAG", QT_TRANSLATE_NOOP("RegisterModel", "Numar pagini"), 60, -1, kCentre, Qt::ElideLeft},
    {"FELINRS", QT_TRANSLATE_NOOP("RegisterModel", "Felul"), 0, -1, kCentre},
    {"DATASCADS", QT_TRANSLATE_NOOP("RegisterModel", "Scadenta"), 82, 2, kCentre},
    {"DATARASPS", QT_TRANSLATE_NOOP("RegisterModel", "Raspuns"), 80, 2, kCentre},
    {"DATASOLUTS", QT_TRANSLATE_NOOP("RegisterModel", "Solutionare"), 95, 2, kCentre},
    {"PARTENER", QT_TRANSLATE_NOOP("RegisterModel", "Emitent"), 164, -1, kLeft},
    {"TIPULS", QT_TRANSLATE_NOOP("RegisterModel", "Tipul"), 99, -1, kCentre},
    {"DESTINATAR", QT_TRANSLATE_NOOP("RegisterModel", "Destinatar"), 119, -1, kLeft},
    {"COMPART", QT_TRANSLATE_NOOP("RegisterModel", "Compartiment"), 102, -1, kLeft},
    {"CONTINUT", QT_TRANSLATE_NOOP("RegisterModel", "Continut"), 241, 1, kLeft},
    {"LIN1", QT_TRANSLATE_NOOP("RegisterModel", "Repartizat"), 161, 1, kLeft},
    {"LIN2", QT_TRANSLATE_NOOP("RegisterModel", "Nr.inreg. emitent"), 84, 1, kCentre},
    {"LUCRARE", QT_TRANSLATE_NOOP("RegisterModel", "Mod de rezolvare"), 185, -1, kLeft},
};

// Positions in the stored-field list below.
enum Stored {
    // These values index CachedRow::stored, and Fetch() finds the slot by a name's position in
    // StoredFieldNames(). Both lists must therefore keep the same order: a field added to one goes
    // at the same place in the other, before kStoredCount, which sizes the row.
    IDREGIS,
    NR,
    DINDATA,
    MODINR,
    FELINR,
    CUSCAD,
    DATASCAD,
    CURASP,
    DATARASP,
    SOLUT,
    DATASOLUT,
    PARTENER,
    TIPUL,
    NRPAG,
    COMPART,
    CONTINUT,
    LIN1,
    LIN2,
    DESTINATAR,
    EXTENSIE,
    LUCRARE,
    kStoredCount
};

// The pair \r\n comes first in the pattern so that it counts as one break; with \r tried first,
// the tool tip would turn "a\r\nb" into two line breaks instead of one.
const QRegularExpression& LineBreaks() {
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|\\r|\\n"));
    return breaks;
}

// A content of several lines shows in its one-line cell with its lines joined.
QString OneLine(const QString& text) {
    // Most work is avoided for single-line text, which comes back untouched, outer blanks
    // included.
    if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QStringList lines = text.split(LineBreaks(), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    // Splitting skips empty parts, but a line of blanks becomes empty only after trimming, so it
    // is removed here: "A\r\n  \r\nB" gives "A ¶ B", without a doubled mark.
    lines.removeAll(QString());
    return lines.join(QStringLiteral(" \u00B6 "));
}

// Looks a column up by its field name, with exact case; -1 when no column shows that field.
int ColumnOf(QLatin1String field) {
    for (int c = 0; c < RegisterModel::kColumnCount; ++c) {
        if (field == QLatin1String(kColumns[c].field))
            return c;
    }
    return -1;
}

// The mark of a row found in its attached document: a small page with lines of text, drawn once.
const QIcon& DocumentMark() {
    // Built on the first call rather than at program start, because a QPixmap needs the GUI
    // application to exist.
    static const QIcon icon = [] {
        QPixmap pixmap(12, 12);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setPen(QColor(0x1F, 0x4E, 0x9A));
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        // With a one-pixel pen the outline covers one pixel more than the size given: x 1 to 10
        // and y 0 to 11, which just fits the 12 by 12 pixmap. The text lines fall at y 3, 5 and 7.
        p.drawRect(1, 0, 9, 11);
        for (int y = 3; y <= 8; y += 2)
            p.drawLine(3, y, 8, y);
        // Painting has to end before the pixmap is handed to the icon, as the painter would
        // otherwise still be active on it.
        p.end();
        return QIcon(pixmap);
    }();
    return icon;
}

// A null number gives an empty cell rather than "0". Doubles are written in fixed notation without
// decimals, so a large number such as 12345678 does not turn into exponent form.
QString NumberText(const QVariant& v) {
    if (v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Double)
        return QString::number(v.toDouble(), 'f', 0);
    return QString::number(v.toLongLong());
}

} // namespace

// One slot of the cache. Row -1 marks it empty, which no requested row can match, so dropping the
// cache needs to reset this number and nothing else.
struct RegisterModel::CachedRow {
    int row = -1;
    QVariantList stored; // kStoredCount values, in the order of StoredFieldNames()
    registertexts::Texts texts;
};

// No range check: the column must lie in 0 to kColumnCount - 1.
const RegisterModel::ColumnInfo& RegisterModel::Info(int column) {
    return kColumns[column];
}

QString RegisterModel::BandTitle(int band) {
    return band == 0 ? tr("Inregistrarea") : QString();
}

const QStringList& RegisterModel::StoredFieldNames() {
    static const QStringList names{
        QStringLiteral("IDREGIS"),  QStringLiteral("NR"),     QStringLiteral("DINDATA"),    QStringLiteral("MODINR"),
        QStringLiteral("FELINR"),   QStringLiteral("CUSCAD"), QStringLiteral("DATASCAD"),   QStringLiteral("CURASP"),
        QStringLiteral("DATARASP"), QStringLiteral("SOLUT"),  QStringLiteral("DATASOLUT"),  QStringLiteral("PARTENER"),
        QStringLiteral("TIPUL"),    QStringLiteral("NRPAG"),  QStringLiteral("COMPART"),    QStringLiteral("CONTINUT"),
        QStringLiteral("LIN1"),     QStringLiteral("LIN2"),   QStringLiteral("DESTINATAR"), QStringLiteral("EXTENSIE"),
        QStringLiteral("LUCRARE")};
    return names;
}

// The name is put in upper case first, so callers may pass any case.
bool RegisterModel::IsCalculated(const QString& field) {
    return registertexts::CalculatedFieldNames().contains(field.toUpper());
}

// The false flags mean ascending: by date first, and by number among registrations of the same
// date.
QList<dbase::Query::Order> RegisterModel::DefaultOrder() {
    return {{QStringLiteral("DINDATA"), false}, {QStringLiteral("NR"), false}};
}

// The title marks are separate from m_order: every column starts as ascending except the scan
// column, which has no mark, while the rows follow DefaultOrder().
RegisterModel::RegisterModel(QObject* parent)
    : QAbstractTableModel(parent), m_order(DefaultOrder()), m_cache(new CachedRow[kCacheSlots]) {
    m_sort.fill(Ascending);
    m_sort[kScanColumn] = NoSort;
}

// Defined here because the cache's unique_ptr needs the complete CachedRow to delete its slots,
// and the header only declares that type.
RegisterModel::~RegisterModel() = default;

void RegisterModel::SetTable(const QString& path) {
    m_tablePath = path;
}

// Stored for the next Open(); the rows already shown do not change. SetTable() and SetOrder() work
// the same way.
void RegisterModel::SetFilter(const QList<dbase::Query::Condition>& conditions) {
    m_filter = conditions;
}

void RegisterModel::SetOrder(const QList<dbase::Query::Order>& order) {
    m_order = order;
}

// The calculated texts in the cache were made with the old list, so the cache is dropped before
// the views are told to read again. The query itself does not depend on the types and is not run
// again.
void RegisterModel::SetTypes(const QStringList& types) {
    m_types = types;
    DropCache();
    if (Count() > 0)
        emit dataChanged(index(0, 0), index(Count() - 1, kColumnCount - 1));
}

// Changes the mark in the title and nothing else; sorting the rows takes SetOrder() and Open(). A
// column out of range throws from at().
void RegisterModel::SetColumnSort(int column, SortState state) {
    m_sort.at(size_t(column)) = state;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void RegisterModel::Open() {
    // The query is put together before the reset begins, so an exception while building it leaves
    // the model as it was.
    dbase::Query query;
    for (const dbase::Query::Condition& c : m_filter)
        query.Where(c);
    for (const dbase::Query::Order& o : m_order)
        query.OrderBy(o.column, o.descending);

    // Every beginResetModel() needs its endResetModel(), on the failing path too, or attached
    // views would stay in the middle of a reset. On failure the model ends up closed with no rows,
    // and the exception goes on to the caller.
    beginResetModel();
    DropCache();
    try {
        // The same table object serves every reopening; it checks the file on every run, so
        // other stations' changes are seen.
        if (!m_table || m_table->Path() != m_tablePath)
            m_table = dbase::Table::Open(m_tablePath);
        m_result = dbase::ResultSet(m_table, std::move(query));
        m_open = true;
    } catch (...) {
        m_result = dbase::ResultSet();
        m_open = false;
        endResetModel();
        throw;
    }
    endResetModel();
}

// Lets go of the result set and the table, but keeps path, filter, order and title marks, so a
// later Open() can run the same statement again.
void RegisterModel::Close() {
    beginResetModel();
    DropCache();
    m_result = dbase::ResultSet();
    m_table.reset();
    m_open = false;
    endResetModel();
}

// Const because the cache is mutable and the const readers fill it. The old values stay in memory
// until their slot is refilled.
void RegisterModel::DropCache() const {
    for (int i = 0; i < kCacheSlots; ++i)
        m_cache[i].row = -1;
}

// Returns the row's slot, reading the record when the slot holds another row. Rows 128 apart share
// a slot: row 5 and row 133 both use slot 5. The reference is therefore good only until a fetch of
// such a row or a cache refill, so copy what must outlive it. The row must be in range and the
// model open; the callers check this first.
const RegisterModel::CachedRow& RegisterModel::Fetch(int row) const {
    CachedRow& slot = m_cache[row % kCacheSlots];
    if (slot.row == row)
        return slot;
    const QVariantList record = m_result.Row(row);
    const QList<dbase::Field>& fields = m_table->Fields();
    // Starting from a fresh list leaves invalid values for known fields the table does not have,
    // instead of those of the slot's previous row.
    slot.stored = QVariantList(kStoredCount);
    const QStringList& names = StoredFieldNames();
    for (int i = 0; i < fields.size() && i < record.size(); ++i) {
        // Fields are matched by name, so the table may hold them in another order. Extra columns
        // are passed over here; Value() reads them directly.
        const int at = names.indexOf(fields.at(i).name.toUpper());
        if (at >= 0)
            slot.stored[at] = record.at(i);
    }
    registertexts::StoredValues v;
    // Missing or null values convert to 0, an empty string or a null date here, so the texts are
    // computed from those.
    v.modinr = slot.stored.at(MODINR).toLongLong();
    v.felinr = slot.stored.at(FELINR).toLongLong();
    v.tipul = slot.stored.at(TIPUL).toLongLong();
    v.cuscad = slot.stored.at(CUSCAD).toString();
    v.curasp = slot.stored.at(CURASP).toString();
    v.solut = slot.stored.at(SOLUT).toString();
    v.datascad = slot.stored.at(DATASCAD).toDate();
    v.datarasp = slot.stored.at(DATARASP).toDate();
    v.datasolut = slot.stored.at(DATASOLUT).toDate();
    v.continut = slot.stored.at(CONTINUT).toString();
    v.extensie = slot.stored.at(EXTENSIE).toString();
    slot.texts = registertexts::Compute(v, m_types);
    slot.row = row;
    return slot;
}

qint64 RegisterModel::Id(int row) const {
    if (row < 0 || row >= Count())
        return -1;
    return Fetch(row).stored.at(IDREGIS).toLongLong();
}

// A negative id is refused without a search, so the -1 that Id() gives for a bad row can be passed
// in and simply yields -1.
int RegisterModel::FindId(qint64 idregis) const {
    if (!m_open || idregis < 0)
        return -1;
    return int(m_result.Find(QStringLiteral("IDREGIS"), QVariant(idregis)));
}

// Looks among the stored fields first, then the calculated texts, then the table's other columns.
// An unknown name or a row out of range gives an invalid QVariant. The name may be in any case.
QVariant RegisterModel::Value(int row, const QString& field) const {
    if (row < 0 || row >= Count())
        return QVariant();
    const QString name = field.toUpper();
    const CachedRow& cached = Fetch(row);
    const int at = StoredFieldNames().indexOf(name);
    if (at >= 0)
        return cached.stored.at(at);
    if (IsCalculated(name))
        return cached.texts.ByName(name);
    // A column of the table beyond the known ones.
    const int field_ = m_table->FieldIndex(name);
    // The result's row number is not the table's: it is translated to the record number before
    // reading. This value is not cached, so each call reads the table.
    return field_ >= 0 ? m_table->ReadValue(m_result.RecordNumber(row), field_) : QVariant();
}

QVariantMap RegisterModel::Values(int row) const {
    QVariantMap out;
    // Repeated Value() calls for one row share its cache slot, so the known fields cost one record
    // read; each extra table column costs one more. The map is sorted by name, not in FieldNames()
    // order.
    for (const QString& name : FieldNames())
        out.insert(name, Value(row, name));
    return out;
}

QStringList RegisterModel::FieldNames() const {
    QStringList names;
    if (m_table) {
        for (const dbase::Field& f : m_table->Fields())
            names.append(f.name.toUpper());
    } else {
        // Before the first successful table opening, or after Close(), there is no table to ask,
        // so the known stored names stand in.
        names = StoredFieldNames();
    }
    names.append(registertexts::CalculatedFieldNames());
    return names;
}

// Formats a cell as shown: numbers without decimals, the registration date through dates::Format,
// content on one line. FieldRole gives the unformatted value instead.
QString RegisterModel::DisplayText(const CachedRow& cached, int column) const {
    const QString field = QLatin1String(kColumns[column].field);
    const int at = StoredFieldNames().indexOf(field);
    if (at < 0)
        return cached.texts.ByName(field);
    const QVariant& v = cached.stored.at(at);
    if (at == NR || at == NRPAG)
        return NumberText(v);
    if (at == DINDATA)
        return dates::Format(v.toDate());
    if (at == CONTINUT)
        return OneLine(v.toString());
    return v.toString();
}

// A cell has no children, so a valid parent yields 0 rows, as Qt expects of a table model.
int RegisterModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int RegisterModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant RegisterModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= Count() || index.column() >= kColumnCount)
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return DisplayText(Fetch(index.row()), index.column());
    case Qt::ForegroundRole: {
        // A registration not solved whose ticked deadline has passed is red, one due within
        // three working days amber.
        static const int scad = ColumnOf(QLatin1String("DATASCADS")), rasp = ColumnOf(QLatin1String("DATARASPS"));
        // Both deadlines are looked at whichever cell is asked about, so all cells of a row get
        // the same colour.
        const DeadlineStatus worst = deadlines::WorstOf(Deadline(index.row(), scad), Deadline(index.row(), rasp));
        if (worst.state == DeadlineState::Overdue)
            return QColor(0xC0, 0x00, 0x00);
        if (worst.state == DeadlineState::DueSoon)
            return QColor(0xB8, 0x6E, 0x00);
        return QVariant();
    }
    case Qt::DecorationRole:
        if (index.column() == kContentColumn && FoundInDocument(index.row()))
            return DocumentMark();
        return QVariant();
    case Qt::ToolTipRole: {
        // A cell with a deadline state shows the explanation of that deadline; every other cell
        // shows the row's hint.
        const DeadlineStatus deadline = Deadline(index.row(), index.column());
        if (deadline.state != DeadlineState::None)
            return deadlines::DeadlineTip(deadline);
        // The hint's carriage return is a line break on screen.
        QString hint = Fetch(index.row()).texts.HINT;
        hint.replace(LineBreaks(), QStringLiteral("\n"));
        if (index.column() == kContentColumn && FoundInDocument(index.row()))
            hint += QLatin1Char('\n') + FoundInDocumentTip();
        return hint;
    }
    case FoundInDocumentRole:
        return FoundInDocument(index.row());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(kColumns[index.column()].alignment);
    case FieldRole:
        return Value(index.row(), QLatin1String(kColumns[index.column()].field));
    default:
        return QVariant();
    }
}

// The ids must be in ascending order, because FoundInDocument() uses a binary search. The list is
// shared, not copied, and stays in force across Open() and Close() until replaced. Only the
// content column is announced as changed, since the mark is drawn there.
void RegisterModel::SetDocumentMatches(std::shared_ptr<const std::vector<qint64>> ascendingIds) {
    m_documentMatches = std::move(ascendingIds);
    if (Count() > 0)
        emit dataChanged(index(0, kContentColumn), index(Count() - 1, kContentColumn),
                         {Qt::DecorationRole, Qt::ToolTipRole, FoundInDocumentRole});
}

bool RegisterModel::FoundInDocument(int row) const {
    // Nothing to look up while the filter does not search documents.
    if (!m_documentMatches || m_documentMatches->empty() || row < 0 || row >= Count())
        return false;
    return std::binary_search(m_documentMatches->begin(), m_documentMatches->end(),
                              Fetch(row).stored.at(IDREGIS).toLongLong());
}

QString RegisterModel::FoundInDocumentTip() {
    return tr("Găsit în textul documentului atașat");
}

void RegisterModel::SetDeadlines(const WorkCalendar& calendar, const QDate& today) {
    m_calendar = calendar;
    m_today = today;
    // With an invalid day the old limits remain, but Deadline() returns before using them, so
    // colours and deadline tips disappear.
    if (today.isValid())
        m_limits = deadlines::LimitsOn(calendar, today);
    if (Count() > 0)
        emit dataChanged(index(0, 0), index(Count() - 1, kColumnCount - 1), {Qt::ForegroundRole, Qt::ToolTipRole});
}

DeadlineStatus RegisterModel::Deadline(int row, int column) const {
    if (!m_today.isValid() || row < 0 || row >= Count() || column < 0 || column >= kColumnCount)
        return {};
    const QLatin1String field(kColumns[column].field);
    // The two columns show calculated texts, so the tick and date behind them are taken from the
    // stored fields: DATASCADS uses CUSCAD and DATASCAD, DATARASPS uses CURASP and DATARASP.
    int flag, date;
    if (field == QLatin1String("DATASCADS"))
        flag = CUSCAD, date = DATASCAD;
    else if (field == QLatin1String("DATARASPS"))
        flag = CURASP, date = DATARASP;
    else
        return {};
    const CachedRow& cached = Fetch(row);
    // A tick counts when the stored text is exactly "D"; an empty or missing flag counts as not
    // ticked, and likewise for solved.
    return deadlines::DeadlineStatusOf(
        m_calendar, m_limits, m_today, cached.stored.at(flag).toString() == QLatin1String("D"),
        cached.stored.at(date).toDate(), cached.stored.at(SOLUT).toString() == QLatin1String("D"));
}

// Row titles and sections out of range go to the base class. Beyond Qt's own roles, the header
// gets the band, sort mark, field name and elide mode here, the enums as plain int so that a view
// can read them with toInt().
QVariant RegisterModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (role) {
    case Qt::DisplayRole:
        return tr(kColumns[section].title);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case Qt::FontRole: {
        QFont f;
        f.setBold(true);
        return f;
    }
    case BandRole:
        return kColumns[section].band;
    case SortStateRole:
        return int(m_sort.at(size_t(section)));
    case FieldNameRole:
        return QString::fromLatin1(kColumns[section].field);
    case ElideRole:
        return int(kColumns[section].elide);
    default:
        return QVariant();
    }
}

// Cells can be selected but not edited, as the model offers no way to write to the table.
Qt::ItemFlags RegisterModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
