#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

// Documents made in the test, each carrying a Romanian phrase with diacritics: PDFs with and
// without a text layer, page images in each read format, and the hostile ones (damaged, slow,
// declaring a huge picture). Every maker returns the path it wrote, or an empty text when a tool
// it needs (ImageMagick's convert, qpdf) is missing or failed.
namespace documents {

// "Înștiințăm că ședința de mâine începe la ora zece" (ș ț ă î â), and the same without diacritics.
QString Phrase();
QString PlainPhrase();
// Lower case, without diacritics (ş and ș, ţ and ț fold alike), blanks and line ends as one space:
// what a search by text compares.
QString Folded(const QString& text);
// Whether the folded `text` holds the folded `phrase`.
bool Holds(const QString& text, const QString& phrase);

constexpr double kA4Width = 8.27, kA4Height = 11.69; // inches
// A white page of `size` inches at `dpi`, black lines of text (14 pt) from the top.
QImage PageImage(const QStringList& lines, QSizeF size = {kA4Width, 3.0}, int dpi = 300);

// A PDF with a text layer: one page per entry of `pages`, each with its lines.
QString TextPdf(const QString& path, const QList<QStringList>& pages = {{Phrase()}});
// A PDF whose pages are pictures of text (no text layer), `copies` pages of the same picture;
// with a `stamp`, each page also carries that short text as a text layer (as registry software
// stamps a scan).
QString ScanPdf(const QString& path, const QImage& page, int copies = 1, const QString& stamp = QString());
// An image of a page in the format that the suffix names (.png .jpg .bmp by Qt; .tif by ImageMagick).
QString Image(const QString& path, const QImage& page);
// A fax: a TIFF of `pages` copies of the page, 1 bit a pixel, CCITT Group 4 (ImageMagick).
QString Fax(const QString& path, const QImage& page, int pages = 2);
// The image at `from` "scanned" to `to`: grey, noise, a slight skew (ImageMagick).
QString Scanned(const QString& from, const QString& to, double degrees = 1.2);
// A PDF with a text layer that opens only with a password (qpdf, AES-256).
QString LockedPdf(const QString& path);
// A PDF header followed by bytes that hold no document.
QString DamagedPdf(const QString& path);
// A scan-only PDF of many pages: more than a second of OCR.
QString SlowPdf(const QString& path);
// A small file (.png, .jpg, .bmp or .tif) whose header declares a picture of `side` x `side`
// pixels (at most 65535 for .jpg).
QString HugeImage(const QString& path, int side = 100000);

bool HasConvert();
bool HasQpdf();

} // namespace documents
