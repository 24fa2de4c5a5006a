// The companion's generator of synthetic registers: registrations with Romanian names, places
// and subjects, spread over years in date order, or added one by one as the register adds them.
#include "tools/scriptorelia-tool/ToolCommon.h"

#include "core/Folders.h"
#include "core/Settings.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"
#include "platform/dbase/Table.h"
#include "store/AddRegistration.h"
#include "store/Registrations.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <random>

namespace tool {

namespace {

const char* const kLocalities[] = {"ARAD",         "BRAŞOV",         "IAŞI",       "TIMIŞOARA", "CLUJ-NAPOCA",
                                   "PLOIEŞTI",     "TÂRGU MUREŞ",    "BÂRLAD",     "CONSTANŢA", "SUCEAVA",
                                   "PIATRA NEAMŢ", "RÂMNICU VÂLCEA", "BUZĂU",      "FĂGĂRAŞ",   "ŞIMLEU SILVANIEI",
                                   "GALAŢI",       "BRĂILA",         "TÂRGOVIŞTE", "ORĂŞTIE",   "CÂMPULUNG",
                                   "MĂGURELE",     "ŢĂNDĂREI",       "BOTOŞANI",   "DEVA",      "ORADEA",
                                   "SIBIU",        "ALBA IULIA",     "VASLUI",     "FOCŞANI",   "SLATINA"};
const char* const kBodies[] = {"PRIMĂRIA",
                               "CONSILIUL LOCAL",
                               "DIRECŢIA DE ASISTENŢĂ SOCIALĂ",
                               "INSPECTORATUL ŞCOLAR",
                               "ŞCOALA GIMNAZIALĂ NR. 2",
                               "SPITALUL JUDEŢEAN",
                               "POLIŢIA LOCALĂ",
                               "ADMINISTRAŢIA FINANŢELOR PUBLICE",
                               "CASA DE ASIGURĂRI DE SĂNĂTATE",
                               "OFICIUL DE CADASTRU",
                               "AGENŢIA PENTRU PROTECŢIA MEDIULUI",
                               "TRIBUNALUL",
                               "JUDECĂTORIA",
                               "PREFECTURA"};
const char* const kCompanyWords[] = {"ALFA",           "TRANSILVANIA", "CARPAŢI",      "DUNĂREA",
                                     "MOLDOVA",        "ŞTEFĂNIŢĂ",    "ÎMPLINIREA",   "CONSTRUCŢII",
                                     "AGROZOOTEHNICA", "MEDIFARM",     "ELECTROMUREŞ", "TEHNOVEST",
                                     "GRĂDINARUL",     "CĂRĂMIDA",     "ŢESĂTORIA",    "BUCOVINA"};
const char* const kSurnames[] = {"POPESCU",    "IONESCU",    "POPA",    "RUSU",    "STOICA", "MUREŞAN",
                                 "DUMITRESCU", "CONSTANTIN", "ŞERBAN",  "ŢURCANU", "BĂLAN",  "NEAGU",
                                 "MĂRGINEANU", "STĂNESCU",   "CÂRSTEA", "OPREA"};
const char* const kFirstNames[] = {"ION",   "MARIA",     "ELENA",  "GHEORGHE", "ŞTEFAN", "IOANA",  "ANDREI", "MIHAELA",
                                   "TUDOR", "ALEXANDRA", "RĂZVAN", "CĂTĂLINA", "DĂNUŢ",  "FLORIN", "ANCA",   "COSTEL"};
const char* const kSubjects[] = {
    "eliberarea certificatului de urbanism", "autorizaţia de construire",       "plata impozitului pe clădiri",
    "repartizarea locuinţei sociale",        "reabilitarea reţelei de apă",     "sesizarea privind iluminatul public",
    "situaţia şcolară a elevilor",           "înscrierea în registrul agricol", "acordarea ajutorului de încălzire",
    "recepţia lucrărilor de asfaltare",      "transmiterea datelor statistice", "programul de audienţe",
    "verificarea documentelor contabile",    "ocuparea domeniului public",      "defrişarea arborilor uscaţi",
    "organizarea licitaţiei publice",        "actualizarea bazei de date",      "deszăpezirea drumurilor comunale"};
// Each form needs its %1, which Row replaces with a subject; without it the subject would be lost.
const char* const kForms[] = {"Cerere privind %1",
                              "Adresă referitoare la %1",
                              "Răspuns la solicitarea privind %1",
                              "Notificare cu privire la %1",
                              "Sesizare privind %1",
                              "Informare despre %1",
                              "Solicitare de clarificări pentru %1",
                              "Invitaţie la şedinţa despre %1"};
const char* const kStreets[] = {"Mihai Eminescu",     "Ştefan cel Mare", "Independenţei", "Libertăţii",    "Mărăşeşti",
                                "Tudor Vladimirescu", "Avram Iancu",     "Unirii",        "Trandafirilor", "Păcii"};
const char* const kDepartments[] = {
    "Registratură",  "Urbanism",          "Juridic",           "Financiar-Contabilitate",
    "Resurse Umane", "Achiziţii Publice", "Asistenţă Socială", "Taxe şi Impozite",
    "Secretariat"};
// The empty text stands twice among nine entries, so about two in nine of the solved registrations
// get no resolution.
const char* const kResolutions[] = {"",
                                    "",
                                    "Rezolvat favorabil",
                                    "Clasat",
                                    "Redirecţionat către compartiment",
                                    "Răspuns transmis prin poştă",
                                    "Răspuns transmis prin e-mail",
                                    "Soluţionat telefonic",
                                    "În curs de analiză"};

// N is deduced from the array, so a list can grow without other edits. Each call draws one number,
// but a changed length changes which entries a given seed picks.
template <size_t N> QString Pick(std::mt19937_64& rng, const char* const (&list)[N]) {
    return QString::fromUtf8(list[rng() % N]);
}

// Makes the rows from two separate engines: a local one with a fixed seed builds the list of
// issuers, and rng, seeded by the caller, draws the rows. Every seed therefore works with the same
// issuers, and only the rows differ.
struct Generator {
    explicit Generator(quint64 seed) : rng(seed) {
        std::mt19937_64 pool(0x5C0F1E);
        for (int i = 0; i < 600; ++i) {
            // The 600 rounds give 200 public bodies, 200 companies and 200 persons before
            // duplicates are removed.
            switch (i % 3) {
            case 0:
                issuers << Pick(pool, kBodies) + QLatin1Char(' ') + Pick(pool, kLocalities);
                break;
            case 1:
                issuers << QStringLiteral("SC %1 %2 SRL").arg(Pick(pool, kCompanyWords), Pick(pool, kLocalities));
                break;
            default:
                issuers << Pick(pool, kSurnames) + QLatin1Char(' ') + Pick(pool, kFirstNames);
                break;
            }
        }
        // Repeats are likely, since 200 persons are drawn from 16 x 16 = 256 possible names. The
        // list can end up shorter than 600, which is why Row takes its size and not the round
        // count.
        issuers.removeDuplicates();
    }

