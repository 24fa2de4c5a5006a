#include "core/Settings.h"

#include "platform/base/CodePage.h"
#include "platform/base/Error.h"
#include "platform/base/FileNames.h"
#include "platform/base/NativeFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <functional>
#include <limits>
#include <vector>

namespace profile {
namespace {

std::atomic<int> g_lockTimeoutMs{10000};

// One line of the file as it lies on disk: its bytes and its own line end ("", "\n" or "\r\n"),
// so that lines this program does not change are written back byte for byte.
struct Line {
    QByteArray text;
    QByteArray end;
};

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    QString name; // section or key name, blanks removed
    QString value;
};

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

QString TrimBlanks(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text.at(begin)))
        ++begin;
    while (end > begin && IsBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin).toString();
}

std::vector<Line> SplitLines(const QByteArray& content) {
    std::vector<Line> lines;
    qsizetype start = 0;
    while (start < content.size()) {
        const qsizetype nl = content.indexOf('\n', start);
        if (nl < 0) {
            lines.push_back({content.mid(start), QByteArray()});
            break;
        }
        qsizetype textEnd = nl;
        if (textEnd > start && content.at(textEnd - 1) == '\r')
            --textEnd;
        lines.push_back({content.mid(start, textEnd - start), content.mid(textEnd, nl + 1 - textEnd)});
        start = nl + 1;
    }
    return lines;
}

// Private profile lines: "[name]" opens a section, "key=value" holds a value (the value is what
// follows the first "="), a line starting with ";" is a comment; anything else is kept as it is.
Parsed ParseLine(const QByteArray& bytes) {
    Parsed p;
    const QString line = TrimBlanks(codepage::Decode1250(bytes));
    if (line.startsWith(u'[')) {
        const qsizetype close = line.indexOf(u']');
        p.kind = Kind::Section;
        p.name = TrimBlanks(QStringView(line).mid(1, close < 0 ? -1 : close - 1));
        return p;
    }
    if (line.startsWith(u';'))
        return p;
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
        return p;
    p.name = TrimBlanks(QStringView(line).left(eq));
    if (p.name.isEmpty())
        return p;
    p.kind = Kind::Key;
    p.value = TrimBlanks(QStringView(line).mid(eq + 1));
    return p;
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The value of the first matching key in the first matching section, as the system reads it.
bool FindValue(const QByteArray& content, const QString& section, const QString& key, QString* value) {
    bool inSection = false;
    bool seenSection = false;
    for (const Line& line : SplitLines(content)) {
        const Parsed p = ParseLine(line.text);
        if (p.kind == Kind::Section) {
            if (seenSection)
                return false;
            inSection = SameName(p.name, section);
            seenSection = inSection;
        } else if (inSection && p.kind == Kind::Key && SameName(p.name, key)) {
            *value = p.value;
            return true;
        }
    }
    return false;
}

QByteArray LineEndOf(const QByteArray& content) {
    const qsizetype nl = content.indexOf('\n');
    if (nl > 0 && content.at(nl - 1) == '\r')
        return QByteArrayLiteral("\r\n");
    if (nl >= 0)
        return QByteArrayLiteral("\n");
    return QByteArrayLiteral("\r\n"); // a new file, or one without any line end yet
}

// The content with section/key set to value: the key's line is replaced in place, a new key goes
// right after the last key of its section (blank lines and comments that lead to the next section
// stay where they are), a new section goes at the end of the file.
QByteArray WithValue(const QByteArray& content, const QString& section, const QString& key, const QString& value) {
    std::vector<Line> lines = SplitLines(content);
    const QByteArray eol = LineEndOf(content);

    qsizetype header = -1;
    qsizetype lastKey = -1;
    for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
        const Parsed p = ParseLine(lines[size_t(i)].text);
        if (p.kind == Kind::Section) {
            if (header >= 0)
                break;
            if (SameName(p.name, section))
                lastKey = header = i;
        } else if (header >= 0 && p.kind == Kind::Key) {
            if (SameName(p.name, key)) {
                // Keep the key as the file spells it; only its value changes.
                lines[size_t(i)].text = codepage::Encode1250(p.name) + '=' + codepage::Encode1250(value);
                QByteArray out;
                for (const Line& l : lines)
                    out += l.text + l.end;
                return out;
            }
            lastKey = i;
        }
    }

    const QByteArray keyLine = codepage::Encode1250(key) + '=' + codepage::Encode1250(value);
    if (header < 0) {
        if (!lines.empty() && lines.back().end.isEmpty())
            lines.back().end = eol;
        lines.push_back({'[' + codepage::Encode1250(section) + ']', eol});
        lines.push_back({keyLine, eol});
    } else {
        Line& before = lines[size_t(lastKey)];
        if (before.end.isEmpty())
            before.end = eol;
        lines.insert(lines.begin() + lastKey + 1, Line{keyLine, eol});
    }
    QByteArray out;
    for (const Line& l : lines)
        out += l.text + l.end;
    return out;
}

