// The journal of changes of a period as an Excel 97-2003 workbook, for the administrator.
#pragma once

#include "store/Journal.h"

// Writes the rows that count (journal::Read), oldest first, one spreadsheet row per changed
// column, under a header row: "Data", "Ora", "Utilizator", "Statie", "IDREGIS", "Operatie",
// "Coloana", "Valoare veche", "Valoare noua". The sheet is the built-in listing template's, its
// rows removed. Returns the number of journal rows listed. Throws sc::Error (Romanian) when they
// do not fit one sheet, and when the file cannot be written; a failed save leaves no file.
int WriteJournalWorkbook(const QString& dataFolder, const journal::Filter& filter, const QString& path);
