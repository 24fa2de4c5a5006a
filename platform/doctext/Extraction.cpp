/*
 * Runs the extractor program on one file and turns what it prints into an Extraction. A kind that
 * is not read, or a stop already asked for, returns before a child is started. Otherwise the
 * limits are set up, the child starts, and a polling loop gathers its output while watching the
 * size, the stop flag and the deadline. The complete output then goes through ReadAnswer and
 * FromAnswer. The call blocks its thread until then, and a failed run comes back as a Failed
 * result with a reason.
 */
#include "platform/doctext/Extraction.h"

#include "platform/doctext/Answer.h"
#include "platform/doctext/ChildLimits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

namespace doctext {

namespace {

constexpr int kPollMs = 50;
constexpr int kHeaderSlack = 4096; // the answer's fixed lines around the text

Extraction Failed(const QString& reason) {
    Extraction e;
    e.outcome = Outcome::Failed;
    e.reason = reason;
    return e;
}

// None falls out of the switch to the empty text at the end, so a document that was read carries
// no reason.
QString CauseText(Cause cause) {
    switch (cause) {
    case Cause::None:
        break;
    case Cause::Unsupported:
        return QCoreApplication::translate("doctext", "Tipul de fișier nu este citit");
    case Cause::Unreadable:
        return QCoreApplication::translate("doctext", "Fișierul nu poate fi deschis");
    case Cause::Damaged:
        return QCoreApplication::translate("doctext", "Documentul este deteriorat sau nu poate fi citit");
    case Cause::Locked:
        return QCoreApplication::translate("doctext", "Documentul este protejat cu parolă");
    case Cause::TooLarge:
        return QCoreApplication::translate("doctext", "Imaginea documentului este prea mare");
    case Cause::Memory:
        return QCoreApplication::translate("doctext", "Citirea documentului cere prea multă memorie");
    case Cause::NoModel:
        return QCoreApplication::translate(
            "doctext", "Modelul de limba română al recunoașterii textului (ron) lipsește sau nu poate fi încărcat");
    case Cause::OcrFailed:
        return QCoreApplication::translate("doctext", "Recunoașterea textului a eșuat");
    }
    return QString();
}

Extraction FromAnswer(const Answer& answer) {
    Extraction e;
    e.outcome = answer.outcome;
    e.reason = CauseText(answer.cause);
    e.pages = answer.pages;
    e.ocr = answer.ocr;
    e.text = QString::fromUtf8(answer.text);
    return e;
}

// Waits up to 2 s for the killed child to end, which can add to the time limit.
void Kill(QProcess& process) {
    process.kill();
    process.waitForFinished(2000);
}

} // namespace

bool Handles(const QString& extension) {
    static const QStringList kinds{QStringLiteral(".pdf"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                   QStringLiteral(".png"), QStringLiteral(".tif"), QStringLiteral(".tiff"),
                                   QStringLiteral(".bmp")};
    return kinds.contains(extension.toLower());
}

QString ExtractorProgram() {
#ifdef Q_OS_WIN
    const QString name = QStringLiteral("scriptorelia-doctext.exe");
#else
    const QString name = QStringLiteral("scriptorelia-doctext");
#endif
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
#ifdef SC_DOCTEXT_BUILD_DIR
    // An executable of the build tree (the program, the tool, a test) takes the extractor built
    // there; nothing outside that tree ever looks at it.
    const QString buildDir = QDir::cleanPath(QStringLiteral(SC_DOCTEXT_BUILD_DIR));
    const QString appDir = QDir::cleanPath(QCoreApplication::applicationDirPath());
#ifdef Q_OS_WIN
    const Qt::CaseSensitivity names = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity names = Qt::CaseSensitive;
#endif
    // A program beside the executable wins. The added '/' keeps a folder such as "build2" from
    // passing as part of "build".
    if (!QFileInfo::exists(beside) &&
        (appDir.compare(buildDir, names) == 0 || appDir.startsWith(buildDir + QLatin1Char('/'), names)))
        return QDir(buildDir).filePath(QStringLiteral("tools/scriptorelia-doctext/") + name);
#endif
    // Not checked for existence: a missing program shows up in Extract as a failed start.
    return beside;
}

Extraction Extract(const QString& program, const QString& file, const Limits& limits, const std::atomic<bool>* stop) {
    const QString suffix = QFileInfo(file).suffix();
    return Extract(program, file, suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix, limits, stop);
}

Extraction Extract(const QString& program, const QString& file, const QString& extension, const Limits& limits,
                   const std::atomic<bool>* stop) {
    if (!extension.isEmpty() && !Handles(extension)) {
        Extraction e;
        e.outcome = Outcome::Skipped;
        e.reason = CauseText(Cause::Unsupported);
        return e;
    }
    if (stop && stop->load())
        return Failed(QStringLiteral("oprit"));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString threads = QString::number(qMax(1, limits.threads));
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), threads);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A child that reads standard input meets its end at once instead of waiting. Its error output
    // is discarded and stays out of the answer, whose strict reader would refuse stray lines.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // Has to outlive the polling loop: on Windows its destructor closes the job, which ends the
    // child.
    ChildLimits childLimits(process, limits.memoryBytes, limits.lowPriority);

