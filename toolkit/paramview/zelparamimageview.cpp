/*
 * Builds the image part of a parameter from the back end's data, converting every string from
 * UTF-8 into QString and mapping the back end's position values onto ZelParamImageView positions.
 */
#include "toolkit/paramview/zelparamimageview.h"

#include "rpc/gen/configurator_types.h"
#include "toolkit/core/logcategories.h"

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

// The int is cast to Position unchecked, so callers pass one of the three enumerator values.
ZelParamImageView::ZelParamImageView(int position, const QString &outsetLinkText, bool hideOutsetLink,
                                     const std::map<std::string, std::string> &substitutions)
    : m_position(static_cast<Position>(position))
    , m_outsetLinkText(outsetLinkText)
    , m_hideOutsetLink(hideOutsetLink)
{
    for (const auto &[key, value] : substitutions)
        m_substitutions.emplace(QString::fromStdString(key), QString::fromStdString(value));
}

ZelParamImageView::~ZelParamImageView() = default;

bool ZelParamImageView::operator==(const ZelParamImageView &other) const
{
    return m_position == other.m_position && m_substitutions == other.m_substitutions;
}

ZelParamImageView paramImageViewFromRpc(const rpc::ParamImageInfo &info)
{
    // InlineIndented is the fallback for values outside the switch; OUTSET, for example, becomes
    // Outset with value 2.
    int position = ZelParamImageView::InlineIndented;
    switch (info.position) {
    case rpc::ImagePosition::INLINE_INDENTED:
        position = ZelParamImageView::InlineIndented;
        break;
    case rpc::ImagePosition::INLINE_FULL_WIDTH:
        position = ZelParamImageView::InlineFullWidth;
        break;
    case rpc::ImagePosition::OUTSET:
        position = ZelParamImageView::Outset;
        break;
    // An unknown value is logged with its number and leaves the fallback in place.
    default:
        qCWarning(lcLocal) << "Unexpected parameter image position value" << int(info.position);
        break;
    }
    return ZelParamImageView(position, QString::fromStdString(info.outsetLinkText), info.hideOutsetLink,
                             info.substitutions);
}

} // namespace velden::config_toolkit
