// The import window TImportF.
#include "register/ImportU.h"

#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Guarded.h"
#include "register/CancelProgress.h"
#include "register/RegisterBrowser.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Files of more rows (or, while read, of more bytes) than this show the progress window, with its
// cancel button; shorter ones are done before anyone would notice.
constexpr qint64 kProgressRows = 100;
constexpr qint64 kProgressBytes = 8 * 1024;

// The progress of the reading and the check, with "Renunta" until the write begins.
class ImportProgressWindow : public importing::ImportProgress {
public:
    ImportProgressWindow(QWidget* parent, const QString& text) : m_dialog(parent) {
        // The bar counts in percent, so its range can be set here, before any total is known.
        cancelprogress::Prepare(m_dialog, QStringLiteral("ImportProgress"),
                                QCoreApplication::translate("TImportF", "Import registru"));
        m_dialog.setLabelText(text);
        m_dialog.setCancelButtonText(QCoreApplication::translate("TImportF", "&Renunta"));
        m_dialog.setRange(0, 100);
        m_dialog.setValue(0);
        // Shown at once instead of after QProgressDialog's own delay; handling events then gives
        // the window a chance to be painted before the long work, which runs on this same thread.
        m_dialog.show();
        QCoreApplication::processEvents();
    }
    ~ImportProgressWindow() override { m_dialog.hide(); }

    // Turns a count into a percentage: 250 of 1000 gives 25. A total of 0 counts as finished,
    // which also avoids dividing by zero. Handling events here is what lets a click on the cancel
    // button reach Cancelled.
    void Checked(qint64 done, qint64 total) override {
        m_dialog.setValue(total > 0 ? int(done * 100 / total) : 100);
        QCoreApplication::processEvents();
    }
    bool Cancelled() override { return m_dialog.wasCanceled(); }
    void Writing() override {
        m_dialog.setLabelText(QCoreApplication::translate(
            "TImportF",
            "Scriu in registru...\nScrierea nu mai poate fi oprita: se termina sau lasa registrul cum era."));
        // QProgressDialog has no accessor for its cancel button, so it is looked up among the
        // children. Once writing has begun it is greyed out, to match the text above it.
        if (auto* cancel = m_dialog.findChild<QPushButton*>())
            cancel->setEnabled(false);
        QCoreApplication::processEvents();
    }

private:
    QProgressDialog m_dialog;
};

} // namespace

