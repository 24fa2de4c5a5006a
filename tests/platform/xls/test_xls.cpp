#include "platform/base/Error.h"
#include "platform/xls/Bytes.h"
#include "platform/xls/CompoundFile.h"
#include "platform/xls/Workbook.h"
#include "resources/ListingTemplate.h"
#include "tests/support/Witness.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <random>

using xls::CompoundFile;
using xls::Sheet;
using xls::Workbook;

namespace {

QString Fixture(const QString& name) {
    return qEnvironmentVariable("SC_SOURCE_DIR") + QStringLiteral("/tests/fixtures/xls/") + name;
}

bool HaveXlrd() {
    return witness::HasPythonModule(QStringLiteral("xlrd"));
}

// What python3-xlrd reads from the file.
QJsonObject Dump(const QString& path) {
    const witness::Result r = witness::Run(witness::Python(), {Fixture(QStringLiteral("dump_xls.py")), path});
    if (r.exitCode != 0)
        qWarning("xlrd failed on %s: %s", qPrintable(path), r.err.constData());
    return QJsonDocument::fromJson(r.out).object();
}

QJsonObject FirstSheet(const QJsonObject& dump) {
    return dump.value(QStringLiteral("sheets")).toArray().at(0).toObject();
}

// The records of a BIFF stream from `offset` to the end, as (type, data).
QList<QPair<quint16, QByteArray>> Records(const QByteArray& stream) {
    QList<QPair<quint16, QByteArray>> out;
    for (qsizetype p = 0; p + 4 <= stream.size();) {
        const quint16 type = xls::Get16(stream.constData() + p), len = xls::Get16(stream.constData() + p + 2);
        out.append({type, stream.mid(p + 4, len)});
        p += 4 + len;
    }
    return out;
}

// The globals without what a save rebuilds (string table, its index, sheet offsets).
QList<QPair<quint16, QByteArray>> KeptGlobals(const QByteArray& stream) {
    QList<QPair<quint16, QByteArray>> out;
    bool inSst = false;
    for (auto& r : Records(stream)) {
        if (r.first == 0x00FC) {
            inSst = true;
            continue;
        }
        if (inSst && r.first == 0x003C)
            continue;
        inSst = false;
        if (r.first == 0x00FF)
            continue;
        if (r.first == 0x0085)
            r.second = r.second.mid(4);
        out.append(r);
        if (r.first == 0x000A)
            break;
    }
    return out;
}

QString Convert(const QString& source, const QString& kind, const QString& outDir) {
    if (kind == QLatin1String("libreoffice")) {
        const witness::Result r = witness::Run(
            QStringLiteral("soffice"),
            {QStringLiteral("-env:UserInstallation=file://") + outDir + QStringLiteral("/profile"),
             QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("xls:MS Excel 97"),
             QStringLiteral("--outdir"), outDir + QStringLiteral("/lo"), source});
        const QString out = outDir + QStringLiteral("/lo/") + QFileInfo(source).fileName();
        return r.exitCode == 0 && QFileInfo::exists(out) ? out : QString();
    }
    const QString out = outDir + QStringLiteral("/gnumeric.xls");
    const witness::Result r = witness::Run(
        QStringLiteral("ssconvert"), {QStringLiteral("-T"), QStringLiteral("Gnumeric_Excel:excel_biff8"), source, out});
    return r.exitCode == 0 && QFileInfo::exists(out) ? out : QString();
}

} // namespace

class TestXls : public QObject {
    Q_OBJECT

private slots:
    void containerRoundTrip();
    void roundTrip_data();
    void roundTrip();
    void rowEditsMoveWhatLiesBelow();
    void rowLimit();
    void copiedSheet();
    void rowBlockIndex();
    void textsWrittenOnce();
    void hostileInput_data();
    void hostileInput();
    void formattedBlankCellsBounded();
    void fileTooLarge();
    void mutationRun();
};

