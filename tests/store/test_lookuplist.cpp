// FillLookupList: distinct values of a column added to a combo box's list.
#include "core/ComboOps.h"
#include "platform/dbase/Table.h"
#include "store/LookupList.h"
#include "platform/base/Error.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

class TestLookupList : public QObject {
    Q_OBJECT

private slots:
    void fillsDistinctValuesInOrder();
};

void TestLookupList::fillsDistinctValuesInOrder() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Regis.dbf"));
    dbase::Table::Create(path, {{QStringLiteral("PARTENER"), 'C', 50, 0}});
    {
        auto t = dbase::Table::Open(path);
        for (const char* v : {"B", "", "A", "B", "   ", "ţara", "Ana", "ana", "sc"})
            t->Append({{QStringLiteral("PARTENER"), QString::fromUtf8(v)}});
        t->MarkDeleted(8); // a deleted row's value is no lookup value
    }
    QComboBox plain;
    lookup::FillLookupList(&plain, path, QStringLiteral("PARTENER"));
    QStringList items;
    for (int i = 0; i < plain.count(); ++i)
        items << plain.itemText(i);
    QCOMPARE(items.join(','), QStringLiteral("A,ana,B,ţara")); // "Ana" is "ana" for the list
    QCOMPARE(plain.currentIndex(), 0);

    // Items already there stay where they are; a sorted list puts new ones in place.
    QComboBox sorted;
    sorted.addItem(QStringLiteral(" * indiferent *"));
    sorted.addItem(QStringLiteral("b"));
    combo::SetSorted(&sorted, true);
    lookup::FillLookupList(&sorted, path, QStringLiteral("PARTENER"));
    QCOMPARE(sorted.count(), 5);
    QCOMPARE(sorted.itemText(0), QStringLiteral(" * indiferent *"));
    QCOMPARE(sorted.currentIndex(), 0);
    QVERIFY(combo::IndexOf(&sorted, QStringLiteral("ţara")) > 0);

    const int before = plain.count();
    QVERIFY_THROWS_EXCEPTION(sc::Error,
                             lookup::FillLookupList(&plain, dir.filePath("lipsa.dbf"), QStringLiteral("PARTENER")));
    QCOMPARE(plain.count(), before);
}

QTEST_MAIN(TestLookupList)
#include "test_lookuplist.moc"
