/*
 * Edits one user account in a small modal dialog and hands the typed values back; nothing is
 * stored here. The caller fills the fields with ClearUserFields or with SetUserName and SetRank,
 * then calls EditUser, which blocks until the dialog closes. BitBtn1Click closes it as accepted
 * only once its checks pass, and the m_accepted flag it sets becomes the result of EditUser. The
 * controls keep their contents afterwards, so UserName, Password and Rank are read then, and
 * ForgetPasswords comes last.
 */
#include "admin/AddUserU.h"

#include "core/UpperEdit.h"
#include "core/Desktop.h"
#include "core/ErrorUnit.h"
#include "core/GradientPanel.h"
#include "core/Keyboard.h"
#include "core/TextOps.h"
#include "store/UsersStore.h"
#include "core/Guarded.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

TAddUser::TAddUser(Desktop& desktop, QWidget* parent) : QDialog(parent), m_desktop(desktop) {
    setObjectName(QStringLiteral("AddUser"));
    setWindowTitle(tr("Modificare utilizator"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(330, 236);

    auto* band = new GradientPanel(GradientPanel::Direction::RightToLeft, 64, this);
    band->SetColors(QColor(0x81, 0xA2, 0xD3), QColor(0x2C, 0x37, 0x56));
    band->setGeometry(0, 0, 330, 44);
    m_header = new QLabel(band);
    m_header->setObjectName(QStringLiteral("Header"));
    QFont headerFont(QStringLiteral("Arial"));
    headerFont.setPixelSize(19);
    headerFont.setBold(true);
    m_header->setFont(headerFont);
    QPalette hp = m_header->palette();
    hp.setColor(QPalette::WindowText, Qt::white);
    m_header->setPalette(hp);
    m_header->setGeometry(12, 0, 310, 44);

    const auto label = [this](const QString& text, int top) {
        auto* l = new QLabel(text, this);
        l->setGeometry(12, top, 110, 22);
    };
    label(tr("Nume utilizator"), 56);
    Utilizator = new UpperEdit(32, false, this);
    Utilizator->setObjectName(QStringLiteral("Utilizator"));
    Utilizator->setGeometry(124, 56, 194, 22);
    label(tr("Parola"), 86);
    Pass1 = new UpperEdit(32, true, this);
    Pass1->setObjectName(QStringLiteral("Pass1"));
    Pass1->setGeometry(124, 86, 194, 22);
    label(tr("Parola iar"), 116);
    Pass2 = new UpperEdit(32, true, this);
    Pass2->setObjectName(QStringLiteral("Pass2"));
    Pass2->setGeometry(124, 116, 194, 22);
    label(tr("Rangul"), 146);
    // The position of an entry is the rank itself: Rank() returns the index, and users::kViewer
    // and users::kAdministrator are used as indexes, so the order of the entries has to follow
    // those constants.
    Rang = new QComboBox(this);
    Rang->setObjectName(QStringLiteral("Rang"));
    //: The ranks of a user, highest first.
    Rang->addItems({tr("ADMINISTRATOR"), tr("OPERATOR"), tr("PRIVITOR")});
    Rang->setGeometry(124, 146, 194, 24);

    BitBtn1 = new QPushButton(tr("Memoreaza"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(124, 190, 94, 30);
    LbSpeedButton12 = new QPushButton(tr("Renunt"), this);
    LbSpeedButton12->setObjectName(QStringLiteral("LbSpeedButton12"));
    LbSpeedButton12->setGeometry(224, 190, 94, 30);
    for (QPushButton* b : {BitBtn1, LbSpeedButton12}) {
        // Push buttons in a QDialog are auto-default, so Enter in a field would press one; here
        // Enter belongs to EnterTab.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
    }
    connect(BitBtn1, &QPushButton::clicked, this, guarded::Guarded(this, &TAddUser::BitBtn1Click));
    connect(LbSpeedButton12, &QPushButton::clicked, this,
            guarded::Guarded([this] { done(int(MessageResult::Cancel)); }));

    setTabOrder(Utilizator, Pass1);
    setTabOrder(Pass1, Pass2);
    setTabOrder(Pass2, Rang);
    setTabOrder(Rang, BitBtn1);
    setTabOrder(BitBtn1, LbSpeedButton12);
    new keys::FormKeyDown(this);
    auto* enter = new keys::EnterTab(this, Rang, BitBtn1, true);
    enter->AddFields({Utilizator, Pass1, Pass2, Rang});
    ClearUserFields();
}

void TAddUser::ClearUserFields() {
    Utilizator->clear();
    Pass1->clear();
    Pass2->clear();
    Rang->setCurrentIndex(users::kViewer);
}

// Both flags are set afresh, as the same dialog can be shown again after an accepted run. The
// fields are not cleared here: the user sees whatever they hold. Focus goes to the first field
// left enabled, the name when adding and Pass1 otherwise.
bool TAddUser::EditUser(const QString& title, bool adding) {
    m_accepted = false;
    m_adding = adding;
    m_header->setText(title);
    Utilizator->setEnabled(adding);
    Rang->setEnabled(adding);
    (adding ? static_cast<QWidget*>(Utilizator) : Pass1)->setFocus();
    m_desktop.ExecModal(this);
    return m_accepted;
}

void TAddUser::ForgetPasswords() {
    Pass1->clear();
    Pass2->clear();
}

QString TAddUser::UserName() const {
    return Utilizator->text();
}

QString TAddUser::Password() const {
    return Pass1->text();
}

int TAddUser::Rank() const {
    return Rang->currentIndex();
}

void TAddUser::SetUserName(const QString& name) {
    Utilizator->setText(name);
}

// A rank outside the list selects nothing: with three entries 2 is taken, while 3 gives index -1,
// which Rank() then returns.
void TAddUser::SetRank(int rank) {
    Rang->setCurrentIndex(rank >= 0 && rank < Rang->count() ? rank : -1);
}

void TAddUser::BitBtn1Click() {
    // The cleaned name is written back to the field, so the check below and a later UserName() see
    // the same text.
    Utilizator->setText(textops::CleanText(Utilizator->text()));
    if (Utilizator->text().isEmpty()) {
        m_desktop.InputError(tr("Lipseste Numele!"), Utilizator);
        return;
    }
    if (Pass1->text() != Pass2->text()) {
        m_desktop.InputError(tr("Parola nu e scrisa la fel in cele doua casute!"), Pass2);
        return;
    }
    // Refused only for a new account: when editing, Rang is disabled and may show an
    // administrator, whose password can still be changed.
    if (m_adding && Rang->currentIndex() == users::kAdministrator) {
        m_desktop.InputError(tr("Nu mai puteti adauga inca un Administrator!"), Rang);
        return;
    }
    m_accepted = true;
    accept();
}
