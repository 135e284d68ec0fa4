#pragma once

#include <string>

namespace velden::config_hw::server {

// Checks of texts that arrive from clients or files before the server stores
// them in a design, so that every stored text can be written back as XML and
// read again unchanged.

/// Empty when the text is valid UTF-8 without control characters and at most
/// 1024 bytes long, otherwise why it is not.
std::string checkText(const std::string &text);

/// Whether the text is a C identifier of at most 64 characters (aliases, instance names).
bool isIdentifier(const std::string &text);

/// Whether the text can name a device model file: letters, digits, '.', '_'
/// and '-', at most 64 characters, and not "." or "..".
bool isPartNumber(const std::string &text);

} // namespace velden::config_hw::server