    // Counts from before the start, so a slow start uses up the same time. Widening to qint64
    // first keeps a large number of seconds from overflowing int.
    const QDeadlineTimer deadline(qint64(qMax(1, limits.seconds)) * 1000);
    QStringList arguments;
    if (!extension.isEmpty())
        arguments << QStringLiteral("--kind") << extension;
    arguments << QStringLiteral("--") << file;
    process.start(program, arguments, QIODevice::ReadOnly);
    // Waits 30 s at most, or less when the deadline is nearer: with a limit of 5 s, about 5000 ms.
    if (!process.waitForStarted(qMin<qint64>(30000, qMax<qint64>(1, deadline.remainingTime()))))
        return Failed(QCoreApplication::translate("doctext", "Programul de citire a documentelor nu poate porni (%1)")
                          .arg(QDir::toNativeSeparators(program)));
    childLimits.Started(process);

    // With the default limit this is 67108864 + 4096 = 67112960 bytes. It cuts off a runaway
    // output early; ReadAnswer applies the exact limit to the text.
    const qint64 cap = qMax<qint64>(0, limits.maxTextBytes) + kHeaderSlack;
    QByteArray out;
    for (;;) {
        process.waitForReadyRead(kPollMs);
        out += process.readAllStandardOutput();
        if (out.size() > cap) {
            Kill(process);
            return Failed(QCoreApplication::translate("doctext", "Textul documentului este mai lung de %1 MB")
                              .arg(QString::number(limits.maxTextBytes / (1 << 20))));
        }
        // Tested before stop and deadline, so a child that has already ended still has its answer
        // used.
        if (process.state() == QProcess::NotRunning)
            break;
        if (stop && stop->load()) {
            Kill(process);
            return Failed(QStringLiteral("oprit"));
        }
        if (deadline.hasExpired()) {
            Kill(process);
            return Failed(QCoreApplication::translate("doctext", "Citirea documentului a depășit limita de timp (%1 s)")
                              .arg(limits.seconds));
        }
    }
    // Picks up bytes that arrived between the last read and the end of the child.
    out += process.readAllStandardOutput();
    if (process.exitStatus() == QProcess::CrashExit)
        return Failed(
            QCoreApplication::translate("doctext", "Programul de citire a documentelor s-a oprit neașteptat"));
    const std::optional<Answer> answer = ReadAnswer(out, limits.maxTextBytes);
    // A well-formed answer still needs exit code 0, so the extractor must exit with 0 even when it
    // reports a failed outcome.
    if (!answer || process.exitCode() != 0)
        return Failed(
            QCoreApplication::translate("doctext", "Programul de citire a documentelor a dat un răspuns nevalid"));
    return FromAnswer(*answer);
}

} // namespace doctext
