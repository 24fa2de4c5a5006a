/*
 * Turns the words of one command line into checked values and sends text back to the console, with
 * every refusal thrown as sc::Error. The take methods of Options remove what they return from one
 * shared list, so ExpectEnd belongs after the last of them: whatever is still there is unknown or
 * repeated.
 */
#include "tools/scriptorelia-tool/ToolCommon.h"

#include "core/Folders.h"
#include "platform/base/Dates.h"
#include "platform/base/Error.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>

#include <cstdio>

namespace tool {

void Print(const QString& line) {
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void Warn(const QString& line) {
    const QByteArray bytes = QByteArrayLiteral("scriptorelia-tool: ") + line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

void Usage(const QString& synopsis) {
    throw sc::Error(QCoreApplication::translate("tool", "usage: scriptorelia-tool %1").arg(synopsis));
}

Folders FoldersOf(const QString& dataDir) {
    Folders f;
    f.data = QDir::fromNativeSeparators(dataDir);
    // Drops one closing slash so that "/data/" gives "/data/Temp" below; the size check keeps a
    // bare "/" from becoming empty.
    if (f.data.size() > 1 && f.data.endsWith(QLatin1Char('/')))
        f.data.chop(1);
    f.localData = f.data;
    f.program = f.data;
    f.temp = f.data + QStringLiteral("/Temp");
    f.dbWork = f.data + QStringLiteral("/TEMPSQL");
    f.scans = f.data;
    return f;
}

QDate ParseDate(const QString& text, const QString& option) {
    const QDate d = dates::Parse(text);
    if (!d.isValid())
        throw sc::Error(QCoreApplication::translate("tool", "%1: '%2' is not a date dd.MM.yyyy").arg(option, text));
    return d;
}

qint64 ParseInt(const QString& text, const QString& option, qint64 min) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    // toLongLong clears ok on empty text and on a number too large for 64 bits; min itself is
    // accepted.
    if (!ok || v < min)
        throw sc::Error(QCoreApplication::translate("tool", "%1: '%2' is not a valid number").arg(option, text));
    return v;
}

QString Options::TakeValue(const QString& name, const QString& fallback) {
    const qsizetype i = m_args.indexOf(name);
    if (i < 0)
        return fallback;
    if (i + 1 >= m_args.size())
        //: %1 is a command-line option such as --rows
        throw sc::Error(QCoreApplication::translate("tool", "%1 needs a value").arg(name));
    // The next word is the value whatever it looks like, even another "--name". Only the first
    // occurrence goes, so a repeated option is left for ExpectEnd to refuse.
    const QString value = m_args.at(i + 1);
    m_args.remove(i, 2);
    return value;
}

bool Options::TakeFlag(const QString& name) {
    return m_args.removeOne(name);
}

QString Options::TakePositional(const QString& what) {
    // The value of an option still in the list counts as a plain word: from "--rows 5 DATA" this
    // returns "5" unless --rows was taken before.
    for (qsizetype i = 0; i < m_args.size(); ++i) {
        if (!m_args.at(i).startsWith(QStringLiteral("--"))) {
            const QString value = m_args.at(i);
            m_args.removeAt(i);
            return value;
        }
    }
    //: %1 names a missing command-line argument, such as DATA_DIR
    throw sc::Error(QCoreApplication::translate("tool", "missing %1").arg(what));
}

void Options::ExpectEnd() {
    if (!m_args.isEmpty())
        throw sc::Error(QCoreApplication::translate("tool", "unexpected argument: %1").arg(m_args.first()));
}

} // namespace tool
