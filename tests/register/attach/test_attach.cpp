// Attached documents and the register listing: the logic under the commands, then the commands
// driven as a clerk drives them, with the scripted desktop answering the dialogs.
#include "store/AdminSettings.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "platform/base/Error.h"
#include "register/AddRegis.h"
#include "register/Attachments.h"
#include "register/EvidenteU.h"
#include "register/Numbering.h"
#include "register/RegisterModel.h"
#include "resources/ListingTemplate.h"
#include "store/UsersStore.h"
#include "tests/register/browser/RegisterFixture.h"
#include "tests/support/Controls.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/Witness.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <thread>

#ifdef Q_OS_UNIX
#include <sys/stat.h>

using controls::Find;
#endif

using fixture::ClickTitle;
using fixture::ColumnOf;
using fixture::Row;

namespace {

// A file that cannot be opened reads as "<missing>", so a comparison fails with a telling value
// and an absent file is not taken for an empty one.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// Makes the parent folders first, so a test can name a year folder that is not there yet. A failed
// check returns from this helper only: the test is marked as failed but goes on with its next
// step.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A document whose bytes show any change: every byte value, line ends, and a size that is no
// multiple of the copy's blocks.
QByteArray Document(int size = 2500, int seed = 7) {
    QByteArray b(size, '\0');
    // The same size and seed give the same bytes each time, so a test can write Document(300, 1)
    // and later build it again to compare instead of keeping a copy. The unsigned type matters:
    // the product below wraps around at 32 bits, which is well defined for unsigned numbers.
    quint32 x = quint32(seed);
    for (int i = 0; i < size; ++i) {
        // The byte is taken from bits 16 to 23, because the low bits of such a generator repeat
        // after a short run.
        x = x * 1103515245u + 12345u;
        b[i] = char(x >> 16);
    }
    b.replace(0, 4, "\r\n\x1a\0");
    return b;
}

// The defaults give a registration that the "intrare" filter shows (mod 1) and that has nothing
// attached. Passing an extension such as ".pdf" marks the row as having an attachment but puts no
// file on disk, so a test that needs the document writes it itself.
Row R(qint64 id, qint64 nr, QDate date, const QString& partener = QString(), int mod = 1,
      const QString& extensie = QString()) {
    Row r;
    r.id = id, r.nr = nr, r.date = date, r.partener = partener, r.mod = mod, r.extensie = extensie;
    return r;
}

// Messages are compared with this by startsWith, so they may carry further text after the
// sentence.
const QString kGone = QStringLiteral("Inregistrarea a fost stearsa de pe alt calculator.");

// Hidden entries are listed too, so a leftover temporary file shows up even under a name with a
// leading dot. The order by name lets a test compare with a fixed list, and a folder that does not
// exist gives an empty list.
QStringList EntriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The browser of one station over a small register, on 15.06.2024, with folders the test can
// shape before the window is made.
class Station {
public:
    // The order counts: the folders are shaped before the data folder is made and the settings
    // files are opened on it, and the table with its rows is on disk before the window is built
    // over it. With the default rank a clerk may remove an attachment but not replace it; with
    // users::kOperator it is the other way round.
    explicit Station(const QList<Row>& rows, const std::function<void(Folders&)>& shape = {}, int rank = 0) {
        folders = Folders::ForProgramFolder(dir.path());
        if (shape)
            shape(folders);
        QDir().mkpath(folders.data);
        files = std::make_unique<SettingsFiles>(folders.data, folders.localData);
        // These two texts come back in cells A1 and A2 of the listing.
        settings.socDenum = QStringLiteral("PRIMARIA ORASULUI");
        settings.socDetalii = QStringLiteral("Str. Unirii 1");
        account.name = QStringLiteral("ION");
        account.rank = quint8(rank);
        // A fixed day keeps the default period at 01.01.2024 - 15.06.2024, whatever the day of the
        // run. Registrations of 2023 are therefore out of sight until a test moves Data1 back.
        desktop.SetToday(QDate(2024, 6, 15));
        fixture::CreateRegis(TablePath());
        fixture::AddRows(TablePath(), rows);
        // The window is handed the desktop, folders, settings and account of this object, so tests
        // can still change them through the station, as they do with the scripted answers.
        window = std::make_unique<TEvidente>(desktop, folders, *files, settings, account);
    }

    QString TablePath() const { return folders.data + QStringLiteral("/REGIS.DBF"); }
    // Reads the table on disk and not the grid, so it proves what was written and not just what is
    // shown.
    QString Extension(qint64 id) const {
        return numbering::ReadRegistration(TablePath(), id).value(QStringLiteral("EXTENSIE")).toString();
    }
    // Kept apart from the constructor so that a test can still put documents, templates or types
    // on disk before the register is prepared. The window must be active before the clicks are
    // sent, hence the wait of up to two seconds.
    void Open() {
        window->PrepareRegister();
        window->show();
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get(), 2000));
    }
    // The registration has to be among the rows shown: tests with rows of 2023 first move Data1
    // back, then select.
    void Select(qint64 id) { QVERIFY(window->Locate(id)); }
    // A disabled button ignores a mouse click without a word, so the state is checked first and
    // the failure names the button. A command that opens dialogs runs to its end inside this call,
    // so its answers must be queued beforehand.
    void Click(QPushButton* button) {
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // ViewPDFB, AddPdfB, DelPdfB as 1 (enabled) or 0.
    QString AttachButtons() const {
        // "010" is a registration without an attachment; "101" is one with an attachment under the
        // default rank, which may view and remove it; "110" is the same under an operator, who may
        // view and replace it.
        QString s;
        for (QWidget* b : {Find<QPushButton>(*window, "ViewPDFB"), Find<QPushButton>(*window, "AddPdfB"),
                           Find<QPushButton>(*window, "DelPdfB")})
            s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
    // The files to pick lie in a folder of their own, so they never turn up when a test lists a
    // year folder.
    QString ChosenFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir.path() + QStringLiteral("/chosen/") + name;
        WriteAll(path, bytes);
        return path;
    }
    // The listing takes its template from the data folder, and without this call the export
    // command throws sc::Error.
    void WriteTemplate() { WriteAll(folders.data + QStringLiteral("/ModelR.xls"), resources::ListingTemplateBytes()); }

    // Members are destroyed in reverse order, so the temporary folder goes last, after everything
    // that works on files inside it.
    QTemporaryDir dir;
    Folders folders;
    std::unique_ptr<SettingsFiles> files;
    AdminSettings settings;
    UserRecord account;
    ScriptedDesktop desktop;
    // Declared last so that it is destroyed first, while the desktop, folders, settings and
    // account it was given still exist. Keep it below them.
    std::unique_ptr<TEvidente> window;
};

