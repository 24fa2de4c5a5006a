// The export of the register to .csv and .xlsx, from the browser as a person runs it and from the
// companion tool; both files read back by Python's csv module and by openpyxl.
#include "register/EvidenteU.h"
#include "tests/register/browser/RegisterFixture.h"
#include "tests/support/Controls.h"
#include "tests/support/Files.h"
#include "tests/support/Witness.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using controls::Find;

using fixture::Browser;
using fixture::Row;

namespace {

const char* const kReadCsv = R"(import csv, io, json, sys
raw = open(sys.argv[1], 'rb').read()
bom = raw.startswith(b'\xef\xbb\xbf')
text = raw[3:].decode('utf-8') if bom else raw.decode('utf-8')
rows = list(csv.reader(io.StringIO(text, newline=''), delimiter=';', quotechar='"', strict=True))
print(json.dumps({'bom': bom, 'crlf': raw.endswith(b'\r\n'), 'rows': rows}))
)";

// Texts as they are, numbers as {"num"}, dates as {"date", "fmt"} (the cell's number format).
const char* const kReadXlsx = R"(import datetime, json, sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
rows = []
for row in ws.iter_rows():
    out = []
    for c in row:
        v = c.value
        if v is None:
            out.append(None)
        elif isinstance(v, datetime.datetime):
            out.append({'date': v.strftime('%d.%m.%Y'), 'fmt': c.number_format})
        elif isinstance(v, bool) or not isinstance(v, (int, float)):
            out.append(v)
        else:
            out.append({'num': v})
    rows.append(out)
print(json.dumps({'sheet': ws.title, 'frozen': ws.freeze_panes, 'rows': rows}))
)";

const QStringList kTitles{"Numar",        "Data",
                          "Modul",        "Felul",
                          "Scadenta",     "Raspuns",
                          "Solutionare",  "Emitent",
                          "Tipul",        "Destinatar",
                          "Continut",     "Repartizat",
                          "Compartiment", "Nr. inreg. emitent",
                          "Nr. pagini",   "Mod de rezolvare"};

// Registrations with what a spreadsheet reader trips over: diacritics, the separator, quotes and
// line breaks in texts; deadlines given and not given; the largest number the column holds.
QList<Row> HardRows() {
    Row a;
    a.id = 1;
    a.nr = 999999999999;
    a.date = QDate(2024, 3, 1);
    a.mod = 1;
    a.fel = 4;
    a.cuscad = "D";
    a.datascad = QDate(2024, 3, 31);
    a.curasp = "D";
    a.datarasp = QDate(2024, 3, 20);
    a.solut = "D";
    a.datasolut = QDate(2024, 3, 15);
    a.partener = QStringLiteral("ŞTEFĂNESCU; ŢĂRANU & \"FIII\" SRL");
    a.tipul = 2;
    a.nrpag = 12345;
    a.compart = QStringLiteral("Urbanism, cadastru");
    a.continut = QStringLiteral("Cerere \"urgentă\" privind\r\nautorizaţia; rândul 2");
    a.lin1 = QStringLiteral("Ion Îndrăgitu");
    a.lin2 = QStringLiteral("12/A;3");
    a.destinatar = QStringLiteral("PRIMĂRIA");
    a.lucrare = QStringLiteral("Răspuns scris\nla dosar");
    Row b;
    b.id = 2;
    b.nr = 7;
    b.date = QDate(2024, 4, 2);
    b.mod = 2;
    b.fel = 3;
    b.tipul = 4;
    b.nrpag = 0;
    b.datascad = QDate(2024, 4, 30); // kept from before the deadline was taken off
    b.partener = QStringLiteral("=SUM(1;2)");
    b.continut = QStringLiteral("\"");
    Row c;
    c.id = 3;
    c.nr = 8;
    c.date = QDate(2024, 4, 2);
    c.mod = 1;
    c.fel = 1;
    c.cuscad = "D";
    c.datascad = QDate(2024, 5, 6);
    c.partener = QStringLiteral("Ana");
    return {a, b, c};
}

// The cells each registration gives, as text (the .csv) and typed (the .xlsx): the browser's
// texts for the codes, no date where the deadline's flag is "N", no page count for 0.
struct Expected {
    QStringList csv;
    QJsonArray xlsx;
};

