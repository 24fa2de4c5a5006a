/*
 * Runs the window from which the user saves the data folder to an archive, loads an earlier
 * archive back, or asks for the remote backup. ShowSaveRestore shows it modally and reports
 * through m_restored whether the program must end. Each command first settles its questions with
 * the window still open, then hides it and lets a CloseOnExit end the dialog however the work
 * goes. The copying itself is done in the backup namespace, and the remote window is only
 * requested, by the RemoteBackupWanted signal.
 */
#include "backup/Unit6.h"

#include "backup/DataFiles.h"
#include "backup/Restore.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Keyboard.h"
#include "core/Guarded.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Closes the window on every way out of a command once it has been hidden.
class CloseOnExit {
public:
    explicit CloseOnExit(QDialog* window) : m_window(window) {}
    // During an exception this runs before the catch block of SaveDate, so the dialog has already
    // been ended when the handler picks the window to activate.
    ~CloseOnExit() {
        m_window->hide();
        m_window->done(QDialog::Accepted);
    }
    // A copy would end the same dialog a second time.
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;

private:
    QDialog* m_window;
};

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then start
    // a save or a load.
    button->setAutoDefault(false);
    button->setMinimumHeight(40);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The folders, desktop and progress are kept as references, so they must outlive the window.
TForm6::TForm6(const Folders& folders, Desktop& desktop, Progress& progress, QWidget* parent)
    : QDialog(parent), m_folders(folders), m_desktop(desktop), m_progress(progress) {
    setObjectName(QStringLiteral("TForm6"));
    setWindowTitle(tr("Salveaza / Incarca baza de date"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);

    m_saveBut = MakeButton(this, "SaveBut", tr("Salveaza o copie a datelor"));
    m_loadBut = MakeButton(this, "LoadBut", tr("Incarca o salvare anterioara"));
    m_servBut = MakeButton(this, "ServBut", tr("Copie / Recupereaza date la Distanta"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_saveBut);
    layout->addWidget(m_loadBut);
    layout->addWidget(m_servBut);
    setFixedWidth(320);

    // FormKeyDown: Esc, like the close box, ends the window with 2 (Cancel).
    new keys::FormKeyDown(this);

    // SaveDate rethrows what a failed save throws, and exceptions must not pass through Qt's event
    // loop, so the slots are connected through the wrapper.
    connect(m_saveBut, &QPushButton::clicked, this, guarded::Guarded(this, &TForm6::SaveDate));
    connect(m_loadBut, &QPushButton::clicked, this, guarded::Guarded(this, &TForm6::LoadDate));
    connect(m_servBut, &QPushButton::clicked, this, guarded::Guarded(this, &TForm6::ServButClick));
}

bool TForm6::ShowSaveRestore() {
    // The window can be shown again, so the answer of an earlier showing is cleared first.
    m_restored = false;
    // Taken before the dialog opens, because afterwards the active window would be this one.
    m_opener = QApplication::activeWindow();
    m_desktop.ExecModal(this);
    return m_restored;
}

void TForm6::SaveDate() {
    QString path = m_desktop.SaveFileName(this, tr("Unde salvam datele ?"),
                                          //: file dialog filter: keep the pattern in parentheses
                                          tr("Arhiva Scriptorelia (*.scf)"));
    if (path.isEmpty())
        return;
    // The extension is added before the checks below, so that they look at the file really
    // written: "copie" becomes "copie.scf", while "copie.vechi" already has a suffix and stays as
    // typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".scf");
    // Resolves relative parts, so that "C:/x/../y/a.scf" is judged by its real folder, "C:/y".
    path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());

    // The archive must not land among the files it holds, nor where the program deletes files.
    switch (folderops::ProgramUseOf(m_folders, QFileInfo(path).absolutePath())) {
    case FolderUse::Data:
        m_desktop.Message(tr("Salvare date"), tr("\rNu puteti salva aici!"), MessageKind::Error, MessageButton::Ok);
        return;
    case FolderUse::Emptied:
        m_desktop.Message(tr("Salvare date"),
                          tr("\rNu puteti salva aici!\rProgramul sterge singur fisierele din acest director!"),
                          MessageKind::Error, MessageButton::Ok);
        return;
    case FolderUse::None:
        break;
    }
    // A new name raises no question. Any answer but Yes returns before hide(), so the window stays
    // open for another try.
    if (QFileInfo::exists(path) &&
        m_desktop.Message(tr("Atentionare"),
                          //: %1 is the backup file that exists already
                          tr("\rVreti sa inlocuiti salvarea %1?").arg(QDir::toNativeSeparators(path)),
                          MessageKind::Warning,
                          MessageButton::Yes | MessageButton::No | MessageButton::FocusNo) != MessageResult::Yes)
        return;

    // Declared outside the try block so that the success messages come after CloseOnExit has ended
    // the dialog.
    bool saved = false;
    try {
        hide();
        CloseOnExit close(this);
        if (backup::SaveDatabase(m_folders, path, m_progress, m_steps) == SaveResult::NoCopy)
            m_desktop.Message(tr("Salvare"), tr("\rNu pot scrie pe harddisk!!"), MessageKind::Error, MessageButton::Ok);
        else
            saved = true;
    } catch (...) {
        // The general report opens over the active window: with this window and the progress
        // window hidden there is none, and the report would open wherever the system puts it.
        if (m_opener && m_opener != this && m_opener->isVisible())
            QApplication::setActiveWindow(m_opener);
        // Passed on unchanged: only the active window is settled here, and the success messages
        // below are skipped.
        throw;
    }
    if (!saved)
        return;
    // A file the archive lacks is named here, so that nobody takes the backup for a whole one.
    m_desktop.Message(tr("Informatie"),
                      tr("\rSalvare incheiata cu succes !") +
                          backup::LeftOutText(backup::LeftOutOfBackup(m_folders.data)),
                      MessageKind::Information, MessageButton::Ok);
    if (m_desktop.Message(tr("Copie la Distanta"), tr("\rDoriti sa transmiteti salvarea si pe Server?"),
                          MessageKind::Confirmation, MessageButton::Yes | MessageButton::No) == MessageResult::Yes)
        OpenRemoteBackup(path);
}

// Returning at the question or the file dialog leaves the window open and m_restored false.
void TForm6::LoadDate() {
    if (m_desktop.Message(tr("Incarcare date"),
                          tr("Prin preluarea datelor dintr-o salvare anterioara,\rse sterg datele curente "
                             "si sunt inlocuite cu cele din salvare!\rContinuam operatiunea?"),
                          MessageKind::Warning,
                          MessageButton::Yes | MessageButton::No | MessageButton::FocusNo) != MessageResult::Yes)
        return;
    const QString path = m_desktop.OpenFileName(this, tr("Indicati salvarea precedenta Scriptorelia"),
                                                //: file dialog filter: keep the pattern in parentheses
                                                tr("Salvare Scriptorelia (*.scf)"));
    if (path.isEmpty())
        return;
    hide();
    CloseOnExit close(this);
    // True also covers a failed restore that is left to the next start, so m_restored means that
    // the program must end, not that the new data is in place.
    if (backup::RestoreDatabase(m_folders, path, m_desktop, m_progress, m_steps))
        m_restored = true;
}

void TForm6::ServButClick() {
    hide();
    // Ends the dialog only after the signal's directly connected slots have returned.
    CloseOnExit close(this);
    OpenRemoteBackup(QString());
}

void TForm6::OpenRemoteBackup(const QString& archive) {
    emit RemoteBackupWanted(archive);
}