// A listing read by xlrd: the marker cells and, from row 8 on, columns A (NR), B (DINDATA as
// its cell type and value), H (PARTENER) and Q (the emptied "#DBF").
QJsonObject ReadListing(const QString& path) {
    // xlrd counts rows and columns from 0, so range(7, ...) starts at row 8 and v(2, 7) is cell
    // H3. A cell past the end of its row or sheet becomes null in the JSON.
    const witness::Result r = witness::RunPython(QStringLiteral(R"(
import json, sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
def v(r, c):
    return s.cell_value(r, c) if r < s.nrows and c < s.row_len(r) else None
lines = []
for r in range(7, s.nrows):
    lines.append([v(r, 0), s.cell_type(r, 1), v(r, 1), v(r, 7), v(r, 16)])
print(json.dumps({"unit": v(0, 0), "details": v(1, 0), "title": v(2, 7), "period": v(3, 7), "lines": lines}))
)"),
                                                 {path});
    // A failed run prints no usable JSON, so the caller gets an empty object and its comparisons
    // fail. The warning puts the reason from Python into the test log.
    if (r.exitCode != 0)
        qWarning("xlrd: %s", r.err.constData());
    return QJsonDocument::fromJson(r.out).object();
}

} // namespace

// Qt Test calls the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name without the ending. Each test that touches the disk makes its
// own temporary folder or Station, so nothing passes from one test to the next.
class TestAttach : public QObject {
    Q_OBJECT
private slots:
    void scanFilePath_data();
    void scanFilePath();
    void scanFilePathRefusesWhatCannotNameAFile();
    void extension_data();
    void extension();
    void longExtensionIsNamedAsTyped();
    void storeDocumentReplacesWholeOrNotAtAll();
    void moveScanToYear();

    void attachViewRemove();
    void attachKeepsFilesPerYear();
    void attachRefusals();
    void viewMissingFile();
    void removeDeclinedKeepsTheFile();
    void missingScansFolderFallsBackToProgramFolder();
    void modificationIntoAnotherYearMovesTheDocument();
    void commandOnARowDeletedElsewhere_data();
    void commandOnARowDeletedElsewhere();
    void registrationGoneDuringTheCopy();
    void registrationGoneWhileTheEditorIsOpen();

    void listingFollowsSortAndFilter();
    void listingSkipsAnOpenEarlierListing();
    void listingFailureLeavesTheGridUsable();
    void longListingShowsProgress();
};

// Each row leads to program folder or scans folder, then the year of the registration date, then
// "Scan" with the id. For example, scans "S", id "1234" and 01.03.2024 give S/2024/Scan1234; the
// stored name has no extension.
void TestAttach::scanFilePath_data() {
    QTest::addColumn<QString>("scans"); // "" program folder, "S" an existing folder, "M" a missing one
    QTest::addColumn<QString>("id");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected"); // relative to the temporary root

    QTest::newRow("2024") << "S"
                          << "1234" << QDate(2024, 3, 1) << "S/2024/Scan1234";
    // The last day of the year still belongs to the old year's folder.
    QTest::newRow("2023") << "S"
                          << "1234" << QDate(2023, 12, 31) << "S/2023/Scan1234";
    // Blanks around the id are dropped and do not become part of the file name.
    QTest::newRow("blank around id") << "S"
                                     << " 77 " << QDate(2024, 1, 1) << "S/2024/Scan77";
    QTest::newRow("program folder") << ""
                                    << "5" << QDate(2024, 1, 1) << "P/2024/Scan5";
    // With the scans folder gone, the path falls back to the program folder P.
    QTest::newRow("missing scans folder") << "M"
                                          << "5" << QDate(2024, 1, 1) << "P/2024/Scan5";
}

void TestAttach::scanFilePath() {
    QFETCH(QString, scans);
    QFETCH(QString, id);
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QTemporaryDir root;
    // Only S is made in advance. M stays absent, which is what sets off the fallback.
    QDir().mkpath(root.filePath(QStringLiteral("S")));
    Folders f = Folders::ForProgramFolder(root.filePath(QStringLiteral("P")));
    f.scans = scans.isEmpty() ? f.program : root.filePath(scans);

    const QString path = attachments::ScanFilePath(f, id, date);
    QCOMPARE(QDir(root.path()).relativeFilePath(path), expected);
    // Asking for the path makes the year folder, so a caller can write there at once, but it does
    // not make the file itself.
    QVERIFY(QFileInfo(path).dir().exists());
    QVERIFY(!QFileInfo::exists(path));
    // The fallback must not create the missing scans folder: if it did, later documents would go
    // there and those already under the program folder would no longer be found.
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("M"))));
}

// The id becomes part of a path, so anything but a plain number is refused: folder separators, an
// empty text and a minus sign. An invalid date is refused as well, since it has no year to name
// the folder with.
void TestAttach::scanFilePathRefusesWhatCannotNameAFile() {
    QTemporaryDir root;
    const Folders f = Folders::ForProgramFolder(root.path());
    for (const QString& id : {QStringLiteral("../1"), QStringLiteral(""), QStringLiteral("-3"), QStringLiteral("1/2")})
        QVERIFY_THROWS_EXCEPTION(sc::Error, attachments::ScanFilePath(f, id, QDate(2024, 1, 1)));
    QVERIFY_THROWS_EXCEPTION(sc::Error, attachments::ScanFilePath(f, QStringLiteral("1"), QDate()));
    // The refusals come before the year folder is made, so the root is still empty.
    QCOMPARE(EntriesOf(root.path()), QStringList());

    // A stored name written in other letters by another station is the same file.
    WriteAll(root.filePath(QStringLiteral("2024/SCAN9")), "x");
    // The name found on disk is returned in its own letters. Building "Scan9" blindly would miss
    // the document on a file system that tells upper case from lower case.
    QCOMPARE(attachments::ScanFilePath(f, QStringLiteral("9"), QDate(2024, 5, 5)),
             root.filePath(QStringLiteral("2024/SCAN9")));
}

