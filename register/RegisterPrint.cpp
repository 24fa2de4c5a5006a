#include "register/RegisterPrint.h"

#include "core/Desktop.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "register/ExportXLSModelU.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPageLayout>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QSaveFile>
#include <QGlyphRun>
#include <QHash>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace registerprint {

namespace {

// Pending window messages run, and the person may give up, once per this many rows.
constexpr int kRowsBetweenEvents = 64;

// The column groups of the head, over the first seven columns.
struct Band {
    const char* title;
    int first;
    int last;
};
const Band kBands[] = {
    {QT_TRANSLATE_NOOP("registerprint", "Inregistrare"), 0, 3},
    {QT_TRANSLATE_NOOP("registerprint", "Data"), 4, 6},
};

// The listing template's columns, their widths in characters; a column with a sample is never
// narrower than the sample, so that numbers, dates and codes stay on one line.
struct ColumnDef {
    const char* field;
    const char* title;
    double width;
    bool centred;
    const char* sample = nullptr;
};
const ColumnDef kColumns[] = {
    {"NR", QT_TRANSLATE_NOOP("registerprint", "Numar"), 7.33, true, "0000000"},
    {"DINDATA", QT_TRANSLATE_NOOP("registerprint", "Data"), 10, true, "00.00.0000"},
    {"MODINRS", QT_TRANSLATE_NOOP("registerprint", "Modul"), 10.33, true, "intrare"},
    {"FELINRS", QT_TRANSLATE_NOOP("registerprint", "Felul"), 8, true, "scrisoare"},
    {"DATASCADS", QT_TRANSLATE_NOOP("registerprint", "Scadenta"), 11.66, true, "00.00.0000"},
    {"DATARASPS", QT_TRANSLATE_NOOP("registerprint", "Raspuns"), 10.83, true, "00.00.0000"},
    {"DATASOLUTS", QT_TRANSLATE_NOOP("registerprint", "Solutionare"), 11.5, true, "00.00.0000"},
    {"PARTENER", QT_TRANSLATE_NOOP("registerprint", "Emitent"), 21.5, false},
    {"TIPULS", QT_TRANSLATE_NOOP("registerprint", "Tipul"), 10.33, true},
    {"DESTINATAR", QT_TRANSLATE_NOOP("registerprint", "Destinatar"), 20.5, false},
    {"CONTINUT", QT_TRANSLATE_NOOP("registerprint", "Continut"), 20.33, false},
    {"LIN1", QT_TRANSLATE_NOOP("registerprint", "Repartizat"), 17.83, false},
    {"COMPART", QT_TRANSLATE_NOOP("registerprint", "Compartiment"), 13.66, false},
    {"LIN2", QT_TRANSLATE_NOOP("registerprint", "Nr. inreg. emitent"), 10.5, true},
    {"NRPAG", QT_TRANSLATE_NOOP("registerprint", "Nr. pagini"), 7.33, true, "0000"},
    {"LUCRARE", QT_TRANSLATE_NOOP("registerprint", "Mod de rezolvare"), 16, true},
};
constexpr int kColumnCount = int(std::size(kColumns));

QString Tr(const char* text) {
    return QCoreApplication::translate("registerprint", text);
}

QFont MakeFont(double points, bool bold) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The text a cell prints: dates as dd.MM.yyyy, numbers without a zero (a zero page count, as
// the listing leaves it), texts on one line.
QString CellText(const ListingSource& rows, int field) {
    if (field < 0)
        return {};
    const QVariant value = rows.Value(field);
    if (value.isNull())
        return {};
    switch (rows.Type(field)) {
    case ListingSource::FieldType::Date:
        return dates::Format(value.toDate());
    case ListingSource::FieldType::Number: {
        const double number = value.toDouble();
        if (number == 0)
            return {};
        if (number == double(qint64(number)))
            return QString::number(qint64(number));
        return QLocale::c().toString(number, 'g', 15);
    }
    case ListingSource::FieldType::Text:
        break;
    }
    return value.toString().simplified();
}

// The glyphs of a page, gathered per font and drawn in one go at the end of the page: one text
// object a font instead of one a cell keeps the PDF small and quick to write.
class GlyphBatch {
public:
    void Add(const QGlyphRun& run, const QPointF& origin) {
        const QRawFont font = run.rawFont();
        auto batch = std::find_if(m_batches.begin(), m_batches.end(), [&](const Batch& b) { return b.font == font; });
        if (batch == m_batches.end()) {
            m_batches.push_back({font, {}, {}});
            batch = m_batches.end() - 1;
        }
        batch->indexes.append(run.glyphIndexes());
        // Whole device pixels (1/1200 inch on a PDF): the engine writes every position as a
        // number, and a whole one is a few characters instead of ten.
        for (const QPointF& position : run.positions()) {
            const QPointF at = position + origin;
            batch->positions.append(QPointF(std::round(at.x()), std::round(at.y())));
        }
    }
    void Flush(QPainter& painter) {
        for (Batch& batch : m_batches) {
            QGlyphRun run;
            run.setRawFont(batch.font);
            run.setGlyphIndexes(batch.indexes);
            run.setPositions(batch.positions);
            painter.drawGlyphRun(QPointF(0, 0), run);
        }
        m_batches.clear();
    }

private:
    struct Batch {
        QRawFont font;
        QList<quint32> indexes;
        QList<QPointF> positions;
    };
    std::vector<Batch> m_batches;
};

// Widths of texts in one font, remembered: a register repeats its words (issuers, names, dates)
// from row to row, and measuring is most of the cost of a page. The memory stays bounded: past
// kRemembered texts the remembered ones are forgotten.
class TextWidths {
public:
    TextWidths(const QFont& font, QPaintDevice* device) : m_font(font), m_device(device), m_metrics(font, device) {
        // The font the layout chooses for plain text, for the quick paths below.
        const QList<QGlyphRun> runs = Layout(QStringLiteral("0"));
        if (runs.size() == 1)
            m_raw = runs.front().rawFont();
    }

    const QFontMetricsF& Metrics() const { return m_metrics; }
    double Advance(const QString& text) const {
        const auto known = m_known.constFind(text);
        if (known != m_known.constEnd())
            return *known;
        if (m_known.size() >= kRemembered)
            m_known.clear();
        const double width = Width(text);
        m_known.insert(text, width);
        return width;
    }

    // The lines of `text` in `width`: broken between words, and inside a word only when the
    // word alone is wider than the line.
    QStringList Wrap(const QString& text, double width) const {
        QStringList lines;
        QString line;
        double used = 0;
        const double space = Advance(QStringLiteral(" "));
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            const double w = Advance(word);
            if (!line.isEmpty() && used + space + w <= width) {
                line += QLatin1Char(' ') + word;
                used += space + w;
                continue;
            }
            if (!line.isEmpty())
                lines.append(line);
            line = word;
            used = w;
            // A word wider than the line is cut where it overflows, letter by letter.
            while (used > width && line.size() > 1) {
                qsizetype fits = 1;
                while (fits < line.size() && Width(line.left(fits + 1)) <= width)
                    ++fits;
                lines.append(line.left(fits));
                line = line.mid(fits);
                used = Width(line);
            }
        }
        if (!line.isEmpty())
            lines.append(line);
        return lines;
    }

    // Draws `text` with its baseline at `base`. The shaped glyphs of a text are remembered as
    // its width is, so that a text seen before is not shaped again.
    void Draw(GlyphBatch& batch, const QString& text, const QPointF& base) const {
        auto known = m_glyphs.constFind(text);
        if (known == m_glyphs.constEnd()) {
            if (m_glyphs.size() >= kRememberedGlyphs)
                m_glyphs.clear();
            known = m_glyphs.insert(text, Shape(text));
        }
        const QPointF origin(base.x(), base.y() - m_metrics.ascent());
        for (const QGlyphRun& run : *known)
            batch.Add(run, origin);
    }

private:
    // The glyphs of `text` from the font's own advances when the text is plain left-to-right
    // Latin in the font the layout chose (no marks to place, no letter from another font): the
    // same glyphs and places as the full text layout gives, at a fraction of its cost. Anything
    // else goes through the layout.
    QList<QGlyphRun> Shape(const QString& text) const {
        if (m_raw.isValid() && Plain(text)) {
            const QList<quint32> indexes = m_raw.glyphIndexesForString(text);
            if (!indexes.contains(0u)) {
                const QList<QPointF> advances = m_raw.advancesForGlyphIndexes(indexes, QRawFont::KernedAdvances);
                QList<QPointF> positions;
                positions.reserve(advances.size());
                QPointF at(0, m_raw.ascent());
                for (const QPointF& advance : advances) {
                    positions.append(at);
                    at += advance;
                }
                QGlyphRun run;
                run.setRawFont(m_raw);
                run.setGlyphIndexes(indexes);
                run.setPositions(positions);
                return {run};
            }
        }
        return Layout(text);
    }
    QList<QGlyphRun> Layout(const QString& text) const {
        QTextLayout layout(text, m_font, m_device);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        return layout.glyphRuns();
    }
    // The width of `text` as the layout measures it: from the font's own advances when the
    // text is plain.
    double Width(const QString& text) const {
        if (m_raw.isValid() && Plain(text)) {
            const QList<quint32> indexes = m_raw.glyphIndexesForString(text);
            if (!indexes.contains(0u)) {
                double width = 0;
                for (const QPointF& advance : m_raw.advancesForGlyphIndexes(indexes, QRawFont::KernedAdvances))
                    width += advance.x();
                return width;
            }
        }
        return m_metrics.horizontalAdvance(text);
    }
    static bool Plain(const QString& text) {
        return std::all_of(text.begin(), text.end(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x250 && c.unicode() != 0x7f &&
                   !(c.unicode() >= 0x80 && c.unicode() < 0xa0);
        });
    }

    mutable QRawFont m_raw;
    static constexpr qsizetype kRemembered = 50000;
    static constexpr qsizetype kRememberedGlyphs = 20000;
    QFont m_font;
    QPaintDevice* m_device;
    QFontMetricsF m_metrics;
    mutable QHash<QString, double> m_known;
    mutable QHash<QString, QList<QGlyphRun>> m_glyphs;
};

// Everything about the page that does not change from row to row, in device pixels.
class PageGeometry {
public:
    PageGeometry(QPaintDevice& device, const ListingSource& rows)
        : m_device(device), m_bodyFont(MakeFont(7, false)), m_headFont(MakeFont(7, true)),
          m_institutionFont(MakeFont(10, true)), m_titleFont(MakeFont(13, true)), m_periodFont(MakeFont(9, true)),
          m_footFont(MakeFont(8, false)), m_body(m_bodyFont, &device), m_head(m_headFont, &device) {
        const double dpi = device.logicalDpiY();
        m_pad = 0.6 / 25.4 * dpi; // 0.6 mm inside every cell
        m_pageWidth = device.width();
        m_pageHeight = device.height();
        // The template's proportions, but no column under its sample (nor, in a band, under its
        // title): those take what they need and the others share the rest.
        std::vector<double> minimum(kColumnCount, 0), width(kColumnCount, 0);
        for (int c = 0; c < kColumnCount; ++c) {
            if (kColumns[c].sample)
                minimum[c] = m_body.Advance(QLatin1String(kColumns[c].sample)) + 3 * m_pad;
            // A title in a band has one line; the others wrap, but not inside a word.
            const QString title = Tr(kColumns[c].title);
            const QStringList words =
                c <= kBands[std::size(kBands) - 1].last ? QStringList{title} : title.split(QLatin1Char(' '));
            for (const QString& word : words)
                minimum[c] = std::max(minimum[c], m_head.Advance(word) + 3 * m_pad);
        }
        std::vector<bool> held(kColumnCount, false);
        for (bool changed = true; changed;) {
            changed = false;
            double shares = 0, free = m_pageWidth;
            for (int c = 0; c < kColumnCount; ++c)
                held[c] ? free -= minimum[c] : shares += kColumns[c].width;
            for (int c = 0; c < kColumnCount; ++c) {
                width[c] = held[c] ? minimum[c] : kColumns[c].width / shares * free;
                if (!held[c] && width[c] < minimum[c])
                    held[c] = changed = true;
            }
        }
        double x = 0;
        for (int c = 0; c < kColumnCount; ++c) {
            m_left.push_back(x);
            x += width[c];
        }
        m_left.push_back(m_pageWidth);
        for (const ColumnDef& c : kColumns) {
            int field = -1;
            for (int f = 0; f < rows.FieldCount(); ++f)
                if (rows.FieldName(f).compare(QLatin1String(c.field), Qt::CaseInsensitive) == 0) {
                    field = f;
                    break;
                }
            m_fields.push_back(field);
        }
        const QFontMetricsF institution(m_institutionFont, &device), title(m_titleFont, &device),
            period(m_periodFont, &device), foot(m_footFont, &device);
        m_institutionBase = institution.ascent();
        m_titleBase = institution.lineSpacing() + title.ascent();
        m_periodBase = institution.lineSpacing() + title.lineSpacing() + period.ascent();
        m_headTop = institution.lineSpacing() + title.lineSpacing() + period.lineSpacing() + 2 * m_pad;
        // Two lines for the bands and the titles under them; the titles of the other columns
        // wrap in both.
        m_bandHeight = m_head.Metrics().lineSpacing() + 2 * m_pad;
        m_headHeight = 2 * m_bandHeight;
        m_footHeight = foot.lineSpacing() + 2 * m_pad;
        m_footBase = m_pageHeight - foot.descent();
        m_bodyTop = m_headTop + m_headHeight;
        m_bodyBottom = m_pageHeight - m_footHeight;
    }

