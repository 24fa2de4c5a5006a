// Finding registrations by their attached documents' texts, through the windows as a clerk works:
// attach a document with the browser's command, let the background reading finish, type a phrase
// in "Continut" and tick "Text document"; the main window's status bar shows the reading and stops
// it. Documents are read by the real extractor program in its child process.
#include "app/Unit3.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "platform/doctext/Extraction.h"
#include "register/AddRegis.h"
#include "register/DocumentTextWork.h"
#include "register/EvidenteU.h"
#include "register/RegisterGrid.h"
#include "register/RegisterModel.h"
#include "store/AdminSettings.h"
#include "store/DocumentTexts.h"
#include "store/UsersStore.h"
#include "tests/register/browser/RegisterFixture.h"
#include "tests/support/Controls.h"
#include "tests/support/Documents.h"
#include "tests/support/ScriptedDesktop.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using controls::Find;
using fixture::Row;

namespace {

// Long enough for OCR of a page on a loaded machine; the tests wait on signals, never on time.
constexpr int kWaitMs = 120000;

// A PDF with a text layer of one page holding `lines`, at `path`.
QString TextPdf(const QString& path, const QStringList& lines) {
    QDir().mkpath(QFileInfo(path).path());
    return documents::TextPdf(path, {lines});
}

Row R(qint64 id, const QString& continut = QString(), const QString& extensie = QString()) {
    Row r;
    r.id = id, r.nr = id, r.date = QDate(2024, 6, 10), r.continut = continut, r.extensie = extensie;
    return r;
}

// One station: the browser, the main window's status bar and the background reading over a
// small register in a fresh program folder, on 15.06.2024.
class Station {
public:
    explicit Station(const QList<Row>& rows, int rank = 0) {
        folders = Folders::ForProgramFolder(dir.path());
        QDir().mkpath(folders.data);
        files = std::make_unique<SettingsFiles>(folders.data, folders.localData);
        settings.socDenum = QStringLiteral("PRIMARIA");
        account.name = QStringLiteral("ION");
        account.rank = quint8(rank);
        desktop.SetToday(QDate(2024, 6, 15));
        fixture::CreateRegis(TablePath());
        fixture::AddRows(TablePath(), rows);
        work = std::make_unique<DocumentTextWork>(folders);
        DocumentTextSettings s = DocumentTextSettings::Defaults();
        s.workers = 1;
        s.limits.seconds = 60;
        work->SetSettings(s);
        ended = std::make_unique<QSignalSpy>(work.get(), &DocumentTextWork::Finished);
        UseExtractor();
        window = std::make_unique<TEvidente>(desktop, folders, *files, settings, account);
        window->SetDocumentTextWork(work.get());
        main = std::make_unique<TForm3>(desktop, folders, settings, account);
        main->SetDocumentTextWork(work.get());
        main->show();
    }
    ~Station() {
        window.reset();
        main.reset();
        ended.reset();
        work.reset();
    }

