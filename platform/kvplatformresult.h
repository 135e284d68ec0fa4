#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

namespace velden::platform {

/// A value or a failure of a platform call: an errno-style code and a readable message.
template <typename T>
class KvPlatformResult
{
public:
    KvPlatformResult(T value) : m_value(std::move(value)) {}

    static KvPlatformResult failure(std::string message, std::error_code code = {})
    {
        KvPlatformResult r;
        r.m_message = std::move(message);
        r.m_code = code ? code : std::make_error_code(std::errc::operation_not_permitted);
        return r;
    }

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }

    /// The value; throws std::logic_error when the call failed.
    const T &value() const
    {
        if (!m_value)
            throw std::logic_error("platform result holds no value: " + m_message);
        return *m_value;
    }

    const std::string &errorMessage() const { return m_message; }
    std::error_code errorCode() const { return m_code; }

private:
    KvPlatformResult() = default;

    std::optional<T> m_value;
    std::string m_message;
    std::error_code m_code;
};

/// Success or failure without a value.
using KvPlatformStatus = KvPlatformResult<std::monostate>;

inline KvPlatformStatus platformSuccess() { return KvPlatformStatus(std::monostate{}); }

/// The errno value as an error code of the system category.
inline std::error_code errnoCode(int err) { return std::error_code(err, std::system_category()); }

} // namespace velden::platform