    // The cells of the current row, wrapped.
    void RowCells(const ListingSource& rows, std::vector<QStringList>& cells) const {
        cells.resize(kColumnCount);
        for (int c = 0; c < kColumnCount; ++c)
            cells[c] = m_body.Wrap(CellText(rows, m_fields[c]), Inner(c));
    }
    double RowHeight(const std::vector<QStringList>& cells) const {
        qsizetype lines = 1;
        for (const QStringList& cell : cells)
            lines = std::max(lines, cell.size());
        return double(lines) * m_body.Metrics().lineSpacing() + 2 * m_pad;
    }
    double BodyHeight() const { return m_bodyBottom - m_bodyTop; }

    void PaintHead(QPainter& painter, const Heading& heading) const {
        painter.setFont(m_institutionFont);
        painter.drawText(QPointF(0, m_institutionBase), heading.institution);
        painter.setFont(m_titleFont);
        Centred(painter, TextWidths(m_titleFont, &m_device), heading.title, 0, m_pageWidth, m_titleBase);
        painter.setFont(m_periodFont);
        Centred(painter, TextWidths(m_periodFont, &m_device), heading.period, 0, m_pageWidth, m_periodBase);

        painter.setFont(m_headFont);
        const double top = m_headTop;
        std::vector<bool> banded(kColumnCount, false);
        for (const Band& band : kBands) {
            const double x0 = m_left[band.first], x1 = m_left[band.last + 1];
            painter.drawRect(QRectF(x0, top, x1 - x0, m_bandHeight));
            Centred(painter, m_head, Tr(band.title), x0, x1, top + m_pad + m_head.Metrics().ascent());
            for (int c = band.first; c <= band.last; ++c)
                banded[c] = true;
        }
        for (int c = 0; c < kColumnCount; ++c) {
            const double cellTop = banded[c] ? top + m_bandHeight : top;
            const double cellHeight = banded[c] ? m_bandHeight : m_headHeight;
            painter.drawRect(QRectF(m_left[c], cellTop, m_left[c + 1] - m_left[c], cellHeight));
            QStringList lines = m_head.Wrap(Tr(kColumns[c].title), Inner(c));
            lines = lines.mid(0, banded[c] ? 1 : 2);
            double base = cellTop + (cellHeight - double(lines.size()) * m_head.Metrics().lineSpacing()) / 2 +
                          m_head.Metrics().ascent();
            for (const QString& line : lines) {
                Centred(painter, m_head, line, m_left[c], m_left[c + 1], base);
                base += m_head.Metrics().lineSpacing();
            }
        }
    }

