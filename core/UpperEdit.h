#pragma once

#include <QLineEdit>

// The name and password boxes of the sign-in panel and the user editor: every letter typed or
// pasted turns upper case, at most `maxLength` characters; a password box shows each character
// as "X" and lets nothing be copied out of it.
class UpperEdit : public QLineEdit {
    Q_OBJECT
public:
    UpperEdit(int maxLength, bool password, QWidget* parent = nullptr);
};
