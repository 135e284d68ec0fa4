#pragma once

#include <stdexcept>

class QString;

namespace velden::config_toolkit {

/// A JSON value of an unexpected type; what() holds the message as UTF-8.
class KvJsonException : public std::runtime_error
{
public:
    explicit KvJsonException(const QString &message);
};

} // namespace velden::config_toolkit
