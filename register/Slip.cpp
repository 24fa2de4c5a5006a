/*
 * Turns a stored registration into a one page slip. FromRegistration reads the row into SlipData,
 * Lines words it, and CodeText joins those same lines for the QR symbol, so print and code agree.
 * Paint lays the lines and the symbol out on whatever painter it is given, with sizes taken from
 * the area; WritePdf calls it with a PDF painter. Nothing is kept between calls, and failures
 * leave as sc::Error.
 */
#include "register/Slip.h"

#include "platform/base/Error.h"
#include "store/AdminSettings.h"
#include "store/Registrations.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRectF>

#include <qrencode.h>

#include <memory>

namespace slip {

namespace {

// An invalid date gives an empty string.
QString DateText(const QDate& date) {
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

// The QR symbol of `text` in byte mode (UTF-8), error correction M.
std::unique_ptr<QRcode, void (*)(QRcode*)> Encode(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // Version 0 lets libqrencode pick the smallest symbol that holds the bytes. The length goes
    // along explicitly and counts UTF-8 bytes, not characters. A text too long for the largest
    // symbol gives null, reported below with its size.
    QRcode* code = QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.constData()), 0,
                                     QR_ECLEVEL_M);
    if (!code)
        throw sc::Error(QCoreApplication::translate("Slip", "Codul QR al dovezii nu a putut fi generat (%1 octeti)")
                            .arg(QString::number(bytes.size())));
    // The library allocated the symbol, so it must be released with QRcode_free and not with
    // delete.
    return {code, QRcode_free};
}

// The symbol as black squares on white, the quiet zone of 4 modules included, in a square of side
// `side` at `topLeft`; whole device units per module where they fit, so that a scan of the page
// reads sharp edges.
void PaintCode(QPainter& painter, const QPointF& topLeft, qreal side, const QRcode& code) {
    // Four quiet modules on each side: a symbol 25 modules wide takes 33.
    const int modules = code.width + 8;
    qreal module = side / modules;
    // Rounding down makes the square somewhat smaller than `side`: 685 units for 33 modules give
    // 20.75, hence 20 per module and 660 in all. Below 2 units the fraction stays, because
    // rounding 1.9 down to 1 would nearly halve the symbol.
    if (module >= 2)
        module = qreal(int(module));
    painter.fillRect(QRectF(topLeft, QSizeF(module * modules, module * modules)), Qt::white);
    // The library keeps one byte per module, row after row; only the lowest bit tells black from
    // white, so the other bits are masked off. The offset of 4 skips the quiet zone.
    for (int y = 0; y < code.width; ++y)
        for (int x = 0; x < code.width; ++x)
            if (code.data[y * code.width + x] & 1)
                painter.fillRect(QRectF(topLeft.x() + (x + 4) * module, topLeft.y() + (y + 4) * module, module, module),
                                 Qt::black);
}

} // namespace

// A column missing from `values` gives an empty text, the number 0 or an invalid date rather than
// an error.
SlipData FromRegistration(const QVariantMap& values, const AdminSettings& settings) {
    SlipData data;
    data.institution = settings.socDenum.trimmed();
    data.details = settings.socDetalii.trimmed();
    data.nr = qint64(values.value(regis::NR).toDouble());
    data.date = values.value(regis::DINDATA).toDate();
    data.issuer = values.value(regis::PARTENER).toString().trimmed();
    data.content = values.value(regis::CONTINUT).toString().trimmed();
    // The date counts only under the flag "D"; otherwise answerBy stays invalid, and Lines prints
    // "fara termen" even if the row holds a date.
    if (values.value(regis::CURASP).toString().trimmed() == QLatin1String("D"))
        data.answerBy = values.value(regis::DATARASP).toDate();
    return data;
}

// Paint relies on this order: it draws item 1 as the large number line and loops from item 2 for
// the rest. Number 12 of 5 March 2024 reads "Nr. inregistrare 12 din data 05.03.2024". The
// institution's details are not among the lines, so the QR code does not carry them.
QStringList Lines(const SlipData& data) {
    //: %1 is the registration's number, %2 its date
    QStringList lines{data.institution, QCoreApplication::translate("Slip", "Nr. inregistrare %1 din data %2")
                                            .arg(QString::number(data.nr), DateText(data.date))};
    lines << QCoreApplication::translate("Slip", "Emitent: %1").arg(data.issuer);
    lines << QCoreApplication::translate("Slip", "Continut: %1").arg(data.content);
    lines << (data.answerBy.isValid()
                  ? QCoreApplication::translate("Slip", "Termen de raspuns: %1").arg(DateText(data.answerBy))
                  : QCoreApplication::translate("Slip", "Termen de raspuns: fara termen"));
    return lines;
}

QString CodeText(const SlipData& data) {
    return Lines(data).join(QLatin1Char('\n'));
}