    // A row at y; returns the y under it.
    double PaintRow(QPainter& painter, const std::vector<QStringList>& cells, double y) const {
        const double height = RowHeight(cells);
        for (int c = 0; c < kColumnCount; ++c) {
            double base = y + m_pad + m_body.Metrics().ascent();
            for (const QString& line : cells[c]) {
                if (kColumns[c].centred)
                    Centred(painter, m_body, line, m_left[c], m_left[c + 1], base);
                else
                    m_body.Draw(m_batch, line, QPointF(m_left[c] + m_pad, base));
                base += m_body.Metrics().lineSpacing();
            }
        }
        painter.drawLine(QPointF(0, y + height), QPointF(m_pageWidth, y + height));
        return y + height;
    }

    // The column rules from the heads down to `bottom`, and the foot.
    void PaintFoot(QPainter& painter, double bottom, int page, int pages) const {
        for (double x : m_left)
            painter.drawLine(QPointF(x, m_bodyTop), QPointF(x, bottom));
        painter.setFont(m_footFont);
        const QFontMetricsF foot(m_footFont, &m_device);
        //: The foot of every page of the printed register
        const QString text = Tr(QT_TRANSLATE_NOOP("registerprint", "Pagina %1 din %2"))
                                 .arg(QString::number(page), QString::number(pages));
        painter.drawText(QPointF(m_pageWidth - foot.horizontalAdvance(text), m_footBase), text);
        m_batch.Flush(painter);
        painter.setFont(m_bodyFont);
    }
    double BodyTop() const { return m_bodyTop; }
    const QFont& BodyFont() const { return m_bodyFont; }

private:
    double Inner(int c) const { return m_left[c + 1] - m_left[c] - 2 * m_pad; }
    void Centred(QPainter&, const TextWidths& widths, const QString& text, double x0, double x1, double base) const {
        widths.Draw(m_batch, text, QPointF(x0 + std::max(0.0, (x1 - x0 - widths.Advance(text)) / 2), base));
    }

