#pragma once

#include <boost/outcome/basic_result.hpp>
#include <boost/outcome/policy/result_error_code_throw_as_system_error.hpp>

#include <string>
#include <system_error>
#include <type_traits>

namespace velden::config_hw::client {

/// The back-end client's own failure codes.
enum class HardwareConfigClientErrc : int {
    Success = 0,
    ToolsDirectoryNotFound = 1,
    DesignFileNotFound = 2,
    DesignFileExists = 3,
    LockFileReadFailed = 4,
    LockedByAnotherHost = 5,
    StaleLockFile = 6,
    ConnectionFailed = 7,
    ZelqueryFailed = 8,
    ServerNotFound = 9,
    ServerStartFailed = 10,
    LibraryPathsMismatch = 11,
    LockDeletionDeclined = 12, ///< the user kept another host's lock; shown as nothing
};

namespace detail {

/// The category "HardwareConfigClient": fixed messages for 0..11, "unknown error" otherwise.
class HardwareConfigClientErrc_category : public std::error_category
{
public:
    const char *name() const noexcept override;
    std::string message(int value) const override;
    std::error_condition default_error_condition(int value) const noexcept override;
};

} // namespace detail

/// The one category object, built on first use.
const std::error_category &hardwareConfigClientCategory();

std::error_code make_error_code(HardwareConfigClientErrc code);

/// A failure of the client: its code, a detail for the user (may be empty) and
/// the file, folder or pipe concerned, which is never shown.
class HardwareConfigClientError
{
public:
    HardwareConfigClientError() = default;
    HardwareConfigClientError(HardwareConfigClientErrc code, std::string detail, std::string path);
    HardwareConfigClientError(std::error_code code, std::string detail, std::string path);
    explicit HardwareConfigClientError(std::error_code code);

    std::error_code code;
    std::string detail;
    std::string path;
};

/// The category's message of the code, then a blank and the detail when there is one.
std::string errorText(const HardwareConfigClientError &error);

/// Raises std::system_error made from the error's code and its user-facing text.
[[noreturn]] void throwAsSystemError(const HardwareConfigClientError &error);

// Hooks the result type finds by argument-dependent lookup.
std::error_code make_error_code(const HardwareConfigClientError &error);
[[noreturn]] void outcome_throw_as_system_error_with_payload(const HardwareConfigClientError &error);

/// A value or a HardwareConfigClientError. Asking for the value of a failure
/// raises std::system_error (throwAsSystemError); asking for the error of a
/// success raises bad_result_access ("no error").
template <typename T>
using ClientResult = BOOST_OUTCOME_V2_NAMESPACE::basic_result<
    T, HardwareConfigClientError,
    BOOST_OUTCOME_V2_NAMESPACE::policy::error_code_throw_as_system_error<T, HardwareConfigClientError, void>>;

} // namespace velden::config_hw::client

namespace std {
template <>
struct is_error_code_enum<velden::config_hw::client::HardwareConfigClientErrc> : true_type
{
};
} // namespace std
