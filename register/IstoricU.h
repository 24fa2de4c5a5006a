// TIstoric: the history of one registration, the rows of the journal of changes newest first.
#pragma once

#include "store/Journal.h"

#include <QDialog>

class Desktop;
class QTableWidget;
class RegisterBrowser;

class TIstoric : public QDialog {
    Q_OBJECT
public:
    explicit TIstoric(Desktop& desktop, QWidget* parent = nullptr);

    // Lists the journal's rows of registration idregis (number nr of that year, an outgoing one
    // when `outgoing`) from the data folder and shows the window modally. `types` is the types
    // list in force, for the texts of TIPUL.
    void ShowHistory(const QString& dataFolder, qint64 idregis, const QString& nr, int year, bool outgoing,
                     const QStringList& types);
    // Fills the grid: time, user, station, operation, and one line per change in the register's
    // captions and texts ("Modul: intrare").
    void Fill(const QList<journal::Entry>& entries, const QStringList& types = {}, bool outgoing = false);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTableWidget* IstoricGrid; // objectName "IstoricGrid"
    Desktop& m_desktop;
    // Kept between showings while the browser is open: the journal's decoded columns only catch
    // up with new rows. Dropped when the browser closes, so the run does not keep the file open.
    std::unique_ptr<journal::Reader> m_reader;
};

namespace history {

// The popup item "Istoric" of the browser: the history of the current registration.
void ShowRegistrationHistory(RegisterBrowser& browser);

} // namespace history