void TestXls::containerRoundTrip() {
    // Small streams go to the mini stream, large ones to sectors; a stream above 7 MB needs
    // more than the header's 109 FAT sectors, so the DIFAT chain is written and read too.
    CompoundFile cf;
    QByteArray big(7 * 1024 * 1024 + 333, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 131) >> 3);
    cf.SetStream(QStringLiteral("\x05SummaryInformation"), QByteArray(100, 'a'));
    cf.SetStream(QStringLiteral("Workbook"), QByteArray(4096, 'w'));
    cf.SetStream(QStringLiteral("Big"), big);
    cf.SetStream(QStringLiteral("Empty"), QByteArray());
    for (int i = 0; i < 9; ++i)
        cf.SetStream(QStringLiteral("S%1").arg(i), QByteArray(63 + i, char('0' + i)));
    const CompoundFile back = CompoundFile::Parse(cf.ToBytes());
    QCOMPARE(back.Entries().size(), cf.Entries().size());
    QCOMPARE(*back.FindStream(QStringLiteral("workbook")), QByteArray(4096, 'w'));
    QCOMPARE(*back.FindStream(QStringLiteral("Big")), big);
    QCOMPARE(back.FindStream(QStringLiteral("Empty"))->size(), 0);
    QCOMPARE(*back.FindStream(QStringLiteral("\x05SummaryInformation")), QByteArray(100, 'a'));
    for (int i = 0; i < 9; ++i)
        QCOMPARE(*back.FindStream(QStringLiteral("S%1").arg(i)), QByteArray(63 + i, char('0' + i)));
}

void TestXls::roundTrip_data() {
    QTest::addColumn<QString>("maker");
    QTest::newRow("xlwt") << "xlwt";
    QTest::newRow("libreoffice") << "libreoffice";
    QTest::newRow("gnumeric") << "gnumeric";
}

void TestXls::roundTrip() {
    // A file made by another program, loaded and saved unchanged, reads back the same in xlrd:
    // values, types, fonts, formats, merged areas, widths, heights, breaks, names. The records
    // of the globals that a save does not rebuild are copied byte for byte.
    QFETCH(QString, maker);
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("xlwt")) && HaveXlrd(), "python3-xlwt, python3-xlrd");
    QTemporaryDir dir;
    QString source = dir.filePath(QStringLiteral("sample.xls"));
    QCOMPARE(witness::Run(witness::Python(), {Fixture(QStringLiteral("make_sample.py")), source}).exitCode, 0);
    if (maker == QLatin1String("libreoffice")) {
        SC_REQUIRE_WITNESS(witness::HasProgram(QStringLiteral("soffice")), "libreoffice-calc-nogui");
        source = Convert(source, maker, dir.path());
    } else if (maker == QLatin1String("gnumeric")) {
        SC_REQUIRE_WITNESS(witness::HasProgram(QStringLiteral("ssconvert")), "gnumeric");
        source = Convert(source, maker, dir.path());
    }
    QVERIFY(!source.isEmpty());

    Workbook wb = Workbook::Open(source);
    const QString saved = dir.filePath(QStringLiteral("saved.xls"));
    wb.Save(saved);

    const QJsonObject before = Dump(source), after = Dump(saved);
    QVERIFY(!FirstSheet(before).isEmpty());
    QCOMPARE(after, before);

    QFile a(source), b(saved);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const CompoundFile ca = CompoundFile::Parse(a.readAll()), cb = CompoundFile::Parse(b.readAll());
    QCOMPARE(KeptGlobals(*cb.FindStream(QStringLiteral("Workbook"))),
             KeptGlobals(*ca.FindStream(QStringLiteral("Workbook"))));
    QStringList namesA, namesB;
    for (const auto& e : ca.Entries())
        namesA << e.name;
    for (const auto& e : cb.Entries())
        namesB << e.name;
    QCOMPARE(namesB, namesA);
    // Saving the saved file again gives its own bytes back.
    QFile savedFile(saved);
    QVERIFY(savedFile.open(QIODevice::ReadOnly));
    QCOMPARE(Workbook::Open(saved).ToBytes(), savedFile.readAll());
}

