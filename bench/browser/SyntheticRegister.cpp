/*
 * Fills a new dBase table with invented registrations for the browser benchmark. Generate creates
 * the table, opens it and appends the rows in batches, drawing texts from the lists below and
 * flags from one random generator. The seed is fixed, so the same build draws the same values for
 * the same row count; the dates, and the numbers that restart with the year, move with the day of
 * the run.
 */
#include "bench/browser/SyntheticRegister.h"

#include "platform/dbase/Table.h"

#include <QDate>
#include <QRandomGenerator>
#include <QStringList>
#include <QVariantMap>

namespace synthetic {

namespace {

const QStringList kPeople{"POPESCU ION",       "IONESCU MARIA",  "ŞTEFĂNESCU ANDREI", "ŢURCANU ELENA",
                          "MUNTEANU GHEORGHE", "DUMITRESCU ANA", "STANCIU VASILE",    "CONSTANTIN IOANA",
                          "RĂDULESCU MIHAI",   "NEAGU CRISTINA", "BĂLAN DORIN",       "ZAMFIR LUMINIŢA"};
const QStringList kBodies{"SC ALFA CONSTRUCT SRL",
                          "CONSILIUL JUDEŢEAN",
                          "DIRECŢIA DE SĂNĂTATE PUBLICĂ",
                          "INSPECTORATUL ŞCOLAR",
                          "SC BETA TRANS SA",
                          "ADMINISTRAŢIA FINANŢELOR",
                          "PREFECTURA",
                          "CASA DE PENSII",
                          "AGENŢIA PENTRU OCUPARE"};
const QStringList kDepartments{"REGISTRATURĂ", "URBANISM", "CONTABILITATE", "JURIDIC", "RESURSE UMANE", "ACHIZIŢII"};
const QStringList kSubjects{
    "Cerere eliberare certificat de urbanism", "Adresă privind situaţia plăţilor", "Petiţie privind iluminatul public",
    "Solicitare informaţii publice",           "Notificare încetare contract",     "Răspuns la adresa nr.",
    "Sesizare privind salubrizarea",           "Invitaţie la şedinţa de lucru",    "Contestaţie la decizia de impunere",
    "Raport de activitate trimestrial"};
// Two of the six entries are empty, so about a third of the solved registrations have no
// resolution text.
const QStringList kResolutions{"", "", "ARHIVAT", "REZOLVAT FAVORABIL", "REDIRECŢIONAT", "RĂSPUNS TRIMIS"};

} // namespace

void Generate(const QString& path, int rows) {
    using dbase::ColumnDef;
    // Each column is given as name, type, width and decimals. The names must match the keys of the
    // row map below.
    dbase::Table::Create(path, {{"IDREGIS", 'N', 10, 0},    {"NR", 'N', 12, 0},       {"DINDATA", 'D', 8, 0},
                                {"MODINR", 'N', 6, 0},      {"FELINR", 'N', 6, 0},    {"CUSCAD", 'C', 1, 0},
                                {"DATASCAD", 'D', 8, 0},    {"CURASP", 'C', 1, 0},    {"DATARASP", 'D', 8, 0},
                                {"SOLUT", 'C', 1, 0},       {"DATASOLUT", 'D', 8, 0}, {"PARTENER", 'C', 50, 0},
                                {"TIPUL", 'N', 6, 0},       {"NRPAG", 'N', 6, 0},     {"COMPART", 'C', 50, 0},
                                {"CONTINUT", 'C', 254, 0},  {"LIN1", 'C', 50, 0},     {"LIN2", 'C', 50, 0},
                                {"DESTINATAR", 'C', 50, 0}, {"EXTENSIE", 'C', 6, 0},  {"LUCRARE", 'C', 50, 0}});
    const auto table = dbase::Table::Open(path);
    QRandomGenerator rng(42);
    const QString own = QStringLiteral("PRIMĂRIA ORAŞULUI");
    const QDate today = QDate::currentDate();
    // bounded(n) gives 0 to n - 1, so the list must not be empty.
    auto pick = [&rng](const QStringList& list) { return list.at(int(rng.bounded(quint32(list.size())))); };
    QList<QVariantMap> batch;
    int year = -1;
    int number = 0;
    for (int i = 0; i < rows; ++i) {
        // Spreads the rows evenly over 366 days. With 1000 rows, row 0 is 365 days back, row 500
        // gives 183 and so 182 days back, and row 999 gives 365, which is today. From 366 rows up
        // the last row falls on today. The product is taken in 64 bits because 32 would overflow
        // near 5.9 million rows. With no rows the loop is skipped, and so is the division.
        const QDate date = today.addDays(-365 + qint64(i) * 366 / rows);
        // Registration numbers restart at 1 with each calendar year, while IDREGIS runs on. The
        // initial -1 matches no date, so the first row starts a year too.
        if (date.year() != year) {
            year = date.year();
            number = 0;
        }
        // About two in three are incoming: the drawn party is then the issuer and the own office
        // the addressee, and for the rest the two change places.
        const bool incoming = rng.bounded(3) != 0;
        const QString party =
            rng.bounded(2) ? pick(kPeople) + QLatin1Char(' ') + QString::number(rng.bounded(400)) : pick(kBodies);
        const bool deadline = rng.bounded(3) == 0;
        const bool answer = rng.bounded(4) == 0;
        const bool solved = rng.bounded(2) == 0;
        // The three dates DATASCAD, DATARASP and DATASOLUT are written for every row, also where
        // the flag before them is "N", so a filled date does not mean that the flag is set.
        QVariantMap r{{"IDREGIS", i + 1},
                      {"NR", ++number},
                      {"DINDATA", date},
                      {"MODINR", incoming ? 1 : 2},
                      {"FELINR", 1 + int(rng.bounded(4))},
                      {"CUSCAD", deadline ? "D" : "N"},
                      {"DATASCAD", date.addDays(30)},
                      {"CURASP", answer ? "D" : "N"},
                      {"DATARASP", date.addDays(20)},
                      {"SOLUT", solved ? "D" : "N"},
                      {"DATASOLUT", date.addDays(1 + int(rng.bounded(15)))},
                      {"PARTENER", incoming ? party : own},
                      {"TIPUL", 1 + int(rng.bounded(6))},
                      {"NRPAG", 1 + int(rng.bounded(12))},
                      {"COMPART", incoming ? QString() : pick(kDepartments)},
                      {"CONTINUT", pick(kSubjects) + QStringLiteral(" ") + QString::number(rng.bounded(9000))},
                      {"LIN1", pick(kPeople)},
                      {"LIN2", rng.bounded(2) ? QString::number(rng.bounded(20000)) : QString()},
                      {"DESTINATAR", incoming ? own : party},
                      {"EXTENSIE", rng.bounded(4) ? "" : ".pdf"},
                      {"LUCRARE", solved ? pick(kResolutions) : QString()}};
        batch.append(r);
        // Bounds the memory held in row maps. 50000 rows go out as two full batches, and the
        // remaining 10000 are appended after the loop.
        if (batch.size() == 20000) {
            table->AppendMany(batch);
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        table->AppendMany(batch);
}

} // namespace synthetic
