// Which program folder a run uses: its own folder, the command line's, the per-user setting's
// or the user's own folder.
#include "core/ProgramFolder.h"
#include "platform/base/Error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using programfolder::Source;

// Lets Source be a column type of the data table, read back with QFETCH.
Q_DECLARE_METATYPE(programfolder::Source)

namespace {

// "@" in a row stands for the test's temporary folder, "%" for the working folder.
QString Expand(QString text, const QString& root) {
    // Applied to the arguments, the settings text and the expected folder alike, so a row can be
    // written without knowing where the temporary folder will be.
    return text.replace(QLatin1Char('@'), root).replace(QLatin1Char('%'), QDir::currentPath());
}

// Makes the parent folders first, because init() creates no config folder. The file is closed when
// f goes out of scope, so its bytes are on disk before Choose reads them.
void Write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// init() and cleanup() run around every data row, so each row gets a fresh folder tree and no
// settings file from an earlier row.
class TestProgramFolder : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void choose_data();
    void choose();
    void optionWithoutFolder_data();
    void optionWithoutFolder();
    void thisRunFromItsBuildFolder();

private:
    programfolder::Inputs InputsFor(const QString& executable, const QStringList& arguments) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestProgramFolder::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString root = m_dir->path();
    // own: a copy unpacked in a folder of the user; prefix/bin: a system prefix; ro/bin: a prefix
    // the user cannot write; link: a symbolic link into the system prefix.
    for (const char* folder : {"own", "prefix/bin", "ro/bin"})
        QVERIFY(QDir().mkpath(root + "/" + folder));
    QVERIFY(QFile::link(root + "/prefix/bin", root + "/link"));
    // Write permission is left out for everyone, the owner included; that alone sets ro/bin apart
    // from own.
    QVERIFY(QFile::setPermissions(root + "/ro/bin", QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
}

void TestProgramFolder::cleanup() {
    // The write permission is given back before the temporary folder is removed, so the read-only
    // mark cannot stand in the way of the clean-up.
    QFile::setPermissions(m_dir->path() + "/ro/bin", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_dir.reset();
}

// Builds the inputs by hand inside the temporary folder, so the settings and folders of the user
// running the test do not affect the choice. As in a real command line, the first argument is the
// program itself.
programfolder::Inputs TestProgramFolder::InputsFor(const QString& executable, const QStringList& arguments) const {
    const QString root = m_dir->path();
    programfolder::Inputs in;
    in.executableFolder = root + "/" + executable;
    in.arguments = QStringList{in.executableFolder + "/scriptorelia"} + arguments;
    in.userSettingsFile = root + "/config/Scriptorelia/Scriptorelia.conf";
    in.userDataFolder = root + "/share/Scriptorelia";
    in.installedPrefixes = {root + "/prefix", "/usr"};
    return in;
}

// Together the rows fix the order: the command line first, then the program's own folder if it is
// writable and under no installed prefix, then the per-user setting, and last the user's data
// folder.
void TestProgramFolder::choose_data() {
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("settings"); // the per-user settings file; none when empty
    QTest::addColumn<QString>("folder");
    QTest::addColumn<Source>("source");

    const QByteArray named = "# a station's own folder\n[General]\nProgramFolder=@/statie\n";
    QTest::newRow("own folder, the per-user setting ignored")
        << "own" << QStringList() << named << "@/own" << Source::OwnFolder;
    // prefix/bin is writable in this test, so only its place under an installed prefix rules it
    // out as the program folder.
    QTest::newRow("installed under a system prefix")
        << "prefix/bin" << QStringList() << QByteArray() << "@/share/Scriptorelia" << Source::UserData;
    // The opposite case: ro/bin is under no listed prefix and is ruled out by its missing write
    // permission alone.
    QTest::newRow("installed in a folder the user cannot write")
        << "ro/bin" << QStringList() << QByteArray() << "@/share/Scriptorelia" << Source::UserData;
    // By its text, the path under link lies in no prefix; only following the link to prefix/bin
    // shows that the copy is installed.
    QTest::newRow("installed, reached through a link")
        << "link" << QStringList() << QByteArray() << "@/share/Scriptorelia" << Source::UserData;
    // The test never creates statie, so a named folder is chosen without having to exist. The same
    // holds for cli in the command line rows.
    QTest::newRow("installed, the per-user setting")
        << "prefix/bin" << QStringList() << named << "@/statie" << Source::UserSetting;
    // The base is the settings file's folder, and the path is tidied: config/Scriptorelia plus
    // statie/../S1 gives config/Scriptorelia/S1. The row also has spaces around "=" and no
    // [General] line.
    QTest::newRow("per-user setting relative to its file")
        << "prefix/bin" << QStringList() << QByteArray("ProgramFolder = statie/../S1/\n") << "@/config/Scriptorelia/S1"
        << Source::UserSetting;
    // A value of spaces counts as not set, and a line starting with ";" is not read, so the choice
    // falls through to the data folder.
    QTest::newRow("per-user setting blank or commented out")
        << "prefix/bin" << QStringList() << QByteArray("ProgramFolder=  \n;ProgramFolder=@/x\n")
        << "@/share/Scriptorelia" << Source::UserData;
    QTest::newRow("command line over the own folder")
        << "own" << QStringList{"--program-folder", "@/cli"} << QByteArray() << "@/cli" << Source::CommandLine;
    // The form with "=" is accepted as well, and the trailing slash is dropped from the result.
    QTest::newRow("command line over the per-user setting")
        << "prefix/bin" << QStringList{"--program-folder=@/cli/"} << named << "@/cli" << Source::CommandLine;
    // An unrelated option in front does not hide this one, and a relative name starts from the
    // working folder, not from the executable's.
    QTest::newRow("command line relative to the working folder")
        << "ro/bin" << QStringList{"-x", "--program-folder", "cli"} << QByteArray() << "%/cli" << Source::CommandLine;
}

void TestProgramFolder::choose() {
    QFETCH(QString, executable);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, settings);
    QFETCH(QString, folder);
    QFETCH(Source, source);
    const QString root = m_dir->path();
    if (executable == "ro/bin" && source == Source::UserData && QFileInfo(root + "/ro/bin").isWritable())
        QSKIP("this user writes a read-only folder (root); the other installed rows still run");
    for (QString& a : arguments)
        a = Expand(a, root);
    programfolder::Inputs in = InputsFor(executable, arguments);
    // For an empty column no file is written at all, so those rows also cover a missing settings
    // file.
    if (!settings.isEmpty())
        Write(in.userSettingsFile, Expand(QString::fromUtf8(settings), root).toUtf8());

    const programfolder::Choice choice = programfolder::Choose(in);
    QCOMPARE(choice.folder, Expand(folder, root));
    QCOMPARE(choice.source, source);
    QVERIFY(!QFileInfo::exists(in.userDataFolder)); // choosing makes nothing
}

// Four ways of giving the option without a usable name. In the last, the argument that follows is
// an option itself and must not be taken for the folder.
void TestProgramFolder::optionWithoutFolder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("last argument") << QStringList{"--program-folder"};
    QTest::newRow("empty") << QStringList{"--program-folder="};
    QTest::newRow("blank") << QStringList{"--program-folder", "  "};
    QTest::newRow("another option after it") << QStringList{"--program-folder", "--style=fusion"};
}

void TestProgramFolder::optionWithoutFolder() {
    QFETCH(QStringList, arguments);
    try {
        // The executable in own would be a valid choice without the option, so the error shows
        // that a faulty option is reported and not passed over for the next source.
        programfolder::Choose(InputsFor("own", arguments));
        QFAIL("no error");
    } catch (const sc::Error& e) {
        QCOMPARE(e.Message(), QString("Optiunea --program-folder cere numele unui director."));
    }
}

// The real inputs of a test run: the build tree is a copy run from its own folder, as it was
// before installed copies existed; the per-user files follow the user's standard folders.
void TestProgramFolder::thisRunFromItsBuildFolder() {
    if (QSysInfo::kernelType() != "linux")
        QSKIP("the XDG folders are read on Linux");
    const QString root = m_dir->path();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + "/cfg"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + "/data"));
    const programfolder::Inputs in = programfolder::ForThisRun();
    // Unset before the comparisons, because a failing QCOMPARE returns at once and would leave
    // later tests with these folders.
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(in.userSettingsFile, root + "/cfg/Scriptorelia/Scriptorelia.conf");
    QCOMPARE(in.userDataFolder, root + "/data/Scriptorelia");
    QVERIFY(in.installedPrefixes.contains("/usr"));
    const programfolder::Choice choice = programfolder::Choose(in);
    // Holds as long as the tests are built in a writable folder outside the installed prefixes.
    QCOMPARE(choice.folder, QCoreApplication::applicationDirPath());
    QCOMPARE(choice.source, Source::OwnFolder);
}

// No window is needed, but applicationDirPath() requires the QCoreApplication this macro creates.
QTEST_GUILESS_MAIN(TestProgramFolder)
#include "test_program_folder.moc"
