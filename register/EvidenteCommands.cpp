// The browser's commands that change the register: add (also the outgoing answer from the popup
// menu), modify and delete.
#include "register/EvidenteU.h"

void TEvidente::AddButClick(QObject* sender) {
    Q_UNUSED(sender);
}

void TEvidente::ModiButClick() {}

void TEvidente::DelButClick() {}
