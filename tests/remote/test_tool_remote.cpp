// scriptorelia-tool remote send|list|get|delete against the scripted server, the tool running as
// its own process while this one serves.
#include "platform/dbase/Table.h"
#include "tests/remote/WebServer.h"
#include "tests/support/DataFolder.h"
#include "tests/support/Files.h"
#include "tests/support/ScriptedServer.h"
#include "tests/support/Witness.h"

#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using files::ReadBytes;
using files::WriteBytes;

namespace {

// The exitCode of -1 also stands for a tool that crashed, so a check for 0 or 1 cannot pass by
// accident.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the tool while the event loop keeps serving the scripted server.
Outcome RunTool(const QStringList& args, const QByteArray& input = {}) {
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // A program that fails to start never emits finished, so the loop needs this second way out.
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    process.start(witness::ToolPath(), args);
    process.write(input);
    // The channel closes only after the buffered input is written; the tool then sees end of
    // input, at once when the input is empty.
    process.closeWriteChannel();
    loop.exec();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Builds a server answer whose header gives the byte count and whose raw bytes follow the /END
// line: "13" with "archive thirteen" gives "#ATTACH 13 : 16", then /END, then the 16 bytes.
QByteArray Attachment(const QByteArray& name, const QByteArray& bytes) {
    return "#ATTACH " + name + " : " + QByteArray::number(bytes.size()) + "\r\n/END\r\n" + bytes;
}

} // namespace

class TestToolRemote : public QObject {
    Q_OBJECT
private slots:
    void commands();
    void refusals();

private:
    // Both tests share this folder, so the files commands() leaves are still there when refusals()
    // runs.
    QTemporaryDir m_dir;
    // Must come before RunTool: the tool gets only the folder on its command line, and the ports
    // change with each test's own servers.
    void Prepare(ScriptedServer& server, WebServer& web) {
        web.body = "127.0.0.1\r\n";
        DataFolder(m_dir.path())
            .Set("SocDenum", "PRIMARIA")
            .RemoteService(web.HostAndPort().toLatin1(), server.Port(), server.CaFile())
            .Write();
    }
};

void TestToolRemote::commands() {
    ScriptedServer server;
    WebServer web;
    Prepare(server, web);
    const QString stoc = m_dir.filePath("Stoc.dbf");
    dbase::Table::Create(stoc, {{"IDSTOC", 'N', 10, 0}, {"DATAORA", 'F', 20, 10}, {"OBS", 'C', 120, 0}});
    // 46000.5 counts days from 30.12.1899, the half being noon, which the list command below
    // prints as 09.12.2025 and 12:00:00.
    dbase::Table::Open(stoc)->Append({{"IDSTOC", 13}, {"DATAORA", 46000.5}, {"OBS", "copie"}});
    QMap<QByteArray, QByteArray> answers{{"/PUT_FILE", "/MSG_DLG Salvat.\r\n/END\r\n"},
                                         {"/GET_STOC", Attachment("Stoc.dbf", ReadBytes(stoc))},
                                         {"/GET_FILE", Attachment("13", "archive thirteen")},
                                         {"/DEL", "/END\r\n"}};
    server.SetResponder([&](int, const QString& request) {
        const QByteArray line = ReadBytes(request).split('\r').first();
        // The first word of the request's first line picks the answer, so "/DEL 13" finds "/DEL";
        // an unlisted command gets an empty one.
        return answers.value(line.split(' ').first());
    });
    const QString archive = m_dir.filePath("copie.scf");
    WriteBytes(archive, "archive bytes");
    const QStringList account{"--email", "ion.pop@firma.ro", "--password-stdin"};

    Outcome r = RunTool(QStringList{"remote", "send", m_dir.path(), archive, "--note", "la  zi"} + account, "parola\n");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("Mesaj de la Server: Salvat.\ntrimis\n"));
    // The two spaces in the note arrive as one, and 13 here is the length of "archive bytes", not
    // the archive's number.
    QCOMPARE(server.Request(0), QByteArray("/PUT_FILE la zi\r\n#ATTACH Srv : 13\r\n/END\r\narchive bytes"));
    QCOMPARE(server.Logins().at(0).userName, QString("053ion.pop@firma.ro"));
    // The password travels in upper case, padded to 40 characters, with the SocDenum value from
    // Prepare starting at position 40 and spaces up to 140.
    QCOMPARE(server.Logins().at(0).room, (QString("PAROLA").leftJustified(40) + "PRIMARIA").leftJustified(140));

    r = RunTool(QStringList{"remote", "list", m_dir.path()} + account, "parola\n");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(r.out, QByteArray("13\t09.12.2025\t12:00:00\tcopie\n"));

    const QString out = m_dir.filePath("got.scf");
    r = RunTool(QStringList{"remote", "get", m_dir.path(), "13", out} + account, "parola\n");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    QCOMPARE(ReadBytes(out), QByteArray("archive thirteen"));

    r = RunTool(QStringList{"remote", "delete", m_dir.path(), "13"} + account, "parola\n");
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Requests count from 0 across the runs, one for each command, so the delete is number 3.
    QCOMPARE(server.Request(3), QByteArray("/DEL 13\r\n/END\r\n"));
    // The password never reached a file of the data folder.
    for (const QString& name : QDir(m_dir.path()).entryList(QDir::Files))
        QVERIFY2(!ReadBytes(m_dir.filePath(name)).contains("PAROLA"), qPrintable(name));
}

void TestToolRemote::refusals() {
    ScriptedServer server;
    WebServer web;
    Prepare(server, web);
    server.SetResponse("/PASS NO\r\n/END\r\n");
    Outcome r = RunTool({"remote", "list", m_dir.path(), "--email", "ion.pop@firma.ro", "--password-stdin"}, "x\n");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Parola este incorecta!"), r.err.constData());
    // With neither --password-stdin nor input, the tool must stop before it sends a request, which
    // the final count confirms.
    r = RunTool({"remote", "list", m_dir.path(), "--email", "ion.pop@firma.ro"});
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Lipseste parola!!"), r.err.constData());
    // Set only now, because the first run had to get past the login to receive "/PASS NO".
    server.SetMode(ScriptedServer::Mode::RefuseLogin);
    r = RunTool({"remote", "delete", m_dir.path(), "5", "--email", "ion.pop@firma.ro", "--password-stdin"}, "x\n");
    QCOMPARE(r.exitCode, 1);
    QVERIFY2(r.err.contains("Serverul nu raspunde!"), r.err.constData());
    QCOMPARE(server.RequestCount(), 1); // only the one answered "/PASS NO"
}

// Creates a QCoreApplication, which the event loops need, without requiring a display.
QTEST_GUILESS_MAIN(TestToolRemote)
#include "test_tool_remote.moc"