void TestXls::rowEditsMoveWhatLiesBelow() {
    SC_REQUIRE_WITNESS(witness::HasPythonModule(QStringLiteral("xlwt")) && HaveXlrd(), "python3-xlwt, python3-xlrd");
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("tpl.xls"));
    {
        QFile f(tpl);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(resources::ListingTemplateBytes());
    }
    const QJsonObject original = Dump(tpl);

    // Three copies of row 2 above the print titles (rows 6-7): titles, merged areas and rows
    // move down by three, the copies carry row 2's text, format and height.
    Workbook wb = Workbook::Open(tpl);
    Sheet sheet = wb.SheetAt(1);
    sheet.InsertRowCopies(2, 2, 3);
    const QString moved = dir.filePath(QStringLiteral("moved.xls"));
    wb.Save(moved);
    const QJsonObject d = Dump(moved);
    const QJsonObject s = FirstSheet(d);
    QCOMPARE(d.value(QStringLiteral("names")).toArray().at(0).toObject().value(QStringLiteral("text")).toString(),
             QStringLiteral("ModelR!$A$9:$IV$10"));
    for (int r = 1; r <= 4; ++r) {
        const QJsonObject c =
            s.value(QStringLiteral("cells")).toObject().value(QStringLiteral("%1,0").arg(r)).toObject();
        QCOMPARE(c.value(QStringLiteral("value")).toString(), QStringLiteral("#Detalii"));
        QCOMPARE(c.value(QStringLiteral("font")).toArray().at(1).toDouble(), 9.0);
        QCOMPARE(s.value(QStringLiteral("heights")).toObject().value(QString::number(r)).toInt(), 255);
    }
    QVERIFY(s.value(QStringLiteral("merged")).toArray().contains(QJsonArray{8, 9, 0, 4}));
    QVERIFY(s.value(QStringLiteral("merged")).toArray().contains(QJsonArray{8, 10, 7, 8}));

    // Deleting them again gives back the template exactly.
    sheet.DeleteRows(3, 3);
    const QString back = dir.filePath(QStringLiteral("back.xls"));
    wb.Save(back);
    QCOMPARE(Dump(back), original);

    // A merged area within the copied row is copied with it; an area spanning the insertion
    // point grows; page breaks below move along, those above stay.
    const QString sample = dir.filePath(QStringLiteral("sample.xls"));
    QCOMPARE(witness::Run(witness::Python(), {Fixture(QStringLiteral("make_sample.py")), sample}).exitCode, 0);
    Workbook wb2 = Workbook::Open(sample);
    Sheet s2 = wb2.SheetAt(1);
    s2.AddMergedArea({6, 6, 0, 1});
    s2.InsertRowCopies(7, 7, 2); // source row 7 (index 6) before itself
    s2.InsertRowCopies(5, 5, 1); // inside the area of rows 4-5
    const std::vector<xls::Area> merges = s2.MergedAreas();
    QVERIFY(std::find(merges.begin(), merges.end(), xls::Area{3, 5, 0, 2}) != merges.end());
    for (int r : {7, 8, 9})
        QVERIFY(std::find(merges.begin(), merges.end(), xls::Area{r, r, 0, 1}) != merges.end());
    QCOMPARE(s2.HorizontalPageBreaks(), (std::vector<int>{23, 203}));
    s2.DeleteRows(1, 30); // takes the first break with it
    QCOMPARE(s2.HorizontalPageBreaks(), (std::vector<int>{173}));
    const QString edited = dir.filePath(QStringLiteral("edited.xls"));
    wb2.Save(edited);
    const QJsonObject e = FirstSheet(Dump(edited));
    QCOMPARE(e.value(QStringLiteral("breaks")).toArray(), (QJsonArray{173}));
    QCOMPARE(e.value(QStringLiteral("cells"))
                 .toObject()
                 .value(QStringLiteral("0,3"))
                 .toObject()
                 .value(QStringLiteral("value"))
                 .toString(),
             QStringLiteral("text 170 \u0163"));
}

