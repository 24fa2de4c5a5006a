// The statistics window TStatistici: the register's figures over a period, as charts and tables.
#include "register/StatisticsU.h"

#include "store/AdminSettings.h"
#include "core/Desktop.h"
#include "core/ErrorReportApp.h"
#include "core/Folders.h"
#include "core/Keyboard.h"
#include "platform/base/Error.h"
#include "platform/dbase/Table.h"
#include "register/ExportXLSModelU.h"
#include "register/RegisterTexts.h"
#include "register/StatisticsCharts.h"
#include "store/Registrations.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLineSeries>
#include <QPieSeries>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedBarSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QValueAxis>
#include <QVBoxLayout>

namespace {

// Only marked for translation here; the text is looked up by tr(kTitle) at each use, when the
// translator is in place.
const char* const kTitle = QT_TRANSLATE_NOOP("TStatistici", "Statistici");

QTableWidget* NewTable(QWidget* parent, const QString& name) {
    auto* t = new QTableWidget(parent);
    t->setObjectName(name);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    // The same limit as in Fill, whose minimum width must not exceed it.
    t->setMaximumWidth(560);
    return t;
}

void Fill(QTableWidget* t, const StatisticsTable& table) {
    // Clears the items and the headings but not the dimensions, so both counts are set anew from
    // the table and the headings follow the column count.
    t->clear();
    t->setColumnCount(int(table.heads.size()));
    t->setHorizontalHeaderLabels(table.heads);
    t->setRowCount(int(table.rows.size()));
    for (int r = 0; r < table.rows.size(); ++r)
        for (int c = 0; c < table.rows[r].size(); ++c) {
            const QVariant& v = table.rows[r][c];
            // An empty value shows as "-". Only strings stay on the left, so such a dash lines up
            // with the numbers on the right.
            auto* item = new QTableWidgetItem(v.isNull() ? QStringLiteral("-") : v.toString());
            if (v.typeId() != QMetaType::QString)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces.
            t->setItem(r, c, item);
        }
    // The columns must be fitted first: the header's length, used for the minimum width below, is
    // the sum of their widths.
    t->resizeColumnsToContents();
    // Wide enough for its columns, within reason.
    t->setMinimumWidth(std::min(560, t->horizontalHeader()->length() + t->verticalScrollBar()->sizeHint().width() +
                                         2 * t->frameWidth() + 4));
}

QChartView* NewChartView(QWidget* parent, const QString& name) {
    auto* v = new QChartView(new QChart, parent);
    v->setObjectName(name);
    v->setRenderHint(QPainter::Antialiasing);
    v->setMinimumSize(360, 240);
    v->chart()->setAnimationOptions(QChart::NoAnimation);
    return v;
}

// A fresh chart in the view: the old one and its series go.
QChart* Reset(QChartView* view, const QString& title) {
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    QChart* old = view->chart();
    // The view takes ownership of the new chart and gives up the old one, which therefore has to
    // be deleted here, and only after the exchange.
    view->setChart(chart);
    delete old;
    return chart;
}

// Categories along one side and whole counts along the other, attached to every series of the
// chart; returns the counts' axis.
QValueAxis* CountAxes(QChart* chart, const QStringList& categories, bool horizontal = false) {
    // Call this only after the series have been added to the chart: the loop below attaches just
    // those it finds there. The chart takes ownership of both axes.
    auto* x = new QBarCategoryAxis;
    x->append(categories);
    auto* y = new QValueAxis;
    y->setLabelFormat(QStringLiteral("%d"));
    // The axes go onto the chart before any series is attached to them. For horizontal bars the
    // two change sides, with the names on the left.
    chart->addAxis(x, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(y, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(x);
        series->attachAxis(y);
    }
    return y;
}

// Whole counts from 0 up to past `most`, on steps of 1, 2 or 5 times a power of ten and at most
// six ticks, so that no two labels show the same rounded number (an empty chart reads 0 and 1).
void WholeCounts(QValueAxis* axis, qint64 most) {
    // The step runs 1, 2, 5, 10, 20, 50 and so on until five steps reach `most`. After a 2 (k % 3
    // == 1) it is halved and multiplied by 5, otherwise doubled. For 37 the steps 1, 2 and 5 reach
    // only 5, 10 and 25, so 10 is taken.
    qint64 step = 1;
    for (int k = 0; most > step * 5; ++k)
        step = step / (k % 3 == 1 ? 2 : 1) * (k % 3 == 1 ? 5 : 2);
    // Rounds up to a whole number of steps: 37 on steps of 10 gives 40. With nothing to count the
    // step itself is the top, so the range is never empty.
    const qint64 top = std::max<qint64>(step, (most + step - 1) / step * step);
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setTickType(QValueAxis::TicksFixed);
    axis->setRange(0, double(top));
    // The count includes both ends: 0 to 40 on steps of 10 needs five ticks.
    axis->setTickCount(int(top / step) + 1);
}

// Draws one list of named counts as bars in a fresh chart, replacing what the view showed.
void Bars(QChartView* view, const QString& title, const QList<NamedCount>& counts, bool horizontal) {
    QChart* chart = Reset(view, title);
    auto* set = new QBarSet(QCoreApplication::translate("TStatistici", "Inregistrari"));
    QStringList names;
    qint64 most = 0;
    // Horizontal bars run from the bottom: the largest goes on top.
    for (qsizetype i = 0; i < counts.size(); ++i) {
        // A horizontal chart reads the list backwards: of three entries it takes 2, 1, 0, and the
        // first one ends up at the top.
        const NamedCount& c = counts[horizontal ? counts.size() - 1 - i : i];
        *set << double(c.count);
        most = std::max(most, c.count);
        // Long names are cut to 32 characters for the axis only; the tables are filled separately
        // and keep them whole.
        names << c.name.left(32);
    }
    QAbstractBarSeries* series = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                            : static_cast<QAbstractBarSeries*>(new QBarSeries);
    // The series takes over the set here and the chart takes over the series next, so neither is
    // deleted by hand.
    series->append(set);
    chart->addSeries(series);
    // An empty list still gets one category, "-", so the axis has something to show; `most` is
    // then 0 and the counts run from 0 to 1.
    WholeCounts(CountAxes(chart, names.isEmpty() ? QStringList{QStringLiteral("-")} : names, horizontal), most);
    chart->legend()->hide();
}

} // namespace

// Builds the fields, the pages and the connections, but computes nothing: the figures come with
// PrepareStatistics. The object names set here are also what Draw uses to find its charts and
// tables.
TStatistici::TStatistici(Desktop& desktop, const Folders& folders, const AdminSettings& settings, QWidget* parent)
    : QDialog(parent), m_desktop(desktop), m_folders(folders), m_settings(settings) {
    setObjectName(QStringLiteral("Statistici"));
    setWindowTitle(tr(kTitle));
    resize(1100, 720);
    auto* v = new QVBoxLayout(this);

    auto* choice = new QGridLayout;
    StatPerioada = new QComboBox(this);
    StatPerioada->setObjectName(QStringLiteral("StatPerioada"));
    StatPerioada->addItems({tr("An"), tr("Luna"), tr("Intre datele")});
    StatAn = new QSpinBox(this);
    StatAn->setObjectName(QStringLiteral("StatAn"));
    StatAn->setRange(1900, 9999);
    // The year is taken when Enter is pressed or the field is left, not at each digit.
    StatAn->setKeyboardTracking(false);
    StatLuna = new QComboBox(this);
    StatLuna->setObjectName(QStringLiteral("StatLuna"));
    StatLuna->addItems({tr("ianuarie"), tr("februarie"), tr("martie"), tr("aprilie"), tr("mai"), tr("iunie"),
                        tr("iulie"), tr("august"), tr("septembrie"), tr("octombrie"), tr("noiembrie"),
                        tr("decembrie")});
    StatDe = new QDateEdit(this);
    StatDe->setObjectName(QStringLiteral("StatDe"));
    StatPana = new QDateEdit(this);
    StatPana->setObjectName(QStringLiteral("StatPana"));
    for (QDateEdit* d : {StatDe, StatPana}) {
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
    }
    StatModInr = new QComboBox(this);
    StatModInr->setObjectName(QStringLiteral("StatModInr"));
    // The position in the list is the mode's code, and Request passes it on unchanged; position 0
    // stands for any mode.
    StatModInr->addItems(registertexts::ModeList());
    StatTipul = new QComboBox(this);
    StatTipul->setObjectName(QStringLiteral("StatTipul"));
    // The "any" entry must stay first: it shifts the configured types so that position k is the
    // k-th type, which is how Request hands it over.
    StatTipul->addItem(regis::AnyCaption());
    StatTipul->addItems(m_settings.tipuri);
    // Shared by the calls below: each takes two columns, caption then field, and leaves the
    // counter on the first free column, which gets the stretch.
    int col = 0;
    auto add = [&](const QString& caption, QWidget* w) {
        choice->addWidget(new QLabel(caption, this), 0, col++);
        choice->addWidget(w, 0, col++);
    };
    add(tr("Perioada"), StatPerioada);
    add(tr("Anul"), StatAn);
    add(tr("Luna"), StatLuna);
    add(tr("De la"), StatDe);
    add(tr("Pana la"), StatPana);
    add(tr("Mod inregistrare"), StatModInr);
    add(tr("Tipul"), StatTipul);
    choice->setColumnStretch(col, 1);
    v->addLayout(choice);

    StatPagini = new QTabWidget(this);
    StatPagini->setObjectName(QStringLiteral("StatPagini"));
    v->addWidget(StatPagini, 1);
    const QStringList pages{tr("Pe luni"), tr("Tipuri si feluri"), tr("Emitenti si destinatari"), tr("Termene")};
    // Charts and tables run in parallel: the same page and the same place in both lists belong
    // together. Draw looks the widgets up by these names, so a renamed one must be changed there
    // as well.
    const QList<QStringList> charts{{QStringLiteral("GrafLuni")},
                                    {QStringLiteral("GrafTipuri"), QStringLiteral("GrafFeluri")},
                                    {QStringLiteral("GrafEmitenti"), QStringLiteral("GrafDestinatari")},
                                    {QStringLiteral("GrafTermene"), QStringLiteral("GrafZile")}};
    const QList<QStringList> tables{{QStringLiteral("TabLuni")},
                                    {QStringLiteral("TabTipuri"), QStringLiteral("TabFeluri")},
                                    {QStringLiteral("TabEmitenti"), QStringLiteral("TabDestinatari")},
                                    {QStringLiteral("TabTermene"), QStringLiteral("TabZile")}};
    for (int p = 0; p < pages.size(); ++p) {
        auto* page = new QWidget(StatPagini);
        auto* grid = new QGridLayout(page);
        // Holds the charts alone, with the tables beside it, so a saved chart page contains no
        // table.
        auto* area = new QWidget(page);
        area->setObjectName(QStringLiteral("Grafice%1").arg(p + 1));
        auto* areaLayout = new QVBoxLayout(area);
        areaLayout->setContentsMargins(0, 0, 0, 0);
        auto* side = new QVBoxLayout;
        for (int i = 0; i < charts[p].size(); ++i) {
            areaLayout->addWidget(NewChartView(area, charts[p][i]), 1);
            side->addWidget(NewTable(page, tables[p][i]), 1);
        }
        grid->addWidget(area, 0, 0);
        grid->addLayout(side, 0, 1);
        grid->setColumnStretch(0, 1);
        // Kept in the order of the tabs; GrafButClick pairs each area with the tab title of the
        // same index.
        m_chartAreas.append(area);
        StatPagini->addTab(page, pages[p]);
    }

    auto* buttons = new QHBoxLayout;
    ListBut = new QPushButton(tr("&Listeaza"), this);
    ListBut->setObjectName(QStringLiteral("ListBut"));
    GrafBut = new QPushButton(tr("&Salveaza grafic"), this);
    GrafBut->setObjectName(QStringLiteral("GrafBut"));
    CloseBut = new QPushButton(tr("&Inchide"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    // No button is the dialog's default: Enter in a field applies the field, and presses a button
    // only when the button has the focus.
    for (QPushButton* b : {ListBut, GrafBut, CloseBut})
        b->setAutoDefault(false);
    new keys::FormKeyDown(this);
    buttons->addStretch(1);
    buttons->addWidget(ListBut);
    buttons->addWidget(GrafBut);
    buttons->addWidget(CloseBut);
    v->addLayout(buttons);

    // While PrepareStatistics sets its starting values m_loading is true; without this test every
    // field it sets would start a calculation of its own on a half-set period.
    auto changed = guarded::Guarded([this] {
        if (!m_loading)
            Recalculate();
    });
    // The kind of period also decides which fields are enabled, so that part runs even during
    // loading.
    connect(StatPerioada, &QComboBox::currentIndexChanged, this, guarded::Guarded([this] {
                PeriodKindChanged();
                if (!m_loading)
                    Recalculate();
            }));
    connect(StatAn, &QSpinBox::valueChanged, this, changed);
    connect(StatLuna, &QComboBox::currentIndexChanged, this, changed);
    connect(StatDe, &QDateEdit::dateChanged, this, changed);
    connect(StatPana, &QDateEdit::dateChanged, this, changed);
    connect(StatModInr, &QComboBox::currentIndexChanged, this, changed);
    connect(StatTipul, &QComboBox::currentIndexChanged, this, changed);
    connect(ListBut, &QPushButton::clicked, this, guarded::Guarded([this] { ListButClick(); }));
    connect(GrafBut, &QPushButton::clicked, this, guarded::Guarded([this] { GrafButClick(); }));
    connect(CloseBut, &QPushButton::clicked, this, &QDialog::reject);
}

TStatistici::~TStatistici() = default;

void TStatistici::ShowStatistics(std::shared_ptr<dbase::Table> open) {
    PrepareStatistics(std::move(open));
    m_desktop.ExecModal(this);
    // Gives up this window's hold on the table once the dialog closes; a caller that shares it
    // keeps its own.
    m_table.reset();
}

void TStatistici::PrepareStatistics(std::shared_ptr<dbase::Table> open) {
    // Shares the table the caller already has open; without one it opens the registrations itself.
    m_table = open ? std::move(open) : dbase::Table::Open(regis::TablePath(m_folders.data));
    m_calendar = deadlines::LoadWorkCalendar(m_folders.data);
    // A problem with the calendar is only a warning: the figures are still computed with the
    // calendar as it was loaded.
    if (!m_calendar.Problem().isEmpty())
        m_desktop.Message(deadlines::HolidaysTitle(), m_calendar.Problem(), MessageKind::Warning, MessageButton::Ok);
    const QDate today = m_desktop.Today();
    // From here to the reset below the fields' signals do not recalculate; the single Recalculate
    // at the end does it for all of them.
    m_loading = true;
    StatPerioada->setCurrentIndex(0);
    StatAn->setValue(today.year());
    // Months count from 1, list positions from 0.
    StatLuna->setCurrentIndex(today.month() - 1);
    StatDe->setDate(QDate(today.year(), 1, 1));
    StatPana->setDate(today);
    m_loading = false;
    // Called explicitly because a list already at position 0 sends no change signal, and the
    // fields would then keep a wrong enabled state.
    PeriodKindChanged();
    Recalculate();
}

void TStatistici::PeriodKindChanged() {
    // Position 0 is a year, 1 a month of a year, 2 a free interval. The year serves the first two,
    // the month only the second, the two dates only the last.
    const int kind = StatPerioada->currentIndex();
    StatAn->setEnabled(kind != 2);
    StatLuna->setEnabled(kind == 1);
    StatDe->setEnabled(kind == 2);
    StatPana->setEnabled(kind == 2);
}

// Turns the fields into a period with both ends included, plus the mode and type codes. The order
// of the dates is not checked here but in Recalculate.
StatisticsRequest TStatistici::Request() const {
    StatisticsRequest r;
    const int year = StatAn->value();
    switch (StatPerioada->currentIndex()) {
    case 0:
        r.from = QDate(year, 1, 1);
        r.to = QDate(year, 12, 31);
        break;
    case 1:
        r.from = QDate(year, StatLuna->currentIndex() + 1, 1);
        // The first of the next month less one day gives the right end for every length: from 1
        // February 2024 to 1 March, then back to 29 February. December passes into the next year
        // the same way.
        r.to = r.from.addMonths(1).addDays(-1);
        break;
    default:
        r.from = StatDe->date();
        r.to = StatPana->date();
        break;
    }
    r.mode = StatModInr->currentIndex();
    r.type = StatTipul->currentIndex();
    return r;
}

void TStatistici::Recalculate() {
    // Without a table there is nothing to compute, as before PrepareStatistics or after
    // ShowStatistics has released it.
    if (!m_table)
        return;
    const StatisticsRequest r = Request();
    // A reversed period is reported and the earlier figures stay, both in m_figures and on screen.
    // Equal dates pass as a period of one day.
    if (r.from > r.to) {
        m_desktop.InputError(tr("Data de inceput este dupa data de sfarsit!"), StatPana);
        return;
    }
    // The result is stored because Draw and ListButClick both read it, so the listing matches what
    // the window shows.
    m_figures = statistics::ComputeStatistics(m_table, r, m_calendar, m_desktop.Today(), m_settings.tipuri);
    Draw();
}

// Rebuilds every table and chart from m_figures without computing them again. Each chart is
// replaced whole, so nothing from the previous period remains.
void TStatistici::Draw() {
    const Statistics& s = m_figures;
    const QList<StatisticsTable> tables = statistics::StatisticsTables(s);
    // Within one year the month alone names the bar.
    const bool oneYear = s.months.isEmpty() || s.months.front().month.year() == s.months.back().month.year();
    // StatisticsTables: months, types, kinds, issuers, recipients, deadlines, days.
    const char* names[] = {"TabLuni",        "TabTipuri",  "TabFeluri", "TabEmitenti",
                           "TabDestinatari", "TabTermene", "TabZile"};
    // Tables and names are matched by position, so their orders must agree; the loop stops at the
    // shorter of the two.
    for (int i = 0; i < tables.size() && i < int(std::size(names)); ++i)
        if (auto* t = findChild<QTableWidget*>(QLatin1String(names[i])))
            Fill(t, tables[i]);

    {
        QChart* chart =
            Reset(findChild<QChartView*>(QStringLiteral("GrafLuni")),
                  tr("Inregistrari pe luni - %1").arg(statistics::StatisticsPeriodText(s, m_settings.tipuri)));
        auto* in = new QBarSet(tr("intrare"));
        auto* out = new QBarSet(tr("iesire"));
        auto* other = new QBarSet(tr("mod nespecificat"));
        QStringList months;
        qint64 most = 0, others = 0;
        for (const MonthFigures& m : s.months) {
            *in << double(m.incoming);
            *out << double(m.outgoing);
            *other << double(m.otherMode);
            others += m.otherMode;
            // The bars are stacked, so the axis must reach the month's sum and not its largest
            // part: 12, 7 and 1 need 20, which gives steps of 5.
            most = std::max(most, m.incoming + m.outgoing + m.otherMode);
            // Over several years the year is added, so January 2023 and January 2024 become the
            // separate categories "01.23" and "01.24".
            months << m.month.toString(oneYear ? QStringLiteral("MM") : QStringLiteral("MM.yy"));
        }
        auto* series = new QStackedBarSeries;
        series->append(in);
        series->append(out);
        // The unspecified mode appears, also in the legend, only if some month has such entries. A
        // set not given to a series has no owner and is deleted here.
        if (others > 0)
            series->append(other);
        else
            delete other;
        chart->addSeries(series);
        WholeCounts(CountAxes(chart, months), most);
    }
    // These two stand upright in the order of their lists; the issuers and recipients lie
    // horizontally, with the first entry at the top.
    Bars(findChild<QChartView*>(QStringLiteral("GrafTipuri")), tr("Pe tipuri"), s.types, false);
    Bars(findChild<QChartView*>(QStringLiteral("GrafFeluri")), tr("Pe feluri"), s.kinds, false);
    Bars(findChild<QChartView*>(QStringLiteral("GrafEmitenti")), tr("Primii zece emitenti"), s.issuers, true);
    Bars(findChild<QChartView*>(QStringLiteral("GrafDestinatari")), tr("Primii zece destinatari"), s.recipients, true);
    {
        QChart* chart = Reset(findChild<QChartView*>(QStringLiteral("GrafTermene")), tr("Termene"));
        auto* pie = new QPieSeries;
        const DeadlineFigures& d = s.deadlines;
        const std::pair<QString, qint64> parts[] = {{tr("la termen"), d.onTime},
                                                    {tr("cu intarziere"), d.late},
                                                    {tr("depasite"), d.overdue},
                                                    {tr("in termen"), d.open}};
        // Empty parts are left out, as they would only add a label to a slice of no size. Without
        // any deadlines the pie stays empty.
        for (const auto& [name, count] : parts)
            if (count > 0)
                pie->append(QStringLiteral("%1 (%2)").arg(name, QString::number(count)), double(count));
        pie->setLabelsVisible(true);
        chart->addSeries(pie);
    }
    {
        QChart* chart = Reset(findChild<QChartView*>(QStringLiteral("GrafZile")), tr("Zile pana la solutie, pe luni"));
        auto* median = new QLineSeries;
        median->setName(tr("mediana"));
        auto* p90 = new QLineSeries;
        p90->setName(tr("percentila 90"));
        QStringList months;
        qint64 most = 0;
        for (int i = 0; i < s.months.size(); ++i) {
            const MonthFigures& m = s.months[i];
            months << m.month.toString(oneYear ? QStringLiteral("MM") : QStringLiteral("MM.yy"));
            // A negative median marks a month without a value. It keeps its place on the axis but
            // adds no point, so the line runs straight from the month before to the one after.
            if (m.medianDays >= 0) {
                // The x value is the month's index, because a category axis places category i at
                // position i; counting only the months with points would shift the line under the
                // wrong names.
                median->append(i, m.medianDays);
                p90->append(i, m.p90Days);
                // Only the 90th percentile is compared, since it does not lie below the median.
                most = std::max<qint64>(most, m.p90Days);
            }
        }
        chart->addSeries(median);
        chart->addSeries(p90);
        WholeCounts(CountAxes(chart, months), most);
    }
}

// Writes the last computed figures to a workbook and opens it. The period in its heading also
// comes from m_figures and not from the fields, so it fits the numbers even after a rejected
// period.
void TStatistici::ListButClick() {
    keys::CommandGuard guard(ListBut);
    TExportXLSModel model(m_desktop, m_folders.program);
    const QString name = model.NextReportName(m_folders.program);
    // An empty name means that no free one was found; nothing is written then.
    if (name.isEmpty()) {
        m_desktop.Message(tr(kTitle), tr("Nu exista un nume liber pentru listare in folderul programului."),
                          MessageKind::Error, MessageButton::Ok);
        return;
    }
    statistics::WriteStatisticsWorkbook(statistics::StatisticsTables(m_figures), m_settings.socDenum,
                                        statistics::StatisticsPeriodText(m_figures, m_settings.tipuri), name);
    // The workbook is already saved at this point, so a failed opening only tells the clerk where
    // it is.
    if (!m_desktop.OpenDocument(name))
        m_desktop.Message(tr(kTitle),
                          tr("Listarea a fost salvata in \"%1\", dar nu exista un program care sa o "
                             "deschida.")
                              .arg(name),
                          MessageKind::Error, MessageButton::Ok);
}

void TStatistici::GrafButClick() {
    keys::CommandGuard guard(GrafBut);
    QString path = m_desktop.SaveFileName(this, tr("Salveaza grafic"), tr("Imagini PNG (*.png);;Document PDF (*.pdf)"));
    if (path.isEmpty())
        return;
    // A page never shown has not been laid out: each is shown once, then the clerk's page again.
    const int shown = StatPagini->currentIndex();
    QStringList titles;
    for (int p = 0; p < m_chartAreas.size(); ++p) {
        StatPagini->setCurrentIndex(p);
        // An ampersand in a tab's text marks its shortcut key and would otherwise be printed in
        // the page heading.
        titles << StatPagini->tabText(p).remove(QLatin1Char('&'));
    }
    // Restored before the files are written, so a failure in saving still leaves the clerk on the
    // page they were viewing.
    StatPagini->setCurrentIndex(shown);
    // The name's ending decides, not the filter picked in the dialog: "grafic" without an ending
    // is saved as PNG files, beginning with "grafic-1.png".
    if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        statcharts::SavePdf(m_chartAreas, titles, path);
    else
        statcharts::SavePngs(m_chartAreas, path);
}
