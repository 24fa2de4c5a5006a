/*
 * Checks a sheet's rows against the register and appends those that pass, or only counts them on a
 * dry run. Import turns the mapping into cell positions, loads the registrations already held into
 * a map keyed by year, group and number, then has ReadRow turn each sheet row into register values
 * or a list of reasons. Accepted rows join the same map, which is how repeats inside the sheet are
 * found and how the number counters later learn their largest number. The register is read,
 * checked and written inside one write section, so its steps must stay in that order.
 */
#include "store/ImportRegister.h"

#include "core/Settings.h"
#include "platform/base/CodePage.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/dbase/Engine.h"
#include "platform/dbase/Table.h"
#include "store/AdminSettings.h"
#include "store/Registrations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QSaveFile>

#include <cmath>
#include <map>

namespace importing {

namespace {

// The caption is kept as its untranslated source string, because this table is built once while
// the language is known only at run time; Caption and GuessMapping translate it when they use it.
struct Target {
    QString column;
    const char* caption;
};

// ReadMapping accepts only the columns listed here. A new column needs a row in this table to be
// matched, and code in ReadRow to be read and checked.
const Target kTargets[] = {
    {regis::NR, QT_TRANSLATE_NOOP("import", "Nr.")},
    {regis::DINDATA, QT_TRANSLATE_NOOP("import", "Din data")},
    {regis::MODINR, QT_TRANSLATE_NOOP("import", "Mod")},
    {regis::FELINR, QT_TRANSLATE_NOOP("import", "Felul")},
    {regis::TIPUL, QT_TRANSLATE_NOOP("import", "Tipul")},
    {regis::PARTENER, QT_TRANSLATE_NOOP("import", "Emitent")},
    {regis::DESTINATAR, QT_TRANSLATE_NOOP("import", "Destinatar")},
    {regis::CONTINUT, QT_TRANSLATE_NOOP("import", "Continut")},
    {regis::NRPAG, QT_TRANSLATE_NOOP("import", "Numar pagini")},
    {regis::COMPART, QT_TRANSLATE_NOOP("import", "Compartiment")},
    {regis::LIN1, QT_TRANSLATE_NOOP("import", "Repartizat")},
    {regis::LIN2, QT_TRANSLATE_NOOP("import", "Nr. inreg. emitent")},
    {regis::DATASCAD, QT_TRANSLATE_NOOP("import", "Scadenta")},
    {regis::DATARASP, QT_TRANSLATE_NOOP("import", "Raspuns")},
    {regis::DATASOLUT, QT_TRANSLATE_NOOP("import", "Solutionare")},
    {regis::LUCRARE, QT_TRANSLATE_NOOP("import", "Mod de rezolvare")},
};

// Lower case without diacritics, for matching words and heads.
QString Folded(const QString& text) {
    // Form D splits a letter from its mark, so dropping the non-spacing marks leaves the base
    // letter. The comma and the cedilla forms of "ș" both end as "s", and "Ieșiri" in either
    // spelling becomes "iesiri".
    const QString decomposed = text.trimmed().toLower().normalized(QString::NormalizationForm_D);
    QString out;
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out;
}

// The text as the table gives it back: code page 1250, comma-below letters as cedillas.
QString Stored(const QString& text) {
    // The round trip makes a sheet value comparable with one read from the table. Without it a
    // comma-below letter would differ from the cedilla the register gives back, and a row already
    // held would be refused as another registration with the same number.
    return codepage::Decode1250(codepage::Encode1250(text.trimmed()));
}

// Gives an invalid date for text it cannot read; the caller decides whether that is an error.
QDate ParseDate(const QString& text) {
    const QString t = text.trimmed();
    // The day stands before the month in the dotted and slashed forms, so "03/04/2024" is 3 April.
    for (const char* format : {"dd.MM.yyyy", "d.M.yyyy", "yyyy-MM-dd", "dd/MM/yyyy", "d/M/yyyy", "yyyy-MM-ddTHH:mm:ss",
                               "yyyy-MM-dd HH:mm:ss"}) {
        const QDate d = QDate::fromString(t, QLatin1String(format));
        if (d.isValid())
            return d;
    }
    // A spreadsheet's date cell: days since 30 December 1899, perhaps with the time of day.
    bool ok = false;
    const double serial = QLocale::c().toDouble(t, &ok);
    // The upper bound is one past the day number of 31 December 9999. "45292.75" is floored to
    // 45292, which is 1 January 2024; the time of day is dropped.
    if (ok && serial >= 1 && serial < 2958466)
        return dates::FromDayNumber(qint64(std::floor(serial)));
    return QDate();
}

// On failure *value is left as the caller set it. "12.0" counts as whole and gives 12.
bool ParseWhole(const QString& text, qint64* value) {
    bool ok = false;
    const double d = QLocale::c().toDouble(text.trimmed(), &ok);
    // The floor test turns away fractions and NaN. The bound turns away infinity and stays within
    // the range where a double holds whole numbers exactly, so the cast loses nothing and cannot
    // overflow.
    if (!ok || d != std::floor(d) || std::fabs(d) > 1e15)
        return false;
    *value = qint64(d);
    return true;
}

// A code by its number or by its word in `names` (position = code), diacritics and case ignored.
int ParseCode(const QString& text, const QStringList& names, const QStringList& extra = {}) {
    qint64 n = 0;
    // Numeric text is settled here and never tried as a word. Position 0 of the names is no code:
    // with three entries, "1" and "2" are accepted and "3" gives 0.
    if (ParseWhole(text, &n))
        return n >= 1 && n < names.size() ? int(n) : 0;
    const QString f = Folded(text);
    for (int i = 1; i < names.size(); ++i)
        if (Folded(names[i]) == f)
            return i;
    // An entry of `extra` holds further words for one code, separated by "|", and has no
    // placeholder in front, hence i + 1. "IN" folds to "in", is found in entry 0 of the mode words
    // and gives code 1.
    for (int i = 0; i < extra.size(); ++i)
        if (!extra[i].isEmpty() && Folded(extra[i]).split(QLatin1Char('|')).contains(f))
            return i + 1;
    return 0;
}

// Where numbers must differ: all registrations of a year in the single register, each mode's
// apart with separate registers or the cumulative option (as regis::NumberTaken counts them).
struct NumberKey {
    int year;
    // 0 in the single register, otherwise the mode's code, as GroupOf gives it.
    int group;
    qint64 nr;
    // All three fields must take part: std::map treats two keys as equal when neither comes before
    // the other, and a field left out would make different numbers clash.
    bool operator<(const NumberKey& o) const { return std::tie(year, group, nr) < std::tie(o.year, o.group, o.nr); }
};

// In the single register an incoming and an outgoing number 15 of 2024 both become {2024, 0, 15}
// and clash. Otherwise they are {2024, 1, 15} and {2024, 2, 15} and stand side by side.
int GroupOf(NumberingMode mode, int modInr) {
    return mode == NumberingMode::Single ? 0 : modInr;
}

// What is compared to tell a registration already held from a different one under the same number.
struct Known {
    QDate date;
    QString issuer;
    QString content;
    int row = 0; // the file's row, 0 for one of the register
};

// The rows read and checked, told to the progress now and then; false once the person gave up.
class Steps {
public:
    // One object serves both the pass over the register and the pass over the sheet, so the total
    // has to be the sum of the two.
    Steps(ImportProgress* progress, qint64 total) : m_progress(progress), m_total(total) {}
    bool Next() {
        ++m_done;
        // With 250 steps the progress is told at 100, 200 and 250. It is asked about giving up
        // only then, so a request can wait up to 100 steps to be noticed.
        if (m_progress && (m_done % kStep == 0 || m_done == m_total)) {
            m_progress->Checked(m_done, m_total);
            // Once set, the flag stays set, so a stop in the first loop also ends the second one
            // at its first step.
            m_stopped = m_stopped || m_progress->Cancelled();
        }
        return !m_stopped;
    }
    // Asked once more before the write: true when it may begin.
    bool MayWrite() {
        // Asks afresh instead of relying on the last report, because once the write begins the
        // import no longer looks for a request to stop.
        m_stopped = m_stopped || (m_progress && m_progress->Cancelled());
        return !m_stopped;
    }
    bool Stopped() const { return m_stopped; }

private:
    static constexpr qint64 kStep = 100;
    ImportProgress* m_progress;
    qint64 m_total;
    qint64 m_done = 0;
    bool m_stopped = false;
};

// An unknown column has width 0, which makes ReadRow refuse any text for it.
int WidthOf(const QString& column) {
    for (const dbase::ColumnDef& c : regis::Columns())
        if (c.name == column)
            return c.length;
    return 0;
}

} // namespace

QStringList TargetColumns() {
    QStringList columns;
    for (const Target& t : kTargets)
        columns << t.column;
    return columns;
}

// A column outside the table is shown by its own name, so a message still has something to call
// it.
QString Caption(const QString& column) {
    for (const Target& t : kTargets)
        if (t.column == column)
            return QCoreApplication::translate("import", t.caption);
    return column;
}

// When a column is given twice, the later line replaces the earlier. A line with nothing after "="
// gives an empty head, which Import passes over.
Mapping ReadMapping(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw sc::Error(QCoreApplication::translate("import", "%1: potrivirea coloanelor nu poate fi citita (%2)")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
    Mapping mapping;
    const QStringList columns = TargetColumns();
    // At most 1 MiB is read. Splitting at the line feed leaves a carriage return on the lines of a
    // Windows file; the trimming below removes it.
    for (const QString& line : QString::fromUtf8(file.read(1 << 20)).split(QLatin1Char('\n'))) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString column = line.left(eq).trimmed().toUpper();
        // Without "=", eq is -1 and left(-1) gives the whole line. A line holding just "NR" would
        // then look like a known column, so the sign of eq is tested too.
        if (eq < 0 || !columns.contains(column))
            throw sc::Error(
                QCoreApplication::translate("import", "%1: randul '%2' nu potriveste o coloana a registrului")
                    .arg(QDir::toNativeSeparators(path), line.trimmed()));
        // Only the first "=" divides the line, so a head may contain the sign itself: "NR=Nr = 1"
        // keeps the head "Nr = 1".
        mapping.insert(column, line.mid(eq + 1).trimmed());
    }
    return mapping;
}

void WriteMapping(const QString& path, const Mapping& mapping) {
    // QSaveFile puts the new contents in place only at commit, so a write that fails leaves the
    // earlier mapping whole.
    QSaveFile file(path);
    QByteArray bytes;
    for (auto it = mapping.begin(); it != mapping.end(); ++it)
        if (!it.value().isEmpty())
            bytes += (it.key() + QLatin1Char('=') + it.value() + QLatin1Char('\n')).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw sc::Error(QCoreApplication::translate("import", "%1: potrivirea coloanelor nu poate fi scrisa (%2)")
                            .arg(QDir::toNativeSeparators(path), file.errorString()));
}

// The first head that fits a column is taken, and a column that no head fits is left out of the
// result.
Mapping GuessMapping(const QStringList& heads) {
    Mapping mapping;
    for (const Target& t : kTargets)
        for (const QString& head : heads) {
            const QString f = Folded(head);
            // The source caption is tried beside the translated one, so a sheet headed with the
            // source words is still matched when the program runs in a translation.
            if (f == Folded(t.column) || f == Folded(QCoreApplication::translate("import", t.caption)) ||
                f == Folded(QString::fromLatin1(t.caption))) {
                mapping.insert(t.column, head);
                break;
            }
        }
    return mapping;
}

namespace {

using Cells = QHash<QString, int>; // register column -> the cell of a row that fills it

// A row may be shorter than the heads, since the readers do not pad it; a cell past its end reads
// as blank, like a column that was not matched.
QString CellText(const Cells& cells, const QStringList& row, const QString& column) {
    const auto it = cells.constFind(column);
    return it == cells.constEnd() || *it >= row.size() ? QString() : row[*it].trimmed();
}

// The values of one row of the file, as the register stores them; `why` gets what is wrong with it.
QVariantMap ReadRow(const Cells& cells, const QStringList& row, const QStringList& types, QStringList* why) {
    // Entry 0 serves mode 1 and entry 1 mode 2. The words are written already folded, because
    // ParseCode looks a folded word up among them.
    static const QStringList modeWords{QStringLiteral("i|in|intrari|incoming"),
                                       QStringLiteral("e|out|iesiri|outgoing")};
    auto text = [&](const QString& column) { return CellText(cells, row, column); };
    qint64 nr = 0;
    const QString nrText = text(regis::NR);
    // A reason does not end the reading: the rest of the row is still checked, so that its refusal
    // lists everything wrong with it. The values returned with a reason are incomplete and Import
    // does not use them.
    if (!ParseWhole(nrText, &nr) || nr < 1)
        *why << QCoreApplication::translate("import", "numarul '%1' nu este un numar").arg(nrText);
    const QString dateText = text(regis::DINDATA);
    const QDate date = ParseDate(dateText);
    if (!date.isValid())
        *why << QCoreApplication::translate("import", "data '%1' nu este o data").arg(dateText);
    const QString modeText = text(regis::MODINR);
    const int modInr = ParseCode(modeText, regis::ModeNames(), modeWords);
    if (modInr == 0)
        *why << QCoreApplication::translate("import", "modul '%1' nu poate fi citit").arg(modeText);
    // Tested on the stored form, because that is what would end up in the register.
    if (Stored(text(regis::PARTENER)).isEmpty())
        *why << QCoreApplication::translate("import", "lipseste emitentul");
    int felInr = 1;
    // A blank kind stands for code 1. The assignment inside the condition keeps the code and tests
    // it at once, 0 meaning that it could not be read; the type below works the same way.
    if (const QString t = text(regis::FELINR); !t.isEmpty() && !(felInr = ParseCode(t, regis::KindNames())))
        *why << QCoreApplication::translate("import", "felul '%1' nu poate fi citit").arg(t);
    int tipul = 1;
    if (const QString t = text(regis::TIPUL); !t.isEmpty() && !(tipul = ParseCode(t, types)))
        *why << QCoreApplication::translate("import", "tipul '%1' nu este in lista tipurilor").arg(t);
    qint64 nrPag = 1;
    // Blank means one page. Zero pages are accepted, and the upper bound is six digits.
    if (const QString t = text(regis::NRPAG); !t.isEmpty() && (!ParseWhole(t, &nrPag) || nrPag < 0 || nrPag > 999999))
        *why << QCoreApplication::translate("import", "numarul de pagini '%1' nu este un numar").arg(t);
    QVariantMap values{{regis::NR, nr},
                       {regis::DINDATA, date},
                       {regis::MODINR, qint64(modInr)},
                       {regis::FELINR, qint64(felInr)},
                       {regis::TIPUL, qint64(tipul)},
                       {regis::NRPAG, nrPag},
                       {regis::EXTENSIE, QString()}};
    // A deadline or a resolution date given sets its flag.
    const std::pair<QString, QString> dated[] = {
        {regis::DATASCAD, regis::CUSCAD}, {regis::DATARASP, regis::CURASP}, {regis::DATASOLUT, regis::SOLUT}};
    for (const auto& [column, flag] : dated) {
        // A blank date is no error: it stores a null value and the flag "N". A text that cannot be
        // read as a date is a reason for refusal.
        const QString t = text(column);
        const QDate d = t.isEmpty() ? QDate() : ParseDate(t);
        if (!t.isEmpty() && !d.isValid())
            *why << QCoreApplication::translate("import", "%1 '%2' nu este o data").arg(Caption(column), t);
        values.insert(column, d.isValid() ? QVariant(d) : QVariant());
        values.insert(flag, d.isValid() ? QStringLiteral("D") : QStringLiteral("N"));
    }
    for (const QString& column : {regis::PARTENER, regis::DESTINATAR, regis::CONTINUT, regis::COMPART, regis::LIN1,
                                  regis::LIN2, regis::LUCRARE}) {
        // The width is measured after the round trip through the code page, on the text that is
        // really written. A text that is too long is refused, not cut.
        const QString t = Stored(text(column));
        if (t.size() > WidthOf(column))
            *why << QCoreApplication::translate("import", "%1 are mai mult de %2 de caractere")
                        .arg(Caption(column), QString::number(WidthOf(column)));
        values.insert(column, t);
    }
    return values;
}

// The registrations the register holds, by number key; the latest year of each counter's register.
qint64 ReadKnown(const dbase::Table& table, quint32 count, NumberingMode mode, std::map<NumberKey, Known>* known,
                 std::map<QString, int>* latestYear, Steps& steps) {
    // The columns are looked up before the loop, so a register lacking one of them stops the
    // import before a record is read.
    const int fId = table.FieldIndexOrThrow(regis::IDREGIS), fNr = table.FieldIndexOrThrow(regis::NR),
              fDate = table.FieldIndexOrThrow(regis::DINDATA), fMode = table.FieldIndexOrThrow(regis::MODINR),
              fIssuer = table.FieldIndexOrThrow(regis::PARTENER), fContent = table.FieldIndexOrThrow(regis::CONTINUT);
    qint64 largestId = 0;
    for (quint32 r = 0; r < count && steps.Next(); ++r) {
        bool deleted = false;
        const QVariantList v = table.ReadRecord(r, &deleted);
        if (deleted)
            continue;
        // Taken before the date is tested: a record without a valid date still keeps its
        // identifier from being given out again, though its number takes no part in the checks.
        largestId = std::max(largestId, v[fId].toLongLong());
        const QDate date = v[fDate].toDate();
        if (!date.isValid())
            continue;
        // Row 0 in the entry marks it as the register's own. If two records share a key, the later
        // one replaces the earlier.
        const int modInr = int(v[fMode].toLongLong());
        (*known)[{date.year(), GroupOf(mode, modInr), v[fNr].toLongLong()}] = {date, v[fIssuer].toString(),
                                                                               v[fContent].toString(), 0};
        int& latest = (*latestYear)[regis::CounterKey(mode, modInr)];
        latest = std::max(latest, date.year());
    }
    // After a stop this covers only part of the register; Import then returns without using it.
    return largestId;
}

// Each number counter past the largest number of its register in the latest year imported; a
// counter already numbering a later year than any imported is left as it is.
void SetNumberCounters(const SettingsFiles& settings, NumberingMode mode, const QList<QVariantMap>& rows,
                       const std::map<NumberKey, Known>& known, const std::map<QString, int>& latestYear) {
    std::map<QString, int> imported; // counter -> latest year imported
    for (const QVariantMap& values : rows) {
        int& year = imported[regis::CounterKey(mode, int(values.value(regis::MODINR).toLongLong()))];
        year = std::max(year, values.value(regis::DINDATA).toDate().year());
    }
    for (const auto& [key, year] : imported) {
        const auto latest = latestYear.find(key);
        // latestYear holds what the register had before the import. If it already reached 2025 and
        // the sheet ends in 2024, the counter is numbering 2025 and must not be moved by the
        // numbers of an older year.
        if (latest != latestYear.end() && latest->second > year)
            continue;
        qint64 largest = 0;
        // `known` holds the accepted rows as well as the register's, so the largest number covers
        // both. Group 0, the single register, has no mode of its own, so mode 1 is passed to
        // CounterKey for it.
        for (const auto& [k, v] : known)
            if (k.year == year && regis::CounterKey(mode, k.group ? k.group : 1) == key)
                largest = std::max(largest, k.nr);
        // The counter holds the next number to give and is only ever raised: with a largest number
        // of 57, a counter at 41 becomes 58 and one at 60 stays.
        if (regis::CounterNumber(settings.ReadCounter(key)) <= largest)
            settings.SetCounter(key, QString::number(largest + 1));
    }
}

} // namespace

Report Import(const QString& dataFolder, const SettingsFiles& settings, const Sheet& sheet, const Mapping& mapping,
              bool dryRun, const journal::Author& author, dbase::Engine* engine, ImportProgress* progress) {
    Cells cells;
    for (auto it = mapping.begin(); it != mapping.end(); ++it) {
        if (it.value().isEmpty())
            continue;
        // The head has to match exactly; if two columns of the file have the same head, the first
        // is used.
        const int index = int(sheet.heads.indexOf(it.value()));
        if (index < 0)
            throw sc::Error(QCoreApplication::translate("import", "Fisierul nu are coloana '%1' (potrivita cu %2)")
                                .arg(it.value(), Caption(it.key())));
        cells.insert(it.key(), index);
    }
    // ReadRow refuses a row in which one of these four is blank, so without their columns no row
    // could pass. The other columns may be left unmatched.
    for (const QString& needed : {regis::NR, regis::DINDATA, regis::MODINR, regis::PARTENER})
        if (!cells.contains(needed))
            throw sc::Error(
                QCoreApplication::translate("import", "Alegeti coloana fisierului pentru %1").arg(Caption(needed)));

    const NumberingMode mode = regis::ReadNumberingMode(settings);
    QStringList types;
    admin::ReadTypes(admin::TypesPath(dataFolder), &types);
    // The blank entry takes position 0, so the first type listed has code 1, as ParseCode counts.
    types.prepend(QString());

    const QString tablePath = regis::TablePath(dataFolder);
    const auto table = engine ? engine->Open(tablePath) : dbase::Table::Open(tablePath);
    // The checks and the write are one step: no other station changes the register in between.
    dbase::Table::WriteSection section(table);
    std::map<NumberKey, Known> known;
    std::map<QString, int> latestYear;
    // Refreshed inside the write section, so the count includes what other stations have added and
    // stays true until the append.
    const quint32 count = table->Refresh();
    Steps steps(progress, qint64(count) + sheet.rows.size());
    const qint64 largestId = ReadKnown(*table, count, mode, &known, &latestYear, steps);

    Report report;
    QList<QVariantMap> rows;
    for (int i = 0; i < sheet.rows.size() && steps.Next(); ++i) {
        const QStringList& row = sheet.rows[i];
        // i starts at 0 and the heads are row 1, so the first row of data is row 2.
        const int rowNumber = i + 2;
        // A blank row between others is passed over: it is neither added nor refused.
        if (row.join(QString()).trimmed().isEmpty())
            continue;
        QStringList why;
        const QVariantMap values = ReadRow(cells, row, types, &why);
        if (why.isEmpty()) {
            const qint64 nr = values.value(regis::NR).toLongLong();
            const QDate date = values.value(regis::DINDATA).toDate();
            const QString issuer = values.value(regis::PARTENER).toString();
            const QString content = values.value(regis::CONTINUT).toString();
            const NumberKey key{date.year(), GroupOf(mode, int(values.value(regis::MODINR).toLongLong())), nr};
            const auto found = known.find(key);
            // A free number is taken by this row at once, so a later row with the same number is
            // refused and told which row has it, even when the two are identical. A match with the
            // register counts as present only if date, issuer and content agree; if one differs,
            // the row is refused.
            if (found == known.end()) {
                known[key] = {date, issuer, content, rowNumber};
            } else if (found->second.row == 0 && found->second.date == date && found->second.issuer == issuer &&
                       found->second.content == content) {
                ++report.present;
                continue;
            } else {
                why << (found->second.row == 0
                            ? QCoreApplication::translate("import", "numarul %1 exista deja in anul %2")
                                  .arg(QString::number(nr), QString::number(date.year()))
                            : QCoreApplication::translate("import", "numarul %1 din anul %2 apare si in randul %3")
                                  .arg(QString::number(nr), QString::number(date.year()),
                                       QString::number(found->second.row)));
            }
        }
        if (!why.isEmpty())
            report.refused.append({rowNumber, why.join(QStringLiteral("; "))});
        else
            rows << values;
    }
    // MayWrite is asked only when a write would follow. A stopped run gives an empty report,
    // because counts from a check cut short would mislead.
    if (steps.Stopped() || (!dryRun && !rows.isEmpty() && !steps.MayWrite()))
        return Report{{}, 0, 0, true};
    report.added = int(rows.size());
    if (dryRun || rows.isEmpty())
        return report;
    if (progress)
        progress->Writing();

    // Identifiers from INDEX/IDREGIS, and never below one the register holds.
    const qint64 firstId = std::max(regis::CounterNumber(settings.ReadCounter(regis::IDREGIS)), largestId + 1);
    QList<journal::Pending> pending;
    for (int i = 0; i < rows.size(); ++i) {
        // The identifier goes in before the snapshot is taken, so the journal's values carry it
        // too.
        rows[i].insert(regis::IDREGIS, firstId + i);
        QList<journal::Change> changes = journal::Snapshot(rows[i], false);
        if (!sheet.source.isEmpty())
            changes.append({QStringLiteral("IMPORT"), QString(), sheet.source.left(100)});
        pending.append({firstId + i, journal::Operation::Add, changes});
    }
    // The journal's rows before the change they record, as every writer of the register does; the
    // rows' record count is written after them, so a stop leaves the register as it was.
    journal::RecordMany(table, author, pending);
    table->AppendMany(rows);
    // The counters follow the append. If the work ends between the two, the next import still
    // starts past the largest identifier in the register, because firstId looks at both.
    settings.SetCounter(regis::IDREGIS, QString::number(firstId + rows.size()));
    SetNumberCounters(settings, mode, rows, known, latestYear);
    return report;
}

} // namespace importing
