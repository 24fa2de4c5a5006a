/*
 * Shows the journal entries of one registration in a read-only table. ShowRegistrationHistory
 * takes the current registration from the browser, finds or creates the window under the browser's
 * window and calls ShowHistory, which reads the entries and has Fill lay them out before the
 * window opens modally. The window and its journal reader are kept for the next call; hiding the
 * parent window drops the reader.
 */
#include "register/IstoricU.h"

#include "store/AdminSettings.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "register/RegisterBrowser.h"

#include <QEvent>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

TIstoric::TIstoric(Desktop& desktop, QWidget* parent) : QDialog(parent), m_desktop(desktop) {
    setObjectName(QStringLiteral("Istoric"));
    setWindowTitle(tr("Istoric"));
    resize(820, 360);
    IstoricGrid = new QTableWidget(0, 5, this);
    IstoricGrid->setObjectName(QStringLiteral("IstoricGrid"));
    IstoricGrid->setHorizontalHeaderLabels(
        {tr("Data si ora"), tr("Utilizator"), tr("Statie"), tr("Operatie"), tr("Valori (vechi -> noi)")});
    IstoricGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    IstoricGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    IstoricGrid->verticalHeader()->hide();
    IstoricGrid->horizontalHeader()->setStretchLastSection(true);
    IstoricGrid->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(IstoricGrid);
    // Lets eventFilter see the parent being hidden; without a parent the reader stays until the
    // folder changes or the window is destroyed.
    if (parent)
        parent->installEventFilter(this);
}

bool TIstoric::eventFilter(QObject* watched, QEvent* event) {
    // Only the reader is released: the event itself goes on to the base class, and the next
    // ShowHistory makes a new reader.
    if (watched == parentWidget() && event->type() == QEvent::Hide)
        m_reader.reset();
    return QDialog::eventFilter(watched, event);
}

// The window is reused, so the row count is set to fit the new entries and setItem replaces the
// old cells, which the table owns and deletes.
void TIstoric::Fill(const QList<journal::Entry>& entries, const QStringList& types, bool outgoing) {
    IstoricGrid->setRowCount(int(entries.size()));
    for (int row = 0; row < entries.size(); ++row) {
        const journal::Entry& e = entries[row];
        const QStringList cells{e.when.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")), e.user, e.station, e.operation,
                                journal::ChangesText(e, QStringLiteral("\n"), types, outgoing)};
        for (int column = 0; column < cells.size(); ++column)
            IstoricGrid->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    // Columns come first, because the height of a wrapped row depends on the width of its column.
    IstoricGrid->resizeColumnsToContents();
    IstoricGrid->resizeRowsToContents();
}

void TIstoric::ShowHistory(const QString& dataFolder, qint64 idregis, const QString& nr, int year, bool outgoing,
                           const QStringList& types) {
    //: %1 is the registration's number, %2 its year
    setWindowTitle(year > 0 ? tr("Istoric inregistrare nr. %1 / %2").arg(nr, QString::number(year))
                            : tr("Istoric inregistrare nr. %1").arg(nr));
    // A reader is kept as long as the data folder stays the same; another folder needs its own.
    if (!m_reader || m_reader->DataFolder() != dataFolder)
        m_reader = std::make_unique<journal::Reader>(dataFolder);
    Fill(m_reader->Read({idregis, {}, {}}), types, outgoing);
    m_desktop.ExecModal(this);
}

namespace history {

void ShowRegistrationHistory(RegisterBrowser& browser) {
    // A negative id means there is no registration to show, so no window is made.
    const qint64 id = browser.CurrentId();
    if (id < 0)
        return;
    // The name must match the one the constructor sets, or each call would add another window.
    auto* window = browser.Window()->findChild<TIstoric*>(QStringLiteral("Istoric"), Qt::FindDirectChildrenOnly);
    if (!window)
        window = new TIstoric(browser.GetDesktop(), browser.Window());
    // Without a valid date the year is passed as 0, and the title then leaves it out.
    const QDate date = browser.CurrentValue(QStringLiteral("DINDATA")).toDate();
    window->ShowHistory(browser.GetFolders().data, id, browser.CurrentValue(QStringLiteral("NR")).toString(),
                        date.isValid() ? date.year() : 0, browser.CurrentValue(QStringLiteral("MODINR")).toInt() == 2,
                        browser.Settings().tipuri);
}

} // namespace history
