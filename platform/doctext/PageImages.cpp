#include "platform/doctext/PageImages.h"

#include <leptonica/allheaders.h>

#include <QtEndian>

#include <cstdlib>
#include <limits>
#include <memory>

namespace doctext {

namespace {

constexpr int kMaxTiffPages = 10000;

int Format(const QByteArray& bytes) {
    l_int32 format = IFF_UNKNOWN;
    // Leptonica looks at the first 12 bytes.
    if (bytes.size() < 12 || findFileFormatBuffer(reinterpret_cast<const l_uint8*>(bytes.constData()), &format) != 0)
        return IFF_UNKNOWN;
    return format;
}

bool Fits(l_int32 width, l_int32 height, qint64 maxPixels) {
    return width > 0 && height > 0 && qint64(width) * qint64(height) <= maxPixels;
}

// Leptonica decodes a BMP to learn its size, so its header is read here: BITMAPFILEHEADER
// (14 bytes), then the size of the info header, then the width and height: 16-bit for the old
// 12-byte header, else 32-bit with a negative height for a picture stored top down.
bool BmpSize(const QByteArray& bytes, l_int32* width, l_int32* height) {
    if (bytes.size() < 26)
        return false;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    if (qFromLittleEndian<quint32>(b + 14) == 12) {
        *width = qFromLittleEndian<quint16>(b + 18);
        *height = qFromLittleEndian<quint16>(b + 20);
        return true;
    }
    const qint64 h = qFromLittleEndian<qint32>(b + 22);
    *width = qFromLittleEndian<qint32>(b + 18);
    *height = l_int32(qMin<qint64>(h < 0 ? -h : h, std::numeric_limits<l_int32>::max()));
    return true;
}

// Why a picture whose header was sound did not decode: out of memory when a block of its decoded
// size (32 bits a pixel, and a grey copy) cannot be had now, damaged otherwise.
Cause DecodeFailure(l_int32 width, l_int32 height) {
    void* block = std::malloc(size_t(width) * size_t(height) * 5);
    std::free(block);
    return block ? Cause::Damaged : Cause::Memory;
}

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

} // namespace

bool IsReadImage(const QByteArray& bytes) {
    const int format = Format(bytes);
    return format == IFF_BMP || format == IFF_JFIF_JPEG || format == IFF_PNG || L_FORMAT_IS_TIFF(format);
}

Cause ForEachImagePage(const QByteArray& bytes, qint64 maxPixels, const std::function<void(Pix*)>& page) {
    const auto* data = reinterpret_cast<const l_uint8*>(bytes.constData());
    const size_t size = size_t(bytes.size());
    const int format = Format(bytes);
    l_int32 w = 0, h = 0, bps = 0, spp = 0, res = 0, cmap = 0, tiffFormat = 0;
    if (L_FORMAT_IS_TIFF(format)) {
        int n = 0;
        for (; n < kMaxTiffPages && readHeaderMemTiff(data, size, n, &w, &h, &bps, &spp, &res, &cmap, &tiffFormat) == 0;
             ++n) {
            if (!Fits(w, h, maxPixels))
                return Cause::TooLarge;
            PixPtr pix(pixReadMemTiff(data, size, n));
            if (!pix)
                return DecodeFailure(w, h);
            page(pix.get());
        }
        return n == 0 ? Cause::Damaged : Cause::None;
    }
    if (format == IFF_BMP && (!BmpSize(bytes, &w, &h) || !Fits(w, h, maxPixels)))
        return w > 0 && h > 0 ? Cause::TooLarge : Cause::Damaged;
    l_int32 headerFormat = 0;
    if (!IsReadImage(bytes) || pixReadHeaderMem(data, size, &headerFormat, &w, &h, &bps, &spp, &cmap) != 0)
        return Cause::Damaged;
    if (!Fits(w, h, maxPixels))
        return Cause::TooLarge;
    PixPtr pix(pixReadMem(data, size));
    if (!pix)
        return DecodeFailure(w, h);
    page(pix.get());
    return Cause::None;
}

} // namespace doctext