    QString TablePath() const { return folders.data + QStringLiteral("/REGIS.DBF"); }
    // The real extractor in its child process, told the kind by EXTENSIE, as the program runs it.
    void UseExtractor() { work->SetReader(nullptr); }
    void Open() {
        window->PrepareRegister();
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get(), 5000));
    }
    QString StoredScan(qint64 id, const QString& extension) const {
        return folders.program + QStringLiteral("/2024/Scan%1").arg(id) + extension;
    }
    // The document placed as another station's attach leaves it: the file and EXTENSIE.
    void PlaceScan(qint64 id, const QString& source, const QString& extension) {
        QDir().mkpath(folders.program + QStringLiteral("/2024"));
        const QString dest = folders.program + QStringLiteral("/2024/Scan%1").arg(id);
        QFile::remove(dest);
        QVERIFY(QFile::copy(source, dest));
        fixture::UpdateRow(TablePath(), id, {{QStringLiteral("EXTENSIE"), extension}});
    }
    // Attach through the command: the file dialog answered with `path`.
    void Attach(qint64 id, const QString& path) {
        QVERIFY(window->Locate(id));
        desktop.AnswerFileName(path);
        QPushButton* add = Find<QPushButton>(*window, "AddPdfB");
        QVERIFY(add->isEnabled());
        QTest::mouseClick(add, Qt::LeftButton);
        QCOMPARE(desktop.PendingAnswers(), 0);
    }
    void Detach(qint64 id) {
        QVERIFY(window->Locate(id));
        desktop.AnswerMessage(MessageResult::Yes, QStringLiteral("Doriti sa stergeti fisierul atasat?"));
        QPushButton* del = Find<QPushButton>(*window, "DelPdfB");
        QVERIFY(del->isEnabled());
        QTest::mouseClick(del, Qt::LeftButton);
    }
    // Everything queued has been read; the figures of the work's end.
    QList<QVariant> WaitForTheWork() {
        if (ended->isEmpty() && !ended->wait(kWaitMs))
            return {};
        return ended->takeFirst();
    }
    // "Continut" emptied and typed again key by key, with "Text document" as given.
    void Search(const QString& text, bool inDocuments) {
        QCheckBox* box = Find<QCheckBox>(*window, "TextDocument");
        if (box->isChecked() != inDocuments) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        }
        QCOMPARE(box->isChecked(), inDocuments);
        auto* content = Find<QLineEdit>(*window, "Continut");
        content->setFocus();
        content->selectAll();
        QTest::keyClick(content, Qt::Key_Delete);
        // Letters outside ASCII come as a keyboard layout sends them: a key event with their text.
        for (const QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(content, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, content, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    QList<qint64> Shown() const {
        QList<qint64> ids;
        for (int r = 0; r < window->Rx().Count(); ++r)
            ids.append(window->Rx().Id(r));
        return ids;
    }
    // The rows marked as found in their document.
    QList<qint64> Marked() const {
        QList<qint64> ids;
        const RegisterModel& rx = window->Rx();
        for (int r = 0; r < rx.Count(); ++r) {
            const QModelIndex cell = rx.index(r, RegisterModel::kContentColumn);
            if (rx.data(cell, RegisterModel::FoundInDocumentRole).toBool()) {
                ids.append(rx.Id(r));
                if (!rx.data(cell, Qt::ToolTipRole)
                         .toString()
                         .contains(QStringLiteral("Găsit în textul documentului atașat")))
                    return {-1};
                if (rx.data(cell, Qt::DecorationRole).isNull())
                    return {-2};
            }
        }
        return ids;
    }
    QLabel* StatusText() const { return Find<QLabel>(*main, "StatusTexte"); }
    QPushButton* StopButton() const { return Find<QPushButton>(*main, "StatusTexteStop"); }

    QTemporaryDir dir;
    Folders folders;
    std::unique_ptr<SettingsFiles> files;
    AdminSettings settings;
    UserRecord account;
    ScriptedDesktop desktop;
    std::unique_ptr<DocumentTextWork> work;
    // Every end of the work, in order, from the start.
    std::unique_ptr<QSignalSpy> ended;
    std::unique_ptr<TEvidente> window;
    std::unique_ptr<TForm3> main;
};

} // namespace

class TestDocumentSearch : public QObject {
    Q_OBJECT
private slots:
    void attachedDocumentIsFoundAndDetachedIsNot();
    void anotherStationsTextIsFoundAfterTheRefresh();
    void openingReadsWhatIsAlreadyAttached();
    void stopButtonStopsThePass();
    void haltReturnsOnceTheReadingHasEnded();
    void damagedDocumentDoesNotDisturbTheWindow();
    void nothingToReadShowsNothing();
    void deletedRegistrationsTextIsDropped();
    void documentMovedToAnotherYearIsBoundAgain();
    void settingsOfTheStation_data();
    void settingsOfTheStation();
};

