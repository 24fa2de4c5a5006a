// Adding a typed value to a lookup list.
#include "core/ComboOps.h"

#include <QComboBox>
#include <QTest>

namespace {

// Reads the rows back in display order, so comparing the result checks where a value landed as
// well as whether it was added.
QStringList Items(const QComboBox& combo) {
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items << combo.itemText(i);
    return items;
}

} // namespace

class TestComboOps : public QObject {
    Q_OBJECT
private slots:
    void addComboValue_data();
    void addComboValue();
    void keepsWhatTheUserSees();
};

void TestComboOps::addComboValue_data() {
    QTest::addColumn<bool>("sorted");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("appended") << false << QStringList{"Beta", "Alfa"} << "Gama" << QStringList{"Beta", "Alfa", "Gama"};
    // Outer blanks go, the inner run of three becomes one, and each double quote becomes a
    // backquote before the value is stored.
    QTest::newRow("cleaned first") << false << QStringList{"A"} << "  Primaria   \"Nord\"  "
                                   << QStringList{"A", "Primaria `Nord`"};
    // The spelling already in the list wins: the typed one is neither added nor put in its place.
    QTest::newRow("case differs only") << false << QStringList{"Primaria"} << "PRIMARIA" << QStringList{"Primaria"};
    // The duplicate check uses the cleaned value: " primaria  nord " becomes "primaria nord",
    // which matches the item when case is ignored.
    QTest::newRow("same after cleaning") << false << QStringList{"Primaria Nord"} << " primaria  nord "
                                         << QStringList{"Primaria Nord"};
    QTest::newRow("empty") << false << QStringList{"A"} << "" << QStringList{"A"};
    QTest::newRow("blanks only") << false << QStringList{"A"} << "   " << QStringList{"A"};
    // Order ignores case: by character code "beta" would come after "Gama", since lowercase
    // letters follow uppercase ones.
    QTest::newRow("sorted middle") << true << QStringList{"Alfa", "Gama"} << "beta"
                                   << QStringList{"Alfa", "beta", "Gama"};
    QTest::newRow("sorted first") << true << QStringList{"Beta", "Gama"} << "alfa"
                                  << QStringList{"alfa", "Beta", "Gama"};
    QTest::newRow("sorted last") << true << QStringList{"Alfa", "Beta"} << "Zeta"
                                 << QStringList{"Alfa", "Beta", "Zeta"};
    QTest::newRow("sorted into empty") << true << QStringList{} << "Beta" << QStringList{"Beta"};
}

void TestComboOps::addComboValue() {
    QFETCH(bool, sorted);
    QFETCH(QStringList, items);
    QFETCH(QString, value);
    QFETCH(QStringList, after);
    QComboBox combo;
    combo.setEditable(true);
    // Rows marked sorted give their items already in order, so the result depends only on where
    // the new value is inserted.
    combo::SetSorted(&combo, sorted);
    combo.addItems(items);
    combo::AddComboValue(&combo, value);
    QCOMPARE(Items(combo), after);
}

void TestComboOps::keepsWhatTheUserSees() {
    // An editable list showing a text typed by the user, not in the list.
    QComboBox editable;
    editable.setEditable(true);
    editable.addItems({"Alfa", "Gama"});
    editable.setEditText("scris de mana");
    // The typed text matches no item, so the add must keep it and leave the index at -1.
    combo::AddComboValue(&editable, "Beta");
    QCOMPARE(editable.currentText(), QStringLiteral("scris de mana"));
    QCOMPARE(editable.currentIndex(), -1);

    // Showing an item of a sorted list: the same item stays selected although it moved.
    QComboBox sorted;
    sorted.setEditable(true);
    combo::SetSorted(&sorted, true);
    sorted.addItems({"Beta", "Gama"});
    sorted.setCurrentIndex(0);
    combo::AddComboValue(&sorted, "Alfa");
    // "Alfa" takes row 0 and pushes "Beta" to row 1; an index left at 0 would silently change the
    // user's choice.
    QCOMPARE(sorted.currentIndex(), 1);
    QCOMPARE(sorted.currentText(), QStringLiteral("Beta"));

    // A list that cannot be typed into, with nothing chosen yet, stays without a choice.
    QComboBox fixed;
    combo::AddComboValue(&fixed, "Alfa");
    QCOMPARE(fixed.count(), 1);
    // Qt by itself selects the first item inserted into an empty combo box, so this checks that
    // the add does not leave that selection behind.
    QCOMPARE(fixed.currentIndex(), -1);
}

// Combo boxes are widgets and need a QApplication, which the guiless main does not create.
QTEST_MAIN(TestComboOps)
#include "test_comboops.moc"
