#pragma once

#include <QString>

#include <optional>
#include <stdexcept>
#include <utility>

namespace velden::config_toolkit {

/// The result of an operation that can fail: code 0 is success, -1 a failure with a message.
class KvErrorInfo
{
public:
    KvErrorInfo() = default;
    KvErrorInfo(int code, QString message) : m_code(code), m_message(std::move(message)) {}

    /// The one shared success value: code 0, "Success!".
    static const KvErrorInfo &success();
    /// A failure (code -1) carrying the message of a caught XML parse exception.
    static KvErrorInfo fromXmlParseException(const std::exception &e);
    /// The code with the exception's text, read as UTF-8.
    static KvErrorInfo fromException(const std::exception &e, int code = -1);

    int code() const { return m_code; }
    bool isError() const { return m_code != 0; }
    bool isSuccess() const { return m_code == 0; }
    const QString &message() const { return m_message; }

private:
    int m_code = 0;
    QString m_message;
};

/// A failure with code -1 and the message.
KvErrorInfo makeErrorInfo(QString message);
/// A failure (code -1) whose message is the format with its lowest placeholder filled by the text.
KvErrorInfo makeErrorInfo(const QString &format, const QString &text);
/// A failure (code -1) whose message is the format with %1 and %2 filled by the texts in one pass.
KvErrorInfo makeErrorInfo(const QString &format, const QString &first, const QString &second);

/// An error followed by an optional value; value() throws when there is none, with
/// the message in UTF-8. Whether a value is held decides, never the code.
template <typename T>
class KvResultOrError
{
public:
    KvResultOrError(KvErrorInfo error) : m_error(std::move(error)) {}
    KvResultOrError(T value) : m_error(KvErrorInfo::success()), m_value(std::move(value)) {}
    KvResultOrError(KvErrorInfo error, T value) : m_error(std::move(error)), m_value(std::move(value)) {}

    const KvErrorInfo &error() const { return m_error; }
    bool hasValue() const { return m_value.has_value(); }
    bool isError() const { return m_error.isError(); }
    bool isSuccess() const { return m_error.isSuccess(); }
    explicit operator bool() const { return !m_error.isError() && m_value.has_value(); }

    const T &value() const &
    {
        if (!m_value)
            throw std::runtime_error(m_error.message().toStdString());
        return *m_value;
    }
    T &value() &
    {
        if (!m_value)
            throw std::runtime_error(m_error.message().toStdString());
        return *m_value;
    }
    T value() &&
    {
        if (!m_value)
            throw std::runtime_error(m_error.message().toStdString());
        return std::move(*m_value);
    }
    const std::optional<T> &optionalValue() const { return m_value; }

private:
    KvErrorInfo m_error;
    std::optional<T> m_value;
};

} // namespace velden::config_toolkit
