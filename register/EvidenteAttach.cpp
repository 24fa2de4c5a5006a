// The browser's commands for the attached document of the current registration, and the listing
// of the register to a spreadsheet.
#include "register/EvidenteU.h"

void TEvidente::AddPdfBClick() {}

void TEvidente::ViewPDFBClick() {}

void TEvidente::DelPdfBClick() {}

void TEvidente::ExpButClick() {}