// The accepted column is the verdict of ExtensionProblem alone. An empty extension passes there,
// while AttachProblem turns the same file down.
void TestAttach::extension_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("upper case kept") << "/x/scan.PDF"
                                     << ".PDF" << true;
    QTest::newRow("last dot") << "/x/a.tar.gz"
                              << ".gz" << true;
    QTest::newRow("no dot") << "/x/scan"
                            << "" << true;
    // The dot counts only in the file name: the one in folder "x.y" gives no extension.
    QTest::newRow("dot in a folder only") << "/x.y/scan"
                                          << "" << true;
    // The limit is six characters with the dot: ".xlsxx" is exactly six and passes, ".backup" is
    // seven and does not.
    QTest::newRow("six with the dot") << "/x/a.xlsxx"
                                      << ".xlsxx" << true;
    QTest::newRow("seven with the dot") << "/x/a.backup"
                                        << ".backup" << false;
    // Only four characters long, so length is not the reason: these Cyrillic letters have no place
    // in the table's code page and could not be read back as they were.
    QTest::newRow("outside the code page") << "/x/a.\u0434\u043e\u043a"
                                           << ".\u0434\u043e\u043a" << false;
}

void TestAttach::extension() {
    QFETCH(QString, path);
    QFETCH(QString, extension);
    QFETCH(bool, accepted);
    QCOMPARE(attachments::ExtensionOf(path), extension);
    QCOMPARE(attachments::ExtensionProblem(extension).isEmpty(), accepted);
    // A file is attached only with an extension that EXTENSIE keeps.
    QCOMPARE(attachments::AttachProblem(path).isEmpty(), accepted && !extension.isEmpty());
    // A value in the table that would leave the temporary folder is never used as a name.
    QVERIFY(!attachments::ExtensionProblem(QStringLiteral("/../a")).isEmpty());
}

// The refusal names the extension as the file has it, also one that holds a percent sign.
void TestAttach::longExtensionIsNamedAsTyped() {
    // Each of the three is seven characters long, one over the limit. Those with %1 and %2 would
    // come out altered if the message were filled in by several arg() steps, because a later step
    // would replace the marks inside the extension. The expected text is joined with + for the
    // same reason.
    for (const QString extension : {QStringLiteral(".backup"), QStringLiteral(".%2bak1"), QStringLiteral(".%1%2xy")})
        QCOMPARE(attachments::ExtensionProblem(extension),
                 QStringLiteral("Extensia \"") + extension +
                     QStringLiteral("\" are mai mult de 6 caractere (cu punct cu tot)!\r"
                                    "Redenumiti fisierul cu o extensie mai scurta."));
}

// StoreDocument either puts the whole new document in place or throws and leaves the old one as it
// was.
void TestAttach::storeDocumentReplacesWholeOrNotAtAll() {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("2024"));
    const QString dest = folder + QStringLiteral("/Scan1");
    const QString source = root.filePath(QStringLiteral("new.pdf"));
    WriteAll(dest, Document(300, 1));
    WriteAll(source, Document(70000, 2));

    // The two documents differ in size and seed, so a mixture of old and new bytes could not pass
    // the comparison.
    attachments::StoreDocument(source, dest);
    QCOMPARE(ReadAll(dest), Document(70000, 2));

    // The stored file chosen again as the source keeps its bytes.
    attachments::StoreDocument(dest, dest);
    // Emptying the target before reading the source would lose the document here, since both are
    // one file.
    QCOMPARE(ReadAll(dest), Document(70000, 2));

    // Failures leave the old document and no temporary file beside it.
    QVERIFY_THROWS_EXCEPTION(sc::Error, attachments::StoreDocument(root.filePath(QStringLiteral("gone.pdf")), dest));
    // A folder cannot be read as a document, so it fails as a source just like a file that is
    // gone.
    QVERIFY_THROWS_EXCEPTION(sc::Error, attachments::StoreDocument(root.path(), dest));
    // A folder already standing under the target name makes the store fail at the destination,
    // although the source is readable.
    QDir().mkpath(folder + QStringLiteral("/Scan2"));
    QVERIFY_THROWS_EXCEPTION(sc::Error, attachments::StoreDocument(source, folder + QStringLiteral("/Scan2")));
    QCOMPARE(ReadAll(dest), Document(70000, 2));
    // The listing includes hidden files, so Scan1 and Scan2 alone prove that the failed attempts
    // left nothing behind.
    QCOMPARE(EntriesOf(folder), (QStringList{QStringLiteral("Scan1"), QStringLiteral("Scan2")}));
    // Nor was the document put inside the folder that stood in its way.
    QCOMPARE(EntriesOf(folder + QStringLiteral("/Scan2")), QStringList());
}

// MoveScanToYear returns true only when a document was moved, returns false when there was nothing
// to do, and throws when the move was needed but could not be made.
void TestAttach::moveScanToYear() {
    QTemporaryDir root;
    const Folders f = Folders::ForProgramFolder(root.path());
    WriteAll(root.filePath(QStringLiteral("2023/Scan4")), Document());
    WriteAll(root.filePath(QStringLiteral("2024/Scan4")), "an orphan of an earlier run");

    // Both dates lie in 2023, so the document is already in the right folder and the answer is
    // false.
    QVERIFY(!attachments::MoveScanToYear(f, 4, QDate(2023, 2, 1), QDate(2023, 11, 1)));
    QCOMPARE(ReadAll(root.filePath(QStringLiteral("2023/Scan4"))), Document());

    // The year changes from 2023 to 2024, so the file moves and takes the place of the orphan that
    // held its name. The orphan must not win, or the registration would show somebody else's
    // document.
    QVERIFY(attachments::MoveScanToYear(f, 4, QDate(2023, 2, 1), QDate(2024, 1, 3)));
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("2023/Scan4"))));
    QCOMPARE(ReadAll(attachments::ScanFilePath(f, QStringLiteral("4"), QDate(2024, 1, 3))), Document());

    // A move that cannot be made is an error, and the document stays where it was.
    WriteAll(root.filePath(QStringLiteral("2022/Scan5")), Document());
    // A folder with the target's name blocks the move, which makes the failure repeatable.
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("2021/Scan5"))));
    QVERIFY_THROWS_EXCEPTION(sc::Error, attachments::MoveScanToYear(f, 5, QDate(2022, 2, 1), QDate(2021, 1, 3)));
    QCOMPARE(ReadAll(root.filePath(QStringLiteral("2022/Scan5"))), Document());

    // Nothing stored: nothing to move, nothing made.
    QVERIFY(!attachments::MoveScanToYear(f, 8, QDate(2022, 2, 1), QDate(2020, 1, 3)));
    // ScanFilePath makes the year folder it names, so this holds only if the move looks for the
    // stored document before it asks for the new path.
    QVERIFY(!QFileInfo::exists(root.filePath(QStringLiteral("2020"))));
}

