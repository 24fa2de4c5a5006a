// The journal of changes of a period as an Excel 97-2003 workbook, for the administrator.
#pragma once

#include "store/Journal.h"

namespace journal {

// Writes the rows that count (journal::Each), oldest first, one spreadsheet row per changed
// column, under a header row: "Data" (a date cell), "Ora", "Utilizator", "Statie", "IDREGIS",
// "Operatie", "Coloana", "Valoare veche", "Valoare noua". The sheet is the built-in listing
// template's, its rows removed; lines past one sheet continue on copies of it, 65,000 on each.
// Returns the number of journal rows listed. Throws sc::Error (Romanian) when the journal cannot
// be read or the file cannot be written; a failed save leaves no file.
int WriteJournalWorkbook(const QString& dataFolder, const journal::Filter& filter, const QString& path);

} // namespace journal