    QPaintDevice& m_device;
    mutable GlyphBatch m_batch;
    QFont m_bodyFont, m_headFont, m_institutionFont, m_titleFont, m_periodFont, m_footFont;
    TextWidths m_body, m_head;
    double m_pad = 0, m_pageWidth = 0, m_pageHeight = 0;
    std::vector<double> m_left;
    std::vector<int> m_fields;
    double m_institutionBase = 0, m_titleBase = 0, m_periodBase = 0, m_headTop = 0, m_bandHeight = 0, m_headHeight = 0,
           m_footHeight = 0, m_footBase = 0, m_bodyTop = 0, m_bodyBottom = 0;
};

// Gives the rows their position back on every way out.
class PositionGuard {
public:
    explicit PositionGuard(ListingSource& rows) : m_rows(rows), m_position(rows.Position()) {}
    ~PositionGuard() { m_rows.SetPosition(m_position); }
    PositionGuard(const PositionGuard&) = delete;
    PositionGuard& operator=(const PositionGuard&) = delete;

private:
    ListingSource& m_rows;
    qint64 m_position;
};

// The bar over both walks: the measuring first half, the painting second.
class Steps {
public:
    Steps(Progress* progress, const Cancelled& cancelled, qint64 rows)
        : m_progress(progress), m_cancelled(cancelled), m_rows(std::max<qint64>(rows, 1)) {
        if (m_progress) {
            m_progress->SetMaximum(100);
            m_progress->SetPosition(0);
        }
    }
    // After each row; false when the person gave up.
    bool Row() {
        if (++m_done % kRowsBetweenEvents != 0)
            return true;
        if (m_progress) {
            const int percent = int(std::min<qint64>(100, m_done * 100 / m_rows));
            if (percent != m_percent)
                m_progress->SetPosition(m_percent = percent);
            m_progress->ProcessEvents();
        }
        return !(m_cancelled && m_cancelled());
    }

private:
    Progress* m_progress;
    const Cancelled& m_cancelled;
    qint64 m_rows;
    qint64 m_done = 0;
    int m_percent = 0;
};

} // namespace

