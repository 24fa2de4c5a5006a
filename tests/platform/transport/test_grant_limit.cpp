// The bound on the credits a sender holds: a grant counts with the credits already held, so that
// a peer cannot pile up an unbounded window a little at a time.
#include "platform/transport/Frames.h"

#include <QTest>

class TestGrantLimit : public QObject {
    Q_OBJECT
private slots:
    void grantCountsWithHeldCredits_data();
    void grantCountsWithHeldCredits();
};

void TestGrantLimit::grantCountsWithHeldCredits_data() {
    QTest::addColumn<qint64>("held");
    QTest::addColumn<quint32>("grant");
    QTest::addColumn<bool>("allowed");
    const qint64 most = transport::kMaxHeldCredits;
    QTest::newRow("nothing held, one") << qint64(0) << 1u << true;
    QTest::newRow("up to the bound") << most - 10 << 10u << true;
    QTest::newRow("one past the bound") << most - 10 << 11u << false;
    QTest::newRow("the whole bound at once, nothing held") << qint64(0) << quint32(most) << true;
    QTest::newRow("the bound held, one more") << most << 1u << false;
    QTest::newRow("an empty grant") << qint64(5) << 0u << false;
}

void TestGrantLimit::grantCountsWithHeldCredits() {
    QFETCH(qint64, held);
    QFETCH(quint32, grant);
    QFETCH(bool, allowed);
    transport::OutgoingStream out;
    out.accepted = true;
    out.size = 1 << 30;
    out.credits = held;
    QCOMPARE(transport::CheckGrant(out, grant).isEmpty(), allowed);
    // No stream, no grant.
    QVERIFY(!transport::CheckGrant(transport::OutgoingStream{}, grant).isEmpty());
}

QTEST_GUILESS_MAIN(TestGrantLimit)
#include "test_grant_limit.moc"
