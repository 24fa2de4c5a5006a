#include "platform/doctext/Reader.h"

#include "platform/doctext/Extraction.h"
#include "platform/doctext/Ocr.h"
#include "platform/doctext/PageImages.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <poppler-qt6.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace doctext {

namespace {

constexpr qint64 kMaxImageFileBytes = qint64(512) << 20;
constexpr int kMinDpi = 50;
constexpr int kFewLetters = 40; // a text layer with fewer letters may lie over a scan

Answer Refused(Cause cause, Outcome outcome = Outcome::Failed) {
    Answer a;
    a.outcome = outcome;
    a.cause = cause;
    return a;
}

// The OCR engine, loaded the first time a page needs it.
class LazyOcr {
public:
    explicit LazyOcr(const QString& tessdata) : m_tessdata(tessdata) {}
    Ocr* Get() {
        if (!m_ocr)
            m_ocr = std::make_unique<Ocr>(m_tessdata);
        return m_ocr->Ready() ? m_ocr.get() : nullptr;
    }

private:
    QString m_tessdata;
    std::unique_ptr<Ocr> m_ocr;
};

// Pages are separated by form feeds, so a page's own form feeds and NULs become blanks.
void AddPage(Answer& answer, const QByteArray& text) {
    if (answer.pages > 0)
        answer.text += '\f';
    QByteArray clean = text;
    answer.text += clean.replace('\f', ' ').replace('\0', ' ');
    ++answer.pages;
}

// What OCR read on one page, or why it could not.
struct PageText {
    Cause cause = Cause::None;
    QByteArray text;
};

// A page rendered at the scan's resolution, lowered so that a huge page still fits the limit on
// pixels, and read by OCR.
PageText ReadRendered(Poppler::Page& page, const ReadOptions& options, LazyOcr& ocr) {
    const QSizeF inches = page.pageSizeF() / 72.0;
    const double area = inches.width() * inches.height();
    if (!(area > 0))
        return {};
    const int dpi = int(std::min<double>(options.dpi, std::floor(std::sqrt(double(options.maxPixels) / area))));
    if (dpi < kMinDpi)
        return {Cause::TooLarge, {}};
    Ocr* engine = ocr.Get();
    if (!engine)
        return {Cause::NoModel, {}};
    QImage image = page.renderToImage(dpi, dpi);
    if (!image.isNull())
        image = image.convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull())
        return {Cause::Memory, {}};
    const std::optional<QByteArray> text =
        engine->Read(image.constBits(), image.width(), image.height(), int(image.bytesPerLine()), dpi);
    if (!text)
        return {Cause::OcrFailed, {}};
    return {Cause::None, *text};
}

int Letters(const QString& text) {
    return int(std::count_if(text.begin(), text.end(), [](QChar c) { return c.isLetter(); }));
}

Answer ReadPdf(const QString& file, const ReadOptions& options) {
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(file);
    if (!document)
        return Refused(Cause::Damaged);
    if (document->isLocked())
        return Refused(Cause::Locked);
    if (document->numPages() <= 0)
        return Refused(Cause::Damaged);
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    LazyOcr ocr(options.tessdata);
    Answer answer;
    answer.outcome = Outcome::Text;
    const int pages = document->numPages();
    for (int i = 0; i < pages; ++i) {
        std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page) {
            AddPage(answer, QByteArray());
            continue;
        }
        const QString layer = page->text(QRectF());
        const int layerLetters = Letters(layer);
        if (layerLetters >= kFewLetters) {
            AddPage(answer, layer.toUtf8());
            continue;
        }
        // No text layer (a scan), or a few words over what may be a scan (a registration stamp,
        // a page number): the page is read by OCR as well, and the longer reading kept.
        const PageText read = ReadRendered(*page, options, ocr);
        if (read.cause != Cause::None && layerLetters == 0)
            return Refused(read.cause);
        if (read.cause == Cause::None && Letters(QString::fromUtf8(read.text)) > layerLetters) {
            AddPage(answer, read.text);
            answer.ocr = true;
        } else {
            AddPage(answer, layer.toUtf8());
            answer.ocr = answer.ocr || read.cause == Cause::None;
        }
    }
    return answer;
}

Answer ReadImage(const QByteArray& bytes, const ReadOptions& options) {
    LazyOcr ocr(options.tessdata);
    Answer answer;
    answer.outcome = Outcome::Text;
    answer.ocr = true;
    Cause failure = Cause::None;
    const Cause cause = ForEachImagePage(bytes, options.maxPixels, [&](Pix* pix) {
        if (failure != Cause::None)
            return;
        Ocr* engine = ocr.Get();
        if (!engine) {
            failure = Cause::NoModel;
            return;
        }
        const std::optional<QByteArray> text = engine->Read(pix);
        if (!text)
            failure = Cause::OcrFailed;
        else
            AddPage(answer, *text);
    });
    if (cause != Cause::None)
        return Refused(cause);
    if (failure != Cause::None)
        return Refused(failure);
    return answer;
}

} // namespace

Answer ReadDocument(const QString& file, const ReadOptions& options) {
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return Refused(Cause::Unreadable);
    const QByteArray start = input.read(1024);
    if (start.contains("%PDF-")) {
        input.close();
        return ReadPdf(file, options);
    }
    if (IsReadImage(start)) {
        if (input.size() > kMaxImageFileBytes)
            return Refused(Cause::TooLarge);
        input.seek(0);
        const QByteArray bytes = input.readAll();
        if (bytes.size() != input.size())
            return Refused(Cause::Unreadable);
        return ReadImage(bytes, options);
    }
    // Not what its name says: a damaged document, unless it was never a kind that is read.
    const QString kind = options.kind.isEmpty() ? QLatin1Char('.') + QFileInfo(file).suffix() : options.kind;
    if (Handles(kind))
        return Refused(Cause::Damaged);
    return Refused(Cause::Unsupported, Outcome::Skipped);
}

} // namespace doctext