void TestDocumentSearch::attachedDocumentIsFoundAndDetachedIsNot() {
    Station s({R(1, QStringLiteral("Cerere de informatii")), R(2, QStringLiteral("Sedinta de maine a consiliului")),
               R(3, QStringLiteral("Petitie"))});
    s.Open();
    const QList<QVariant> opened = s.WaitForTheWork();
    QVERIFY(!opened.isEmpty());
    QCOMPARE(opened.at(0).value<IndexProgress>().total, 0);

    const QString pdf = s.dir.filePath(QStringLiteral("chosen/scrisoare.pdf"));
    TextPdf(pdf, {documents::Phrase()});
    s.Attach(1, pdf);
    // The clerk does not wait: the command has returned before the document is read.
    QCOMPARE(s.window->Rx().Value(s.window->Rx().FindId(1), QStringLiteral("EXTENSIE")).toString(),
             QStringLiteral(".pdf"));
    const QList<QVariant> end = s.WaitForTheWork();
    QVERIFY(!end.isEmpty());
    QCOMPARE(end.at(0).value<IndexProgress>().done, 1);
    QVERIFY2(s.StatusText()->text().contains(QStringLiteral("1 citite")), qPrintable(s.StatusText()->text()));

    // Without the box only CONTINUT counts.
    s.Search(QStringLiteral("incepe la ora"), false);
    QCOMPARE(s.Shown(), QList<qint64>());
    // With it, the document's phrase too, without and with diacritics and in other letters.
    s.Search(QStringLiteral("incepe la ora"), true);
    QCOMPARE(s.Shown(), QList<qint64>{1});
    QCOMPARE(s.Marked(), QList<qint64>{1});
    s.Search(QStringLiteral("ȘEDINȚA DE MÂINE ÎNCEPE"), true);
    QCOMPARE(s.Shown(), QList<qint64>{1});
    // A row found by its CONTINUT alone is not marked.
    s.Search(QStringLiteral("sedinta de maine"), true);
    QCOMPARE(s.Shown(), (QList<qint64>{1, 2}));
    QCOMPARE(s.Marked(), QList<qint64>{1});
    // Unticking takes the mark away with the rows found only in documents.
    s.Search(QStringLiteral("sedinta de maine"), false);
    QCOMPARE(s.Shown(), QList<qint64>{2});
    QCOMPARE(s.Marked(), QList<qint64>());

    s.Search(QStringLiteral("sedinta de maine"), true);
    s.Detach(1);
    QVERIFY(!s.WaitForTheWork().isEmpty());
    s.Search(QStringLiteral("incepe la ora"), true);
    QCOMPARE(s.Shown(), QList<qint64>());
    QVERIFY2(s.desktop.Failures().isEmpty(), qPrintable(s.desktop.Failures().join('\n')));
}

