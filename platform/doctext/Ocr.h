// Tesseract with the Romanian model, made once per extractor process and only when a page
// needs it.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct Pix;
namespace tesseract {
class TessBaseAPI;
}

namespace doctext {

// The folders looked in for the model "ron.traineddata", in order: TESSDATA_PREFIX, a
// "tessdata" folder beside the program, the system's.
QStringList TessdataCandidates(const QString& programDir);
// The first of them that holds the model, or an empty text.
QString FindTessdata(const QString& programDir);

class Ocr {
public:
    explicit Ocr(const QString& tessdata);
    ~Ocr();
    Ocr(const Ocr&) = delete;
    Ocr& operator=(const Ocr&) = delete;

    bool Ready() const { return m_ready; }
    // The UTF-8 text of one page image (8-bit grey), or nothing when the engine gives none.
    std::optional<QByteArray> Read(const unsigned char* grey, int width, int height, int bytesPerLine, int dpi);
    std::optional<QByteArray> Read(Pix* image);

private:
    std::optional<QByteArray> Recognise();

    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    bool m_ready = false;
};

} // namespace doctext
