#pragma once

#include <stdexcept>

class QString;

namespace velden::config_toolkit::expressions {

/// A typing or argument fault of the expression language; what() holds the message as UTF-8.
class KvExprException : public std::runtime_error
{
public:
    explicit KvExprException(const QString &message);
};

} // namespace velden::config_toolkit::expressions
