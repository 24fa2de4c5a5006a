/*
 * Makes sample documents for tests, by three routes: Qt paints text into images and PDFs, the
 * external tools convert and qpdf produce what needs them, and the malformed files are put
 * together byte by byte. The makers build on each other: PageImage gives the picture that ScanPdf,
 * Image and Fax store, and LockedPdf encrypts what TextPdf wrote. Folded and Holds then let a test
 * compare recognised or extracted text with the phrase it put in.
 */
#include "tests/support/Documents.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

namespace documents {

namespace {

// Replaces an existing file; a write that takes fewer bytes than given counts as a failure.
bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

bool RunConvert(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("convert"), args);
    // The order matters: a tool that is not installed fails at waitForStarted, without the wait of
    // up to two minutes. A crash and a non-zero exit code both count as failure.
    return p.waitForStarted() && p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
           p.exitCode() == 0;
}

QFont TextFont(int pointSize) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(pointSize);
    return font;
}

quint32 Crc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // The cast keeps bytes from 0x80 up from being sign-extended, which would flip the upper
        // 24 bits of the sum too.
        crc ^= quint8(c);
        // 0u - (crc & 1u) is all ones when the lowest bit is 1 and zero when it is 0, so the
        // polynomial is mixed in only when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The length counts the data alone, while the checksum covers type and data. An IEND chunk without
// data is thus 4 + 4 + 0 + 4 = 12 bytes.
QByteArray PngChunk(const QByteArray& type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian(quint32(data.size()), chunk.data());
    chunk += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian(Crc32(type + data), crc.data());
    return chunk + crc;
}

} // namespace

QString Phrase() {
    return QStringLiteral("Înștiințăm că ședința de mâine începe la ora zece");
}
QString PlainPhrase() {
    return QStringLiteral("Instiintam ca sedinta de maine incepe la ora zece");
}

QString Folded(const QString& text) {
    QString folded;
    // Decomposition splits "ș" into "s" and a combining mark, and the mark is then dropped:
    // "Înștiințăm" becomes "instiintam".
    for (const QChar c : text.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            folded += c.toLower();
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return folded.replace(blanks, QStringLiteral(" ")).trimmed();
}

// Both sides are folded, so Phrase() and PlainPhrase() hold each other. An empty phrase is held by
// any text.
bool Holds(const QString& text, const QString& phrase) {
    return Folded(text).contains(Folded(phrase));
}

QImage PageImage(const QStringList& lines, QSizeF size, int dpi) {
    QImage image(int(size.width() * dpi), int(size.height() * dpi), QImage::Format_RGB32);
    image.fill(Qt::white);
    // Qt stores the resolution per metre: 300 dpi / 0.0254 gives 11811.
    image.setDotsPerMeterX(int(dpi / 0.0254));
    image.setDotsPerMeterY(int(dpi / 0.0254));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    QFont font = TextFont(14);
    // The size in pixels replaces the point size, so the letters scale with `dpi`: 14 * 300 / 72
    // is 58 pixels.
    font.setPixelSize(14 * dpi / 72);
    painter.setFont(font);
    const int margin = dpi * 3 / 4;
    // drawText takes the baseline, so the ascent is added to keep the tops of the first line's
    // letters on the page.
    int y = margin / 2 + painter.fontMetrics().ascent();
    for (const QString& line : lines) {
        painter.drawText(margin, y, line);
        // One and a half line heights per line. Nothing wraps or grows: text past the edge of the
        // image is cut off.
        y += painter.fontMetrics().lineSpacing() * 3 / 2;
    }
    return image;
}

QString TextPdf(const QString& path, const QList<QStringList>& pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 300 dpi one painter unit is 1/300 inch, so the 300 used below for the first baseline is
    // one inch.
    writer.setResolution(300);
    QPainter painter(&writer);
    painter.setFont(TextFont(14));
    for (qsizetype i = 0; i < pages.size(); ++i) {
        // The writer starts with a page open, so newPage is called only between pages; an empty
        // list still gives one blank page.
        if (i > 0)
            writer.newPage();
        int y = 300;
        for (const QString& line : pages[i]) {
            painter.drawText(200, y, line);
            y += painter.fontMetrics().lineSpacing() * 3 / 2;
        }
    }
    // end() completes the PDF before the path is handed out. It returns false when the painter
    // never began, for example because the file could not be opened.
    return painter.end() ? path : QString();
}

QString ScanPdf(const QString& path, const QImage& page, int copies, const QString& stamp) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setResolution(300);
    QPainter painter(&writer);
    painter.setFont(TextFont(10));
    for (int i = 0; i < copies; ++i) {
        if (i > 0)
            writer.newPage();
        // One image pixel per painter unit, so a picture made at 300 dpi keeps its natural size on
        // the page.
        painter.drawImage(QRectF(0, 0, page.width(), page.height()), page);
        if (!stamp.isEmpty())
            painter.drawText(1500, 3300, stamp);
    }
    return painter.end() ? path : QString();
}

