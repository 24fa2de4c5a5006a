// The administration window warns of a data file nearing the 2 GiB that no backup can hold.
#include "admin/Unit4.h"
#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "tests/support/ScriptedDesktop.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestAdminSizeWarning : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void largeDataFileIsWarnedOf();
};

void TestAdminSizeWarning::largeDataFileIsWarnedOf() {
    QTemporaryDir dir;
    ScriptedDesktop desktop;
    Folders folders = Folders::ForProgramFolder(dir.path());
    QDir().mkpath(folders.data);
    SettingsFiles files{folders.data, folders.localData};
    AdminSettings inForce;
    TForm4 window{desktop, folders, files, inForce};

    // Sparse files: no disk used. Just at 1.5 GiB is quiet, a byte more is told, by name.
    QFile table(folders.data + "/REGIS.DBF");
    QVERIFY(table.open(QIODevice::WriteOnly) && table.resize(qint64(3) << 29));
    table.close();
    auto show = [&] {
        desktop.OnModal("Form4", [](QDialog* w) { w->reject(); });
        window.ShowAdministration();
    };
    show();
    QCOMPARE(desktop.Messages().size(), 0);

    QVERIFY(table.resize((qint64(3) << 29) + 1));
    desktop.AnswerMessage(MessageResult::Ok);
    show();
    QCOMPARE(desktop.Messages().size(), 1);
    const ScriptedDesktop::MessageRecord& m = desktop.Messages().at(0);
    QCOMPARE(m.title, QStringLiteral("Administrare"));
    QCOMPARE(m.kind, MessageKind::Warning);
    QCOMPARE(m.text, QStringLiteral("\rFisiere din datele programului mai mari de 1.5 GB:\rREGIS.DBF (1.50 GB)\rO "
                                    "salvare nu poate cuprinde un fisier de 2 GB sau mai mult: de la aceasta marime "
                                    "salvarile datelor vor esua!"));
    QVERIFY(desktop.Failures().isEmpty());

    // A name that holds a placeholder of its own is shown as it is, beside its size.
    QFile attachment(folders.data + "/Anexa %1.dat");
    QVERIFY(attachment.open(QIODevice::WriteOnly) && attachment.resize((qint64(3) << 29) + 1));
    attachment.close();
    desktop.AnswerMessage(MessageResult::Ok);
    show();
    QCOMPARE(desktop.Messages().size(), 2);
    QCOMPARE(desktop.Messages().at(1).text,
             QStringLiteral("\rFisiere din datele programului mai mari de 1.5 GB:\rAnexa %1.dat (1.50 GB)\rREGIS.DBF "
                            "(1.50 GB)\rO salvare nu poate cuprinde un fisier de 2 GB sau mai mult: de la aceasta "
                            "marime salvarile datelor vor esua!"));
    QVERIFY(desktop.Failures().isEmpty());
    QFile::remove(attachment.fileName());
    QFile::remove(table.fileName());
}

QTEST_MAIN(TestAdminSizeWarning)
#include "test_admin_size_warning.moc"
