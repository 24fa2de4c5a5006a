#pragma once

#include "platform/dbase/Table.h"

#include <QList>
#include <QString>
#include <QStringList>

struct Folders;
class SettingsFiles;

// The registrations table REGIS: one record per registration, in the data folder.
namespace regis {

inline const QString IDREGIS = QStringLiteral("IDREGIS");
inline const QString NR = QStringLiteral("NR");
inline const QString DINDATA = QStringLiteral("DINDATA");
inline const QString MODINR = QStringLiteral("MODINR");
inline const QString FELINR = QStringLiteral("FELINR");
inline const QString CUSCAD = QStringLiteral("CUSCAD");
inline const QString DATASCAD = QStringLiteral("DATASCAD");
inline const QString CURASP = QStringLiteral("CURASP");
inline const QString DATARASP = QStringLiteral("DATARASP");
inline const QString SOLUT = QStringLiteral("SOLUT");
inline const QString DATASOLUT = QStringLiteral("DATASOLUT");
inline const QString PARTENER = QStringLiteral("PARTENER");
inline const QString TIPUL = QStringLiteral("TIPUL");
inline const QString NRPAG = QStringLiteral("NRPAG");
inline const QString COMPART = QStringLiteral("COMPART");
inline const QString CONTINUT = QStringLiteral("CONTINUT");
inline const QString LIN1 = QStringLiteral("LIN1");
inline const QString LIN2 = QStringLiteral("LIN2");
inline const QString DESTINATAR = QStringLiteral("DESTINATAR");
inline const QString EXTENSIE = QStringLiteral("EXTENSIE");
inline const QString LUCRARE = QStringLiteral("LUCRARE");

inline const QString kTableName = QStringLiteral("REGIS.DBF");
inline const QString kTemplateName = QStringLiteral("ModelR.xls");
inline const QString kVersion = QStringLiteral("1.42");

// The 21 columns in the order of creation.
QList<dbase::ColumnDef> Columns();
// The caption of a list's first item, which sets no condition (" * indiferent *").
QString AnyCaption();
// Code tables as the browser's lists hold them: position 0 is AnyCaption(), a code is its position.
QStringList ModeNames(); // MODINR: 1 "intrare", 2 "iesire"
QStringList KindNames(); // FELINR: 1 "direct", 2 "fax", 3 "e-mail", 4 "scrisoare"
// The table file of a data folder, its name matched without regard to case.
QString TablePath(const QString& dataFolder);

// Creates the empty table when the data folder has none; does nothing otherwise. The journal of
// changes (store/Journal.h) is created the same way.
void CreateRegistrationsTable(const Folders& folders);
// Refreshes the listing template by version, records this version in INDEX/VerOld and adds the
// columns an older table lacks (EXTENSIE, NRPAG, LUCRARE, COMPART), each with its value for the
// existing rows. Needs the table not to be in use elsewhere when a column is missing.
void UpgradeRegistrationsTable(const Folders& folders, const SettingsFiles& settings);
// Writes the built-in listing template to the data folder when it is missing there.
void EnsureTemplate(const Folders& folders);
// Removes the deleted records of a table; fails, naming the file, while another station has it
// open.
void PackTable(const QString& path);

} // namespace regis
