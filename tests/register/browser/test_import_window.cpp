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
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using controls::Find;
using fixture::Browser;

class TestImportWindow : public QObject {
    Q_OBJECT
private slots:
    void matchCheckAndImport();
    void onlyForTheAdministrator();
    void cancelledFromTheProgress();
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

// A long file shows the progress of the check; "Renunta" clicked in it stops the dry run and the
// import before the write, and the data folder stays as it was, byte for byte.
void TestImportWindow::cancelledFromTheProgress() {
    Browser f({}, 0);
    f.Open();
    const QString data = QFileInfo(f.TablePath()).path();
    const QString csv = data + QStringLiteral("/lung.csv");
    QByteArray bytes("Nr.;Din data;Mod;Emitent\n");
    for (int i = 1; i <= 400; ++i)
        bytes += QByteArray::number(i) + ";03.06.2024;intrare;ANA\n";
    files::WriteBytes(csv, bytes);
    const QMap<QString, QByteArray> before = files::FolderBytes(data);

    f.Desktop().AnswerFileName(csv);
    bool shown = false;
    f.Desktop().OnModal(QStringLiteral("TImportF"), [&](QDialog* d) {
        shown = true;
        struct Case {
            const char* button;
            QString progressSays; // what the progress window tells before the person gives up
            QString said;
        };
        for (const Case& c :
             {Case{"VerificaBut", QStringLiteral("Nu se scrie nimic."),
                   QStringLiteral("Verificarea a fost oprita; nu s-a scris nimic.")},
              Case{"ImportaBut",
                   QStringLiteral("Puteti renunta pana incepe scrierea; scrierea in registru, odata inceputa, se "
                                  "termina sau lasa registrul cum era."),
                   QStringLiteral("Importul a fost oprit inainte de scriere; registrul a ramas neschimbat.")}}) {
            bool sawProgress = false;
            QString progressText;
            // Runs at the first pass of the event loop the check lets through.
            QTimer::singleShot(0, d, [&] {
                auto* progress = controls::FindWindow<QProgressDialog>("ImportProgress");
                sawProgress = progress && progress->isVisible();
                if (progress) {
                    progressText = progress->labelText();
                    QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
                }
            });
            QTest::mouseClick(Find<QPushButton>(d, c.button), Qt::LeftButton);
            QVERIFY2(sawProgress, c.button);
            QVERIFY2(progressText.endsWith(c.progressSays), qPrintable(progressText));
            QCOMPARE(Find<QLabel>(d, "Rezumat")->text(), c.said);
            QCOMPARE(Find<QPlainTextEdit>(d, "Refuzuri")->toPlainText(), QString());
        }
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QTest::mouseClick(Find<QPushButton>(&f.Window(), "ImportBut"), Qt::LeftButton);
    QVERIFY(shown);
    QCOMPARE(f.Desktop().Messages().size(), 0);
    const QMap<QString, QByteArray> after = files::FolderBytes(data);
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.begin(); it != before.end(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    QVERIFY(f.Desktop().Failures().isEmpty());

    // Given up while the file is read: the window does not open.
    f.Desktop().AnswerFileName(csv);
    bool sawReading = false;
    QTimer::singleShot(0, &f.Window(), [&] {
        auto* progress = controls::FindWindow<QProgressDialog>("ImportProgress");
        sawReading = progress && progress->isVisible() && progress->labelText().startsWith("Citesc fisierul");
        if (progress)
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>(&f.Window(), "ImportBut"), Qt::LeftButton);
    QVERIFY(sawReading);
    QVERIFY(f.Desktop().Failures().isEmpty()); // no TImportF shown
    QCOMPARE(f.Desktop().PendingAnswers(), 0);
}

QTEST_MAIN(TestImportWindow)
#include "test_import_window.moc"
