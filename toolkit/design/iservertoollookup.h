#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velden::config_hw::client {

/// What the suite's tools database tells about one tool, as far as opening a
/// server connection needs it.
class IServerToolLookup
{
public:
    enum class Outcome {
        NoSuchTool,     ///< unknown to the database: the client searches itself
        NoProgram,      ///< known, but without a program of the tool's name
        Found,          ///< program holds the absolute path
    };
    struct Answer
    {
        Outcome outcome = Outcome::NoSuchTool;
        std::filesystem::path program;
    };

    /// The program whose id is the tool name.
    virtual Answer findToolProgram(const std::string &toolName) const = 0;
    virtual ~IServerToolLookup() = default;
};

} // namespace velden::config_hw::client
