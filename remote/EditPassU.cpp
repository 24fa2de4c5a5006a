#include "remote/EditPassU.h"

#include "core/UpperEdit.h"
#include "core/Desktop.h"
#include "core/ErrorReportApp.h"
#include "core/Keyboard.h"
#include "core/TextOps.h"

#include <QLabel>
#include <QPushButton>

TEditPassF::TEditPassF(Desktop& desktop, QWidget* parent) : QDialog(parent), m_desktop(desktop) {
    setObjectName(QStringLiteral("EditPassF"));
    setWindowTitle(tr("Schimbare parola"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(300, 110);
    auto* label = new QLabel(tr("Parola noua"), this);
    label->setGeometry(12, 16, 90, 22);
    PassN = new UpperEdit(40, false, this);
    PassN->setObjectName(QStringLiteral("PassN"));
    PassN->setGeometry(104, 16, 184, 22);
    MemoBut = new QPushButton(tr("&Memoreaza"), this);
    MemoBut->setObjectName(QStringLiteral("MemoBut"));
    MemoBut->setGeometry(104, 64, 88, 30);
    CloseBut = new QPushButton(tr("&Renunt"), this);
    CloseBut->setObjectName(QStringLiteral("CloseBut"));
    CloseBut->setGeometry(200, 64, 88, 30);
    for (QPushButton* b : {MemoBut, CloseBut})
        b->setAutoDefault(false);
    connect(MemoBut, &QPushButton::clicked, this, guarded::Guarded(this, &TEditPassF::MemoButClick));
    connect(CloseBut, &QPushButton::clicked, this, [this] { done(int(MessageResult::Cancel)); });
    setTabOrder(PassN, MemoBut);
    setTabOrder(MemoBut, CloseBut);
    new keys::FormKeyDown(this);
    auto* enter = new keys::EnterTab(this);
    enter->AddFields({PassN});
}

// m_result is reset first, so closing the window in any way other than an accepted MemoButClick
// gives false, even after an earlier success.
bool TEditPassF::AskNewPassword() {
    m_result = false;
    PassN->clear();
    PassN->setFocus();
    m_desktop.ExecModal(this);
    return m_result;
}

QString TEditPassF::NewPassword() const {
    return PassN->text();
}

void TEditPassF::ForgetPassword() {
    PassN->clear();
}

void TEditPassF::MemoButClick() {
    PassN->setText(textops::CleanText(PassN->text()));
    if (PassN->text().isEmpty()) {
        m_desktop.InputError(tr("Nu ati scris nicio parola!"), PassN);
        return;
    }
    m_result = true;
    accept();
}
