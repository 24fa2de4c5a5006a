// Writes the OCR benchmark's pages: A4 at 300 dpi, Romanian sentences with diacritics in 12 pt
// serif, one PNG per page and beside it the page's words in order (UTF-8, one line).
// Usage: bench_ocr_pages FOLDER PAGES [SEED]
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

namespace {

// Sentence decodes these as UTF-8, so the source must stay in that encoding. Adding or removing a
// word changes the pages a given seed produces.
const char* const kWords[] = {
    "registrul",
    "documentul",
    "adresa",
    "înregistrată",
    "județean",
    "consiliului",
    "ședința",
    "hotărârea",
    "primăria",
    "cetățenii",
    "răspunsul",
    "până",
    "mâine",
    "întâlnirea",
    "și",
    "în",
    "că",
    "să",
    "fără",
    "după",
    "către",
    "această",
    "petiția",
    "solicitarea",
    "dumneavoastră",
    "vă",
    "aducem",
    "cunoștință",
    "termenul",
    "legal",
    "zile",
    "lucrătoare",
    "anexă",
    "copie",
    "semnătura",
    "directorul",
    "serviciul",
    "juridic",
    "contabilitate",
    "resurse",
    "umane",
    "achiziții",
    "publice",
    "contractul",
    "încheiat",
    "părțile",
    "obligațiile",
    "plății",
    "facturii",
    "întârziere",
    "penalități",
    "notificare",
    "înștiințare",
    "decizia",
    "numirea",
    "funcția",
    "țară",
    "școala",
    "spitalul",
    "drumul",
    "lucrările",
    "recepția",
    "avizul",
    "autorizația",
    "construire",
    "teren",
    "proprietate",
    "cadastru",
    "extrasul",
    "carte",
    "funciară",
    "taxă",
    "impozit",
    "clădiri",
    "mașini",
    "înmatriculare",
    "poliția",
    "locală",
    "ordinea",
    "liniștea",
    "publică",
    "sesizarea",
    "reclamația",
    "cerere",
    "ajutor",
    "social",
    "alocație",
    "încălzire",
    "locuință",
    "închiriere",
    "vânzare",
    "cumpărare",
    "licitație",
    "ofertă",
    "câștigătoare",
    "întreprinderea",
    "asociația",
    "fundația",
    "biroul",
    "registratură",
    "arhivă",
    "dosarul",
    "pagini",
    "număr",
    "dată",
    "iar",
    "dar",
    "însă",
    "deci",
    "pentru",
    "prin",
    "despre",
    "asupra",
    "conform",
    "potrivit",
    "privind",
    "referitor",
    "mulțumim",
    "stimate",
    "doamnă",
    "domnule",
    "președinte",
    "vicepreședinte",
    "secretar",
    "general",
    "județului",
};

// Gives 7 to 14 words, picked evenly and with repeats. The closing mark, a comma about one time in
// five and otherwise a full stop, is joined to the last word, so it stands in the page's word list
// just as it is drawn.
QStringList Sentence(QRandomGenerator& random) {
    const int count = 7 + int(random.bounded(8));
    QStringList words;
    for (int i = 0; i < count; ++i)
        words << QString::fromUtf8(kWords[random.bounded(int(std::size(kWords)))]);
    words[0][0] = words[0][0].toUpper();
    words.last() += random.bounded(5) == 0 ? QStringLiteral(",") : QStringLiteral(".");
    return words;
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QGuiApplication, which picks its platform plugin when constructed; with
    // "offscreen" the pages can be drawn without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fputs("usage: bench_ocr_pages FOLDER PAGES [SEED]\n", stderr);
        return 2;
    }
    const QDir folder(args[1]);
    QDir().mkpath(folder.path());
    const int pages = args[2].toInt();
    // One generator serves all pages in turn, so the same seed and font give the same pages again,
    // and asking for more pages leaves the first ones as they were.
    QRandomGenerator random(args.size() > 3 ? args[3].toUInt() : 7u);

    // 210 by 297 mm at 300 dpi, with margins of one inch, which leaves 1,880 pixels for a line.
    const int dpi = 300, width = 2480, height = 3508, margin = dpi;
    QFont font(QStringLiteral("DejaVu Serif"));
    // 12 * 300 / 72 = 50 pixels. A size in pixels keeps the text at 12 pt of the page whatever
    // resolution the platform reports.
    font.setPixelSize(12 * dpi / 72);
    for (int page = 0; page < pages; ++page) {
        QImage image(width, height, QImage::Format_Grayscale8);
        image.fill(255);
        // Stored in the PNG as 11,811 dots per metre, from which a reader learns the 300 dpi.
        image.setDotsPerMeterX(int(dpi / 0.0254));
        image.setDotsPerMeterY(int(dpi / 0.0254));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::black);
        const QFontMetrics metrics(font);
        const int lineHeight = metrics.lineSpacing() * 5 / 4;
        QStringList truth;
        QString line;
        // drawText takes the baseline, so the ascent is added to put the top of the first line at
        // the margin.
        int y = margin + metrics.ascent();
        while (y + lineHeight < height - margin) {
            for (const QString& word : Sentence(random)) {
                const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
                // Words gather in line until the next one would pass the right margin; then the
                // line is drawn and that word opens the next.
                if (metrics.horizontalAdvance(longer) > width - 2 * margin) {
                    painter.drawText(margin, y, line);
                    y += lineHeight;
                    // The page is full and the word in hand will not be drawn. The line just drawn
                    // is cleared so that it isn't drawn again, and the break leaves before the
                    // word reaches truth; the rest of the sentence is dropped.
                    if (y + lineHeight >= height - margin) {
                        line.clear();
                        break;
                    }
                    line = word;
                } else {
                    line = longer;
                }
                // Only words placed on a line get here, which keeps the text file equal to what
                // the page shows.
                truth << word;
            }
        }
        if (!line.isEmpty())
            painter.drawText(margin, y, line);
        // Painting has to be finished before the image is saved.
        painter.end();
        // Numbered from 1 with three digits, page001 onwards, so names sort in page order up to
        // 999.
        const QString name = QStringLiteral("page%1").arg(page + 1, 3, 10, QLatin1Char('0'));
        QFile words(folder.filePath(name + QStringLiteral(".txt")));
        // The text file is opened only once the image is saved. The first failure ends the run
        // with code 1, and the pages already written stay.
        if (!image.save(folder.filePath(name + QStringLiteral(".png"))) || !words.open(QIODevice::WriteOnly) ||
            words.write(truth.join(QLatin1Char(' ')).toUtf8() + '\n') < 0) {
            std::fputs("cannot write the pages\n", stderr);
            return 1;
        }
    }
    return 0;
}
