#include "core/RealDesktop.h"

#include "core/ErrorUnit.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QUrl>

RealDesktop::RealDesktop(TErori* erori) : m_erori(erori) {}

RealDesktop::~RealDesktop() {
    delete m_notice;
}

MessageResult RealDesktop::Message(const QString& title, const QString& text, MessageKind kind,
                                   MessageButtons buttons) {
    if (!m_erori)
        return MessageResult::Cancel;
    return Mesaj(*m_erori, title, text, kind, buttons);
}

InputErrorNotice* RealDesktop::Notice() {
    if (!m_notice)
        m_notice = new InputErrorNotice;
    return m_notice;
}

void RealDesktop::InputError(const QString& text, QWidget* control) {
    ShowInputError(*Notice(), text, control);
}

QString RealDesktop::OpenFileName(QWidget* parent, const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, QString(), filter);
}

QString RealDesktop::SaveFileName(QWidget* parent, const QString& title, const QString& filter) {
    // Replacing an existing file is the program's own question, asked after the name is known.
    return QFileDialog::getSaveFileName(parent, title, QString(), filter, nullptr, QFileDialog::DontConfirmOverwrite);
}

QString RealDesktop::BrowseFolder(QWidget* parent, const QString& title, const QString& start) {
    return QFileDialog::getExistingDirectory(parent, title, start);
}

bool RealDesktop::InputText(QWidget* parent, const QString& title, const QString& label, QString* value) {
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, value ? *value : QString(), &ok);
    if (ok && value)
        *value = text;
    return ok;
}

bool RealDesktop::OpenDocument(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

int RealDesktop::ExecModal(QDialog* dialog) {
    return dialog->exec();
}

QDate RealDesktop::Today() const {
    return QDate::currentDate();
}

QDateTime RealDesktop::Now() const {
    return QDateTime::currentDateTime();
}