// The whole life of one attachment under the default rank: attach, view twice, remove. The table,
// the disk, the grid and the buttons are compared after each change, because a command has to keep
// all four in step.
void TestAttach::attachViewRemove() {
    Station s({R(1, 1, QDate(2024, 2, 1), QStringLiteral("ALFA")), R(2, 2, QDate(2024, 3, 1), QStringLiteral("BETA"))});
    s.Open();
    s.Select(2);
    QCOMPARE(s.AttachButtons(), QStringLiteral("010"));
    const int rows = s.window->Rx().Count();
    // Counts how often the window reports a refresh. It is set up after opening and selecting, so
    // only what the three commands do is counted.
    QSignalSpy refreshes(s.window.get(), &TEvidente::Refreshed);

    const QByteArray bytes = Document();
    // The answer is queued before the click, because the dialog is asked for and answered within
    // it.
    s.desktop.AnswerFileName(s.ChosenFile(QStringLiteral("scan.PDF"), bytes));
    s.Click(Find<QPushButton>(*s.window, "AddPdfB"));

    // The folder comes from the registration's date, 01.03.2024, and the name from its id, 2.
    const QString stored = s.dir.filePath(QStringLiteral("2024/Scan2"));
    QCOMPARE(ReadAll(stored), bytes);
    QCOMPARE(s.Extension(2), QStringLiteral(".PDF"));
    QCOMPARE(s.Extension(1), QString());
    QCOMPARE(s.window->CurrentId(), qint64(2));
    // SCANARE is filled in the grid for a row with an attachment and empty for one without.
    QCOMPARE(s.window->CurrentValue(QStringLiteral("SCANARE")).toString().isEmpty(), false);
    QCOMPARE(s.AttachButtons(), QStringLiteral("101"));
    QVERIFY(s.desktop.Messages().isEmpty());

    // Viewing hands over a copy with the stored extension, never the stored file.
    s.Click(Find<QPushButton>(*s.window, "ViewPDFB"));
    QCOMPARE(s.desktop.OpenedDocuments().size(), 1);
    const QString viewed = s.desktop.OpenedDocuments().first();
    // The stored file has no extension, so the copy gets the one kept in EXTENSIE, which the
    // system needs to choose a program. Changes made in that program then stay in the copy.
    QCOMPARE(QFileInfo(viewed).absoluteFilePath(), s.dir.filePath(QStringLiteral("Temp/TmpRA/Temp0.PDF")));
    QCOMPARE(ReadAll(viewed), bytes);
    QCOMPARE(ReadAll(stored), bytes);
    // A second look gets a fresh copy of the same bytes.
    s.Click(Find<QPushButton>(*s.window, "ViewPDFB"));
    QCOMPARE(ReadAll(s.desktop.OpenedDocuments().last()), bytes);

    s.desktop.AnswerMessage(MessageResult::Yes, QStringLiteral("Doriti sa stergeti fisierul atasat?"));
    s.Click(Find<QPushButton>(*s.window, "DelPdfB"));
    // One message in all: attaching and viewing asked nothing, and removing asked only for the
    // confirmation.
    QCOMPARE(s.desktop.Messages().size(), 1);
    QCOMPARE(s.desktop.Messages().first().title, QStringLiteral("Stergere atasament"));
    QCOMPARE(s.desktop.Messages().first().kind, MessageKind::Confirmation);
    QCOMPARE(s.desktop.Messages().first().buttons, MessageButtons(MessageButton::Yes | MessageButton::No));
    // The file and the EXTENSIE value go together. A value left behind would offer a document that
    // is not there.
    QVERIFY(!QFileInfo::exists(stored));
    QCOMPARE(s.Extension(2), QString());
    QCOMPARE(s.window->CurrentId(), qint64(2));
    QCOMPARE(s.window->CurrentValue(QStringLiteral("SCANARE")).toString(), QString());
    QCOMPARE(s.AttachButtons(), QStringLiteral("010"));

    // None of the three ran the filter.
    QCOMPARE(s.window->Rx().Count(), rows);
    QCOMPARE(refreshes.count(), 0);
    // Zero means that each queued answer was used, so the dialogs it was meant for did come up.
    QCOMPARE(s.desktop.PendingAnswers(), 0);
}

// Two registrations with the same number but different years keep their documents apart, each in
// the folder of its own year.
void TestAttach::attachKeepsFilesPerYear() {
    Station s({R(10, 1, QDate(2023, 11, 5)), R(11, 1, QDate(2024, 1, 9))}, {}, users::kOperator);
    s.Open();
    // Brings the row of 2023 into the period shown; without it Select(10) would find nothing.
    Find<QDateEdit>(*s.window, "Data1")->setDate(QDate(2023, 1, 1));
    QCOMPARE(s.window->Rx().Count(), 2);
    const QString first = s.ChosenFile(QStringLiteral("a.pdf"), Document(1200, 3));
    const QString second = s.ChosenFile(QStringLiteral("b.jpg"), Document(999, 4));

    s.Select(10);
    s.desktop.AnswerFileName(first);
    s.Click(Find<QPushButton>(*s.window, "AddPdfB"));
    s.Select(11);
    s.desktop.AnswerFileName(second);
    s.Click(Find<QPushButton>(*s.window, "AddPdfB"));
    QCOMPARE(ReadAll(s.dir.filePath(QStringLiteral("2023/Scan10"))), Document(1200, 3));
    QCOMPARE(ReadAll(s.dir.filePath(QStringLiteral("2024/Scan11"))), Document(999, 4));
    QCOMPARE(s.Extension(10), QStringLiteral(".pdf"));
    QCOMPARE(s.Extension(11), QStringLiteral(".jpg"));
    // An operator may replace an attachment but not remove it.
    QCOMPARE(s.AttachButtons(), QStringLiteral("110"));

    // An independent dBase reader sees the extensions written.
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("dbfread")), "python3-dbfread");
    const witness::Result r = witness::RunPython(
        QStringLiteral(
            "import sys, dbfread\n"
            "for rec in dbfread.DBF(sys.argv[1], encoding='cp1250'): print(rec['IDREGIS'], rec['EXTENSIE'])"),
        {s.TablePath()});
    QCOMPARE(r.exitCode, 0);
    // dbfread yields the records in table order, one line each, and trimmed() drops the last line
    // end.
    QCOMPARE(QString::fromUtf8(r.out).trimmed(), QStringLiteral("10 .pdf\n11 .jpg"));
}