    // Builds one row keyed by column name. The id, number and date come from the caller and the
    // rest from rng, so the same seed repeats a row only while the draws before it keep their
    // number and order.
    QVariantMap Row(const QDate& date, qint64 id, qint64 nr, const QString& own) {
        // About one row in three gets mode 2. In mode 1 the drawn party is PARTENER and own is
        // DESTINATAR; mode 2 swaps them and also fills COMPART.
        const int mode = rng() % 3 == 0 ? 2 : 1;
        const QString party = issuers.at(int(rng() % quint64(issuers.size())));
        QString content = QString::fromUtf8(kForms[rng() % std::size(kForms)]).arg(Pick(rng, kSubjects));
        // Either a street with a number from 1 to 120, or a file number from 1 to 9000 with the
        // year of the row's date.
        if (rng() % 2)
            content += QStringLiteral(", str. %1 nr. %2").arg(Pick(rng, kStreets)).arg(1 + rng() % 120);
        else
            content += QStringLiteral(" (dosar %1/%2)").arg(1 + rng() % 9000).arg(date.year());
        // The flags hold in about one row in four, three and two. They are drawn ahead of the map
        // because solut decides two columns, SOLUT and LUCRARE.
        const bool cuScad = rng() % 4 == 0, cuRasp = rng() % 3 == 0, solut = rng() % 2 == 0;
        // ToRegistration compares with the same "D", so the two must change together.
        auto flag = [](bool b) { return b ? QStringLiteral("D") : QStringLiteral("N"); };
        // A braced list is evaluated from left to right, so its entries draw in the written order.
        // Some draw only under a condition, such as COMPART in mode 2, and a new drawing entry
        // shifts everything after it for a given seed.
        return {
            {regis::IDREGIS, id},
            {regis::NR, nr},
            {regis::DINDATA, date},
            {regis::MODINR, mode},
            {regis::FELINR, int(1 + rng() % 4)},
            {regis::CUSCAD, flag(cuScad)},
            {regis::DATASCAD, date.addDays(int(10 + rng() % 30))},
            {regis::CURASP, flag(cuRasp)},
            {regis::DATARASP, date.addDays(int(15 + rng() % 30))},
            {regis::SOLUT, flag(solut)},
            {regis::DATASOLUT, date.addDays(int(rng() % 20))},
            {regis::PARTENER, mode == 1 ? party : own},
            {regis::TIPUL, int(1 + rng() % 6)},
            {regis::NRPAG, int(1 + rng() % 12)},
            {regis::COMPART, mode == 2 ? Pick(rng, kDepartments) : QString()},
            {regis::CONTINUT, content},
            {regis::LIN1, Pick(rng, kSurnames) + QLatin1Char(' ') + Pick(rng, kFirstNames)},
            {regis::LIN2,
             rng() % 3 ? QStringLiteral("%1/%2").arg(1 + rng() % 5000).arg(date.toString("dd.MM.yyyy")) : QString()},
            {regis::DESTINATAR, mode == 1 ? own : party},
            {regis::EXTENSIE, rng() % 5 == 0 ? QStringLiteral(".pdf") : QString()},
            {regis::LUCRARE, solut ? Pick(rng, kResolutions) : QString()},
        };
    }

