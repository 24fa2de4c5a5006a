// TIstoric: the history of one registration, the rows of the journal of changes newest first.
#pragma once

#include "store/Journal.h"

#include <QDialog>

class Desktop;
class QTableWidget;
class TEvidente;

class TIstoric : public QDialog {
    Q_OBJECT
public:
    explicit TIstoric(Desktop& desktop, QWidget* parent = nullptr);

    // Lists the journal's rows of registration idregis (number nr) from the data folder and shows
    // the window modally.
    void ShowHistory(const QString& dataFolder, qint64 idregis, const QString& nr);
    // Fills the grid: time, user, station, operation, and one "COLUMN: old -> new" line per change.
    void Fill(const QList<journal::Entry>& entries);

    QTableWidget* IstoricGrid;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Desktop& m_desktop;
    // Kept between showings while the browser is open: the journal's decoded columns only catch
    // up with new rows. Dropped when the browser closes, so the run does not keep the file open.
    std::unique_ptr<journal::Reader> m_reader;
};

// The popup item "Istoric" of the browser: the history of the current registration.
void ShowRegistrationHistory(TEvidente& browser);