// An operator is used because the default rank cannot press AddPdfB on a row that already has an
// attachment. Five attempts that must change nothing come first, then one replacement that must go
// through.
void TestAttach::attachRefusals() {
    Station s({R(3, 1, QDate(2024, 4, 1), QString(), 1, QStringLiteral(".pdf"))}, {}, users::kOperator);
    s.Open();
    s.Select(3);
    const QString stored = s.dir.filePath(QStringLiteral("2024/Scan3"));
    WriteAll(stored, Document());
    QCOMPARE(s.AttachButtons(), QStringLiteral("110"));

    // Cancelled: nothing asked, nothing changed.
    s.desktop.AnswerFileName(QString());
    s.Click(Find<QPushButton>(*s.window, "AddPdfB"));
    QVERIFY(s.desktop.Messages().isEmpty());

    // An extension that EXTENSIE cannot hold whole: refused before anything is copied.
    s.desktop.AnswerFileName(s.ChosenFile(QStringLiteral("scan.backup"), "new"));
    s.desktop.AnswerMessage(MessageResult::Ok);
    s.Click(Find<QPushButton>(*s.window, "AddPdfB"));
    // The cancelled dialog before this left no message, so this is the first.
    QCOMPARE(s.desktop.Messages().size(), 1);
    QCOMPARE(s.desktop.Messages().last().title, QStringLiteral("Fisier atasat"));
    QCOMPARE(s.desktop.Messages().last().kind, MessageKind::Error);
    QVERIFY(s.desktop.Messages().last().text.contains(QStringLiteral(".backup")));

    // Without an extension (or with a bare dot) EXTENSIE would stay empty and the document unseen.
    for (const char* name : {"scan", "scan."}) {
        // "scan." yields only a dot, which must be treated like no extension at all.
        s.desktop.AnswerFileName(s.ChosenFile(QString::fromLatin1(name), "new"));
        s.desktop.AnswerMessage(MessageResult::Ok);
        s.Click(Find<QPushButton>(*s.window, "AddPdfB"));
        QCOMPARE(s.desktop.Messages().last().title, QStringLiteral("Fisier atasat"));
        QVERIFY2(s.desktop.Messages().last().text.contains(QStringLiteral("nu are extensie")), name);
    }

    // A copy that fails is reported and records nothing.
    s.desktop.AnswerFileName(s.dir.filePath(QStringLiteral("chosen/vanished.docx")));
    s.desktop.AnswerMessage(MessageResult::Ok);
    s.Click(Find<QPushButton>(*s.window, "AddPdfB"));
    // Four in all: one for ".backup", one each for "scan" and "scan.", and one for the failed
    // copy.
    QCOMPARE(s.desktop.Messages().size(), 4);
    QVERIFY(s.desktop.Messages().last().text.startsWith(QStringLiteral("\rFisierul nu a putut fi atasat!")));

    // After all the refusals the old bytes, the old extension and the folder's content are as
    // before, and the command can be used again.
    QCOMPARE(ReadAll(stored), Document());
    QCOMPARE(s.Extension(3), QStringLiteral(".pdf"));
    QCOMPARE(EntriesOf(QFileInfo(stored).path()), QStringList{QStringLiteral("Scan3")});
    QVERIFY(Find<QPushButton>(*s.window, "AddPdfB")->isEnabled());

    // A replacement takes the new bytes and the new extension.
    s.desktop.AnswerFileName(s.ChosenFile(QStringLiteral("scan.tif"), Document(5000, 9)));
    s.Click(Find<QPushButton>(*s.window, "AddPdfB"));
    // The document keeps its path, since the name holds no extension; only the bytes and EXTENSIE
    // change.
    QCOMPARE(ReadAll(stored), Document(5000, 9));
    QCOMPARE(s.Extension(3), QStringLiteral(".tif"));
}

// The row says ".pdf" but no file was written for it. The view button is enabled all the same,
// because it follows the table and not the disk.
void TestAttach::viewMissingFile() {
    Station s({R(5, 1, QDate(2024, 4, 1), QString(), 1, QStringLiteral(".pdf"))});
    s.Open();
    s.Select(5);
    s.desktop.AnswerMessage(MessageResult::Ok, QStringLiteral("\rFisierul nu exista!"));
    s.Click(Find<QPushButton>(*s.window, "ViewPDFB"));
    QCOMPARE(s.desktop.Messages().size(), 1);
    QCOMPARE(s.desktop.Messages().first().title, QStringLiteral("Fisier atasat"));
    QCOMPARE(s.desktop.Messages().first().kind, MessageKind::Error);
    QCOMPARE(s.desktop.Messages().first().buttons, MessageButtons(MessageButton::Ok));
    QVERIFY(s.desktop.OpenedDocuments().isEmpty());
    // The absence is noticed before any copy is made for viewing.
    QVERIFY(!QFileInfo::exists(s.dir.filePath(QStringLiteral("Temp/TmpRA/Temp0.pdf"))));
    QVERIFY(Find<QPushButton>(*s.window, "ViewPDFB")->isEnabled());
}

void TestAttach::removeDeclinedKeepsTheFile() {
    Station s({R(6, 1, QDate(2024, 4, 1), QString(), 1, QStringLiteral(".pdf"))});
    s.Open();
    s.Select(6);
    const QString stored = s.dir.filePath(QStringLiteral("2024/Scan6"));
    WriteAll(stored, Document());
    // With "No" neither the file nor EXTENSIE may be touched.
    s.desktop.AnswerMessage(MessageResult::No);
    s.Click(Find<QPushButton>(*s.window, "DelPdfB"));
    QCOMPARE(ReadAll(stored), Document());
    QCOMPARE(s.Extension(6), QStringLiteral(".pdf"));
    QCOMPARE(s.AttachButtons(), QStringLiteral("101"));
}

// Attaching and viewing must agree on the fallback folder. If only one of them fell back, a
// document just attached could not be shown.
void TestAttach::missingScansFolderFallsBackToProgramFolder() {
    Station s({R(7, 1, QDate(2024, 4, 1))}, [](Folders& f) { f.scans = f.program + QStringLiteral("/nowhere/scans"); });
    s.Open();
    s.Select(7);
    s.desktop.AnswerFileName(s.ChosenFile(QStringLiteral("x.pdf"), Document()));
    s.Click(Find<QPushButton>(*s.window, "AddPdfB"));
    QCOMPARE(ReadAll(s.dir.filePath(QStringLiteral("2024/Scan7"))), Document());
    // The configured folder is not created on the way.
    QVERIFY(!QFileInfo::exists(s.dir.filePath(QStringLiteral("nowhere"))));
    s.Click(Find<QPushButton>(*s.window, "ViewPDFB"));
    // value(0) gives an empty name when nothing was opened, so the comparison fails instead of the
    // program stopping on a bad index.
    QCOMPARE(ReadAll(s.desktop.OpenedDocuments().value(0)), Document());
}