void TestXls::copiedSheet() {
    SC_REQUIRE_WITNESS(HaveXlrd(), "python3-xlrd");
    QTemporaryDir dir;
    const QString tpl = dir.filePath(QStringLiteral("tpl.xls"));
    {
        QFile f(tpl);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(resources::ListingTemplateBytes());
    }
    const QJsonObject original = FirstSheet(Dump(tpl));

    // The copy is taken as the sheet is then; edits of the source afterwards stay on the source.
    // Rows inserted in the source after the globals grew still move its print titles.
    Workbook wb = Workbook::Open(tpl);
    const QString second = QStringLiteral("Ştefăneşti 2");
    Sheet copy = wb.CopySheet(1, second);
    QCOMPARE(wb.SheetCount(), 2);
    QCOMPARE(copy.Name(), second);
    Sheet sheet = wb.SheetAt(1);
    sheet.InsertRowCopies(2, 2, 1);
    sheet.Rename(QStringLiteral("1-65000"));
    copy.WriteText(8, 1, QStringLiteral("in the copy"));

    // Names Excel refuses, and one taken (ignoring case), change nothing.
    for (const QString& bad : {QString(), QStringLiteral("   "), QString(32, QLatin1Char('x')), QStringLiteral("a:b"),
                               QStringLiteral("a[1]"), QStringLiteral("a/b"), QStringLiteral("ştefăneşti 2")}) {
        QVERIFY_THROWS_EXCEPTION(sc::Error, wb.CopySheet(1, bad));
        QVERIFY_THROWS_EXCEPTION(sc::Error, sheet.Rename(bad));
    }
    QCOMPARE(wb.SheetCount(), 2);
    sheet.Rename(QStringLiteral("1-65000")); // its own name again

    const QString saved = dir.filePath(QStringLiteral("copied.xls"));
    wb.Save(saved);
    const QJsonObject d = Dump(saved);
    const QJsonArray sheets = d.value(QStringLiteral("sheets")).toArray();
    QCOMPARE(sheets.size(), 2);
    const QJsonObject first = sheets.at(0).toObject(), copied = sheets.at(1).toObject();
    QCOMPARE(first.value(QStringLiteral("name")).toString(), QStringLiteral("1-65000"));
    QCOMPARE(copied.value(QStringLiteral("name")).toString(), second);
    // Each sheet has its own print titles: the copy's as the template's were.
    QJsonArray titles;
    for (const QJsonValue& n : d.value(QStringLiteral("names")).toArray())
        titles.append(QJsonArray{n[QStringLiteral("name")], n[QStringLiteral("scope")], n[QStringLiteral("text")]});
    QCOMPARE(titles, (QJsonArray{QJsonArray{"Print_Titles", 0, "1-65000!$A$7:$IV$8"},
                                 QJsonArray{"Print_Titles", 1, "'Ştefăneşti 2'!$A$6:$IV$7"}}));
    QCOMPARE(first.value(QStringLiteral("nrows")).toInt(), 9);
    for (const char* key : {"merged", "widths", "heights", "frozen", "breaks", "ncols", "nrows"})
        QCOMPARE(copied.value(QLatin1String(key)), original.value(QLatin1String(key)));
    QJsonObject cells = original.value(QStringLiteral("cells")).toObject();
    QJsonObject edited = cells.value(QStringLiteral("7,0")).toObject();
    edited.insert(QStringLiteral("value"), QStringLiteral("in the copy"));
    cells.insert(QStringLiteral("7,0"), edited);
    QCOMPARE(copied.value(QStringLiteral("cells")).toObject(), cells);

    // Only the source stays selected, so that the sheets are not grouped when opened.
    const witness::Result selected =
        witness::RunPython(QStringLiteral("import sys,xlrd; b=xlrd.open_workbook(sys.argv[1]); "
                                          "print([s.sheet_selected for s in b.sheets()])"),
                           {saved});
    QCOMPARE(selected.out.trimmed(), QByteArray("[1, 0]"));

    // A template saved by another program lists its sheets in TABID: each copy gets a new entry.
    SC_REQUIRE_WITNESS(witness::HasProgram(QStringLiteral("ssconvert")), "gnumeric");
    const QString other = Convert(tpl, QStringLiteral("gnumeric"), dir.path());
    QVERIFY(!other.isEmpty());
    Workbook wb2 = Workbook::Open(other);
    wb2.CopySheet(1, QStringLiteral("b"));
    wb2.CopySheet(1, QStringLiteral("c"));
    QByteArray tabIds;
    for (const auto& r : Records(wb2.WorkbookStream()))
        if (r.first == 0x013D)
            tabIds = r.second;
    QCOMPARE(tabIds, QByteArray("\x01\x00\x02\x00\x03\x00", 6));
    const QString saved2 = dir.filePath(QStringLiteral("copied2.xls"));
    wb2.Save(saved2);
    const QJsonObject d2 = Dump(saved2);
    QCOMPARE(d2.value(QStringLiteral("sheets")).toArray().size(), 3);
    QCOMPARE(d2.value(QStringLiteral("sheets")).toArray().at(2).toObject().value(QStringLiteral("name")).toString(),
             QStringLiteral("c"));
    // Gnumeric's names without a reference (Sheet_Title, an empty Print_Area) stay with the source.
    QStringList titles2;
    for (const QJsonValue& n : d2.value(QStringLiteral("names")).toArray())
        if (n[QStringLiteral("name")] == QStringLiteral("Print_Titles"))
            titles2 << QString::number(n[QStringLiteral("scope")].toInt()) + n[QStringLiteral("text")].toString();
    QCOMPARE(titles2, (QStringList{"0ModelR!$A$6:$IV$7", "1b!$A$6:$IV$7", "2c!$A$6:$IV$7"}));
}