void TestDocumentSearch::anotherStationsTextIsFoundAfterTheRefresh() {
    Station s({R(1), R(2)});
    s.Open();
    QVERIFY(!s.WaitForTheWork().isEmpty());
    s.Search(QStringLiteral("contract de inchiriere"), true);
    QCOMPARE(s.Shown(), QList<qint64>());

    // Another station read its attachment and wrote the text into the shared folder.
    const QString pdf = s.dir.filePath(QStringLiteral("other.pdf"));
    TextPdf(pdf, {QStringLiteral("Contract de închiriere nr. 12")});
    s.PlaceScan(2, pdf, QStringLiteral(".pdf"));
    {
        DocumentTexts other(s.folders.data);
        DocumentText entry;
        entry.file.idregis = 2;
        entry.file.relativePath = QStringLiteral("2024/Scan2");
        QFile f(s.folders.program + QStringLiteral("/2024/Scan2"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        entry.file.size = bytes.size();
        entry.file.modifiedMs = QFileInfo(f).lastModified().toMSecsSinceEpoch();
        entry.file.digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
        entry.text = QStringLiteral("Contract de închiriere nr. 12");
        entry.pages = 1;
        other.Put(entry);
    }
    // The next refresh of the filter finds it.
    s.Search(QStringLiteral("contract de inchiriere"), true);
    QCOMPARE(s.Shown(), QList<qint64>{2});
    QCOMPARE(s.Marked(), QList<qint64>{2});
}

void TestDocumentSearch::openingReadsWhatIsAlreadyAttached() {
    Station s({R(1), R(2), R(3)});
    const QString pdf = s.dir.filePath(QStringLiteral("old.pdf"));
    TextPdf(pdf, {documents::Phrase()});
    s.PlaceScan(3, pdf, QStringLiteral(".pdf"));
    QSignalSpy progress(s.work.get(), &DocumentTextWork::ProgressChanged);
    s.Open();
    const QList<QVariant> end = s.WaitForTheWork();
    QVERIFY(!end.isEmpty());
    QCOMPARE(end.at(0).value<IndexProgress>().total, 1);
    QVERIFY(!progress.isEmpty());
    s.Search(QStringLiteral("ora zece"), true);
    QCOMPARE(s.Shown(), QList<qint64>{3});
}

void TestDocumentSearch::stopButtonStopsThePass() {
    Station s({R(1), R(2)});
    const QString pdf = s.dir.filePath(QStringLiteral("a.pdf"));
    TextPdf(pdf, {QStringLiteral("primul document")});
    s.PlaceScan(1, pdf, QStringLiteral(".pdf"));
    TextPdf(pdf, {QStringLiteral("al doilea document")});
    s.PlaceScan(2, pdf, QStringLiteral(".pdf"));
    // The second document holds its reader until the stop reaches it.
    std::atomic<bool> holding{false};
    s.work->SetReader([&holding](const QString& file, const std::atomic<bool>* stop) {
        doctext::Limits limits;
        if (QFileInfo(file).completeBaseName() != QLatin1String("Scan2"))
            return doctext::Extract(doctext::ExtractorProgram(), file, limits, stop);
        holding = true;
        while (!(stop && stop->load()))
            std::this_thread::yield();
        doctext::Extraction stopped;
        stopped.reason = QStringLiteral("oprit");
        return stopped;
    });
    s.Open();
    QTRY_VERIFY_WITH_TIMEOUT(s.StopButton()->isVisible(), kWaitMs);
    QVERIFY(s.StatusText()->text().startsWith(QStringLiteral("Texte documente: ")));
    QTRY_VERIFY_WITH_TIMEOUT(holding.load(), kWaitMs);
    QVERIFY(s.ended->isEmpty());
    QTest::mouseClick(s.StopButton(), Qt::LeftButton);
    const QList<QVariant> end = s.WaitForTheWork();
    QVERIFY(!end.isEmpty());
    QCOMPARE(end.at(1).toBool(), true);
    QVERIFY(!s.StopButton()->isVisible());
    QVERIFY2(s.StatusText()->text().contains(QStringLiteral("oprit")), qPrintable(s.StatusText()->text()));

    // The next opening goes on with what the stop left: the second document is read then.
    s.UseExtractor();
    s.window->CloseRegister();
    s.Open();
    QVERIFY(!s.WaitForTheWork().isEmpty());
    s.Search(QStringLiteral("al doilea"), true);
    QCOMPARE(s.Shown(), QList<qint64>{2});
}

void TestDocumentSearch::haltReturnsOnceTheReadingHasEnded() {
    Station s({R(1)});
    TextPdf(s.dir.filePath(QStringLiteral("a.pdf")), {QStringLiteral("primul document")});
    s.PlaceScan(1, s.dir.filePath(QStringLiteral("a.pdf")), QStringLiteral(".pdf"));
    // The reader holds the document until the stop reaches it, then takes a while to leave.
    std::atomic<bool> holding{false}, left{false};
    s.work->SetReader([&](const QString&, const std::atomic<bool>* stop) {
        holding = true;
        while (!(stop && stop->load()))
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = true;
        doctext::Extraction stopped;
        stopped.reason = QStringLiteral("oprit");
        return stopped;
    });
    s.Open();
    QTRY_VERIFY_WITH_TIMEOUT(holding.load(), kWaitMs);
    s.work->Halt();
    QVERIFY(left.load());
    const QList<QVariant> end = s.WaitForTheWork();
    QVERIFY(!end.isEmpty());
    QCOMPARE(end.at(1).toBool(), true);
}

void TestDocumentSearch::damagedDocumentDoesNotDisturbTheWindow() {
    Station s({R(1), R(2)});
    s.Open();
    QVERIFY(!s.WaitForTheWork().isEmpty());
    const QString bad = s.dir.filePath(QStringLiteral("chosen/stricat.pdf"));
    QDir().mkpath(QFileInfo(bad).path());
    QVERIFY(!documents::DamagedPdf(bad).isEmpty());
    s.Attach(2, bad);
    const QList<QVariant> end = s.WaitForTheWork();
    QVERIFY(!end.isEmpty());
    QCOMPARE(end.at(0).value<IndexProgress>().failed, 1);
    QVERIFY2(s.StatusText()->text().contains(QStringLiteral("1 nereusite")), qPrintable(s.StatusText()->text()));
    // Nothing was asked or told; the register goes on as before.
    QVERIFY2(s.desktop.Failures().isEmpty(), qPrintable(s.desktop.Failures().join('\n')));
    QVERIFY(s.desktop.Messages().isEmpty());
    QCOMPARE(s.Shown(), (QList<qint64>{1, 2}));
    s.Search(QStringLiteral("orice"), true);
    QCOMPARE(s.Shown(), QList<qint64>());
}

void TestDocumentSearch::nothingToReadShowsNothing() {
    Station s({R(1, QStringLiteral("Cerere"))});
    s.Open();
    const QList<QVariant> end = s.WaitForTheWork();
    QVERIFY(!end.isEmpty());
    QCOMPARE(end.at(0).value<IndexProgress>().total, 0);
    QVERIFY(!s.StatusText()->isVisible());
    QVERIFY(!s.StopButton()->isVisible());
    // Without documents the box changes nothing for CONTINUT.
    s.Search(QStringLiteral("cerere"), true);
    QCOMPARE(s.Shown(), QList<qint64>{1});
    QCOMPARE(s.Marked(), QList<qint64>());
}

void TestDocumentSearch::deletedRegistrationsTextIsDropped() {
    Station s({R(1), R(2), R(3)});
    const QString pdf = s.dir.filePath(QStringLiteral("last.pdf"));
    TextPdf(pdf, {documents::Phrase()});
    s.PlaceScan(3, pdf, QStringLiteral(".pdf"));
    s.Open();
    QVERIFY(!s.WaitForTheWork().isEmpty());
    DocumentTexts texts(s.folders.data);
    texts.Refresh();
    QVERIFY(texts.Find(3).has_value());

    s.files->SetCounter(QStringLiteral("NRACT"), QStringLiteral("4"));
    QVERIFY(s.window->Locate(3));
    s.desktop.AnswerMessage(MessageResult::Yes, QStringLiteral("Doriti sa stergeti inregistrarea nr.3?"));
    QTest::mouseClick(Find<QPushButton>(*s.window, "DelBut"), Qt::LeftButton);
    QCOMPARE(s.Shown(), (QList<qint64>{1, 2}));
    QVERIFY(!s.WaitForTheWork().isEmpty());
    texts.Refresh();
    QVERIFY(!texts.Find(3).has_value());
}

void TestDocumentSearch::documentMovedToAnotherYearIsBoundAgain() {
    Station s({R(1)});
    s.settings.tipuri = {QStringLiteral("Cerere"), QStringLiteral("Adresa")};
    admin::WriteTypes(admin::TypesPath(s.folders.data), s.settings.tipuri);
    TextPdf(s.dir.filePath(QStringLiteral("doc.pdf")), {documents::Phrase()});
    s.PlaceScan(1, s.dir.filePath(QStringLiteral("doc.pdf")), QStringLiteral(".pdf"));
    registrations::RegistrationEditor(*s.window);
    s.Open();
    QVERIFY(!s.WaitForTheWork().isEmpty());

    // The clerk moves the registration into the previous year: its document follows, and its text
    // is bound to the file in its new place without being read again.
    Find<QDateEdit>(*s.window, "Data1")->setDate(QDate(2023, 1, 1));
    QVERIFY(s.window->Locate(1));
    s.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        TAddReg& e = registrations::RegistrationEditor(*s.window);
        Find<QDateEdit>(e, "DinData")->setDate(QDate(2023, 12, 29));
        QTest::mouseClick(Find<QPushButton>(e, "AddBut"), Qt::LeftButton);
    });
    QTest::mouseClick(Find<QPushButton>(*s.window, "ModiBut"), Qt::LeftButton);
    QVERIFY(QFileInfo::exists(s.folders.program + QStringLiteral("/2023/Scan1")));
    QVERIFY(!s.WaitForTheWork().isEmpty());
    DocumentTexts texts(s.folders.data);
    texts.Refresh();
    QCOMPARE(texts.Describe(1).value_or(DocumentText()).file.relativePath, QStringLiteral("2023/Scan1"));
    s.Search(QStringLiteral("ora zece"), true);
    QCOMPARE(s.Shown(), QList<qint64>{1});
}

