#pragma once

#include <QCoreApplication>
#include <QFileIconProvider>
#include <QObject>

// The type column of Qt's file dialogs. Qt takes it from the MIME database in the language of
// the default locale, which stays C for the numbers' sake; the program names types itself.
class RomanianFileTypes : public QFileIconProvider {
    Q_DECLARE_TR_FUNCTIONS(RomanianFileTypes)

public:
    QString type(const QFileInfo& info) const override;
};

// Qt's widgets whose texts come from the locale rather than from a translation: the calendar
// of every date picker names its months and days in Romanian and starts the week on Monday,
// while the default locale stays C so that numbers keep "." as decimal separator.
class RomanianWidgets : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