void TestXls::rowLimit() {
    Workbook wb = Workbook::FromBytes(resources::ListingTemplateBytes());
    Sheet sheet = wb.SheetAt(1);
    sheet.InsertRowCopies(8, 8, Sheet::kMaxRows - 8); // 65,536 rows: the most a sheet holds
    QCOMPARE(sheet.RowCount(), Sheet::kMaxRows);
    sheet.InsertRowCopies(8, 8, 1); // one more is allowed while a marked row is replaced
    QVERIFY_THROWS_EXCEPTION(sc::Error, sheet.InsertRowCopies(8, 8, 1));
    QCOMPARE(sheet.RowCount(), Sheet::kMaxRows + 1);
    try {
        wb.ToBytes();
        QFAIL("a sheet past 65,536 rows was saved");
    } catch (const sc::Error& e) {
        QVERIFY(e.Message().contains(QStringLiteral("65.536")));
    }
    sheet.DeleteRows(9, 1);
    const Workbook back = Workbook::FromBytes(wb.ToBytes());
    QCOMPARE(const_cast<Workbook&>(back).SheetAt(1).LastUsedRow(), Sheet::kMaxRows);
}

void TestXls::rowBlockIndex() {
    // Readers that seek use INDEX and DBCELL to find rows: follow every offset the writer put
    // there and check it lands on the ROW record or the first cell it names. Blocks of 32 rows,
    // with a row that has a record and no cells, and gaps between blocks.
    Workbook wb = Workbook::FromBytes(resources::ListingTemplateBytes());
    Sheet sheet = wb.SheetAt(1);
    sheet.InsertRowCopies(8, 8, 90); // rows 8-98 hold cells
    sheet.SetRowHeight(40, 500);     // inside a block: row 40 keeps its cells, gets a height
    sheet.DeleteRows(60, 1);
    sheet.SetRowHeight(120, 300); // a block of its own, no cells
    sheet.WriteText(300, 2, QStringLiteral("far"));
    sheet.WriteText(300, 7, QStringLiteral("away"));
    sheet.SetRowHeight(33, 400);
    for (int c = 1; c <= 17; ++c)
        sheet.WriteBlank(33, c); // blank cells only
    const QByteArray stream = wb.WorkbookStream();

    // The sheet's substream starts where its BOUNDSHEET says.
    quint32 sheetStart = 0;
    for (const auto& r : Records(stream)) {
        if (r.first == 0x0085)
            sheetStart = xls::Get32(r.second.constData());
        if (r.first == 0x000A)
            break;
    }
    QVERIFY(sheetStart > 0);
    // Every record of the sheet by position; for each row, its ROW record and first cell.
    QMap<qsizetype, quint16> typeAt;
    QMap<int, qsizetype> rowRecord, firstCell;
    qsizetype indexAt = -1;
    for (qsizetype p = sheetStart; p + 4 <= stream.size();) {
        const char* h = stream.constData() + p;
        const quint16 type = xls::Get16(h), len = xls::Get16(h + 2);
        typeAt[p] = type;
        if (type == 0x020B)
            indexAt = p;
        if (type == 0x0208)
            rowRecord[xls::Get16(h + 4)] = p;
        else if (QList<quint16>{0x0201, 0x027E, 0x0203, 0x00FD, 0x0205, 0x00BD, 0x00BE}.contains(type) &&
                 !firstCell.contains(xls::Get16(h + 4)))
            firstCell[xls::Get16(h + 4)] = p;
        p += 4 + len;
        if (type == 0x000A)
            break;
    }
    QVERIFY(indexAt > 0);
    QVERIFY(firstCell.contains(299) && firstCell.contains(32) && !firstCell.contains(119));

    // INDEX: reserved, first row, last row + 1, DEFCOLWIDTH position, one DBCELL per block.
    const char* ix = stream.constData() + indexAt + 4;
    const int ixLen = xls::Get16(stream.constData() + indexAt + 2);
    QCOMPARE(qsizetype(xls::Get32(ix + 4)), qsizetype(rowRecord.firstKey()));
    QCOMPARE(qsizetype(xls::Get32(ix + 8)), qsizetype(rowRecord.lastKey() + 1));
    QCOMPARE(typeAt.value(xls::Get32(ix + 12)), quint16(0x0055));
    QSet<int> rowsSeen;
    for (int k = 0; 16 + 4 * k < ixLen; ++k) {
        const qsizetype db = xls::Get32(ix + 16 + 4 * k);
        QCOMPARE(typeAt.value(db), quint16(0x00D7));
        const char* d = stream.constData() + db + 4;
        const int n = (xls::Get16(stream.constData() + db + 2) - 4) / 2;
        // The first ROW of the block, then one entry per ROW: each row's first cell counted
        // from the previous row's (the first from the end of the first ROW record).
        const qsizetype firstRow = db - xls::Get32(d);
        QCOMPARE(typeAt.value(firstRow), quint16(0x0208));
        const int blockRow = xls::Get16(stream.constData() + firstRow + 4);
        qsizetype at = firstRow + 20;
        for (int i = 0; i < n; ++i) {
            const qsizetype rowAt = firstRow + 20 * i;
            QCOMPARE(typeAt.value(rowAt), quint16(0x0208));
            const int row = xls::Get16(stream.constData() + rowAt + 4);
            QCOMPARE(row / 32, blockRow / 32);
            rowsSeen.insert(row);
            at += xls::Get16(d + 4 + 2 * i);
            if (firstCell.contains(row))
                QCOMPARE(at, firstCell.value(row));
        }
    }
    QCOMPARE(rowsSeen, QSet<int>(rowRecord.keyBegin(), rowRecord.keyEnd()));
}

