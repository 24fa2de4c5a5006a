// The petitioner's slip: proof of an incoming registration on half a page, with a QR code of the
// same lines. Painting needs a QPainter only, no window.
#pragma once

#include <QDate>
#include <QPageLayout>
#include <QString>
#include <QVariantMap>

class QPainter;
class QRectF;
struct AdminSettings;

namespace slip {

struct SlipData {
    QString institution; // SocDenum
    QString details;     // SocDetalii
    qint64 nr = 0;
    QDate date;
    QString issuer;
    QString content;
    QDate answerBy; // invalid without an answer deadline
};

// A stored registration (columns by name, as numbering::ReadRegistration gives them).
SlipData FromRegistration(const QVariantMap& values, const AdminSettings& settings);

// The slip's lines as printed: the institution, "Nr. inregistrare N din data D", the issuer, the
// content and the answer deadline. The QR code holds them joined by line feeds.
QStringList Lines(const SlipData& data);
QString CodeText(const SlipData& data);

// The page of a slip: A5 landscape, half of an A4 sheet.
QPageLayout PageLayout();

// Paints the slip into `area` (device units of the painter's device). Throws sc::Error when the
// QR code cannot be made.
void Paint(QPainter& painter, const QRectF& area, const SlipData& data);

// One page PDF of the slip. Throws sc::Error when the file cannot be written.
void WritePdf(const QString& path, const SlipData& data);

} // namespace slip