QPageLayout PageLayout() {
    // A5 landscape is 210 mm wide; less 12 mm on each side it leaves the 186 mm by which Paint
    // computes its millimetre. Change the margins and that figure together.
    return QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Landscape, QMarginsF(12, 12, 12, 12),
                       QPageLayout::Millimeter);
}

void Paint(QPainter& painter, const QRectF& area, const SlipData& data) {
    // Encoded before anything is drawn, so a failure leaves the page blank and the painter's state
    // untouched.
    const auto code = Encode(CodeText(data));
    // Sizes in millimetres of the page's printable width (186 mm on A5 landscape).
    const qreal mm = area.width() / 186.0;
    // With the slip's own page the area is 124 mm high, 0.62 of which is about 77 mm, so the 58 mm
    // apply; the height decides only in a flatter area.
    const qreal codeSide = std::min(area.height() * 0.62, 58 * mm);
    const QStringList lines = Lines(data);

    painter.save();
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    const auto setSize = [&](qreal sizeMm, bool bold) {
        // Pixel sizes follow the area and not the device's idea of a point: at 300 dpi a
        // millimetre is about 11.8 units, so 5.5 mm become 64. QFont refuses sizes below 1.
        font.setPixelSize(std::max(1, int(sizeMm * mm)));
        font.setBold(bold);
        painter.setFont(font);
    };

    // The head: the institution and its details, across the page.
    qreal y = area.top();
    setSize(5.5, true);
    const QRectF head(area.left(), y, area.width(), 16 * mm);
    // Receives the rectangle each text really took after wrapping; the next item starts from its
    // bottom.
    QRectF used;
    painter.drawText(head, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, data.institution, &used);
    y = used.bottom() + 1.5 * mm;
    if (!data.details.isEmpty()) {
        setSize(3.5, false);
        painter.drawText(QRectF(area.left(), y, area.width(), 14 * mm), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         data.details, &used);
        y = used.bottom();
    }
    y += 3 * mm;
    painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    y += 6 * mm;

    // The number and date, then the issuer, the content and the deadline beside the code.
    const qreal textWidth = area.width() - codeSide - 6 * mm;
    // Fixed before y moves on with the text, so the code and the number line start at the same
    // height.
    const QPointF codeAt(area.right() - codeSide, y);
    setSize(6, true);
    painter.drawText(QRectF(area.left(), y, textWidth, 12 * mm), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     lines[1], &used);
    y = used.bottom() + 5 * mm;
    setSize(4, false);
    // Keeps the body clear of the footer line, which takes the lowest 6 mm.
    const qreal bottom = area.bottom() - 10 * mm;
    for (int i = 2; i < lines.size(); ++i) {
        const QRectF box(area.left(), y, textWidth, std::max<qreal>(0, bottom - y));
        // A content longer than the room left ends with an ellipsis; the code holds it whole.
        const QFontMetricsF metrics(font, painter.device());
        QString text = lines[i];
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
        // Each pass cuts two characters and adds the ellipsis, one fewer in all: "abcdef",
        // "abcd…", "abc…". The size test ends the loop at a single character even when that does
        // not fit either.
        while (text.size() > 1 && metrics.boundingRect(box, flags, text).height() > box.height())
            text = text.left(text.size() - 2) + QChar(0x2026);
        painter.drawText(box, flags, text, &used);
        y = used.bottom() + 3 * mm;
    }
    PaintCode(painter, codeAt, codeSide, *code);

    setSize(3, false);
    painter.drawText(QRectF(area.left(), area.bottom() - 6 * mm, area.width(), 6 * mm), Qt::AlignLeft | Qt::AlignBottom,
                     QCoreApplication::translate("Slip", "Dovada de inregistrare"));
    painter.restore();
}

void WritePdf(const QString& path, const SlipData& data) {
    {
        // The inner block ends the painter and destroys the writer before the file's size is read
        // below.
        QPdfWriter writer(path);
        writer.setResolution(300);
        writer.setPageLayout(PageLayout());
        writer.setTitle(QCoreApplication::translate("Slip", "Dovada de inregistrare"));
        writer.setCreator(QStringLiteral("Scriptorelia"));
        QPainter painter;
        if (!painter.begin(&writer))
            throw sc::Error(QCoreApplication::translate("Slip", "Fisierul %1 nu poate fi scris").arg(path));
        // The painter's origin already lies inside the margins, so only the size of the paint
        // rectangle is used; its own offset would count the margins twice. The resolution must be
        // set before this point.
        Paint(painter, QRectF(QPointF(0, 0), writer.pageLayout().paintRectPixels(writer.resolution()).size()), data);
        painter.end();
    }
    // A missing file also has size 0, so this covers both a file never created and one left empty.
    if (QFile(path).size() <= 0)
        throw sc::Error(QCoreApplication::translate("Slip", "Fisierul %1 nu poate fi scris").arg(path));
}

} // namespace slip
