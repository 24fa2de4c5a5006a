#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class ScriptedDesktop;
class TNetF;

// Driving the remote backup window as a person would: find a control by name, click it, type
// into it, and see which of its panels are shown.
template <class T = QWidget> T* Find(QWidget* window, const char* name) {
    T* widget = window->findChild<T*>(QLatin1String(name));
    if (!widget)
        qFatal("no control %s", name);
    return widget;
}

void Click(QWidget* window, const char* name);
// Replaces the line edit's text by typing.
void Type(QWidget* window, const char* name, const QString& text);
// The panels of the window that are visible, in the order Panel2, Panel1, Panel4, Panel5, Panel6.
QStringList Shown(QWidget* window);
// Opens the window modally with `pending` as its archive; `drive` acts inside it, and Esc closes
// what it leaves open.
void OpenWindow(ScriptedDesktop& desktop, TNetF& net, const std::function<void(TNetF*)>& drive, const QString& pending);
