#include "core/Settings.h"

#include "platform/base/CodePage.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>

#include <functional>
#include <limits>
#include <vector>

namespace profile {
namespace {

// How the file's text is stored. This program writes code page 1250 without a byte-order mark;
// a text editor may have saved the file as UTF-8 or UTF-16 with one. Such a file keeps its form:
// its lines are worked on as UTF-8 and go back in the file's own encoding, mark included.
enum class Encoding { Ansi, Utf8, Utf16Le, Utf16Be };

struct Text {
    Encoding encoding = Encoding::Ansi;
    QByteArray bytes; // code page 1250 for Ansi, else UTF-8; never a byte-order mark
};

const QByteArray kUtf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray kUtf16LeMark = QByteArrayLiteral("\xFF\xFE");
const QByteArray kUtf16BeMark = QByteArrayLiteral("\xFE\xFF");

Text Load(const QByteArray& file) {
    if (file.startsWith(kUtf8Mark))
        return {Encoding::Utf8, file.mid(kUtf8Mark.size())};
    for (const Encoding e : {Encoding::Utf16Le, Encoding::Utf16Be}) {
        const bool le = e == Encoding::Utf16Le;
        if (file.startsWith(le ? kUtf16LeMark : kUtf16BeMark)) {
            QStringDecoder decode(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
            const QString text = decode(QByteArrayView(file).sliced(2));
            return {e, text.toUtf8()};
        }
    }
    return {Encoding::Ansi, file};
}

QByteArray Save(const Text& text) {
    switch (text.encoding) {
    case Encoding::Ansi:
        return text.bytes;
    case Encoding::Utf8:
        return kUtf8Mark + text.bytes;
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {
        const bool le = text.encoding == Encoding::Utf16Le;
        QStringEncoder encode(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return (le ? kUtf16LeMark : kUtf16BeMark) + QByteArray(encode(QString::fromUtf8(text.bytes)));
    }
    }
    return text.bytes;
}

QString Decode(const Text& text, qsizetype begin, qsizetype end) {
    const char* at = text.bytes.constData() + begin;
    return text.encoding == Encoding::Ansi ? codepage::Decode1250(at, end - begin) : QString::fromUtf8(at, end - begin);
}

QByteArray Encode(const Text& text, const QString& s) {
    return text.encoding == Encoding::Ansi ? codepage::Encode1250(s) : s.toUtf8();
}

// One line of the text: [begin, textEnd) is its text, [textEnd, next) its own line end ("\r\n",
// "\n", "\r", or nothing on a last line without one). Lines this program does not change are
// written back byte for byte, with their own line ends.
struct Line {
    qsizetype begin = 0;
    qsizetype textEnd = 0;
    qsizetype next = 0;
};

// The line that starts at `at`; false past the end. CR LF, LF and CR alone each end a line.
bool LineAt(const QByteArray& bytes, qsizetype at, Line* line) {
    const qsizetype size = bytes.size();
    if (at >= size)
        return false;
    const char* d = bytes.constData();
    qsizetype i = at;
    while (i < size && d[i] != '\n' && d[i] != '\r')
        ++i;
    line->begin = at;
    line->textEnd = i;
    if (i + 1 < size && d[i] == '\r' && d[i + 1] == '\n')
        i += 2;
    else if (i < size)
        ++i;
    line->next = i;
    return true;
}

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    QString name; // section or key name, blanks removed
    QString value;
};

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

QStringView TrimmedView(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text.at(begin)))
        ++begin;
    while (end > begin && IsBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString TrimBlanks(QStringView text) {
    return TrimmedView(text).toString();
}

// Private profile lines: "[name]" opens a section, "key=value" holds a value (the value is what
// follows the first "="), a line starting with ";" is a comment; anything else is kept as it is.
// The value is taken out only when asked for: a line may be long, and most are only looked at.
Parsed ParseLine(const Text& text, const Line& at, bool withValue) {
    Parsed p;
    const QString decoded = Decode(text, at.begin, at.textEnd);
    const QStringView line = TrimmedView(decoded);
    if (line.startsWith(u'[')) {
        const qsizetype close = line.indexOf(u']');
        p.kind = Kind::Section;
        p.name = TrimBlanks(line.mid(1, close < 0 ? -1 : close - 1));
        return p;
    }
    if (line.startsWith(u';'))
        return p;
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
        return p;
    p.name = TrimBlanks(line.left(eq));
    if (p.name.isEmpty())
        return p;
    p.kind = Kind::Key;
    if (withValue)
        p.value = TrimBlanks(line.mid(eq + 1));
    return p;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The value of the first matching key in the first matching section, as the system reads it.
bool FindValue(const Text& text, const QString& section, const QString& key, QString* value) {
    bool inSection = false;
    Line line;
    for (qsizetype at = 0; LineAt(text.bytes, at, &line); at = line.next) {
        const Parsed p = ParseLine(text, line, false);
        if (p.kind == Kind::Section) {
            if (inSection)
                return false;
            inSection = SameName(p.name, section);
        } else if (inSection && p.kind == Kind::Key && SameName(p.name, key)) {
            *value = ParseLine(text, line, true).value;
            return true;
        }
    }
    return false;
}

// The file's own line end: that of its first line; CR LF for a new file or one without any.
QByteArray LineEndOf(const QByteArray& bytes) {
    Line first;
    if (LineAt(bytes, 0, &first) && first.next > first.textEnd)
        return bytes.mid(first.textEnd, first.next - first.textEnd);
    return QByteArrayLiteral("\r\n");
}

// bytes with [from, to) replaced by insert, built in one buffer.
QByteArray Spliced(const QByteArray& bytes, qsizetype from, qsizetype to, const QByteArray& insert) {
    QByteArray out;
    out.reserve(bytes.size() - (to - from) + insert.size());
    out.append(bytes.constData(), from).append(insert).append(bytes.constData() + to, bytes.size() - to);
    return out;
}

// The text with section/key set to value: the key's line is replaced in place, a new key goes
// right after the last key of its section (blank lines and comments that lead to the next section
// stay where they are), a new section goes at the end of the file.
QByteArray WithValue(const Text& text, const QString& section, const QString& key, const QString& value) {
    const QByteArray& bytes = text.bytes;
    const QByteArray eol = LineEndOf(bytes);
    bool inSection = false;
    Line lastKey;
    Line line;
    for (qsizetype at = 0; LineAt(bytes, at, &line); at = line.next) {
        const Parsed p = ParseLine(text, line, false);
        if (p.kind == Kind::Section) {
            if (inSection)
                break;
            if (SameName(p.name, section)) {
                inSection = true;
                lastKey = line;
            }
        } else if (inSection && p.kind == Kind::Key) {
            if (SameName(p.name, key)) {
                // Keep the key as the file spells it; only its value changes.
                return Spliced(bytes, line.begin, line.textEnd, Encode(text, p.name) + '=' + Encode(text, value));
            }
            lastKey = line;
        }
    }

    const QByteArray keyLine = Encode(text, key) + '=' + Encode(text, value) + eol;
    const bool unterminated = !bytes.isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r');
    if (!inSection) {
        const QByteArray before = unterminated ? eol : QByteArray();
        return Spliced(bytes, bytes.size(), bytes.size(), before + '[' + Encode(text, section) + ']' + eol + keyLine);
    }
    const QByteArray before = lastKey.next == lastKey.textEnd ? eol : QByteArray();
    return Spliced(bytes, lastKey.next, lastKey.next, before + keyLine);
}

QString CannotWrite(const QString& file) {
    return QCoreApplication::translate("settings", "Unable to write to %1").arg(QDir::toNativeSeparators(file));
}

QString LockedByOther(const QString& file) {
    return QCoreApplication::translate("settings", "Unable to write to %1: the file is locked by another station")
        .arg(QDir::toNativeSeparators(file));
}

QString NotRegular(const QString& file) {
    return QCoreApplication::translate(
               "settings", "Fisierul %1 nu este un fisier obisnuit, deci nu poate tine setarile programului.")
        .arg(QDir::toNativeSeparators(file));
}

QString TooLarge(const QString& file, qint64 size) {
    return QCoreApplication::translate(
               "settings", "Fisierul %1 are %2 octeti: este prea mare pentru un fisier de setari (cel mult %3 octeti).")
        .arg(QDir::toNativeSeparators(file), QString::number(size), QString::number(kMaxFileSize));
}

enum class Got { Ok, Failed, TooLarge };

Got ReadAll(const sc::NativeFile& f, QByteArray* bytes, qint64* size) {
    *size = f.Size();
    if (*size < 0)
        return Got::Failed;
    if (*size > kMaxFileSize)
        return Got::TooLarge;
    bytes->resize(qsizetype(*size));
    const qint64 got = f.ReadAt(0, bytes->data(), *size);
    if (got < 0)
        return Got::Failed;
    bytes->resize(qsizetype(got));
    return Got::Ok;
}

// Opens the file and takes the writers' lock on it. Another writer may have renamed a new file
// over the path between our open and our lock; the lock then guards a file nobody uses any more,
// so we let go and try again on the file that the path names now.
sc::NativeFile OpenLocked(const QString& file, const Options& options) {
    const QDeadlineTimer deadline(options.lockTimeoutMs);
    for (;;) {
        sc::NativeFile f;
        switch (f.OpenRegular(file, sc::NativeFile::OpenOrCreate)) {
        case sc::NativeFile::Opened::Yes:
            break;
        case sc::NativeFile::Opened::NotRegular:
            throw sc::Error(NotRegular(file));
        case sc::NativeFile::Opened::Failed:
            throw sc::Error(CannotWrite(file));
        }
        if (!f.Lock(kLockOffset, 1, true, int(qMax<qint64>(deadline.remainingTime(), 0))))
            throw sc::Error(LockedByOther(file));
        if (sc::FileIdOfPath(file) == f.Id())
            return f;
        f.Unlock(kLockOffset, 1);
        if (deadline.hasExpired())
            throw sc::Error(LockedByOther(file));
    }
}

bool ReplaceWithRetry(const QString& from, const QString& to) {
    // A reader of another program that holds the file open without sharing deletion makes the
    // rename fail for a moment on Windows.
    QDeadlineTimer deadline(1000);
    for (;;) {
        if (sc::ReplaceFile(from, to))
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

// Under the lock the new content goes to "<file>.tmp" beside the file (nobody else writes it
// while we hold the lock, so a stale one is ours to remove), reaches the disk, and replaces the
// file in one rename: a crash leaves the old file or the new one, and readers need no lock.
void Commit(const QString& file, const QByteArray& content) {
    const QString temp = file + QStringLiteral(".tmp");
    QFile::remove(temp);
    {
        sc::NativeFile t;
        if (!t.Open(temp, sc::NativeFile::CreateTruncate))
            throw sc::Error(CannotWrite(file));
        if (!t.WriteAt(0, content.constData(), content.size()) || !t.Sync()) {
            t.Close();
            QFile::remove(temp);
            throw sc::Error(CannotWrite(file));
        }
    }
    if (!ReplaceWithRetry(temp, file)) {
        QFile::remove(temp);
        throw sc::Error(CannotWrite(file));
    }
    sc::SyncFolder(QFileInfo(file).absolutePath());
}

// One locked read-modify-write step. change returns the new text, in the encoding of the old.
void Modify(const QString& file, const Options& options, const std::function<QByteArray(const Text&)>& change) {
    sc::NativeFile f = OpenLocked(file, options);
    sc::RangeLock hold(f, kLockOffset, 1);
    QByteArray old;
    qint64 size = 0;
    switch (ReadAll(f, &old, &size)) {
    case Got::Ok:
        break;
    case Got::TooLarge:
        throw sc::Error(TooLarge(file, size));
    case Got::Failed:
        throw sc::Error(CannotWrite(file));
    }
    Text text = Load(old);
    old.clear();
    text.bytes = change(text);
    Commit(file, Save(text));
}

// A line break would end the line early and let the rest pass for keys or sections of its own.
void CheckStorable(const QString& file, const QString& section, const QString& key, const QString& value) {
    auto hasBreak = [](const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); };
    if (hasBreak(section) || hasBreak(key) || hasBreak(value))
        throw sc::Error(
            QCoreApplication::translate("settings", "Unable to write to %1: a setting cannot hold a line break")
                .arg(QDir::toNativeSeparators(file)));
    if (section.isEmpty() || section.contains(u']') || key.isEmpty() || key.contains(u'=') || key.startsWith(u'[') ||
        key.startsWith(u';'))
        throw sc::Error(QCoreApplication::translate("settings", "Unable to write to %1: invalid section or key name")
                            .arg(QDir::toNativeSeparators(file)));
}

bool ParseWhole(const QString& text, qint64* number) {
    const QByteArray digits = text.toLatin1();
    if (text.isEmpty() || digits.size() != text.size())
        return false;
    qsizetype i = 0;
    if (digits.at(0) == '+' || digits.at(0) == '-')
        ++i;
    if (i == digits.size())
        return false;
    for (qsizetype j = i; j < digits.size(); ++j) {
        if (digits.at(j) < '0' || digits.at(j) > '9')
            return false;
    }
    bool ok = false;
    *number = digits.toLongLong(&ok, 10);
    return ok;
}

} // namespace

QString Read(const QString& file, const QString& section, const QString& key) {
    sc::NativeFile f;
    if (f.OpenRegular(file, sc::NativeFile::ReadOnly) != sc::NativeFile::Opened::Yes)
        return QString();
    QByteArray content;
    qint64 size = 0;
    if (ReadAll(f, &content, &size) != Got::Ok)
        return QString();
    f.Close();
    const Text text = Load(content);
    content.clear();
    QString value;
    if (!FindValue(text, TrimBlanks(section), TrimBlanks(key), &value))
        return QString();
    return value;
}

void Write(const QString& file, const QString& section, const QString& key, const QString& value,
           const Options& options) {
    const QString s = TrimBlanks(section);
    const QString k = TrimBlanks(key);
    CheckStorable(file, s, k, value);
    Modify(file, options, [&](const Text& old) { return WithValue(old, s, k, value); });
}

bool ReplaceCounterIf(const QString& file, const QString& key, const QString& expected, const QString& value,
                      const Options& options) {
    const QString section = QStringLiteral("INDEX");
    const QString k = TrimBlanks(key);
    CheckStorable(file, section, k, value);
    bool replaced = false;
    Modify(file, options, [&](const Text& old) {
        QString v;
        if (!FindValue(old, section, k, &v) || v.isEmpty())
            v = QStringLiteral("1");
        if (v != expected)
            return old.bytes;
        replaced = true;
        return WithValue(old, section, k, value);
    });
    return replaced;
}

QString Next(const QString& file, const QString& key, const Options& options) {
    const QString section = QStringLiteral("INDEX");
    const QString k = TrimBlanks(key);
    CheckStorable(file, section, k, QString());
    QString handedOut;
    Modify(file, options, [&](const Text& old) {
        QString v;
        if (!FindValue(old, section, k, &v) || v.isEmpty())
            v = QStringLiteral("1");
        qint64 number = 0;
        if (!ParseWhole(v, &number))
            throw sc::Error(QCoreApplication::translate("settings", "'%1' is not a valid integer value").arg(v));
        if (number == std::numeric_limits<qint64>::max())
            throw sc::Error(QCoreApplication::translate("settings", "Counter %1 cannot go past %2").arg(k, v));
        handedOut = v;
        return WithValue(old, section, k, QString::number(number + 1));
    });
    return handedOut;
}

} // namespace profile

namespace {

const QString kFileName = QStringLiteral("Scriptorelia.set");

QString SettingsFileIn(const QString& folder) {
    return filenames::Resolve(folder, kFileName);
}

} // namespace

SettingsFiles::SettingsFiles(const QString& dataFolder, const QString& localDataFolder)
    : m_dataFolder(dataFolder), m_localDataFolder(localDataFolder) {}

void SettingsFiles::SetDataFolder(const QString& dataFolder) {
    m_dataFolder = dataFolder;
}

QString SettingsFiles::SettingsPath() const {
    return SettingsFileIn(m_dataFolder);
}

QString SettingsFiles::LocalSettingsPath() const {
    return SettingsFileIn(m_localDataFolder);
}

QString SettingsFiles::ReadSetting(const QString& section, const QString& key) const {
    return profile::Read(SettingsPath(), section, key);
}

void SettingsFiles::WriteSetting(const QString& section, const QString& key, const QString& value) const {
    profile::Write(SettingsPath(), section, key, value);
}

QString SettingsFiles::ReadLocalSetting(const QString& section, const QString& key) const {
    return profile::Read(LocalSettingsPath(), section, key);
}

void SettingsFiles::WriteLocalSetting(const QString& section, const QString& key, const QString& value) const {
    profile::Write(LocalSettingsPath(), section, key, value);
}

QString SettingsFiles::ReadCounter(const QString& key) const {
    const QString value = ReadSetting(QStringLiteral("INDEX"), key);
    return value.isEmpty() ? QStringLiteral("1") : value;
}

QString SettingsFiles::NextCounter(const QString& key) const {
    return profile::Next(SettingsPath(), key);
}

bool SettingsFiles::SetCounterIf(const QString& key, const QString& expected, const QString& value) const {
    return profile::ReplaceCounterIf(SettingsPath(), key, expected, value);
}

void SettingsFiles::SetCounter(const QString& key, const QString& value) const {
    WriteSetting(QStringLiteral("INDEX"), key, value);
}
