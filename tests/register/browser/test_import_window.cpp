// The import window opened from the browser, driven as a person would: the file chosen, a column
// matched, the dry run's refusals, the import, the mapping remembered for the next file.
#include "register/EvidenteU.h"
#include "store/ImportRegister.h"
#include "store/Registrations.h"
#include "tests/register/browser/RegisterFixture.h"
#include "tests/support/Controls.h"
#include "tests/support/Files.h"

#include <QComboBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using controls::Find;
using fixture::Browser;

class TestImportWindow : public QObject {
    Q_OBJECT
private slots:
    void matchCheckAndImport();
    void onlyForTheAdministrator();
};

void TestImportWindow::matchCheckAndImport() {
    Browser f({}, 0);
    f.Open();
    const QString data = QFileInfo(f.TablePath()).path();
    const QString csv = data + QStringLiteral("/vechi.csv");
    // "Expeditor" is no caption of the register: the person matches it to "Emitent".
    files::WriteBytes(csv, "Nr.;Din data;Mod;Expeditor;Continut\n"
                           "1;03.06.2024;intrare;ANA;cerere\n"
                           "2;04.06.2024;iesire;;raspuns\n"
                           "3;05.06.2024;intrare;DAN;sesizare\n");
    auto* importBut = Find<QPushButton>(&f.Window(), "ImportBut");
    QVERIFY(importBut->isEnabled());

    f.Desktop().AnswerFileName(csv);
    bool shown = false;
    f.Desktop().OnModal(QStringLiteral("TImportF"), [&](QDialog* d) {
        shown = true;
        auto* issuer = Find<QComboBox>(d, "ColPARTENER");
        QCOMPARE(issuer->currentText(), QString()); // nothing to guess it from
        QCOMPARE(Find<QComboBox>(d, "ColDINDATA")->currentText(), QStringLiteral("Din data"));
        issuer->setFocus();
        QTest::keyClicks(issuer, QStringLiteral("Exp"));
        QCOMPARE(issuer->currentText(), QStringLiteral("Expeditor"));
        QTest::mouseClick(Find<QPushButton>(d, "VerificaBut"), Qt::LeftButton);
        QCOMPARE(Find<QPlainTextEdit>(d, "Refuzuri")->toPlainText(), QStringLiteral("Randul 3: lipseste emitentul"));
        QCOMPARE(dbase::Table::Open(f.TablePath())->Refresh(), 0u); // the dry run wrote nothing
        f.Desktop().AnswerMessage(MessageResult::Ok,
                                  QStringLiteral("Au fost adaugate 2 inregistrari; existau deja 0; refuzate 1."));
        QTest::mouseClick(Find<QPushButton>(d, "ImportaBut"), Qt::LeftButton);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::mouseClick(importBut, Qt::LeftButton);
    QVERIFY(shown);
    QCOMPARE(f.Ids(), (QList<qint64>{1, 2}));
    QCOMPARE(importing::ReadMapping(data + QStringLiteral("/Import.map")).value(regis::PARTENER),
             QStringLiteral("Expeditor"));

    // The next file of the same shape opens with the remembered match; its rows are there already.
    shown = false;
    f.Desktop().AnswerFileName(csv);
    f.Desktop().OnModal(QStringLiteral("TImportF"), [&](QDialog* d) {
        shown = true;
        QCOMPARE(Find<QComboBox>(d, "ColPARTENER")->currentText(), QStringLiteral("Expeditor"));
        QTest::mouseClick(Find<QPushButton>(d, "VerificaBut"), Qt::LeftButton);
        QCOMPARE(Find<QLabel>(d, "Rezumat")->text(),
                 QStringLiteral("Se vor adauga 0 inregistrari; exista deja 2; refuzate 1."));
        QTest::mouseClick(Find<QPushButton>(d, "InchideBut"), Qt::LeftButton);
    });
    QTest::mouseClick(importBut, Qt::LeftButton);
    QVERIFY(shown);
}

// The rank is asked when the command is reached and again when it runs.
void TestImportWindow::onlyForTheAdministrator() {
    {
        Browser f({}, 1);
        f.Open();
        QVERIFY(!Find<QPushButton>(&f.Window(), "ImportBut")->isEnabled());
    }
    Browser f({}, 0);
    f.Open();
    const QString csv = QFileInfo(f.TablePath()).path() + QStringLiteral("/vechi.csv");
    files::WriteBytes(csv, "Nr.;Din data;Mod;Emitent\n1;03.06.2024;intrare;ANA\n");
    f.Desktop().AnswerFileName(csv);
    f.Desktop().OnModal(QStringLiteral("TImportF"), [&](QDialog* d) {
        f.Account().rank = users::kOperator; // meanwhile no longer the administrator
        f.Desktop().AnswerMessage(MessageResult::Ok, QStringLiteral("Doar administratorul poate importa un registru!"));
        QTest::mouseClick(Find<QPushButton>(d, "ImportaBut"), Qt::LeftButton);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::mouseClick(Find<QPushButton>(&f.Window(), "ImportBut"), Qt::LeftButton);
    QCOMPARE(f.Desktop().Messages().size(), 1);
    QCOMPARE(dbase::Table::Open(f.TablePath())->Refresh(), 0u);
}

QTEST_MAIN(TestImportWindow)
#include "test_import_window.moc"
