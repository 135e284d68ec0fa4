#pragma once

#include <QString>

#include <map>
#include <string>

namespace velden::config_hw::rpcapi {
class ParamImageInfo;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

/// Where and how the picture of an image parameter is shown.
class ZelParamImageView
{
public:
    enum Position : int {
        InlineIndented = 0,  ///< the picture is the editor of the parameter's row
        InlineFullWidth = 1, ///< the editor spans the whole row
        Outset = 2,          ///< shown outside the tree; the row shows a link or nothing
    };

    /// The substitutions are converted from UTF-8 pair by pair.
    ZelParamImageView(int position, const QString &outsetLinkText, bool hideOutsetLink,
                      const std::map<std::string, std::string> &substitutions);
    ZelParamImageView(const ZelParamImageView &other) = default;
    ZelParamImageView &operator=(const ZelParamImageView &other) = default;
    virtual ~ZelParamImageView();

    Position position() const { return m_position; }
    QString outsetLinkText() const { return m_outsetLinkText; }
    bool hideOutsetLink() const { return m_hideOutsetLink; }
    const std::map<QString, QString> &substitutions() const { return m_substitutions; }

    /// Position and substitutions only.
    bool operator==(const ZelParamImageView &other) const;
    bool operator!=(const ZelParamImageView &other) const { return !(*this == other); }

private:
    Position m_position;
    QString m_outsetLinkText;
    bool m_hideOutsetLink;
    std::map<QString, QString> m_substitutions;
};

/// The back end's positions 1, 2, 3 become 0, 1, 2; any other value is logged and read as 0.
ZelParamImageView paramImageViewFromRpc(const velden::config_hw::rpcapi::ParamImageInfo &info);

} // namespace velden::config_toolkit