// The date of a registration decides its document's folder, so changing the year from 2024 to 2023
// has to move the file along with the record.
void TestAttach::modificationIntoAnotherYearMovesTheDocument() {
    Station s({R(8, 1, QDate(2024, 1, 3), QStringLiteral("ALFA"), 1, QStringLiteral(".pdf"))});
    WriteAll(s.dir.filePath(QStringLiteral("2024/Scan8")), Document());
    admin::WriteTypes(admin::TypesPath(s.folders.data), s.settings.tipuri);
    registrations::RegistrationEditor(*s.window);
    s.Open();
    // Without this the registration would leave the period shown once its date becomes 29.12.2023,
    // and it could not be selected again below.
    Find<QDateEdit>(*s.window, "Data1")->setDate(QDate(2023, 1, 1));
    s.Select(8);
    // The handler runs while the editor is open, inside the click on ModiBut further down, so it
    // has to be registered before that click.
    s.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        TAddReg& e = registrations::RegistrationEditor(*s.window);
        Find<QDateEdit>(e, "DinData")->setDate(QDate(2023, 12, 29));
        s.Click(Find<QPushButton>(e, "AddBut"));
    });
    s.Click(Find<QPushButton>(*s.window, "ModiBut"));
    QCOMPARE(numbering::ReadRegistration(s.TablePath(), 8).value(QStringLiteral("DINDATA")).toDate(),
             QDate(2023, 12, 29));
    QVERIFY(!QFileInfo::exists(s.dir.filePath(QStringLiteral("2024/Scan8"))));
    QCOMPARE(ReadAll(s.dir.filePath(QStringLiteral("2023/Scan8"))), Document());

    // "Arata" finds it in its new place.
    s.Select(8);
    s.Click(Find<QPushButton>(*s.window, "ViewPDFB"));
    QCOMPARE(ReadAll(s.desktop.OpenedDocuments().value(0)), Document());
}

// The id is chosen so that the command is enabled. Attaching needs registration 1, which has no
// document, because the default rank cannot replace one; the other commands use 2, and removing
// needs the ".pdf" it carries.
void TestAttach::commandOnARowDeletedElsewhere_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("title");
    QTest::newRow("modify") << "ModiBut" << qint64(2) << "Modificare inregistrare";
    QTest::newRow("delete") << "DelBut" << qint64(2) << "Stergere inregistrare";
    QTest::newRow("attach") << "AddPdfB" << qint64(1) << "Fisier atasat";
    QTest::newRow("remove the attachment") << "DelPdfB" << qint64(2) << "Stergere atasament";
    QTest::newRow("answer") << "AddOutB" << qint64(2) << "Adauga Iesire";
}

// Another station deleted the current registration after the grid showed it: the command says so
// in Romanian, the grid drops the row, and nothing is written, copied or removed for it.
void TestAttach::commandOnARowDeletedElsewhere() {
    QFETCH(QString, command);
    QFETCH(qint64, id);
    QFETCH(QString, title);
    // Registration 1 is dated 2023 and has no year folder on disk, so a folder "2023" appearing
    // later would betray work done for the deleted row.
    Station s({R(1, 1, QDate(2023, 11, 5), QStringLiteral("ALFA")),
               R(2, 2, QDate(2024, 3, 1), QStringLiteral("BETA"), 1, QStringLiteral(".pdf"))});
    s.settings.cumulat = true;
    WriteAll(s.dir.filePath(QStringLiteral("2024/Scan2")), Document());
    s.Open();
    Find<QDateEdit>(*s.window, "Data1")->setDate(QDate(2023, 1, 1));
    s.Select(id);
    // The table changes behind the window's back after the row was selected, so the grid still
    // shows it when the command starts.
    fixture::DeleteElsewhere(s.TablePath(), id);

    if (command == QLatin1String("AddPdfB"))
        s.desktop.AnswerFileName(s.ChosenFile(QStringLiteral("new.pdf"), "new"));
    if (command == QLatin1String("DelPdfB"))
        s.desktop.AnswerMessage(MessageResult::Yes, QStringLiteral("Doriti sa stergeti fisierul atasat?"));
    // Queued last, for the error message. Answers are taken in order, so when removing, "Yes" goes
    // to the question and this one to the message after it.
    s.desktop.AnswerMessage(MessageResult::Ok);
    if (command == QLatin1String("AddOutB")) {
        // AddOutB is a menu action and not a button. The menu's popup step is run by hand first,
        // then the action is checked and triggered.
        s.window->Pop1Popup();
        QVERIFY(Find<QAction>(*s.window, "AddOutB")->isEnabled());
        Find<QAction>(*s.window, "AddOutB")->trigger();
    } else {
        s.Click(Find<QPushButton>(*s.window, command));
    }

    // For the commands with a single answer queued this also shows that no other question came
    // before the error.
    QCOMPARE(s.desktop.PendingAnswers(), 0);
    const ScriptedDesktop::MessageRecord& told = s.desktop.Messages().last();
    QCOMPARE(told.title, title);
    QCOMPARE(told.kind, MessageKind::Error);
    QVERIFY2(told.text.startsWith(kGone), qPrintable(told.text));
    // Modifying and answering must notice the loss before they open an editor.
    QVERIFY(s.desktop.ModalWindows().isEmpty());
    QCOMPARE(s.window->Rx().FindId(id), -1);
    // Two registrations were shown and one is gone, so the total reads 1.
    QCOMPARE(Find<QLabel>(*s.window, "TotalAfis")->text(), QStringLiteral("1"));
    // The other registration's document stays, and no year folder is made for the gone one.
    QCOMPARE(EntriesOf(s.dir.path()).contains(QStringLiteral("2023")), false);
    QCOMPARE(EntriesOf(s.dir.filePath(QStringLiteral("2024"))), QStringList{QStringLiteral("Scan2")});
    QCOMPARE(ReadAll(s.dir.filePath(QStringLiteral("2024/Scan2"))), Document());
}

