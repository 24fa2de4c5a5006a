#pragma once

#include <QString>

// Small text forms of the remote backup window: the three-digit form of remembered details and
// the check of an account's e-mail address.
namespace remote {

// Every character, as its byte in code page 1250, written as three decimal digits: "abc" becomes
// "097098099".
QString EncodeDigits(const QString& text);
// Three digits at a time from the start; one or two digits left over at the end are ignored. A
// group that is not a number from 0 to 255 ends the text.
QString DecodeDigits(const QString& digits);
// At least 3 characters before the first "@" and 5 after it, only letters A-Z a-z, digits, "-",
// "." and "_" on both sides, and after the "@" a "." followed by 2 or 3 characters up to the end.
bool IsValidEmail(const QString& text);
// Blanks and control characters off both ends (characters up to the blank).
QString TrimControl(const QString& text);

} // namespace remote