    // Converts a row of Row for the append path. IDREGIS and EXTENSIE are not carried over, and a
    // new column in Row reaches appended registrations only if it is copied here too.
    Registration ToRegistration(const QVariantMap& m) {
        Registration r;
        r.nr = m[regis::NR].toLongLong();
        r.dinData = m[regis::DINDATA].toDate();
        r.modInr = m[regis::MODINR].toInt();
        r.felInr = m[regis::FELINR].toInt();
        r.cuScad = m[regis::CUSCAD] == QStringLiteral("D");
        r.dataScad = m[regis::DATASCAD].toDate();
        r.cuRasp = m[regis::CURASP] == QStringLiteral("D");
        r.dataRasp = m[regis::DATARASP].toDate();
        r.solut = m[regis::SOLUT] == QStringLiteral("D");
        r.dataSolut = m[regis::DATASOLUT].toDate();
        r.partener = m[regis::PARTENER].toString();
        r.tipul = m[regis::TIPUL].toInt();
        r.nrPag = m[regis::NRPAG].toInt();
        r.compart = m[regis::COMPART].toString();
        r.continut = m[regis::CONTINUT].toString();
        r.lin1 = m[regis::LIN1].toString();
        r.lin2 = m[regis::LIN2].toString();
        r.destinatar = m[regis::DESTINATAR].toString();
        r.lucrare = m[regis::LUCRARE].toString();
        return r;
    }

