// A second start finds the running copy, brings it to the front and ends without a window.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void secondStartActivatesFirst();
    void otherProgramFolderRunsBeside();

private:
    QString Probe() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/single_instance_probe"); }
};

void TestSingleInstance::secondStartActivatesFirst() {
    QTemporaryDir folder;
    QProcess first;
    first.start(Probe(), {"first", folder.path()});
    QVERIFY(first.waitForStarted());
    QVERIFY(first.waitForReadyRead(10000));
    QCOMPARE(first.readLine().trimmed(), QByteArray("ready"));

    QProcess second;
    second.start(Probe(), {"second", folder.path()});
    QVERIFY(second.waitForFinished(10000));
    QCOMPARE(second.exitCode(), 3);
    QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("found running copy, windows 0"));

    QVERIFY(first.waitForFinished(10000));
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(first.readAllStandardOutput().trimmed(), QByteArray("activated minimized 1 now 0"));

    // The first copy has ended: the next start is a first copy again.
    QProcess third;
    third.start(Probe(), {"second", folder.path()});
    QVERIFY(third.waitForFinished(10000));
    QCOMPARE(third.exitCode(), 0);
}

void TestSingleInstance::otherProgramFolderRunsBeside() {
    QTemporaryDir a, b;
    QProcess first;
    first.start(Probe(), {"first", a.path()});
    QVERIFY(first.waitForReadyRead(10000));
    QProcess other;
    other.start(Probe(), {"second", b.path()});
    QVERIFY(other.waitForFinished(10000));
    QCOMPARE(other.exitCode(), 0);
    first.kill();
    first.waitForFinished();

    // A copy that died leaves its lock and socket behind; they do not block the next start.
    QProcess next;
    next.start(Probe(), {"second", a.path()});
    QVERIFY(next.waitForFinished(10000));
    QCOMPARE(next.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "test_single_instance.moc"