void TestXls::textsWrittenOnce() {
    // A text given to cells that the string table already holds, and a text given twice, each
    // stay one entry of the table that is written.
    Workbook wb = Workbook::FromBytes(resources::ListingTemplateBytes());
    Sheet sheet = wb.SheetAt(1);
    sheet.WriteText(20, 1, QStringLiteral("Data")); // also E6 and B7 of the template
    sheet.WriteText(21, 1, QStringLiteral("nou"));
    sheet.WriteText(21, 2, QStringLiteral("nou"));
    QStringList texts;
    for (const auto& r : Records(wb.WorkbookStream()))
        if (r.first == 0x00FC) {
            // SST: total, unique, then each text: count (2), flags (1, all 8-bit here), chars
            const quint32 unique = xls::Get32(r.second.constData() + 4);
            for (qsizetype p = 8; p < r.second.size();) {
                const int n = xls::Get16(r.second.constData() + p);
                texts << QString::fromLatin1(r.second.mid(p + 3, n));
                p += 3 + n;
            }
            QCOMPARE(qsizetype(unique), texts.size());
        }
    QCOMPARE(texts.count(QStringLiteral("Data")), 1);
    QCOMPARE(texts.count(QStringLiteral("nou")), 1);
    QCOMPARE(QSet<QString>(texts.begin(), texts.end()).size(), texts.size());
    const Workbook back = Workbook::FromBytes(wb.ToBytes());
    QCOMPARE(const_cast<Workbook&>(back).SheetAt(1).Read(20, 1).text, QStringLiteral("Data"));
    QCOMPARE(const_cast<Workbook&>(back).SheetAt(1).Read(6, 5).text, QStringLiteral("Data"));
}

