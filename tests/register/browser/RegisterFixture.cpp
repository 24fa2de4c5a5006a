/*
 * Creates a dBase register in a temporary data folder, fills it from Row values and puts a
 * TEvidente window over it. The Browser constructor makes the folder, the settings and the table
 * before the window; Open then loads the register and shows it. Between those two steps a test can
 * still change the settings. The free functions open the table by its path, so they can change it
 * without going through the window.
 */
#include "tests/register/browser/RegisterFixture.h"

#include "platform/dbase/Table.h"
#include "register/EvidenteU.h"
#include "register/RegisterGrid.h"
#include "register/RegisterModel.h"
#include "store/AddRegistration.h"
#include "tests/support/Controls.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTest>

using controls::Find;

namespace fixture {

// ToValues fills the table by these column names, so a renamed or added column has to change in
// both places.
void CreateRegis(const QString& path) {
    using dbase::ColumnDef;
    dbase::Table::Create(
        path,
        {
            ColumnDef{QStringLiteral("IDREGIS"), 'N', 10, 0},    ColumnDef{QStringLiteral("NR"), 'N', 12, 0},
            ColumnDef{QStringLiteral("DINDATA"), 'D', 8, 0},     ColumnDef{QStringLiteral("MODINR"), 'N', 6, 0},
            ColumnDef{QStringLiteral("FELINR"), 'N', 6, 0},      ColumnDef{QStringLiteral("CUSCAD"), 'C', 1, 0},
            ColumnDef{QStringLiteral("DATASCAD"), 'D', 8, 0},    ColumnDef{QStringLiteral("CURASP"), 'C', 1, 0},
            ColumnDef{QStringLiteral("DATARASP"), 'D', 8, 0},    ColumnDef{QStringLiteral("SOLUT"), 'C', 1, 0},
            ColumnDef{QStringLiteral("DATASOLUT"), 'D', 8, 0},   ColumnDef{QStringLiteral("PARTENER"), 'C', 50, 0},
            ColumnDef{QStringLiteral("TIPUL"), 'N', 6, 0},       ColumnDef{QStringLiteral("NRPAG"), 'N', 6, 0},
            ColumnDef{QStringLiteral("COMPART"), 'C', 50, 0},    ColumnDef{QStringLiteral("CONTINUT"), 'C', 254, 0},
            ColumnDef{QStringLiteral("LIN1"), 'C', 50, 0},       ColumnDef{QStringLiteral("LIN2"), 'C', 50, 0},
            ColumnDef{QStringLiteral("DESTINATAR"), 'C', 50, 0}, ColumnDef{QStringLiteral("EXTENSIE"), 'C', 6, 0},
            ColumnDef{QStringLiteral("LUCRARE"), 'C', 50, 0},
        });
}

namespace {

// An unset date becomes the fixed today, and the three deadline dates fall back to the row's own
// date. A row dated 01.03.2024 without datascad stores 01.03.2024 there while CUSCAD stays N.
QVariantMap ToValues(const Row& r) {
    const QDate date = r.date.isValid() ? r.date : Browser::Today();
    return {
        {QStringLiteral("IDREGIS"), r.id},
        {QStringLiteral("NR"), r.nr},
        {QStringLiteral("DINDATA"), date},
        {QStringLiteral("MODINR"), r.mod},
        {QStringLiteral("FELINR"), r.fel},
        {QStringLiteral("CUSCAD"), r.cuscad},
        {QStringLiteral("DATASCAD"), r.datascad.isValid() ? r.datascad : date},
        {QStringLiteral("CURASP"), r.curasp},
        {QStringLiteral("DATARASP"), r.datarasp.isValid() ? r.datarasp : date},
        {QStringLiteral("SOLUT"), r.solut},
        {QStringLiteral("DATASOLUT"), r.datasolut.isValid() ? r.datasolut : date},
        {QStringLiteral("PARTENER"), r.partener},
        {QStringLiteral("TIPUL"), r.tipul},
        {QStringLiteral("NRPAG"), r.nrpag},
        {QStringLiteral("COMPART"), r.compart},
        {QStringLiteral("CONTINUT"), r.continut},
        {QStringLiteral("LIN1"), r.lin1},
        {QStringLiteral("LIN2"), r.lin2},
        {QStringLiteral("DESTINATAR"), r.destinatar},
        {QStringLiteral("EXTENSIE"), r.extensie},
        {QStringLiteral("LUCRARE"), r.lucrare},
    };
}

} // namespace

void AddRows(const QString& path, const QList<Row>& rows) {
    QList<QVariantMap> values;
    for (const Row& r : rows)
        values.append(ToValues(r));
    // An empty list leaves the table untouched, which is how a Browser over no rows starts.
    if (!values.isEmpty())
        dbase::Table::Open(path)->AppendMany(values);
}

// Changes the first record with this IDREGIS; an id that is not found changes nothing and reports
// nothing.
void UpdateRow(const QString& path, qint64 id, const QVariantMap& values) {
    const auto table = dbase::Table::Open(path);
    const int field = table->FieldIndexOrThrow(QStringLiteral("IDREGIS"));
    for (quint32 r = 0; r < table->Refresh(); ++r) {
        if (table->ReadValue(r, field).toLongLong() == id) {
            table->Update(r, values);
            return;
        }
    }
}

Browser::Browser(const QList<Row>& rows, int rank) {
    m_folders = Folders::ForProgramFolder(m_dir.path());
    QDir().mkpath(m_folders.data);
    m_files = std::make_unique<SettingsFiles>(m_folders.data, m_folders.localData);
    m_settings.socDenum = QStringLiteral("PRIMARIA ORASULUI");
    // The order gives the codes: TIPUL 1 is Cerere, 3 is Petitie.
    m_settings.tipuri = {QStringLiteral("Cerere"), QStringLiteral("Adresa"), QStringLiteral("Petitie"),
                         QStringLiteral("Contract")};
    m_account.name = QStringLiteral("ION");
    m_account.rank = quint8(rank);
    m_desktop.SetToday(Today());
    CreateRegis(TablePath());
    AddRows(TablePath(), rows);
    // Made last because it takes the other members. It is also declared last, so it is destroyed
    // first, before the settings and the temporary folder.
    m_window = std::make_unique<TEvidente>(m_desktop, m_folders, *m_files, m_settings, m_account);
}

// Defaulted here, where TEvidente is a complete type; the header just declares it, and unique_ptr
// needs the full type to delete it.
Browser::~Browser() = default;

QString Browser::TablePath() const {
    return m_folders.data + QStringLiteral("/REGIS.DBF");
}

void Browser::Open() {
    m_window->PrepareRegister();
    m_window->show();
    QApplication::setActiveWindow(m_window.get());
    // A window that stays inactive for two seconds gives a warning and the test goes on.
    if (!QTest::qWaitForWindowActive(m_window.get(), 2000))
        qWarning("the browser window did not become active");
}

QList<qint64> Browser::Ids() const {
    QList<qint64> ids;
    const RegisterModel& rx = m_window->Rx();
    for (int r = 0; r < rx.Count(); ++r)
        ids.append(rx.Id(r));
    return ids;
}

void DeleteElsewhere(const QString& tablePath, qint64 idregis) {
    std::shared_ptr<dbase::Table> table = dbase::Table::Open(tablePath);
    // Held from the search to the mark, so the record number found still names the same
    // registration when it is marked.
    dbase::Table::WriteSection section(table);
    const qint64 record = regis::FindRegistration(*table, idregis);
    // A failure returns from this function alone; the calling test runs on, already marked as
    // failed.
    QVERIFY(record >= 0);
    table->MarkDeleted(quint32(record));
}

int ColumnOf(const char* title) {
    for (int c = 0; c < RegisterModel::kColumnCount; ++c)
        if (QLatin1String(RegisterModel::Info(c).title) == QLatin1String(title))
            return c;
    qFatal("no column %s", title);
}

void ClickTitle(TEvidente& w, int column) {
    QHeaderView* h = Find<RegisterGridView>(w, "SMDBGrid3")->horizontalHeader();
    // The column has to be in view before its position is read, or the click could fall outside
    // the header.
    Find<RegisterGridView>(w, "SMDBGrid3")->scrollTo(Find<RegisterGridView>(w, "SMDBGrid3")->model()->index(0, column));
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() - 6);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

} // namespace fixture