QString CannotWrite(const QString& file) {
    return QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(file));
}

QByteArray ReadAll(const sc::NativeFile& f, bool* ok) {
    const qint64 size = f.Size();
    QByteArray bytes;
    if (size < 0 || size > (qint64(1) << 30)) {
        *ok = false;
        return bytes;
    }
    bytes.resize(qsizetype(size));
    const qint64 got = f.ReadAt(0, bytes.data(), size);
    *ok = got >= 0;
    bytes.resize(qsizetype(qMax<qint64>(got, 0)));
    return bytes;
}

// Opens the file and takes the writers' lock on it. Another writer may have renamed a new file
// over the path between our open and our lock; the lock then guards a file nobody uses any more,
// so we let go and try again on the file that the path names now.
sc::NativeFile OpenLocked(const QString& file) {
    const QDeadlineTimer deadline(g_lockTimeoutMs.load());
    for (;;) {
        sc::NativeFile f;
        if (!f.Open(file, sc::NativeFile::OpenOrCreate))
            throw sc::Error(CannotWrite(file));
        if (!f.Lock(kLockOffset, 1, true, int(qMax<qint64>(deadline.remainingTime(), 0))))
            throw sc::Error(CannotWrite(file) + QStringLiteral(": the file is locked by another station"));
        if (sc::FileIdOfPath(file) == f.Id())
            return f;
        f.Unlock(kLockOffset, 1);
        if (deadline.hasExpired())
            throw sc::Error(CannotWrite(file) + QStringLiteral(": the file is locked by another station"));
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

// One locked read-modify-write step. change returns the new content.
void Modify(const QString& file, const std::function<QByteArray(const QByteArray&)>& change) {
    sc::NativeFile f = OpenLocked(file);
    sc::RangeLock hold(f, kLockOffset, 1);
    bool ok = false;
    const QByteArray old = ReadAll(f, &ok);
    if (!ok)
        throw sc::Error(CannotWrite(file));
    Commit(file, change(old));
}

// A line break would end the line early and let the rest pass for keys or sections of its own.
void CheckStorable(const QString& file, const QString& section, const QString& key, const QString& value) {
    auto hasBreak = [](const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); };
    if (hasBreak(section) || hasBreak(key) || hasBreak(value))
        throw sc::Error(CannotWrite(file) + QStringLiteral(": a setting cannot hold a line break"));
    if (section.isEmpty() || section.contains(u']') || key.isEmpty() || key.contains(u'=') || key.startsWith(u'[') ||
        key.startsWith(u';'))
        throw sc::Error(CannotWrite(file) + QStringLiteral(": invalid section or key name"));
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
    if (!f.Open(file, sc::NativeFile::ReadOnly))
        return QString();
    bool ok = false;
    const QByteArray content = ReadAll(f, &ok);
    QString value;
    if (!ok || !FindValue(content, TrimBlanks(section), TrimBlanks(key), &value))
        return QString();
    return value;
}

void Write(const QString& file, const QString& section, const QString& key, const QString& value) {
    const QString s = TrimBlanks(section);
    const QString k = TrimBlanks(key);
    CheckStorable(file, s, k, value);
    Modify(file, [&](const QByteArray& old) { return WithValue(old, s, k, value); });
}

bool ReplaceCounterIf(const QString& file, const QString& key, const QString& expected, const QString& value) {
    const QString section = QStringLiteral("INDEX");
    const QString k = TrimBlanks(key);
    CheckStorable(file, section, k, value);
    bool replaced = false;
    Modify(file, [&](const QByteArray& old) {
        QString v;
        if (!FindValue(old, section, k, &v) || v.isEmpty())
            v = QStringLiteral("1");
        if (v != expected)
            return old;
        replaced = true;
        return WithValue(old, section, k, value);
    });
    return replaced;
}

QString Next(const QString& file, const QString& key) {
    const QString section = QStringLiteral("INDEX");
    const QString k = TrimBlanks(key);
    CheckStorable(file, section, k, QString());
    QString handedOut;
    Modify(file, [&](const QByteArray& old) {
        QString v;
        if (!FindValue(old, section, k, &v) || v.isEmpty())
            v = QStringLiteral("1");
        qint64 number = 0;
        if (!ParseWhole(v, &number))
            throw sc::Error(QStringLiteral("'%1' is not a valid integer value").arg(v));
        if (number == std::numeric_limits<qint64>::max())
            throw sc::Error(QStringLiteral("Counter %1 cannot go past %2").arg(k, v));
        handedOut = v;
        return WithValue(old, section, k, QString::number(number + 1));
    });
    return handedOut;
}

int SetLockTimeout(int milliseconds) {
    return g_lockTimeoutMs.exchange(milliseconds);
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
