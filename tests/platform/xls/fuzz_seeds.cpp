// Writes seed inputs for fuzz_xls into a folder: the built-in template, and templates of a few
// megabytes (thousands of filled rows; a string table continued over many records), so that the
// fuzzer starts from, and mutates, inputs of the size a real template can reach.
#include "platform/base/Error.h"
#include "platform/xls/Workbook.h"
#include "resources/ListingTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fputs("usage: fuzz_xls_seeds SEEDS_DIR\n", stderr);
        return 1;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.path()))
        return 1;
    try {
        QFile plain(dir.filePath(QStringLiteral("template.xls")));
        if (!plain.open(QIODevice::WriteOnly) || plain.write(resources::ListingTemplateBytes()) < 0)
            return 1;

        xls::Workbook rows = xls::Workbook::FromBytes(resources::ListingTemplateBytes());
        rows.SheetAt(1).InsertRowCopies(8, 8, 20000);
        rows.Save(dir.filePath(QStringLiteral("rows.xls")));

        xls::Workbook strings = xls::Workbook::FromBytes(resources::ListingTemplateBytes());
        xls::Sheet sheet = strings.SheetAt(1);
        for (int r = 9; r < 30000; ++r)
            for (int c = 1; c <= 4; ++c)
                sheet.WriteText(r, c, QStringLiteral("text %1 \u0163 %2").arg(r).arg(c));
        strings.Save(dir.filePath(QStringLiteral("strings.xls")));
    } catch (const sc::Error& e) {
        std::fprintf(stderr, "fuzz_xls_seeds: %s\n", qPrintable(e.Message()));
        return 1;
    }
    return 0;
}