void TestXls::hostileInput_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = resources::ListingTemplateBytes();
    QVERIFY(good.size() > 4096);
    auto patched = [&](int offset, quint32 value) {
        QByteArray b = good;
        xls::Put32(b.data() + offset, value);
        return b;
    };
    // The template's Workbook stream starts at sector 0 (offset 512); its FAT is the last
    // sector; the directory sector is named in the header.
    const quint32 fatSector = xls::Get32(good.constData() + 76);
    const quint32 dirSector = xls::Get32(good.constData() + 48);
    const int fatAt = 512 + int(fatSector) * 512;
    const int dirAt = 512 + int(dirSector) * 512;
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a compound file") << QByteArray(2048, 'x');
    QTest::newRow("truncated container") << good.left(1500);
    QTest::newRow("header only") << good.left(512);
    QTest::newRow("cyclic FAT chain") << patched(fatAt + 4 * 1, 0);
    QTest::newRow("FAT beyond file") << patched(76, 0x00FFFFFF);
    QTest::newRow("huge FAT count") << patched(44, 0x7FFFFFFF);
    QTest::newRow("directory beyond file") << patched(48, 0x0FFFFFFF);
    QTest::newRow("huge stream size") << patched(dirAt + 128 + 120, 0x7FFFFFF0);
    QTest::newRow("directory cycle") << patched(dirAt + 128 + 68, 1);
    {
        QByteArray b = good; // BOF claims more bytes than the stream has
        xls::Put16(b.data() + 512 + 2, 0xFFFF);
        QTest::newRow("record longer than stream") << b;
    }
    {
        QByteArray b = good; // the sheet offset points outside the stream
        const qsizetype bound = b.indexOf(QByteArray("\x85\x00", 2), 512);
        QVERIFY(bound > 0);
        xls::Put32(b.data() + bound + 4, 0x7FFFFFFF);
        QTest::newRow("sheet offset outside stream") << b;
        xls::Put32(b.data() + bound + 4, 0);
        QTest::newRow("sheet inside the globals") << b;
    }
}

void TestXls::hostileInput() {
    QFETCH(QByteArray, bytes);
    try {
        Workbook::FromBytes(bytes);
        QFAIL("the damaged file was accepted");
    } catch (const sc::Error& e) {
        QVERIFY(!e.Message().isEmpty());
    }
}

