#pragma once

#include "tests/support/Controls.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class ScriptedDesktop;
class TNetF;

// Driving the remote backup window as a person would: find a control by name (Find), click it,
// type into it, and see which of its panels are shown.

void Click(QWidget* window, const char* name);
// Replaces the line edit's text by typing.
void Type(QWidget* window, const char* name, const QString& text);
// The panels of the window that are visible, in the order Panel2, Panel1, Panel4, Panel5, Panel6.
QStringList Shown(QWidget* window);
// Opens the window modally with `pending` as its archive; `drive` acts inside it, and Esc closes
// what it leaves open.
void OpenWindow(ScriptedDesktop& desktop, TNetF& net, const std::function<void(TNetF*)>& drive, const QString& pending);