// Builds one combo box for each target column and keeps it in m_columns under the column's name,
// so that ShowImport and ChosenMapping can walk the columns without knowing them. The combos stay
// empty here, because their choices are the heads of the file, which ShowImport reads.
TImportF::TImportF(RegisterBrowser& browser) : QDialog(browser.Window()), m_browser(browser) {
    setObjectName(QStringLiteral("TImportF"));
    setWindowTitle(tr("Import registru"));
    auto* v = new QVBoxLayout(this);
    Fisier = new QLabel(this);
    Fisier->setObjectName(QStringLiteral("Fisier"));
    v->addWidget(Fisier);
    auto* form = new QFormLayout;
    for (const QString& column : importing::TargetColumns()) {
        auto* combo = new QComboBox(this);
        combo->setObjectName(QStringLiteral("Col") + column);
        m_columns.insert(column, combo);
        form->addRow(importing::Caption(column), combo);
    }
    v->addLayout(form);
    Refuzuri = new QPlainTextEdit(this);
    Refuzuri->setObjectName(QStringLiteral("Refuzuri"));
    Refuzuri->setReadOnly(true);
    v->addWidget(Refuzuri);
    Rezumat = new QLabel(this);
    Rezumat->setObjectName(QStringLiteral("Rezumat"));
    v->addWidget(Rezumat);
    auto* buttons = new QHBoxLayout;
    VerificaBut = new QPushButton(tr("&Verifica"), this);
    VerificaBut->setObjectName(QStringLiteral("VerificaBut"));
    ImportaBut = new QPushButton(tr("&Importa"), this);
    ImportaBut->setObjectName(QStringLiteral("ImportaBut"));
    InchideBut = new QPushButton(tr("Inchide"), this);
    InchideBut->setObjectName(QStringLiteral("InchideBut"));
    for (QPushButton* b : {VerificaBut, ImportaBut, InchideBut}) {
        // In a dialog push buttons are auto-default, and Enter pressed in a combo box could then
        // set off a check or an import.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    connect(VerificaBut, &QPushButton::clicked, this, guarded::Guarded([this] { VerificaClick(); }));
    connect(ImportaBut, &QPushButton::clicked, this, guarded::Guarded([this] { ImportaClick(); }));
    connect(InchideBut, &QPushButton::clicked, this, &QDialog::reject);
}

// Tells the clerk about the refusal itself, so callers just return. It is asked before the window
// opens and again at each check or import, because the permission might change while the window is
// open.
bool TImportF::Allowed() {
    if (m_browser.CommandAllowed(RegisterBrowser::Command::Import))
        return true;
    m_browser.GetDesktop().Message(tr("Import registru"), tr("Doar administratorul poate importa un registru!"),
                                   MessageKind::Error, MessageButton::Ok);
    return false;
}

// Reads the file before the window is shown, since the combos are filled from its heads. The
// result covers this call only: it is false after a refusal, an empty file choice or a cancelled
// reading, and otherwise tells whether ImportaClick added rows before the window closed.
bool TImportF::ShowImport() {
    if (!Allowed())
        return false;
    Desktop& desktop = m_browser.GetDesktop();
    m_path = desktop.OpenFileName(m_browser.Window(), tr("Import registru"), tr("Registre (*.xls *.xlsx *.csv)"));
    if (m_path.isEmpty())
        return false;
    {
        // The block ends the life of the progress window before the import window opens. Its
        // parent is the browser's window, as this dialog is not on screen yet.
        std::unique_ptr<ImportProgressWindow> progress;
        if (QFileInfo(m_path).size() > kProgressBytes)
            progress = std::make_unique<ImportProgressWindow>(m_browser.Window(),
                                                              tr("Citesc fisierul...\nNu se scrie nimic."));
        m_sheet = importing::ReadSheet(m_path, progress.get());
    }
    if (m_sheet.cancelled)
        return false;
    // The same object can be shown again, so the outcome of an earlier call must not carry over.
    m_imported = false;
    Fisier->setText(QDir::toNativeSeparators(m_path));
    const QString remembered = m_browser.GetFolders().data + QLatin1Char('/') + importing::kMappingFile;
    // A remembered mapping goes before the guess; the guess below then serves only the columns
    // whose remembered head is not in this file.
    importing::Mapping mapping =
        QFileInfo::exists(remembered) ? importing::ReadMapping(remembered) : importing::GuessMapping(m_sheet.heads);
    // A remembered head the file does not have is guessed anew.
    const importing::Mapping guessed = importing::GuessMapping(m_sheet.heads);
    for (auto it = m_columns.begin(); it != m_columns.end(); ++it) {
        QComboBox* combo = it.value();
        combo->clear();
        // The empty first item means that the column is matched to nothing; ChosenMapping relies
        // on it being at index 0.
        combo->addItem(QString());
        combo->addItems(m_sheet.heads);
        QString head = mapping.value(it.key());
        if (!m_sheet.heads.contains(head))
            head = guessed.value(it.key());
        // The empty item shifts the heads by one: the head at position 2 of the file's list is
        // item 3 of the combo. No remembered or guessed head selects the empty item.
        combo->setCurrentIndex(head.isEmpty() ? 0 : int(m_sheet.heads.indexOf(head)) + 1);
    }
    Refuzuri->clear();
    Rezumat->clear();
    desktop.ExecModal(this);
    return m_imported;
}

// A column left on the empty item is absent from the mapping instead of being present with an
// empty head.
importing::Mapping TImportF::ChosenMapping() const {
    importing::Mapping mapping;
    for (auto it = m_columns.begin(); it != m_columns.end(); ++it)
        if (it.value()->currentIndex() > 0)
            mapping.insert(it.key(), it.value()->currentText());
    return mapping;
}

// Both the dry run and the real import report through here, with the same three counts and only
// the tense changed. The list of refusals replaces the one from the click before.
void TImportF::ShowReport(const importing::Report& report, bool dryRun) {
    QStringList lines;
    // Giving arg both texts at once fills the places in one pass, so a "%1" or "%2" inside a
    // reason stays as it is.
    for (const importing::Refusal& r : report.refused)
        lines << tr("Randul %1: %2").arg(QString::number(r.row), r.reason);
    Refuzuri->setPlainText(lines.join(QLatin1Char('\n')));
    Rezumat->setText((dryRun ? tr("Se vor adauga %1 inregistrari; exista deja %2; refuzate %3.")
                             : tr("Au fost adaugate %1 inregistrari; existau deja %2; refuzate %3."))
                         .arg(QString::number(report.added), QString::number(report.present),
                              QString::number(report.refused.size())));
}

std::unique_ptr<importing::ImportProgress> TImportF::NewProgress(bool dryRun) {
    // A sheet of 100 rows gets null and one of 101 gets a window, so callers pass on a pointer
    // that may be null.
    if (m_sheet.rows.size() <= kProgressRows)
        return nullptr;
    return std::make_unique<ImportProgressWindow>(
        this, dryRun ? tr("Verific randurile fisierului...\nNu se scrie nimic.")
                     : tr("Verific randurile fisierului...\nPuteti renunta pana incepe scrierea; scrierea in "
                          "registru, odata inceputa, se termina sau lasa registrul cum era."));
}

// Runs the same Import as ImportaClick, with the dry-run flag set and an empty value in the
// author's place. The mapping is read from the combos at each click, so the clerk can change a
// column and check again.
void TImportF::VerificaClick() {
    if (!Allowed())
        return;
    importing::Report report;
    {
        // The block closes the progress window before the outcome is shown.
        const auto progress = NewProgress(true);
        report = importing::Import(m_browser.GetFolders().data, m_browser.Files(), m_sheet, ChosenMapping(), true, {},
                                   nullptr, progress.get());
    }
    // A stopped check has no complete counts, so the earlier list is cleared and not left to pass
    // for this mapping's result.
    if (report.cancelled) {
        Refuzuri->clear();
        Rezumat->setText(tr("Verificarea a fost oprita; nu s-a scris nimic."));
        return;
    }
    ShowReport(report, true);
}

void TImportF::ImportaClick() {
    if (!Allowed())
        return;
    // Read once, so that the mapping remembered below is the one the rows were imported with.
    const importing::Mapping mapping = ChosenMapping();
    const QString data = m_browser.GetFolders().data;
    importing::Report report;
    {
        const auto progress = NewProgress(false);
        report = importing::Import(data, m_browser.Files(), m_sheet, mapping, false, m_browser.Author(), nullptr,
                                   progress.get());
    }
    // Returning here keeps a cancelled import from replacing the remembered mapping.
    if (report.cancelled) {
        Refuzuri->clear();
        Rezumat->setText(tr("Importul a fost oprit inainte de scriere; registrul a ramas neschimbat."));
        return;
    }
    // Reached even when no row was added; an exception from Import skips it and leaves the
    // remembered mapping alone.
    importing::WriteMapping(data + QLatin1Char('/') + importing::kMappingFile, mapping);
    m_browser.TellJournalNotices();
    ShowReport(report, false);
    // The window stays open after an import. If a first click adds 5 rows and a second adds none,
    // the result must still be true.
    m_imported = m_imported || report.added > 0;
    // The message repeats the summary line, so ShowReport has to run before it.
    m_browser.GetDesktop().Message(windowTitle(), Rezumat->text(), MessageKind::Information, MessageButton::Ok);
}