// The template with `rows` rows of 256 formatted empty cells (one MULBLANK each, 2 bytes a cell)
// added inside its cell table.
QByteArray TemplateWithBlankRows(int rows) {
    xls::CompoundFile cf = xls::CompoundFile::Parse(resources::ListingTemplateBytes());
    QByteArray stream = cf.TakeStream(QStringLiteral("Workbook"));
    QByteArray padding;
    for (int row = 100; row < 100 + rows; ++row) {
        QByteArray rec(522, '\0');
        xls::Put16(rec.data(), 0x00BE);
        xls::Put16(rec.data() + 2, 518);
        xls::Put16(rec.data() + 4, quint16(row));
        for (int c = 0; c < 256; ++c)
            xls::Put16(rec.data() + 8 + 2 * c, 15);
        xls::Put16(rec.data() + 520, 255);
        padding.append(rec);
    }
    stream.insert(stream.lastIndexOf(QByteArray("\xD7\x00", 2)), padding); // before the last DBCELL
    cf.SetStream(QStringLiteral("Workbook"), stream);
    return cf.ToBytes();
}

// Formatted empty cells cost sixteen bytes each in the sheet's model against two in the file: a
// sheet made of them is refused, and a template with a few of them still reads.
void TestXls::formattedBlankCellsBounded() {
    Workbook some = Workbook::FromBytes(TemplateWithBlankRows(200));
    QCOMPARE(some.SheetAt(1).Read(250, 256).kind, xls::CellValue::Empty);
    try {
        Workbook::FromBytes(TemplateWithBlankRows(4000)); // 2 MB of them
        QFAIL("a sheet of formatted empty cells was modelled whole");
    } catch (const sc::Error& e) {
        QVERIFY2(e.Message().contains(QStringLiteral("prea multe celule goale")), qPrintable(e.Message()));
    }
}

// Refused before it is read, under its name as it is, even when the name looks like placeholders.
void TestXls::fileTooLarge() {
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/xls %1 %2-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("mare.xls"));
    QFile big(path);
    QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(Workbook::kMaxFileBytes + 1)); // sparse: no disk used
    big.close();
    try {
        Workbook::Open(path);
        QFAIL("a file past the limit was read");
    } catch (const sc::Error& e) {
        QCOMPARE(e.Message(), QStringLiteral("Fisierul \"%1\" are 128 MB, prea mult pentru un registru .xls (cel mult "
                                             "128 MB)")
                                  .arg(path));
    }
}

void TestXls::mutationRun() {
    // Deterministic mutants of the template: each either loads (and reads, edits and saves) or
    // fails with sc::Error; nothing else.
    const QByteArray good = resources::ListingTemplateBytes();
    std::mt19937 rng(20261215);
    int loaded = 0, refused = 0;
    for (int i = 0; i < 400; ++i) {
        QByteArray b = good;
        const int kind = int(rng() % 4);
        if (kind == 0) {
            b.truncate(qsizetype(rng() % quint32(b.size())));
        } else {
            const int flips = 1 + int(rng() % 8);
            for (int k = 0; k < flips; ++k) {
                // mostly inside the Workbook stream and the FAT/directory at the end
                const qsizetype at = qsizetype(rng() % quint32(b.size()));
                b[at] = kind == 1 ? char(rng()) : char(0xFF);
            }
        }
        try {
            Workbook wb = Workbook::FromBytes(b);
            Sheet s = wb.SheetAt(1);
            const int lastRow = s.LastUsedRow(), lastCol = s.LastUsedColumn();
            for (int r = 1; r <= lastRow; ++r)
                for (int c = 1; c <= lastCol; ++c)
                    s.Read(r, c);
            s.InsertRowCopies(1, 1, 3);
            s.DeleteRows(2, 2);
            Workbook::FromBytes(wb.ToBytes());
            ++loaded;
        } catch (const sc::Error&) {
            ++refused;
        }
    }
    QVERIFY(loaded > 0 && refused > 0);
}

QTEST_GUILESS_MAIN(TestXls)
#include "test_xls.moc"
