#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace velden::config_hw::server {

class KvDesign;
struct KvDevice;

/// The small C header the server generates from a design: one #define per
/// parameter of every enabled personality. Macro names are made from the
/// block's first alias (or instance name) and the parameter id; texts become
/// escaped C string literals, so no value can break out of its definition.
class KvCodeGenerator
{
public:
    /// The generated file's name, in the "GeneratedSource" folder of the output folder.
    static QString fileName();
    /// The generated file, relative to the output folder.
    static QString relativePath();
    /// The whole header; designName only appears in the leading comment.
    static QByteArray header(const KvDesign &design, const QString &designName);
    /// The preview of one location: a comment line and its definitions, or "" when it is not enabled.
    static std::string preview(const KvDevice &device, const std::string &locationId);

    /// The text as a C string literal.
    static std::string cString(const std::string &text);
};

} // namespace velden::config_hw::server