QString Image(const QString& path, const QImage& page) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) {
        // TIFF goes through a temporary PNG beside the target ("a.tif" uses "a.tif.png"), which
        // convert then compresses.
        const QString png = path + QStringLiteral(".png");
        if (!page.save(png, "PNG") || !RunConvert({png, QStringLiteral("-compress"), QStringLiteral("lzw"), path}))
            return QString();
        QFile::remove(png);
        return path;
    }
    // "jpg" is given Qt's format name JPEG; other suffixes serve as the format name in upper case.
    // A format Qt cannot write makes save fail and yields an empty text.
    return page.save(path, suffix == QLatin1String("jpg") ? "JPEG" : suffix.toUpper().toLatin1().constData(), 90)
               ? path
               : QString();
}

QString Fax(const QString& path, const QImage& page, int pages) {
    const QString png = path + QStringLiteral(".png");
    if (!page.save(png, "PNG"))
        return QString();
    QStringList args;
    // The same PNG is named `pages` times, and convert turns each input into one page of the TIFF.
    for (int i = 0; i < pages; ++i)
        args << png;
    // Group 4 codes only black and white, so the picture is reduced to two levels first.
    const bool made = RunConvert(args << QStringLiteral("-monochrome") << QStringLiteral("-compress")
                                      << QStringLiteral("Group4") << path);
    QFile::remove(png);
    return made ? path : QString();
}

QString Scanned(const QString& from, const QString& to, double degrees) {
    // convert works through its arguments in order: the noise strength comes before the noise, and
    // the white background before the rotation that fills the corners with it. +repage then drops
    // the canvas offset the rotation leaves.
    return RunConvert({from, QStringLiteral("-colorspace"), QStringLiteral("Gray"), QStringLiteral("-attenuate"),
                       QStringLiteral("0.6"), QStringLiteral("+noise"), QStringLiteral("Gaussian"),
                       QStringLiteral("-background"), QStringLiteral("white"), QStringLiteral("-rotate"),
                       QString::number(degrees), QStringLiteral("+repage"), QStringLiteral("-density"),
                       QStringLiteral("300"), to})
               ? to
               : QString();
}

QString LockedPdf(const QString& path) {
    const QString open = TextPdf(path + QStringLiteral(".open.pdf"));
    if (open.isEmpty())
        return QString();
    QProcess p;
    // qpdf expects the user password, the owner password and the key length, then "--" to end the
    // encryption options, then input and output.
    p.start(QStringLiteral("qpdf"),
            {QStringLiteral("--encrypt"), QStringLiteral("parola"), QStringLiteral("proprietar"), QStringLiteral("256"),
             QStringLiteral("--"), open, path});
    const bool made =
        p.waitForStarted() && p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // The unprotected copy is removed whether or not qpdf succeeded.
    QFile::remove(open);
    return made ? path : QString();
}

QString DamagedPdf(const QString& path) {
    QByteArray bytes = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R";
    // The filler is computed, not random, so each run gives the same file: it starts with 13, then
    // (7919 + 13) % 251 = 151.
    for (int i = 0; i < 4000; ++i)
        bytes += char((i * 7919 + 13) % 251);
    return Write(path, bytes) ? path : QString();
}

QString SlowPdf(const QString& path) {
    // Forty pages of the same picture without a stamp, so text can only come from recognising each
    // page.
    return ScanPdf(path, PageImage({Phrase(), PlainPhrase(), Phrase()}, {kA4Width, kA4Height}), 40);
}