// The registration goes between the check made before copying and the write of EXTENSIE: the
// chosen file is a pipe whose writer deletes the registration once the copy has opened it, and
// only then hands over the document. The copy is dropped and the document attached before stays.
void TestAttach::registrationGoneDuringTheCopy() {
#ifdef Q_OS_UNIX
    // An operator again, since the row already has a document and the attempt is a replacement.
    Station s({R(3, 1, QDate(2024, 4, 1), QString(), 1, QStringLiteral(".pdf"))}, {}, users::kOperator);
    const QString stored = s.dir.filePath(QStringLiteral("2024/Scan3"));
    WriteAll(stored, Document());
    s.Open();
    s.Select(3);
    QDir().mkpath(s.dir.filePath(QStringLiteral("chosen")));
    const QString pipe = s.dir.filePath(QStringLiteral("chosen/new.tif"));
    // Opening a named pipe waits until its other end is opened too. That ties the two threads
    // together: the deletion cannot start before the copy has opened its source.
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    bool deletedFirst = false;
    // Plays the other station. The copy stays blocked on the pipe until this thread writes, and it
    // sees the end of the document when the QFile is closed as the thread function ends.
    std::thread station([&] {
        QFile end(pipe);
        if (!end.open(QIODevice::WriteOnly)) // returns once the copy has opened the pipe
            return;
        fixture::DeleteElsewhere(s.TablePath(), 3);
        deletedFirst = true;
        end.write(Document(5000, 9));
    });
    // No check of this function may stand between the start of the thread and the join: a failing
    // one would return at once, and destroying a std::thread that was not joined ends the program.
    s.desktop.AnswerFileName(pipe);
    s.desktop.AnswerMessage(MessageResult::Ok);
    s.Click(Find<QPushButton>(*s.window, "AddPdfB"));
    // After the join deletedFirst can be read without a race, because the thread that sets it has
    // ended.
    station.join();

    QVERIFY(deletedFirst);
    QCOMPARE(s.desktop.Messages().size(), 1);
    QCOMPARE(s.desktop.Messages().first().title, QStringLiteral("Fisier atasat"));
    QVERIFY(s.desktop.Messages().first().text.startsWith(kGone));
    QCOMPARE(ReadAll(stored), Document());
    // The copy was already made when the write of EXTENSIE failed, so its temporary file must be
    // gone again.
    QCOMPARE(EntriesOf(QFileInfo(stored).path()), QStringList{QStringLiteral("Scan3")});
    // The only registration was dropped from the grid.
    QCOMPARE(Find<QLabel>(*s.window, "TotalAfis")->text(), QStringLiteral("0"));
#else
    QSKIP("needs a named pipe");
#endif
}

// Deleted on another station while the clerk edits it: saving says so instead of the engine's
// text, and the grid drops the row.
void TestAttach::registrationGoneWhileTheEditorIsOpen() {
    // Two rows, so the grid still has one to show after the loss.
    Station s({R(8, 1, QDate(2024, 1, 3), QStringLiteral("ALFA")), R(9, 2, QDate(2024, 1, 4), QStringLiteral("BETA"))});
    admin::WriteTypes(admin::TypesPath(s.folders.data), s.settings.tipuri);
    registrations::RegistrationEditor(*s.window);
    s.Open();
    s.Select(8);
    // Deletes the row once the editor is open and then saves, so the loss can only be noticed at
    // the moment of saving.
    s.desktop.OnModal(QStringLiteral("AddReg"), [&](QDialog*) {
        fixture::DeleteElsewhere(s.TablePath(), 8);
        s.Click(Find<QPushButton>(registrations::RegistrationEditor(*s.window), "AddBut"));
    });
    s.desktop.AnswerMessage(MessageResult::Ok);
    s.Click(Find<QPushButton>(*s.window, "ModiBut"));
    QCOMPARE(s.desktop.PendingAnswers(), 0);
    QCOMPARE(s.desktop.Messages().last().title, QStringLiteral("Modificare inregistrare"));
    QVERIFY(s.desktop.Messages().last().text.startsWith(kGone));
    QCOMPARE(s.window->Rx().FindId(8), -1);
    QCOMPARE(Find<QLabel>(*s.window, "TotalAfis")->text(), QStringLiteral("1"));
    // The command must be usable again for the remaining row after the failure.
    QVERIFY(Find<QPushButton>(*s.window, "ModiBut")->isEnabled());
}

void TestAttach::listingFollowsSortAndFilter() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("xlrd")), "python3-xlrd");
    // Two rows must be left out of the listing: 2 because of its mod, 5 because 2023 lies before
    // the period. Sorted by partner, the others give BRAVO, CHARLIE, DELTA, which are the ids 4,
    // 3, 1.
    Station s(
        {R(1, 1, QDate(2024, 1, 5), QStringLiteral("DELTA")), R(2, 2, QDate(2024, 1, 6), QStringLiteral("ALFA"), 2),
         R(3, 3, QDate(2024, 2, 7), QStringLiteral("CHARLIE")), R(4, 4, QDate(2024, 3, 8), QStringLiteral("BRAVO")),
         R(5, 5, QDate(2023, 3, 8), QStringLiteral("ECHO"))});
    s.WriteTemplate();
    s.Open();
    Find<QComboBox>(*s.window, "ModInr")->setCurrentIndex(1); // intrare
    // The first click sorts descending, the second ascending: an order unlike the default one.
    ClickTitle(*s.window, ColumnOf("Emitent"));
    ClickTitle(*s.window, ColumnOf("Emitent"));
    // Takes the order from the grid's own rows first, so a wrong listing can be told from a wrong
    // filter or sort.
    const QList<qint64> shown = [&] {
        QList<qint64> ids;
        for (int r = 0; r < s.window->Rx().Count(); ++r)
            ids << s.window->Rx().Id(r);
        return ids;
    }();
    QCOMPARE(shown, (QList<qint64>{4, 3, 1}));
    // The middle row is selected: the export walks over all rows and has to come back to this one,
    // not to the first or the last.
    s.Select(3);

    s.Click(Find<QPushButton>(*s.window, "ExpBut"));
    QCOMPARE(s.desktop.OpenedDocuments(), QStringList{s.dir.filePath(QStringLiteral("Rap0.xls"))});
    QCOMPARE(s.window->CurrentId(), qint64(3));
    QVERIFY(Find<RegisterGridView>(*s.window, "SMDBGrid3")->updatesEnabled());
    QVERIFY(Find<QPushButton>(*s.window, "ExpBut")->isEnabled());

    const QJsonObject listing = ReadListing(s.desktop.OpenedDocuments().first());
    QCOMPARE(listing.value(QStringLiteral("unit")).toString(), QStringLiteral("PRIMARIA ORASULUI"));
    QCOMPARE(listing.value(QStringLiteral("details")).toString(), QStringLiteral("Str. Unirii 1"));
    // The title and the period follow the filters set in the window and are not fixed texts of the
    // template.
    QCOMPARE(listing.value(QStringLiteral("title")).toString(), QStringLiteral("REGISTRU INTRARI"));
    QCOMPARE(listing.value(QStringLiteral("period")).toString(), QStringLiteral("01.01.2024 - 15.06.2024"));
    const QJsonArray lines = listing.value(QStringLiteral("lines")).toArray();
    QCOMPARE(lines.size(), 3);
    const QStringList partners{QStringLiteral("BRAVO"), QStringLiteral("CHARLIE"), QStringLiteral("DELTA")};
    const QList<int> numbers{4, 3, 1};
    for (int i = 0; i < 3; ++i) {
        const QJsonArray line = lines.at(i).toArray();
        // The number is compared as a double because xlrd gives numeric cells as floating point.
        QCOMPARE(line.at(0).toDouble(), double(numbers.at(i)));
        QCOMPARE(line.at(1).toInt(), 3); // XL_CELL_DATE: a real date cell
        QCOMPARE(line.at(3).toString(), partners.at(i));
        QCOMPARE(line.at(4).toString(), QString());
    }
}

