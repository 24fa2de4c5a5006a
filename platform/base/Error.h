#pragma once

#include <QString>

#include <stdexcept>

namespace sc {

// The failure of an operation, in the words of the operation that failed. Engines throw it; the
// general error report shows Message() to the user.
class Error : public std::runtime_error {
public:
    explicit Error(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString Message() const { return QString::fromUtf8(what()); }
};

} // namespace sc