void SetUpPages(QPagedPaintDevice& device) {
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(10, 10, 10, 10),
                                     QPageLayout::Millimeter));
}

int PaintRegister(QPagedPaintDevice& device, ListingSource& rows, const Heading& heading, Progress* progress,
                  const Cancelled& cancelled) {
    PositionGuard guard(rows);
    const PageGeometry page(device, rows);
    const bool open = rows.IsOpen();
    qint64 total = open ? rows.RemainingRows() : 0;
    if (total < 0) {
        PositionGuard counting(rows);
        for (total = 0; !rows.AtEnd(); rows.Next())
            ++total;
    }
    Steps steps(progress, cancelled, 2 * total);
    std::vector<QStringList> cells;

    // The first walk only measures, so that every foot can tell the page count; the second
    // breaks the pages at the same rows.
    int pages = 1;
    if (open) {
        PositionGuard measuring(rows);
        double used = 0;
        for (; !rows.AtEnd(); rows.Next()) {
            page.RowCells(rows, cells);
            const double height = page.RowHeight(cells);
            if (used > 0 && used + height > page.BodyHeight()) {
                ++pages;
                used = 0;
            }
            used += height;
            if (!steps.Row())
                return 0;
        }
    }

    QPainter painter;
    if (!painter.begin(&device))
        throw sc::Error(Tr(QT_TRANSLATE_NOOP("registerprint", "Registrul nu poate fi tiparit: pagina nu poate fi "
                                                              "pregatita pentru desen.")));
    QPen rule(Qt::black);
    rule.setWidthF(device.logicalDpiY() / 300.0);
    painter.setPen(rule);
    int number = 1;
    page.PaintHead(painter, heading);
    painter.setFont(page.BodyFont());
    double y = page.BodyTop();
    for (; open && !rows.AtEnd(); rows.Next()) {
        page.RowCells(rows, cells);
        const double height = page.RowHeight(cells);
        if (y > page.BodyTop() && y - page.BodyTop() + height > page.BodyHeight()) {
            page.PaintFoot(painter, y, number, pages);
            if (!device.newPage()) {
                painter.end();
                throw sc::Error(
                    Tr(QT_TRANSLATE_NOOP("registerprint", "Registrul nu poate fi tiparit: pagina %1 nu poate fi "
                                                          "inceputa."))
                        .arg(number + 1));
            }
            ++number;
            page.PaintHead(painter, heading);
            painter.setFont(page.BodyFont());
            y = page.BodyTop();
        }
        y = page.PaintRow(painter, cells, y);
        if (!steps.Row()) {
            painter.end();
            return 0;
        }
    }
    page.PaintFoot(painter, y, number, pages);
    painter.end();
    return number;
}

bool WritePdf(const QString& path, ListingSource& rows, const Heading& heading, Progress* progress,
              const Cancelled& cancelled, int* pages) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw sc::Error(Tr(QT_TRANSLATE_NOOP("registerprint", "Fisierul \"%1\" nu poate fi scris: %2"))
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    int painted = 0;
    {
        QPdfWriter writer(&file);
        writer.setTitle(heading.title);
        writer.setCreator(QStringLiteral("Scriptorelia"));
        SetUpPages(writer);
        painted = PaintRegister(writer, rows, heading, progress, cancelled);
    }
    if (painted == 0) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        throw sc::Error(Tr(QT_TRANSLATE_NOOP("registerprint", "Fisierul \"%1\" nu poate fi scris: %2"))
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    if (pages)
        *pages = painted;
    return true;
}

} // namespace registerprint
