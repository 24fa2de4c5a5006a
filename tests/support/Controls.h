// Finding a window's controls as an accessibility tool would: by the objectName the program gives
// them, among the controls of that window only (not those of a dialog it has open over it).
#pragma once

#include <QApplication>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QWidget>

namespace controls {

// Whether `object` lies in `window` itself: no other window (a dialog it opened) lies between
// them. Popup menus belong to the window that shows them.
inline bool InWindow(const QObject* window, const QObject* object) {
    for (const QObject* p = object->parent(); p && p != window; p = p->parent()) {
        const auto* widget = qobject_cast<const QWidget*>(p);
        if (widget && widget->isWindow() && !qobject_cast<const QMenu*>(widget))
            return false;
    }
    return true;
}

[[noreturn]] inline void Fail(const QObject* window, const QString& name, const char* what) {
    qFatal("window %s: %s control \"%s\"", qPrintable(window->objectName()), what, qPrintable(name));
}

// The control named `name` of `window`, of type W; the test stops with the name when the window
// has none or more than one.
template <class W = QWidget> W* Find(const QObject* window, const QString& name) {
    W* found = nullptr;
    for (W* candidate : window->findChildren<W*>(name)) {
        if (!controls::InWindow(window, candidate))
            continue;
        if (found)
            controls::Fail(window, name, "more than one");
        found = candidate;
    }
    if (!found)
        controls::Fail(window, name, "no");
    return found;
}

template <class W = QWidget> W* Find(const QObject& window, const QString& name) {
    return Find<W>(&window, name);
}

template <class W = QWidget> W* Find(const QObject* window, const char* name) {
    return Find<W>(window, QString::fromLatin1(name));
}

template <class W = QWidget> W* Find(const QObject& window, const char* name) {
    return Find<W>(&window, QString::fromLatin1(name));
}

// The application's window named `name`, of type W, found among its top-level windows as an
// accessibility tool would; the test stops with the name when there is none or more than one.
template <class W = QWidget> W* FindWindow(const QString& name) {
    W* found = nullptr;
    for (QWidget* candidate : QApplication::topLevelWidgets()) {
        if (candidate->objectName() != name)
            continue;
        W* window = qobject_cast<W*>(candidate);
        if (!window)
            continue;
        if (found)
            qFatal("more than one window \"%s\"", qPrintable(name));
        found = window;
    }
    if (!found)
        qFatal("no window \"%s\"", qPrintable(name));
    return found;
}

template <class W = QWidget> W* FindWindow(const char* name) {
    return FindWindow<W>(QString::fromLatin1(name));
}

} // namespace controls
