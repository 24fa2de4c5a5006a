#include "platform/doctext/Ocr.h"

#include <QDir>
#include <QFileInfo>

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

namespace doctext {

namespace {

const char* const kLanguage = "ron";

} // namespace

QStringList TessdataCandidates(const QString& programDir) {
    QStringList folders;
    const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
    if (!prefix.isEmpty())
        folders << prefix;
    folders << QDir(programDir).filePath(QStringLiteral("tessdata"));
#ifndef Q_OS_WIN
    folders << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata") << QStringLiteral("/usr/share/tessdata");
#endif
    return folders;
}

QString FindTessdata(const QString& programDir) {
    for (const QString& folder : TessdataCandidates(programDir))
        if (QFileInfo(QDir(folder).filePath(QStringLiteral("ron.traineddata"))).isFile())
            return folder;
    return QString();
}

Ocr::Ocr(const QString& tessdata) : m_api(std::make_unique<tesseract::TessBaseAPI>()) {
    if (tessdata.isEmpty())
        return;
    m_ready =
        m_api->Init(QDir::toNativeSeparators(tessdata).toUtf8().constData(), kLanguage, tesseract::OEM_LSTM_ONLY) == 0;
    // With the orientation model ("osd.traineddata" beside the language's) a page scanned upside
    // down or sideways is turned before it is read; without it Tesseract reads as PSM_AUTO.
    if (m_ready)
        m_api->SetPageSegMode(QFileInfo(QDir(tessdata).filePath(QStringLiteral("osd.traineddata"))).isFile()
                                  ? tesseract::PSM_AUTO_OSD
                                  : tesseract::PSM_AUTO);
}

Ocr::~Ocr() {
    if (m_ready)
        m_api->End();
}

std::optional<QByteArray> Ocr::Read(const unsigned char* grey, int width, int height, int bytesPerLine, int dpi) {
    m_api->SetImage(grey, width, height, 1, bytesPerLine);
    m_api->SetSourceResolution(dpi);
    return Recognise();
}

std::optional<QByteArray> Ocr::Read(Pix* image) {
    m_api->SetImage(image);
    // A picture that does not say its resolution is taken for a 300 dpi scan.
    if (pixGetXRes(image) < 70)
        m_api->SetSourceResolution(300);
    return Recognise();
}

std::optional<QByteArray> Ocr::Recognise() {
    char* text = m_api->GetUTF8Text();
    m_api->Clear();
    if (!text)
        return std::nullopt;
    QByteArray utf8(text);
    delete[] text;
    return utf8;
}

} // namespace doctext