Expected ExpectedOf(const Row& r, const QStringList& types) {
    static const QStringList modes{"", "intrare", "iesire"};
    static const QStringList kinds{"", "direct", "fax", "e-mail", "scrisoare"};
    Expected e;
    auto text = [&](const QString& t) {
        e.csv << t;
        QString lf = t;
        lf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        e.xlsx.append(t.isEmpty() ? QJsonValue() : QJsonValue(lf));
    };
    auto number = [&](qint64 n) {
        e.csv << (n ? QString::number(n) : QString());
        e.xlsx.append(n ? QJsonValue(QJsonObject{{"num", double(n)}}) : QJsonValue());
    };
    auto date = [&](const QString& flag, const QDate& d) {
        const bool shown = flag != QLatin1String("N") && d.isValid();
        const QString t = shown ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
        e.csv << t;
        e.xlsx.append(shown ? QJsonValue(QJsonObject{{"date", t}, {"fmt", "dd.mm.yyyy"}}) : QJsonValue());
    };
    number(r.nr);
    date(QStringLiteral("D"), r.date);
    text(modes.value(r.mod));
    text(kinds.value(r.fel));
    date(r.cuscad, r.datascad);
    date(r.curasp, r.datarasp);
    date(r.solut, r.datasolut);
    text(r.partener);
    text(types.value(r.tipul - 1));
    text(r.destinatar);
    text(r.continut);
    text(r.lin1);
    text(r.compart);
    text(r.lin2);
    number(r.nrpag);
    text(r.lucrare);
    return e;
}

QJsonObject ReadBack(const char* script, const QString& path) {
    const witness::Result r = witness::RunPython(QString::fromUtf8(script), {path});
    if (r.exitCode != 0)
        qWarning("%s", r.err.constData());
    return QJsonDocument::fromJson(r.out).object();
}

QStringList Strings(const QJsonValue& row) {
    QStringList out;
    for (const QJsonValue& v : row.toArray())
        out << v.toString();
    return out;
}

// Every cell of both files against the table.
void CompareFiles(const QString& csv, const QString& xlsx, const QList<Row>& rows, const QStringList& types) {
    const QJsonObject c = ReadBack(kReadCsv, csv);
    QVERIFY(c.value("bom").toBool());
    QVERIFY(c.value("crlf").toBool());
    const QJsonArray csvRows = c.value("rows").toArray();
    QCOMPARE(csvRows.size(), rows.size() + 1);
    QCOMPARE(Strings(csvRows.at(0)), kTitles);
    const QJsonObject x = ReadBack(kReadXlsx, xlsx);
    QCOMPARE(x.value("sheet").toString(), QStringLiteral("Registru"));
    QCOMPARE(x.value("frozen").toString(), QStringLiteral("A2"));
    const QJsonArray xlsxRows = x.value("rows").toArray();
    QCOMPARE(xlsxRows.size(), rows.size() + 1);
    QCOMPARE(Strings(xlsxRows.at(0)), kTitles);
    for (int i = 0; i < rows.size(); ++i) {
        const Expected e = ExpectedOf(rows[i], types);
        QCOMPARE(Strings(csvRows.at(i + 1)), e.csv);
        const QJsonArray got = xlsxRows.at(i + 1).toArray();
        QCOMPARE(got.size(), e.xlsx.size());
        for (int col = 0; col < got.size(); ++col)
            QVERIFY2(got.at(col) == e.xlsx.at(col),
                     qPrintable(QStringLiteral("row %1 column %2: %3")
                                    .arg(QString::number(i + 1), kTitles.at(col),
                                         QString::fromUtf8(QJsonDocument(got).toJson(QJsonDocument::Compact)))));
    }
}

QString Folder(const Browser& f) {
    return QFileInfo(f.TablePath()).absolutePath();
}

QStringList Leftovers(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden);
}

} // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void browserExportsWhatTheTableHolds();
    void failureToldAndNoHalfFile();
    void cancelKeepsTheOldFile();
    void toolExportsThePeriodAndMode();
};

