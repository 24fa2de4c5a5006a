#pragma once

#include "store/AdminSettings.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "store/UsersStore.h"
#include "tests/support/ScriptedDesktop.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class TEvidente;

// Small registers for the browser's tests: a registrations table with the 21 columns in a fresh
// data folder, and a browser window over it.
namespace fixture {

struct Row {
    qint64 id = 0;
    qint64 nr = 0;
    QDate date;
    int mod = 1;
    int fel = 1;
    QString cuscad = QStringLiteral("N");
    QDate datascad;
    QString curasp = QStringLiteral("N");
    QDate datarasp;
    QString solut = QStringLiteral("N");
    QDate datasolut;
    QString partener;
    int tipul = 1;
    int nrpag = 1;
    QString compart;
    QString continut;
    QString lin1;
    QString lin2;
    QString destinatar;
    QString extensie;
    QString lucrare;
};

void CreateRegis(const QString& path);
void AddRows(const QString& path, const QList<Row>& rows);
void UpdateRow(const QString& path, qint64 id, const QVariantMap& values);

// The browser over a register of `rows`, on the fixed day 15.06.2024.
class Browser {
public:
    explicit Browser(const QList<Row>& rows, int rank = 0);
    ~Browser();

    QString TablePath() const;
    TEvidente& Window() { return *m_window; }
    ScriptedDesktop& Desktop() { return m_desktop; }
    AdminSettings& Settings() { return m_settings; }
    UserRecord& Account() { return m_account; }
    // PrepareRegister and a non-modal show, so that keys and clicks reach the controls.
    void Open();
    // The IDREGIS of the rows shown, in order.
    QList<qint64> Ids() const;

    static QDate Today() { return QDate(2024, 6, 15); }

private:
    QTemporaryDir m_dir;
    Folders m_folders;
    std::unique_ptr<SettingsFiles> m_files;
    AdminSettings m_settings;
    UserRecord m_account;
    ScriptedDesktop m_desktop;
    std::unique_ptr<TEvidente> m_window;
};

// The grid column whose title is `title` (fails the run when there is none).
int ColumnOf(const char* title);
// A click on the title of a column, as a person makes it.
void ClickTitle(TEvidente& window, int column);
// Another station deletes the registration (fails the run when there is none).
void DeleteElsewhere(const QString& tablePath, qint64 idregis);

} // namespace fixture
