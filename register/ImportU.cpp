// The import window TImportF.
#include "register/ImportU.h"

#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Guarded.h"
#include "register/RegisterBrowser.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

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
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    connect(VerificaBut, &QPushButton::clicked, this, guarded::Guarded([this] { VerificaClick(); }));
    connect(ImportaBut, &QPushButton::clicked, this, guarded::Guarded([this] { ImportaClick(); }));
    connect(InchideBut, &QPushButton::clicked, this, &QDialog::reject);
}

bool TImportF::Allowed() {
    if (m_browser.CommandAllowed(RegisterBrowser::Command::Import))
        return true;
    m_browser.GetDesktop().Message(tr("Import registru"), tr("Doar administratorul poate importa un registru!"),
                                   MessageKind::Error, MessageButton::Ok);
    return false;
}

bool TImportF::ShowImport() {
    if (!Allowed())
        return false;
    Desktop& desktop = m_browser.GetDesktop();
    m_path = desktop.OpenFileName(m_browser.Window(), tr("Import registru"), tr("Registre (*.xls *.xlsx *.csv)"));
    if (m_path.isEmpty())
        return false;
    m_sheet = importing::ReadSheet(m_path);
    m_imported = false;
    Fisier->setText(QDir::toNativeSeparators(m_path));
    const QString remembered = m_browser.GetFolders().data + QLatin1Char('/') + importing::kMappingFile;
    importing::Mapping mapping =
        QFileInfo::exists(remembered) ? importing::ReadMapping(remembered) : importing::GuessMapping(m_sheet.heads);
    // A remembered head the file does not have is guessed anew.
    const importing::Mapping guessed = importing::GuessMapping(m_sheet.heads);
    for (auto it = m_columns.begin(); it != m_columns.end(); ++it) {
        QComboBox* combo = it.value();
        combo->clear();
        combo->addItem(QString());
        combo->addItems(m_sheet.heads);
        QString head = mapping.value(it.key());
        if (!m_sheet.heads.contains(head))
            head = guessed.value(it.key());
        combo->setCurrentIndex(head.isEmpty() ? 0 : int(m_sheet.heads.indexOf(head)) + 1);
    }
    Refuzuri->clear();
    Rezumat->clear();
    desktop.ExecModal(this);
    return m_imported;
}

importing::Mapping TImportF::ChosenMapping() const {
    importing::Mapping mapping;
    for (auto it = m_columns.begin(); it != m_columns.end(); ++it)
        if (it.value()->currentIndex() > 0)
            mapping.insert(it.key(), it.value()->currentText());
    return mapping;
}

void TImportF::ShowReport(const importing::Report& report, bool dryRun) {
    QStringList lines;
    for (const importing::Refusal& r : report.refused)
        lines << tr("Randul %1: %2").arg(QString::number(r.row), r.reason);
    Refuzuri->setPlainText(lines.join(QLatin1Char('\n')));
    Rezumat->setText((dryRun ? tr("Se vor adauga %1 inregistrari; exista deja %2; refuzate %3.")
                             : tr("Au fost adaugate %1 inregistrari; existau deja %2; refuzate %3."))
                         .arg(QString::number(report.added), QString::number(report.present),
                              QString::number(report.refused.size())));
}

void TImportF::VerificaClick() {
    if (!Allowed())
        return;
    ShowReport(importing::Import(m_browser.GetFolders().data, m_browser.Files(), m_sheet, ChosenMapping(), true), true);
}

void TImportF::ImportaClick() {
    if (!Allowed())
        return;
    const importing::Mapping mapping = ChosenMapping();
    const QString data = m_browser.GetFolders().data;
    importing::WriteMapping(data + QLatin1Char('/') + importing::kMappingFile, mapping);
    const importing::Report report =
        importing::Import(data, m_browser.Files(), m_sheet, mapping, false, m_browser.Author());
    m_browser.TellJournalNotices();
    ShowReport(report, false);
    m_imported = m_imported || report.added > 0;
    m_browser.GetDesktop().Message(windowTitle(), Rezumat->text(), MessageKind::Information, MessageButton::Ok);
}