QString HugeImage(const QString& path, int side) {
    QByteArray bytes;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) {
        // Little-endian header, one directory of 8 entries (tag, type, count, value), no strips.
        const quint16 entries[8][2] = {{256, 0}, {257, 0},   {258, 8}, {259, 1},
                                       {262, 1}, {273, 122}, {278, 1}, {279, 1}};
        // The length is given because the header contains zero bytes, which would otherwise end
        // the string early.
        bytes = QByteArray("II*\0\x08\0\0\0", 8);
        QByteArray count(2, '\0');
        qToLittleEndian(quint16(8), count.data());
        bytes += count;
        for (const auto& [tag, value] : entries) {
            QByteArray entry(12, '\0');
            uchar* e = reinterpret_cast<uchar*>(entry.data());
            const bool size = tag == 256 || tag == 257;
            qToLittleEndian(tag, e);
            // A SHORT can be written below as a 32-bit value because, in little-endian order, a
            // small number lies in the first two bytes of the field.
            qToLittleEndian(quint16(size || tag >= 273 ? 4 : 3), e + 2); // LONG or SHORT
            qToLittleEndian(quint32(1), e + 4);
            qToLittleEndian(quint32(size ? quint32(side) : value), e + 8);
            bytes += entry;
        }
        // Up to here the file has 8 + 2 + 8 * 12 = 106 bytes, 110 with the directory's end. The
        // strip offset 122 therefore falls inside the 16 zeros that follow.
        bytes += QByteArray(4, '\0') + QByteArray(16, '\0'); // no next directory; one byte of strip
    } else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        // A real small JPEG whose frame header (SOF0: length, precision, height, width) is made
        // to declare the huge size.
        QImage small(16, 16, QImage::Format_RGB32);
        small.fill(Qt::white);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        small.save(&buffer, "JPEG");
        const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
        // The frame header has 16 bits per side, so the default `side` of 100000 gives an empty
        // text for a JPEG.
        if (frame < 0 || side > 65535)
            return QString();
        // Two bytes of marker, two of length and one of precision come before the height, which
        // puts it at 5 and the width at 7.
        qToBigEndian(quint16(side), bytes.data() + frame + 5);
        qToBigEndian(quint16(side), bytes.data() + frame + 7);
    } else if (suffix == QLatin1String("bmp")) {
        // BITMAPFILEHEADER (14 bytes) and BITMAPINFOHEADER (40 bytes), 24 bits a pixel, no pixels.
        bytes = QByteArray(54, '\0');
        uchar* b = reinterpret_cast<uchar*>(bytes.data());
        b[0] = 'B';
        b[1] = 'M';
        // The declared file size, 54 + 64 = 118, matches the bytes really written; only the
        // picture's sides are out of proportion.
        qToLittleEndian(quint32(54 + 64), b + 2);
        qToLittleEndian(quint32(54), b + 10);
        qToLittleEndian(quint32(40), b + 14);
        qToLittleEndian(qint32(side), b + 18);
        qToLittleEndian(qint32(side), b + 22);
        qToLittleEndian(quint16(1), b + 26);
        qToLittleEndian(quint16(24), b + 28);
        bytes += QByteArray(64, '\0');
    } else {
        // IHDR: width, height, 8-bit grey, deflate, no filter, no interlace; one tiny IDAT.
        QByteArray header(13, '\0');
        // PngChunk adds a correct checksum, so a reader gets as far as the declared size instead
        // of stopping at a damaged header.
        qToBigEndian(quint32(side), header.data());
        qToBigEndian(quint32(side), header.data() + 4);
        header[8] = 8;
        bytes = QByteArray("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", header) +
                PngChunk("IDAT", QByteArray::fromHex("789c6300000001000100")) + PngChunk("IEND", QByteArray());
    }
    return Write(path, bytes) ? path : QString();
}

bool HasQpdf() {
    // Only looks the program up in PATH. A tool that is found but fails shows later, as the empty
    // path from the maker.
    return !QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty();
}

bool HasConvert() {
    return !QStandardPaths::findExecutable(QStringLiteral("convert")).isEmpty();
}

} // namespace documents
