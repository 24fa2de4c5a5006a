/*
 * Drives the window with simulated mouse and key events instead of calling its methods. OpenWindow
 * registers the driver before it opens the window, because the modal run must find it already
 * waiting.
 */
#include "tests/remote/NetWindowDriving.h"

#include "remote/NetU.h"
#include "tests/support/ScriptedDesktop.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using controls::Find;

void Click(QWidget* window, const char* name) {
    QTest::mouseClick(Find<QPushButton>(window, name), Qt::LeftButton);
}

void Type(QWidget* window, const char* name, const QString& text) {
    auto* edit = Find<QLineEdit>(window, name);
    edit->setFocus();
    edit->selectAll();
    // Backspace clears the selection even when `text` is empty, where keyClicks alone would leave
    // the old text.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

QStringList Shown(QWidget* window) {
    QStringList shown;
    for (const char* name : {"Panel2", "Panel1", "Panel4", "Panel5", "Panel6"})
        if (Find(window, name)->isVisibleTo(window))
            shown << name;
    return shown;
}

void OpenWindow(ScriptedDesktop& desktop, TNetF& net, const std::function<void(TNetF*)>& drive,
                const QString& pending) {
    desktop.OnModal("NetF", [&net, drive](QDialog*) {
        drive(&net);
        if (net.isVisible())
            QTest::keyClick(&net, Qt::Key_Escape);
    });
    net.OpenRemoteBackup(pending);
}