// A viewer presses "E&xporta" twice: .csv then .xlsx, in the browser's order; the readers see
// every cell as the table holds it.
void TestExport::browserExportsWhatTheTableHolds() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("openpyxl")), "python3-openpyxl");
    const QList<Row> rows = HardRows();
    Browser f(rows, 2);
    f.Open();
    auto* exportBut = Find<QPushButton>(&f.Window(), "ExportBut");
    QVERIFY(exportBut->isEnabled());
    const QString csv = Folder(f) + QStringLiteral("/registru.csv");
    const QString xlsx = Folder(f) + QStringLiteral("/registru.xlsx");
    for (const QString& path : {csv, xlsx}) {
        f.Desktop().AnswerFileName(path);
        f.Desktop().AnswerMessage(
            MessageResult::Ok,
            QStringLiteral("Au fost exportate 3 inregistrari in \"%1\".").arg(QFileInfo(path).fileName()));
        QTest::mouseClick(exportBut, Qt::LeftButton);
        QCOMPARE(f.Desktop().PendingAnswers(), 0);
    }
    QVERIFY(exportBut->isEnabled());
    CompareFiles(csv, xlsx, rows, f.Settings().tipuri);
    QVERIFY(Leftovers(Folder(f)).isEmpty());

    // Sorted by number, descending, and over the old file: the rows in the browser's order.
    fixture::ClickTitle(f.Window(), fixture::ColumnOf("Nr."));
    f.Desktop().AnswerFileName(csv);
    f.Desktop().AnswerMessage(MessageResult::Yes, QStringLiteral("Fisierul \"registru.csv\" exista deja. Il "
                                                                 "inlocuiti?"));
    f.Desktop().AnswerMessage(MessageResult::Ok);
    QTest::mouseClick(exportBut, Qt::LeftButton);
    const QJsonArray sorted = ReadBack(kReadCsv, csv).value("rows").toArray();
    QCOMPARE(sorted.size(), 4);
    QCOMPARE(Strings(sorted.at(1)).first(), QStringLiteral("999999999999"));
    QCOMPARE(Strings(sorted.at(2)).first(), QStringLiteral("8"));
    QCOMPARE(Strings(sorted.at(3)).first(), QStringLiteral("7"));
    QVERIFY(f.Desktop().Failures().isEmpty());

    // Nothing to export: the command is off.
    Browser empty({}, 0);
    empty.Open();
    QVERIFY(!Find<QPushButton>(&empty.Window(), "ExportBut")->isEnabled());
}

// A name of another kind is refused; a file that cannot be written is told in Romanian with the
// reason, and a write that fails at the last step leaves neither a half file nor its scratch.
void TestExport::failureToldAndNoHalfFile() {
    Browser f(HardRows(), 0);
    f.Open();
    auto* exportBut = Find<QPushButton>(&f.Window(), "ExportBut");
    f.Desktop().AnswerFileName(Folder(f) + QStringLiteral("/registru.ods"));
    f.Desktop().AnswerMessage(MessageResult::Ok, QStringLiteral("Numele fisierului trebuie sa se termine cu .csv "
                                                                "sau .xlsx."));
    QTest::mouseClick(exportBut, Qt::LeftButton);
    QCOMPARE(f.Desktop().PendingAnswers(), 0);

    for (const char* name : {"registru.csv", "registru.xlsx"}) {
        const QString missing = Folder(f) + QStringLiteral("/lipsa/") + QLatin1String(name);
        f.Desktop().AnswerFileName(missing);
        f.Desktop().AnswerMessage(MessageResult::Ok);
        QTest::mouseClick(exportBut, Qt::LeftButton);
        QCOMPARE(f.Desktop().Messages().last().kind, MessageKind::Error);
        QVERIFY2(f.Desktop().Messages().last().text.startsWith(
                     QStringLiteral("Fisierul \"%1\" nu poate fi scris: ").arg(missing)),
                 qPrintable(f.Desktop().Messages().last().text));

        // A folder under the chosen name: the whole file is written, then cannot take its place.
        const QString taken = Folder(f) + QStringLiteral("/ocupat-") + QLatin1String(name);
        QVERIFY(QDir().mkpath(taken + QStringLiteral("/inauntru")));
        f.Desktop().AnswerFileName(taken);
        f.Desktop().AnswerMessage(MessageResult::Yes); // replace it?
        f.Desktop().AnswerMessage(MessageResult::Ok);
        QTest::mouseClick(exportBut, Qt::LeftButton);
        QCOMPARE(f.Desktop().PendingAnswers(), 0);
        QCOMPARE(f.Desktop().Messages().last().kind, MessageKind::Error);
        QVERIFY(QFileInfo(taken).isDir());
        QVERIFY2(Leftovers(Folder(f)).isEmpty(), qPrintable(Leftovers(Folder(f)).join(' ')));
    }
    QVERIFY(exportBut->isEnabled());
    QVERIFY(f.Desktop().Failures().isEmpty());
}

