#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

struct Folders;
namespace dbase {
class Query;
}

// The companion's commands. Each takes the words after its name, prints its result on stdout
// (UTF-8) and returns the exit code; a failure throws sc::Error, which main prints on stderr.
namespace tool {

int Setting(QStringList args);  // setting read|write ...
int Counter(QStringList args);  // counter read|next|set ...
int Table(QStringList args);    // table create|upgrade|pack|info|dump ...
int Generate(QStringList args); // generate DATA_DIR --rows N ...
int Query(QStringList args);    // query DATA_DIR ...
int Archive(QStringList args);  // archive pack|unpack|verify ...
int Template(QStringList args); // template write OUT.xls
int List(QStringList args);     // list DATA_DIR OUT.xls ...
int Export(QStringList args);   // export DATA_DIR OUT.csv|OUT.xlsx ...
int PrintPdf(QStringList args); // print DATA_DIR OUT.pdf ...
int Remote(QStringList args);   // remote send|list|get|delete ...
int Journal(QStringList args);  // journal DATA_DIR [--id N] [--from DATE] [--to DATE]
int Stats(QStringList args);    // stats DATA_DIR [period] [--mode N] [--type N]
int Import(QStringList args);   // import DATA_DIR IN --map FILE [--dry-run]
int ScanText(QStringList args); // scan-text DATA_DIR [--workers N] [--scans DIR]

void Print(const QString& line); // one line on stdout
void Warn(const QString& line);  // one line on stderr; the command goes on
[[noreturn]] void Usage(const QString& synopsis);

// The folders of a data folder given on the command line: program, data and local data are all
// that folder.
Folders FoldersOf(const QString& dataDir);
// The value of an option; fails with the option's name on a text that is not one.
QDate ParseDate(const QString& text, const QString& option);
qint64 ParseInt(const QString& text, const QString& option, qint64 min);

// Option parsing over the words of one command: "--name value" pairs and "--flag" switches.
class Options {
public:
    explicit Options(QStringList args) : m_args(std::move(args)) {}
    QString TakeValue(const QString& name, const QString& fallback = QString()); // removes "--name value"
    bool TakeFlag(const QString& name);                                          // removes "--name"
    QString TakePositional(const QString& what);                                 // next plain word, or fails
    void ExpectEnd();                                                            // fails on leftovers
    bool Has(const QString& name) const { return m_args.contains(name); }

private:
    QStringList m_args;
};

// The rows of the listing commands: "--from DATE" (the first of this year), "--to DATE" (today)
// and "--mode 0|1|2", in the order of date and number.
struct ListingFilter {
    QDate from;
    QDate to;
    int mode = 0;
};
ListingFilter TakeListingFilter(Options& options);
dbase::Query ListingQuery(const ListingFilter& filter);
// The types list of a data folder, read as the program reads it; none when it cannot be read.
QStringList TypesList(const QString& dataDir);

} // namespace tool
