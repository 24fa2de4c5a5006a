/*
 * Lists the accounts in a modal dialog and carries out adding, changing and deleting them.
 * ShowUsers opens the table, lends it to the model and frees it when the dialog ends, so the table
 * exists only during that run. Each command changes the open table first and then calls
 * AfterChange, which saves the store or takes the change back when saving fails. SetEditor must
 * come before the first command, since adding and changing run through that editor.
 */
#include "admin/UtzU.h"

#include "admin/AddUserU.h"
#include "admin/UsersModel.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Keyboard.h"
#include "platform/base/Error.h"
#include "store/UsersStore.h"
#include "core/Guarded.h"

#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>

TUtzF::TUtzF(Desktop& desktop, const Folders& folders, UserRecord& account, QWidget* parent)
    : QDialog(parent), m_desktop(desktop), m_folders(folders), m_account(account) {
    setObjectName(QStringLiteral("UtzF"));
    setWindowTitle(tr("Utilizatorii programului"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowCloseButtonHint);
    setFixedSize(380, 320);

    m_model = new UsersModel(this);
    SMDBGrid3 = new QTableView(this);
    SMDBGrid3->setObjectName(QStringLiteral("SMDBGrid3"));
    SMDBGrid3->setModel(m_model);
    SMDBGrid3->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SMDBGrid3->setSelectionBehavior(QAbstractItemView::SelectRows);
    SMDBGrid3->setSelectionMode(QAbstractItemView::SingleSelection);
    SMDBGrid3->verticalHeader()->hide();
    SMDBGrid3->setWordWrap(false);
    // The arrows move between the accounts; Tab goes on to the commands.
    SMDBGrid3->setTabKeyNavigation(false);
    SMDBGrid3->setTextElideMode(Qt::ElideRight);
    SMDBGrid3->horizontalHeader()->setStretchLastSection(true);
    QFont titles = SMDBGrid3->horizontalHeader()->font();
    titles.setBold(true);
    SMDBGrid3->horizontalHeader()->setFont(titles);
    SMDBGrid3->setColumnWidth(0, 220);
    SMDBGrid3->setGeometry(8, 8, 364, 258);

    AddBut = new QPushButton(tr("Adaugare"), this);
    AddBut->setObjectName(QStringLiteral("AddBut"));
    AddBut->setGeometry(8, 278, 114, 32);
    ModBut = new QPushButton(tr("Modificare"), this);
    ModBut->setObjectName(QStringLiteral("ModBut"));
    ModBut->setGeometry(133, 278, 114, 32);
    DelBut = new QPushButton(tr("Stergere"), this);
    DelBut->setObjectName(QStringLiteral("DelBut"));
    DelBut->setGeometry(258, 278, 114, 32);
    for (QPushButton* b : {AddBut, ModBut, DelBut}) {
        // Buttons in a dialog are auto-default unless told otherwise, and Enter in the list could
        // then press one of them.
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
    }
    connect(AddBut, &QPushButton::clicked, this, guarded::Guarded([this] {
                keys::CommandGuard guard(AddBut);
                AddButClick();
            }));
    connect(ModBut, &QPushButton::clicked, this, guarded::Guarded([this] {
                keys::CommandGuard guard(ModBut);
                ModButClick();
            }));
    connect(DelBut, &QPushButton::clicked, this, guarded::Guarded([this] {
                keys::CommandGuard guard(DelBut);
                DelButClick();
            }));
    new keys::FormKeyDown(this);
}

TUtzF::~TUtzF() {
    // m_table is freed before the model, which as a child lives until the base class is destroyed;
    // without this the model would for a while point at a freed table.
    m_model->SetTable(nullptr);
}

void TUtzF::ShowUsers() {
    QString path;
    // No table means the file named in path is in use; the window then does not open.
    m_table = UsersTable::Fill(m_folders.temp, m_folders.data, &path);
    if (!m_table) {
        m_desktop.Message(tr("Setari"), tr("Fisierul %1 este in utilizare!").arg(QDir::toNativeSeparators(path)),
                          MessageKind::Error, MessageButton::Ok);
        return;
    }
    m_model->SetTable(m_table.get());
    SelectRow(0);
    // The window is built once and refers to the shared account, so the rank is looked up at each
    // opening. ModBut stays visible to everyone; ModButClick limits whose account it changes.
    const bool administrator = m_account.rank == users::kAdministrator;
    AddBut->setVisible(administrator);
    DelBut->setVisible(administrator);
    // The table goes also when a failure ends the window's run.
    struct Cleanup {
        TUtzF* window;
        ~Cleanup() {
            // Order matters: the model lets go before the table is freed.
            window->m_model->SetTable(nullptr);
            window->m_table.reset();
        }
    } cleanup{this};
    m_desktop.ExecModal(this);
}

qsizetype TUtzF::CurrentRow() const {
    const QModelIndex current = SMDBGrid3->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TUtzF::SelectRow(qsizetype row) {
    // A row out of range falls back to the first one: with 3 accounts both -1 and 3 select row 0.
    // An empty list selects nothing.
    if (row < 0 || row >= m_model->rowCount())
        row = m_model->rowCount() > 0 ? 0 : -1;
    if (row < 0)
        return;
    SMDBGrid3->setCurrentIndex(m_model->index(int(row), 0));
    SMDBGrid3->selectRow(int(row));
}

bool TUtzF::AfterChange(const QString& name, const QString& title) {
    m_model->Refresh();
    // An empty name, passed after a deletion, selects the first row.
    SelectRow(name.isEmpty() ? 0 : m_table->RowOf(name));
    // Kept as a name, because row numbers may shift when the table is reloaded.
    const QString current = CurrentRow() >= 0 ? m_table->Name(CurrentRow()) : QString();
    try {
        m_table->SaveUsersStore();
    } catch (const sc::Error& e) {
        // A change the store did not take must not stay in the list, or the next change that is
        // saved would carry it in unnoticed.
        QString reloadError;
        // A failed reload is only noted here, so that the save error, the first cause, is still
        // shown before it.
        try {
            m_table->Reload();
        } catch (const sc::Error& r) {
            reloadError = r.Message();
        }
        m_model->Refresh();
        SelectRow(m_table->RowOf(current));
        m_desktop.Message(title, e.Message(), MessageKind::Error, MessageButton::Ok);
        if (!reloadError.isEmpty()) {
            // The list no longer matches the store; no further change may be saved from it.
            m_desktop.Message(title, reloadError, MessageKind::Error, MessageButton::Ok);
            // Closing the dialog ends the modal run in ShowUsers, and Cleanup then drops the
            // table.
            reject();
        }
        return false;
    }
    // The cursor goes back to the row it stood on.
    if (!current.isEmpty())
        SelectRow(m_table->RowOf(current));
    return true;
}

void TUtzF::AddButClick() {
    m_editor->ClearUserFields();
    if (!m_editor->EditUser(tr("Adaugare Utilizator"), true))
        return;
    const QString name = m_editor->UserName();
    // Encoded before ForgetPasswords, since the editor is asked for the password only until then.
    const QByteArray password = passwords::Encode(m_editor->Password());
    const int rank = m_editor->Rank();
    m_editor->ForgetPasswords();
    // Checked before Insert, so a duplicate name changes neither the table nor the store.
    if (m_table->Contains(name)) {
        m_desktop.Message(tr("Adaugare Utilizator"), tr("Acest utilizator exista deja!!"), MessageKind::Error,
                          MessageButton::Ok);
        return;
    }
    m_table->Insert(name, password, rank);
    AfterChange(name, tr("Adaugare Utilizator"));
}

void TUtzF::ModButClick() {
    const qsizetype row = CurrentRow();
    if (row < 0)
        return;
    const QString selected = m_table->Name(row);
    // Other ranks get past this only when the selected name equals the signed-in one, capitals
    // included.
    if (m_account.rank != users::kAdministrator && selected != m_account.name) {
        m_desktop.Message(tr("Modificare Utilizator"), tr("Nu aveti dreptul sa modificati datele altora!"),
                          MessageKind::Error, MessageButton::Ok);
        return;
    }
    m_editor->ClearUserFields();
    m_editor->SetUserName(selected);
    m_editor->SetRank(m_table->Rank(row));
    if (!m_editor->EditUser(tr("Modificare Utilizator"), false))
        return;
    const QString name = m_editor->UserName();
    const QByteArray password = passwords::Encode(m_editor->Password());
    m_editor->ForgetPasswords();
    // Only the password is written back; the rank was given to the editor for the dialog and is
    // not stored from it.
    m_table->SetPassword(name, password);
    // The signed-in account follows only a password the store took.
    if (AfterChange(name, tr("Modificare Utilizator")) && name == m_account.name)
        m_account.password = password;
}

void TUtzF::DelButClick() {
    const qsizetype row = CurrentRow();
    if (row < 0)
        return;
    const QString name = m_table->Name(row);
    const QString title = tr("Stergere Utilizator");
    if (name == QLatin1String(users::kBuiltInName)) {
        m_desktop.Message(title, tr("Nu puteti sterge ADMIN-ul!"), MessageKind::Error, MessageButton::Ok);
        return;
    }
    // Anything but Yes keeps the account, so a cancelled question deletes nothing.
    if (m_desktop.Message(title, tr("Stergeti pe %1 ?").arg(name), MessageKind::Confirmation,
                          MessageButton::Yes | MessageButton::No | MessageButton::FocusNo) != MessageResult::Yes)
        return;
    m_table->Delete(name);
    AfterChange(QString(), title);
}
