// scriptorelia-tool: the command-line companion for administrators and benchmarks. It runs the
// program's own code on tables, settings, archives and listings.
#include "tools/scriptorelia-tool/ToolCommon.h"

#include "core/Translators.h"
#include "platform/base/Error.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

//: The command and option names and the upper-case argument names stay as they are.
static const char* const kUsage = QT_TRANSLATE_NOOP(
    "tool", "usage: scriptorelia-tool COMMAND ...\n"
            "  setting read DATA_DIR SECTION KEY | setting write DATA_DIR SECTION KEY VALUE\n"
            "  counter read|next DATA_DIR KEY | counter set DATA_DIR KEY VALUE\n"
            "  table create|upgrade DATA_DIR | table pack|info|dump FILE\n"
            "  generate DATA_DIR --rows N [--seed S] [--years Y] [--append]\n"
            "  query DATA_DIR [criteria] [--document-text TEXT] [--overdue] [--today DATE] [--order COLUMN [--desc]]\n"
            "      [--count | --ids]\n"
            "  scan-text DATA_DIR [--workers N] [--scans DIR]\n"
            "  archive pack DATA_DIR OUT.scf | archive unpack IN.scf DIR | archive verify IN.scf\n"
            "  template write OUT.xls\n"
            "  list DATA_DIR OUT.xls [--from DATE] [--to DATE] [--mode 0|1|2]\n"
            "  export DATA_DIR OUT.csv|OUT.xlsx [--from DATE] [--to DATE] [--mode 0|1|2]\n"
            "  print DATA_DIR OUT.pdf [--from DATE] [--to DATE] [--mode 0|1|2]\n"
            "  remote send DATA_DIR ARCHIVE.scf [--note TEXT] | remote list DATA_DIR\n"
            "  remote get DATA_DIR ID OUT.scf | remote delete DATA_DIR ID\n"
            "      [--email ADDRESS] [--password-stdin]\n"
            "  journal DATA_DIR [--id N] [--from DATE] [--to DATE]\n"
            "  stats DATA_DIR [--year Y | --month YYYY-MM | --from DATE --to DATE] [--mode N] [--type N]\n"
            "      [--today DATE] [--xls OUT.xls]\n"
            "  import DATA_DIR IN.xls|IN.xlsx|IN.csv --map FILE [--dry-run]\n"
            "  --version\n");

// The kind of application object is chosen from the raw argv, because that object must exist
// before Qt can supply the argument list. The exit status is the handler's return value, 0 for a
// lone --version, and 1 for a missing or unknown command or a caught exception.
int main(int argc, char** argv) {
    // Pages are painted with the fonts of a GUI application; the tool shows no window, so it
    // needs no display either.
    const bool painting = argc > 1 && std::strcmp(argv[1], "print") == 0;
    // Qt reads this variable while the QGuiApplication is being constructed, so it has to be set
    // before that. An empty value counts as unset; a platform the caller has named is kept.
    if (painting && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt keeps a reference to argc and uses argv for as long as the application lives; both are
    // main's own parameters, so they outlast it.
    std::unique_ptr<QCoreApplication> app =
        painting ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    translations::Install(*app, translations::RequestedLanguages());
    QStringList args = app->arguments().mid(1);
    if (args.isEmpty()) {
        // kUsage is only marked for translation where it is defined; the lookup happens here, so
        // the context "tool" must match the one in the marker.
        std::fputs(QCoreApplication::translate("tool", kUsage).toUtf8().constData(), stderr);
        return 1;
    }
    // Removing the command leaves the handler only what follows it: "counter next DIR KEY" reaches
    // tool::Counter as next, DIR, KEY. The empty check above must come first, since takeFirst
    // needs a non-empty list.
    const QString command = args.takeFirst();
    // Accepted only on its own; with further arguments it matches no command below and ends in the
    // usage text with status 1.
    if (command == QLatin1String("--version") && args.isEmpty()) {
        std::fputs("scriptorelia-tool " SC_PACKAGE_VERSION "\n", stdout);
        return 0;
    }
    try {
        if (command == QLatin1String("setting"))
            return tool::Setting(args);
        if (command == QLatin1String("counter"))
            return tool::Counter(args);
        if (command == QLatin1String("table"))
            return tool::Table(args);
        if (command == QLatin1String("generate"))
            return tool::Generate(args);
        if (command == QLatin1String("query"))
            return tool::Query(args);
        if (command == QLatin1String("scan-text"))
            return tool::ScanText(args);
        if (command == QLatin1String("archive"))
            return tool::Archive(args);
        if (command == QLatin1String("template"))
            return tool::Template(args);
        if (command == QLatin1String("list"))
            return tool::List(args);
        if (command == QLatin1String("export"))
            return tool::Export(args);
        // This word must stay the same as the one compared with argv[1] above, or the handler
        // would run without the QGuiApplication its fonts need.
        if (command == QLatin1String("print"))
            return tool::PrintPdf(args);
        if (command == QLatin1String("remote"))
            return tool::Remote(args);
        if (command == QLatin1String("journal"))
            return tool::Journal(args);
        if (command == QLatin1String("stats"))
            return tool::Stats(args);
        if (command == QLatin1String("import"))
            return tool::Import(args);
        std::fputs(QCoreApplication::translate("tool", kUsage).toUtf8().constData(), stderr);
        return 1;
    } catch (const std::exception& e) {
        // The message is passed as an argument, not as the format, so a percent sign in it is
        // printed literally.
        std::fprintf(stderr, "scriptorelia-tool: %s\n", e.what());
        return 1;
    }
}