void TestDocumentSearch::settingsOfTheStation_data() {
    QTest::addColumn<QStringList>("lines"); // KEY=value in CONST of the local settings file
    QTest::addColumn<int>("seconds");
    QTest::addColumn<qint64>("mib");
    QTest::addColumn<int>("workers"); // -1: the default
    QTest::addColumn<bool>("low");

    QTest::newRow("none") << QStringList() << 600 << qint64(1024) << -1 << true;
    QTest::newRow("all set") << QStringList{"TEXTDOCSEC=30", "TEXTDOCMB=512", "TEXTDOCLUCRU=3", "TEXTDOCPRIO=n"} << 30
                             << qint64(512) << 3 << false;
    QTest::newRow("invalid and zero limits")
        << QStringList{"TEXTDOCSEC=0", "TEXTDOCMB=-5", "TEXTDOCLUCRU=doi"} << 600 << qint64(1024) << -1 << true;
    QTest::newRow("no reading here") << QStringList{"TEXTDOCLUCRU=0"} << 600 << qint64(1024) << 0 << true;
    QTest::newRow("bounded") << QStringList{"TEXTDOCSEC=999999999", "TEXTDOCMB=99999999999", "TEXTDOCLUCRU=5000"}
                             << 86400 << qint64(65536) << 64 << true;
}

void TestDocumentSearch::settingsOfTheStation() {
    QFETCH(QStringList, lines);
    QFETCH(int, seconds);
    QFETCH(qint64, mib);
    QFETCH(int, workers);
    QFETCH(bool, low);
    QTemporaryDir dir;
    SettingsFiles files(dir.filePath(QStringLiteral("shared")), dir.filePath(QStringLiteral("local")));
    QDir().mkpath(dir.filePath(QStringLiteral("local")));
    for (const QString& line : lines)
        files.WriteLocalSetting(QStringLiteral("CONST"), line.section('=', 0, 0), line.section('=', 1));
    const DocumentTextSettings read = DocumentTextSettings::Read(files);
    QCOMPARE(read.limits.seconds, seconds);
    QCOMPARE(read.limits.memoryBytes, mib << 20);
    QCOMPARE(read.workers, workers >= 0 ? workers : std::max(1, QThread::idealThreadCount() - 1));
    QCOMPARE(read.limits.lowPriority, low);
}

QTEST_MAIN(TestDocumentSearch)
#include "test_document_search.moc"
