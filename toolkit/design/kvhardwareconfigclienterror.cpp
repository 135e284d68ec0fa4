/*
 * Defines the error category behind the client's failure codes and the error type that
 * ClientResult carries. make_error_code ties a HardwareConfigClientErrc to the single category
 * object. HardwareConfigClientError pairs that code with a detail and a path. errorText and
 * throwAsSystemError turn it into user-facing text and into a std::system_error. The last two free
 * functions are the hooks the outcome policy finds by argument-dependent lookup.
 */
#include "toolkit/design/kvhardwareconfigclienterror.h"

#include <utility>

namespace velden::config_hw::client {

namespace detail {

const char *HardwareConfigClientErrc_category::name() const noexcept
{
    return "HardwareConfigClient";
}

std::string HardwareConfigClientErrc_category::message(int value) const
{
    static const char *const messages[] = {
        "Successful",
        "The tools directory was not found.",
        "The design file was not found.",
        "The design file already exists.",
        "Failed to read lock file.",
        "The design file was locked by another host.",
        "A lock file exists but no program appears to be using it. Remove the lock file and relaunch the program.",
        "Failed to initialize connection to tarnhold-server.",
        "zelquery failed",
        "Unable to locate 'tarnhold-server'. Verify that the tools path is correct.",
        "'tarnhold-server' failed to start.",
        "The file is open in another application with different library paths.",
    };
    // Casting to unsigned turns a negative value into a huge one, so one bound check rejects both
    // ends. For example, -1 and 12 (LockDeletionDeclined) both give "unknown error".
    const auto index = static_cast<unsigned>(value);
    if (index < sizeof(messages) / sizeof(messages[0]))
        return messages[index];
    return "unknown error";
}

std::error_condition HardwareConfigClientErrc_category::default_error_condition(int value) const noexcept
{
    // Codes 1 and 2 compare equal to errc::no_such_file_or_directory and code 3 to
    // errc::file_exists. Every other value matches only conditions of this category.
    switch (value) {
    case 1:
    case 2:
        return std::make_error_condition(std::errc::no_such_file_or_directory);
    case 3:
        return std::make_error_condition(std::errc::file_exists);
    default:
        return std::error_condition(value, *this);
    }
}

} // namespace detail

const std::error_category &hardwareConfigClientCategory()
{
    // The function-local static is built once, even with several threads. Every code must refer to
    // this one object, because error categories compare by address.
    static const detail::HardwareConfigClientErrc_category category;
    return category;
}

std::error_code make_error_code(HardwareConfigClientErrc code)
{
    return std::error_code(static_cast<int>(code), hardwareConfigClientCategory());
}

HardwareConfigClientError::HardwareConfigClientError(HardwareConfigClientErrc code, std::string detail, std::string path)
    : code(make_error_code(code)), detail(std::move(detail)), path(std::move(path))
{
}

HardwareConfigClientError::HardwareConfigClientError(std::error_code code, std::string detail, std::string path)
    : code(code), detail(std::move(detail)), path(std::move(path))
{
}

HardwareConfigClientError::HardwareConfigClientError(std::error_code code) : code(code) {}

std::string errorText(const HardwareConfigClientError &error)
{
    std::string text = error.code.message();
    if (!error.detail.empty()) {
        text += ' ';
        text += error.detail;
    }
    return text;
}

void throwAsSystemError(const HardwareConfigClientError &error)
{
    throw std::system_error(error.code, errorText(error));
}

std::error_code make_error_code(const HardwareConfigClientError &error)
{
    return error.code;
}

void outcome_throw_as_system_error_with_payload(const HardwareConfigClientError &error)
{
    throwAsSystemError(error);
}

} // namespace velden::config_hw::client
