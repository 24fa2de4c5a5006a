#include "tools/scriptorelia-tool/ToolCommon.h"

#include "platform/base/Error.h"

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
    throw sc::Error(QStringLiteral("usage: scriptorelia-tool ") + synopsis);
}

QString Options::TakeValue(const QString& name, const QString& fallback) {
    const qsizetype i = m_args.indexOf(name);
    if (i < 0)
        return fallback;
    if (i + 1 >= m_args.size())
        throw sc::Error(name + QStringLiteral(" needs a value"));
    const QString value = m_args.at(i + 1);
    m_args.remove(i, 2);
    return value;
}

bool Options::TakeFlag(const QString& name) {
    return m_args.removeOne(name);
}

QString Options::TakePositional(const QString& what) {
    for (qsizetype i = 0; i < m_args.size(); ++i) {
        if (!m_args.at(i).startsWith(QStringLiteral("--"))) {
            const QString value = m_args.at(i);
            m_args.removeAt(i);
            return value;
        }
    }
    throw sc::Error(QStringLiteral("missing ") + what);
}

void Options::ExpectEnd() {
    if (!m_args.isEmpty())
        throw sc::Error(QStringLiteral("unexpected argument: ") + m_args.first());
}

} // namespace tool
