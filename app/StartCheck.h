// The start-up check of an installation: "scriptorelia --check-start" runs the start-up
// sequence to the sign-in window, says so on standard output, and closes it without questions,
// so that an administrator (or a script on a station without a screen) sees that the installed
// program, its libraries and its data folder work.
#pragma once

#include <QObject>

class StartCheck : public QObject {
    Q_OBJECT
public:
    explicit StartCheck(QObject* parent = nullptr);

    static bool Asked(const QStringList& arguments);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool m_done = false;
};
