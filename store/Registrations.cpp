/*
 * Defines the registrations table's columns and code lists, and creates, upgrades and packs the
 * table file. Creation leaves an existing table alone; the upgrade then opens that table, so it
 * needs the file to be there. The upgrade finds missing columns by looking at the table itself,
 * while the stored version decides only whether the listing template is replaced. The template is
 * replaced by deleting it and letting EnsureTemplate write the built-in one.
 */
#include "store/Registrations.h"

#include "core/Folders.h"
#include "core/Settings.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "store/Journal.h"
#include "resources/ListingTemplate.h"
#include "platform/base/SystemError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace regis {

QList<dbase::ColumnDef> Columns() {
    return {
        {IDREGIS, 'N', 10, 0}, {NR, 'N', 12, 0},    {DINDATA, 'D', 8, 0},     {MODINR, 'N', 6, 0},
        {FELINR, 'N', 6, 0},   {CUSCAD, 'C', 1, 0}, {DATASCAD, 'D', 8, 0},    {CURASP, 'C', 1, 0},
        {DATARASP, 'D', 8, 0}, {SOLUT, 'C', 1, 0},  {DATASOLUT, 'D', 8, 0},   {PARTENER, 'C', 50, 0},
        {TIPUL, 'N', 6, 0},    {NRPAG, 'N', 6, 0},  {COMPART, 'C', 50, 0},    {CONTINUT, 'C', 254, 0},
        {LIN1, 'C', 50, 0},    {LIN2, 'C', 50, 0},  {DESTINATAR, 'C', 50, 0}, {EXTENSIE, 'C', 6, 0},
        {LUCRARE, 'C', 50, 0},
    };
}

QString AnyCaption() {
    //: the first item of a list that filters on a column: no condition on it
    return QCoreApplication::translate("regis", " * indiferent *");
}

// Filled on first use: the journal's listing asks for them per value shown.
QStringList ModeNames() {
    // The translations are fixed at the first call; a translator installed later does not change
    // them. The position in the list is the code stored in MODINR, so the order must stay.
    static const QStringList names{AnyCaption(), QCoreApplication::translate("regis", "intrare"),
                                   QCoreApplication::translate("regis", "iesire")};
    return names;
}

QStringList KindNames() {
    static const QStringList names{
        AnyCaption(), QCoreApplication::translate("regis", "direct"), QCoreApplication::translate("regis", "fax"),
        QCoreApplication::translate("regis", "e-mail"), QCoreApplication::translate("regis", "scrisoare")};
    return names;
}

QString TablePath(const QString& dataFolder) {
    return filenames::Resolve(dataFolder, kTableName);
}

} // namespace regis

namespace {

QString TemplatePath(const Folders& folders) {
    return filenames::Resolve(folders.data, regis::kTemplateName);
}

void DeleteTemplate(const Folders& folders) {
    const QString path = TemplatePath(folders);
    // A template that cannot be deleted stops the caller here; otherwise EnsureTemplate would find
    // the old file and keep it.
    if (QFileInfo(path).isFile() && !QFile::remove(path))
        throw sc::Error(QCoreApplication::translate("regis", "Nu pot sterge fisierul %1").arg(path));
}

// "1.3" -> 13000: the version as a fixed-point number with four fractional digits; 0 when the
// text is not a number.
qint64 VersionValue(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Rounded, because a decimal fraction is seldom exact in binary and cutting it off could lose
    // a unit. Versions compare as decimals: "1.5" gives 15000 and ranks above "1.42" with 14200.
    return ok ? qRound64(v * 10000) : 0;
}

} // namespace

namespace regis {

void CreateRegistrationsTable(const Folders& folders) {
    // A register made before the journal existed, or restored from an older backup, gets an
    // empty journal.
    journal::CreateJournalTable(folders.data);
    // Checked only after the journal has been created, so that an existing register without a
    // journal still gets one.
    if (filenames::FileExists(regis::TablePath(folders.data)))
        return;
    try {
        dbase::Table::Create(folders.data + QLatin1Char('/') + regis::kTableName, regis::Columns());
    } catch (const sc::Error&) {
        // Another station created it meanwhile.
        if (!filenames::FileExists(regis::TablePath(folders.data)))
            throw;
    }
}

// An existing template is kept whatever it contains. QSaveFile writes to a temporary file and puts
// it in place on commit, so a failed write leaves no partial template behind.
void EnsureTemplate(const Folders& folders) {
    const QString path = TemplatePath(folders);
    if (QFileInfo::exists(path))
        return;
    QSaveFile file(path);
    const QByteArray bytes = resources::ListingTemplateBytes();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw sc::Error(
            QCoreApplication::translate("regis", "Nu pot scrie fisierul %1: %2").arg(path, sc::FileErrorText(file)));
}

void UpgradeRegistrationsTable(const Folders& folders, const SettingsFiles& settings) {
    // 13300 stands for version 1.33. A stored text that is empty or not a number counts as 0, so
    // the template is replaced then too. Once kVersion "1.42" (14200) is recorded, later starts
    // skip this.
    if (VersionValue(settings.ReadCounter(QStringLiteral("VerOld"))) < 13300)
        DeleteTemplate(folders);
    EnsureTemplate(folders);
    // Recorded before the columns are added. If adding one fails, the next run still finds it
    // missing, as that check does not use the version.
    settings.SetCounter(QStringLiteral("VerOld"), regis::kVersion);

    const QString path = regis::TablePath(folders.data);
    QList<bool> present;
    struct Missing {
        dbase::ColumnDef column;
        QVariant value;
        bool refreshTemplate;
    };
    // Each entry holds the column, the value given to existing rows, and whether adding it also
    // calls for a fresh template. A register lacking NRPAG, for example, gets 1 in every row and a
    // new template.
    const QList<Missing> candidates = {
        {{regis::EXTENSIE, 'C', 6, 0}, QStringLiteral(".pdf"), false},
        {{regis::NRPAG, 'N', 6, 0}, 1, true},
        {{regis::LUCRARE, 'C', 50, 0}, QString(), true},
        {{regis::COMPART, 'C', 50, 0}, QString(), true},
    };
    {
        // The inner block releases this handle before any column is added, since AddColumn needs
        // the table not to be in use.
        auto table = dbase::Table::Open(path);
        for (const Missing& m : candidates)
            present << (table->FieldIndex(m.column.name) >= 0);
    }
    // The answers in present follow the order of candidates, so one index serves both lists.
    for (int i = 0; i < candidates.size(); ++i) {
        if (present[i])
            continue;
        // The column and its value for every row in one step: a stop leaves the old table.
        dbase::Table::AddColumn(path, candidates[i].column, candidates[i].value);
        if (candidates[i].refreshTemplate) {
            DeleteTemplate(folders);
            EnsureTemplate(folders);
        }
    }
}

void PackTable(const QString& path) {
    dbase::Table::Pack(path);
}

} // namespace regis