    std::mt19937_64 rng;
    QStringList issuers;
};

qint64 CounterValue(const SettingsFiles& settings, const QString& key) {
    return regis::CounterNumber(settings.ReadCounter(key));
}

} // namespace

// Fills the register in one of two ways. With --append each row passes through
// regis::AddRegistration, dated today and numbered from the counters; otherwise the rows are dated
// over past years, written to the table in batches, and the two counters are stored at the end.
int Generate(QStringList args) {
    Options o(std::move(args));
    const QString dataDir = o.TakePositional(QStringLiteral("DATA_DIR"));
    // The default of -1 lies below the minimum of 0, so leaving out --rows fails while --rows 0 is
    // accepted.
    const qint64 rows =
        ParseInt(o.TakeValue(QStringLiteral("--rows"), QStringLiteral("-1")), QStringLiteral("--rows"), 0);
    // Without --seed the seed is 1, so repeated runs draw the same sequence.
    const qint64 seed =
        ParseInt(o.TakeValue(QStringLiteral("--seed"), QStringLiteral("1")), QStringLiteral("--seed"), 0);
    const qint64 years =
        ParseInt(o.TakeValue(QStringLiteral("--years"), QStringLiteral("1")), QStringLiteral("--years"), 1);
    const bool append = o.TakeFlag(QStringLiteral("--append"));
    o.ExpectEnd();

    const Folders folders = FoldersOf(dataDir);
    if (!QFileInfo(folders.data).isDir())
        throw sc::Error(
            QCoreApplication::translate("tool", "%1: no such folder").arg(QDir::toNativeSeparators(folders.data)));
    const SettingsFiles settings(folders.data, folders.data);
    regis::CreateRegistrationsTable(folders);
    auto table = dbase::Table::Open(regis::TablePath(folders.data));
    QString own = settings.ReadSetting(QStringLiteral("CONST"), QStringLiteral("SocDenum"));
    // This name stands as the register's own side in every row, so a missing or blank setting is
    // replaced by a made-up town hall.
    if (own.trimmed().isEmpty())
        own = QStringLiteral("PRIMĂRIA ORAŞULUI ŞTEFĂNEŞTI");
    Generator gen{quint64(seed)};
    const QDate today = QDate::currentDate();

    if (append) {
        // Each row as the register's add command stores it; rows are dated today, since the
        // register refuses a date before an existing registration's.
        const NumberingMode mode = regis::ReadNumberingMode(settings);
        // The journal names the companion as the author of its additions.
        journal::Author author{QStringLiteral("scriptorelia-tool"), QString(), QDateTime(), [](const QString& notice) {
                                   // replace changes the string in place and notice is const, so a
                                   // copy is edited. Carriage returns become newlines so that the
                                   // parts of a notice do not overwrite each other on the console.
                                   const QByteArray text = QString(notice).replace(u'\r', u'\n').toUtf8();
                                   std::fprintf(stderr, "%s\n", text.constData());
                               }};
        for (qint64 i = 0; i < rows; ++i) {
            // The zeros are placeholders: the number is set from the counter below, and
            // ToRegistration does not copy the id.
            QVariantMap m = gen.Row(today, 0, 0, own);
            Registration r = gen.ToRegistration(m);
            // Each attempt takes a fresh number from the counter that belongs to the row's mode,
            // so a refused number is not tried again from the same value.
            for (int attempt = 0;; ++attempt) {
                //: what failed: the registration number counter of the settings
                r.nr = ParseInt(settings.NextCounter(regis::CounterKey(mode, r.modInr)),
                                QCoreApplication::translate("tool", "counter"), 0);
                const AddOutcome outcome = regis::AddRegistration(table, settings, mode, r, author);
                if (outcome.status == AddOutcome::Added)
                    break;
                // A later registration ends the run at once, because a new number would not change
                // today's date. Other refusals are retried until attempt reaches 1001, which makes
                // 1002 tries in all.
                if (outcome.status == AddOutcome::LaterDate || attempt > 1000)
                    throw sc::Error(QCoreApplication::translate(
                                        "tool", "registration refused: a later registration exists (nr. %1 / %2)")
                                        .arg(QString::number(outcome.conflictNr), dates::Format(outcome.conflictDate)));
            }
        }
        // Leaves before the counters are stored below, since NextCounter was already called for
        // every number used here.
        return 0;
    }

    // Dates spread over the last `years` years, ending today, in date order; numbers start again
    // at 1 each year, as the administrator sets them.
    std::vector<qint64> days(static_cast<size_t>(rows));
    // The range starts the day after the same date `years` years ago. For 15.06.2023 and one year
    // it runs from 16.06.2022 to 15.06.2023, and the + 1 in the modulus below makes both ends
    // possible.
    const qint64 last = dates::DayNumber(today), first = dates::DayNumber(today.addYears(-int(years))) + 1;
    for (auto& d : days)
        d = first + qint64(gen.rng() % quint64(last - first + 1));
    // Ids and numbers are handed out in loop order, so the days must be sorted for both to rise
    // with the date.
    std::sort(days.begin(), days.end());
    // Both counters hold the next value to use: the first row takes the stored value itself, and
    // new rows continue after earlier ones.
    qint64 id = CounterValue(settings, QStringLiteral("IDREGIS"));
    qint64 nr = CounterValue(settings, QStringLiteral("NRACT"));
    // Starting from the first row's own year lets that row take the stored number and not 1. With
    // no rows there is no front() to read, so today's year stands in.
    int year = days.empty() ? today.year() : dates::FromDayNumber(days.front()).year();
    // Lives until the function returns, so it spans every AppendMany call and both counter
    // updates.
    dbase::Table::WriteSection section(table);
    QList<QVariantMap> batch;
    for (qint64 i = 0; i < rows; ++i) {
        const QDate date = dates::FromDayNumber(days[size_t(i)]);
        // With nr at 7, rows dated 30.12.2022 and 02.01.2023 get the numbers 7 and 1. Only nr
        // starts again; id keeps rising across years.
        if (date.year() != year) {
            year = date.year();
            nr = 1;
        }
        batch << gen.Row(date, id++, nr++, own);
        // Batches keep at most 20000 rows in memory, and the second condition writes the
        // remainder: 45000 rows go out as 20000, 20000 and 5000.
        if (batch.size() == 20000 || i + 1 == rows) {
            table->AppendMany(batch);
            batch.clear();
        }
    }
    // Stored after the last batch, so an exception while appending leaves the counters as they
    // were. After 100 rows from id 1 the value is 101; NRACT continues the numbering of the last
    // row's year.
    settings.SetCounter(QStringLiteral("IDREGIS"), QString::number(id));
    settings.SetCounter(QStringLiteral("NRACT"), QString::number(nr));
    return 0;
}

} // namespace tool
