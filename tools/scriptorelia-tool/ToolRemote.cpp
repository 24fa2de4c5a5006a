// remote send|list|get|delete: one exchange with the remote backup service, through the same
// exchange and response code as the remote backup window.
#include "tools/scriptorelia-tool/ToolCommon.h"

#include "core/Desktop.h"
#include "core/Folders.h"
#include "core/Settings.h"
#include "core/TextOps.h"
#include "platform/base/Error.h"
#include "remote/Exchange.h"
#include "remote/PassProtect.h"
#include "remote/RemoteCodes.h"
#include "remote/RemoteFiles.h"
#include "remote/StocList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace tool {

namespace {

//: The command and option names and the upper-case argument names stay as they are.
const char* const kSynopsis = QT_TRANSLATE_NOOP(
    "tool", "remote send DATA_DIR ARCHIVE.scf [--note TEXT] | remote list DATA_DIR | remote get DATA_DIR ID OUT.scf | "
            "remote delete DATA_DIR ID; account options: [--email ADDRESS] [--password-stdin]");

const QString kConst = QStringLiteral("CONST");

// The password is never taken from the command line, where other users could read it: it is the
// first line of stdin, or the one the program remembered for this user.
QString ReadPasswordFromStdin() {
    // fgets stores at most 255 bytes and a closing zero, so a longer line is cut there. End of
    // input gives an empty password, which AccountFrom refuses.
    char buffer[256] = {};
    if (!std::fgets(buffer, sizeof buffer, stdin))
        return {};
    QString line = QString::fromLocal8Bit(buffer);
    // Both line end characters go, so "abc\r\n" and "abc\n" give the same password.
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

struct Account {
    QString email;
    QString password;
};

Account AccountFrom(Options& options, const SettingsFiles& files) {
    Account account;
    const bool remembered = files.ReadSetting(kConst, QStringLiteral("MEMOPASS")) == QLatin1String("DA");
    account.email = options.TakeValue(QStringLiteral("--email"));
    if (account.email.isEmpty() && remembered)
        account.email = remote::DecodeDigits(files.ReadSetting(kConst, QStringLiteral("EM")));
    if (options.TakeFlag(QStringLiteral("--password-stdin"))) {
        account.password = ReadPasswordFromStdin();
    } else if (remembered) {
        remote::UserKeyStore keys;
        account.password = remote::RememberedPassword(files.ReadSetting(kConst, QStringLiteral("PS")), keys);
    }
    account.email = textops::CleanText(account.email);
    account.password = textops::CleanText(account.password).toUpper();
    if (!remote::IsValidEmail(account.email))
        throw sc::Error(QCoreApplication::translate("tool", "Email incorect!!"));
    if (account.password.isEmpty())
        throw sc::Error(QCoreApplication::translate("tool", "Lipseste parola!!"));
    return account;
}

// One command's exchange and the reading of its response, in a private temporary folder.
class Session {
public:
    Session(const QString& dataDir, const Account& account)
        : m_files(dataDir, dataDir), m_folders(Folders::ForProgramFolder(m_scratch.path())),
          m_exchange(m_folders, m_files, m_progress) {
        if (!m_scratch.isValid() || !QDir().mkpath(m_folders.temp))
            throw sc::Error(QCoreApplication::translate("tool", "Nu pot crea un director temporar."));
        m_exchange.SetLogin(account.email, account.password,
                            textops::CleanText(m_files.ReadSetting(kConst, QStringLiteral("SocDenum"))));
    }

    const Folders& GetFolders() const { return m_folders; }

    // Runs the command and reads the response; throws on a failed exchange or a refused password.
    remote::ResponseTags Run(const QStringList& lines, const QStringList& attachments = {}) {
        if (!m_exchange.Run(lines, attachments))
            throw sc::Error(QCoreApplication::translate("tool", "Transmitere date: %1")
                                .arg(m_exchange.ErrorText().isEmpty()
                                         ? QCoreApplication::translate("tool", "serverul a inchis legatura.")
                                         : m_exchange.ErrorText()));
        const remote::ResponseTags tags =
            remote::ReadResponse(m_exchange.ResponseFile(), m_folders.temp, [](const QString& text) {
                Print(QCoreApplication::translate("tool", "Mesaj de la Server: %1").arg(text));
            });
        if (tags.passRefused)
            throw sc::Error(remote::RefusedLoginText(tags));
        return tags;
    }

private:
    // Members are built in the order declared here, whatever the constructor's list says. The
    // scratch folder must come first, since the folders are derived from its path, and the
    // exchange last, since it is given the three before it. Destruction runs backwards, so the
    // folder is deleted after everything that used it.
    QTemporaryDir m_scratch;
    SettingsFiles m_files;
    Folders m_folders;
    SilentProgress m_progress;
    remote::Exchange m_exchange;
};

QString Attached(const Session& session, const QString& name) {
    const QString path = session.GetFolders().temp + QLatin1Char('/') + remote::PlainFileName(name);
    if (remote::PlainFileName(name).isEmpty() || !QFileInfo(path).isFile())
        throw sc::Error(QCoreApplication::translate("tool", "Raspunsul serverului nu contine fisierul %1.").arg(name));
    return path;
}

} // namespace

int Remote(QStringList args) {
    if (args.size() < 2)
        Usage(QCoreApplication::translate("tool", kSynopsis));
    const QString verb = args.takeFirst();
    Options options(args);
    const QString dataDir = options.TakePositional(QStringLiteral("DATA_DIR"));
    const SettingsFiles files(dataDir, dataDir);

    if (verb == QLatin1String("send")) {
        const QString archive = options.TakePositional(QStringLiteral("ARCHIVE.scf"));
        QString note = textops::CleanText(options.TakeValue(QStringLiteral("--note")));
        const Account account = AccountFrom(options, files);
        options.ExpectEnd();
        if (note.isEmpty())
            note = QStringLiteral("***");
        Session session(dataDir, account);
        // The service knows the archive by the name "Srv": a link of that name where the system
        // allows one, a copy otherwise.
        const QString srv = session.GetFolders().temp + QStringLiteral("/Srv");
        if (!QFileInfo(archive).isFile() ||
            (!QFile::link(QFileInfo(archive).absoluteFilePath(), srv) && !QFile::copy(archive, srv)))
            throw sc::Error(
                QCoreApplication::translate("tool", "Nu pot citi arhiva %1.").arg(QDir::toNativeSeparators(archive)));
        const remote::ResponseTags tags = session.Run({QStringLiteral("/PUT_FILE ") + note.left(120)}, {srv});
        // A service that says whether it kept the copy: a refusal is a failed command, with the
        // service's own reason. One that does not say it keeps the old reading (any answer).
        if (tags.stored.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0)
            throw sc::Error(QCoreApplication::translate("tool", "Serverul nu a pastrat copia: %1")
                                .arg(tags.messages.isEmpty() ? QCoreApplication::translate("tool", "fara motiv.")
                                                             : tags.messages.join(QLatin1Char(' '))));
        //: outcome of remote send: the copy was sent
        Print(QCoreApplication::translate("tool", "trimis"));
        return 0;
    }
    if (verb == QLatin1String("list")) {
        const Account account = AccountFrom(options, files);
        options.ExpectEnd();
        Session session(dataDir, account);
        session.Run({QStringLiteral("/GET_STOC")});
        for (const remote::StocRow& row : remote::ReadStocList(Attached(session, QStringLiteral("Stoc.dbf"))))
            Print(row.id + QLatin1Char('\t') + row.datas + QLatin1Char('\t') + row.oras + QLatin1Char('\t') + row.obs);
        return 0;
    }
    if (verb == QLatin1String("get")) {
        const QString id = options.TakePositional(QStringLiteral("ID"));
        const QString out = options.TakePositional(QStringLiteral("OUT.scf"));
        const Account account = AccountFrom(options, files);
        options.ExpectEnd();
        Session session(dataDir, account);
        session.Run({QStringLiteral("/GET_FILE ") + id});
        const QString got = Attached(session, id);
        QFile::remove(out);
        if (!QFile::rename(got, out) && !QFile::copy(got, out))
            throw sc::Error(QCoreApplication::translate("tool", "Nu pot scrie %1.").arg(QDir::toNativeSeparators(out)));
        //: outcome of remote get: %1 is the size in bytes of the copy received
        Print(QCoreApplication::translate("tool", "primit %1").arg(QString::number(QFileInfo(out).size())));
        return 0;
    }
    if (verb == QLatin1String("delete")) {
        const QString id = options.TakePositional(QStringLiteral("ID"));
        const Account account = AccountFrom(options, files);
        options.ExpectEnd();
        Session session(dataDir, account);
        session.Run({QStringLiteral("/DEL ") + id});
        //: outcome of remote delete: the copy was deleted
        Print(QCoreApplication::translate("tool", "sters"));
        return 0;
    }
    Usage(QCoreApplication::translate("tool", kSynopsis));
}

} // namespace tool