// A long export shows its progress; "Renunt" stops it and the file it was to replace stays.
void TestExport::cancelKeepsTheOldFile() {
    QList<Row> rows;
    for (int i = 1; i <= 400; ++i) {
        Row r;
        r.id = i;
        r.nr = i;
        r.date = QDate(2024, 1, 1).addDays(i % 150);
        r.partener = QStringLiteral("EMITENT %1").arg(i);
        rows << r;
    }
    Browser f(rows, 1);
    f.Open();
    for (const char* name : {"registru.csv", "registru.xlsx"}) {
        const QString path = Folder(f) + QLatin1Char('/') + QLatin1String(name);
        files::WriteBytes(path, "vechi");
        const qsizetype before = f.Desktop().Messages().size();
        f.Desktop().AnswerFileName(path);
        f.Desktop().AnswerMessage(MessageResult::Yes); // replace it
        bool sawProgress = false;
        // Runs at the first pass of the event loop the export lets through.
        QTimer::singleShot(0, &f.Window(), [&] {
            auto* progress = controls::FindWindow<QProgressDialog>("ExportProgress");
            sawProgress = progress && progress->isVisible();
            if (progress)
                QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        });
        QTest::mouseClick(Find<QPushButton>(&f.Window(), "ExportBut"), Qt::LeftButton);
        QVERIFY(sawProgress);
        QCOMPARE(files::ReadBytes(path), QByteArray("vechi"));
        QVERIFY(Leftovers(Folder(f)).isEmpty());
        QCOMPARE(f.Desktop().PendingAnswers(), 0);
        QCOMPARE(f.Desktop().Messages().size(), before + 1); // the question only, no "exported"
    }
    QVERIFY(f.Desktop().Failures().isEmpty());
}

// The companion's export: the period and the mode select, the order is date and number.
void TestExport::toolExportsThePeriodAndMode() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("openpyxl")), "python3-openpyxl");
    const QList<Row> rows = HardRows();
    Browser f(rows);
    const QString csv = Folder(f) + QStringLiteral("/iesiri.csv");
    // A folder whose name is not ASCII.
    const QString xlsx = Folder(f) + QStringLiteral("/Registre ţări/toate.xlsx");
    QVERIFY(QDir().mkpath(QFileInfo(xlsx).path()));
    witness::Result r =
        witness::RunTool({QStringLiteral("export"), Folder(f), xlsx, QStringLiteral("--from"),
                          QStringLiteral("01.01.2024"), QStringLiteral("--to"), QStringLiteral("31.12.2024")});
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(r.out.trimmed(), (xlsx + QStringLiteral(": 3 registrations")).toUtf8());
    r = witness::RunTool({QStringLiteral("export"), Folder(f), csv, QStringLiteral("--mode"), QStringLiteral("1"),
                          QStringLiteral("--from"), QStringLiteral("01.04.2024"), QStringLiteral("--to"),
                          QStringLiteral("30.04.2024")});
    QCOMPARE(r.exitCode, 0);
    const QJsonArray only = ReadBack(kReadCsv, csv).value("rows").toArray();
    QCOMPARE(only.size(), 2);
    QCOMPARE(Strings(only.at(1)).first(), QStringLiteral("8"));
    const QJsonArray all = ReadBack(kReadXlsx, xlsx).value("rows").toArray();
    QCOMPARE(all.size(), 4);
    QCOMPARE(all.at(1).toArray().at(0).toObject().value("num").toDouble(), 999999999999.0);
    QCOMPARE(all.at(3).toArray().at(0).toObject().value("num").toDouble(), 8.0);

    r = witness::RunTool({QStringLiteral("export"), Folder(f), Folder(f) + QStringLiteral("/x.txt")});
    QCOMPARE(r.exitCode, 1);
    QVERIFY(r.err.contains("export DATA_DIR OUT.csv|OUT.xlsx"));
}

QTEST_MAIN(TestExport)
#include "test_export.moc"