// The listing takes the first name Rap0.xls, Rap1.xls and so on that it can free. Rap0.xls cannot
// be removed here, while Rap1.xls is an ordinary old file and may be replaced.
void TestAttach::listingSkipsAnOpenEarlierListing() {
    Station s({R(1, 1, QDate(2024, 1, 5))});
    s.WriteTemplate();
    // A listing still held open elsewhere cannot be deleted; a folder of its name stands for it.
    QVERIFY(QDir().mkpath(s.dir.filePath(QStringLiteral("Rap0.xls"))));
    WriteAll(s.dir.filePath(QStringLiteral("Rap1.xls")), "an older listing, closed");
    s.Open();
    s.Click(Find<QPushButton>(*s.window, "ExpBut"));
    QCOMPARE(s.desktop.OpenedDocuments(), QStringList{s.dir.filePath(QStringLiteral("Rap1.xls"))});
    // The old text is gone, so a new listing was written and the file was not merely opened as it
    // stood.
    QVERIFY(ReadAll(s.dir.filePath(QStringLiteral("Rap1.xls"))).startsWith("\xD0\xCF\x11\xE0"));
}

// The export method is called directly and not through a click, because an exception must not
// travel through Qt's event handling. The grid's updates and the button are switched off during
// the export, so they have to be restored on the way out of a failure as well.
void TestAttach::listingFailureLeavesTheGridUsable() {
    Station s({R(1, 1, QDate(2024, 1, 5)), R(2, 2, QDate(2024, 1, 6))});
    s.Open();
    s.Select(2);
    // No template in the data folder: the workbook operations fail with their own text.
    QVERIFY_THROWS_EXCEPTION(sc::Error, s.window->ExpButClick());
    QVERIFY(Find<RegisterGridView>(*s.window, "SMDBGrid3")->updatesEnabled());
    QVERIFY(Find<QPushButton>(*s.window, "ExpBut")->isEnabled());
    QCOMPARE(s.window->CurrentId(), qint64(2));
    QVERIFY(s.desktop.OpenedDocuments().isEmpty());

    // A damaged template fails the same way and produces no file.
    WriteAll(s.folders.data + QStringLiteral("/ModelR.xls"), "not a workbook");
    // The file now exists, so this failure comes from its content and at a later step than the
    // missing one.
    QVERIFY_THROWS_EXCEPTION(sc::Error, s.window->ExpButClick());
    QVERIFY(Find<RegisterGridView>(*s.window, "SMDBGrid3")->updatesEnabled());
    QVERIFY(Find<QPushButton>(*s.window, "ExpBut")->isEnabled());
    QVERIFY(!QFileInfo::exists(s.dir.filePath(QStringLiteral("Rap0.xls"))));
}

void TestAttach::longListingShowsProgress() {
    QList<Row> rows;
    // The dates run from 01.01.2024 to at most 149 days later, 29.05.2024, so all 400 rows fall
    // within the default period.
    for (int i = 1; i <= 400; ++i)
        rows << R(i, i, QDate(2024, 1, 1).addDays(i % 150));
    Station s(rows);
    s.WriteTemplate();
    s.Open();
    QCOMPARE(s.window->Rx().Count(), 400);

    // Runs whenever pending messages are let through, as any window message would.
    bool seenProgress = false, browserDisabled = false, gridQuiet = false;
    QTimer probe;
    // An interval of 0 fires as soon as the event loop has nothing else waiting. The click below
    // does not return until the listing is done, so the probe can run only if the export lets
    // messages through on its way.
    probe.setInterval(0);
    connect(&probe, &QTimer::timeout, s.window.get(), [&] {
        // The progress window is looked up anew each time, as it may not exist yet when the probe
        // first runs.
        const QWidget* contor = s.window->findChild<QWidget*>(QStringLiteral("Contor"));
        if (contor && contor->isVisible()) {
            seenProgress = true;
            // While messages are let through, a clerk could press another command in the middle of
            // the export; the disabled browser prevents that.
            browserDisabled = !s.window->isEnabled();
            gridQuiet = !Find<RegisterGridView>(*s.window, "SMDBGrid3")->updatesEnabled();
        }
    });
    probe.start();
    s.Click(Find<QPushButton>(*s.window, "ExpBut"));
    probe.stop();
    QVERIFY(seenProgress);
    QVERIFY(browserDisabled);
    QVERIFY(gridQuiet);
    const QWidget* contor = s.window->findChild<QWidget*>(QStringLiteral("Contor"));
    // The progress window may have been deleted or just hidden; both count as gone.
    QVERIFY(!contor || !contor->isVisible());
    QVERIFY(s.window->isEnabled());
    QVERIFY(Find<RegisterGridView>(*s.window, "SMDBGrid3")->updatesEnabled());
    QCOMPARE(s.desktop.OpenedDocuments().size(), 1);
}

// Supplies main() with a QApplication, which the widgets need. Because the class with Q_OBJECT
// stands in a .cpp file, the moc output has to be included after it.
QTEST_MAIN(TestAttach)
#include "test_attach.moc"
