#include "toolkit/paramview/zelparamview.h"

namespace velden::config_toolkit {

namespace {

[[maybe_unused]] const int registeredParamViewType = qRegisterMetaType<ZelParamView>();

bool hasImagePosition(const ZelParamView &view, ZelParamImageView::Position position)
{
    return view.paramType() == ZelParamViewType::IMAGE && view.imageInfo()
           && view.imageInfo()->position() == position;
}

} // namespace

ZelParamView::ZelParamView(const QString &id, const QString &displayName, const QStringList &groups,
                           const QString &desc, const QString &value, bool visible, bool editable,
                           ZelParamViewType paramType, const std::optional<bool> &referenced,
                           const std::optional<ZelParamRangeInfo> &rangeInfo,
                           const std::optional<ZelParamChoiceInfo> &choiceInfo,
                           const std::optional<ZelCustomToolView> &customToolInfo,
                           const std::optional<ZelParamDocInfo> &docInfo,
                           const std::optional<ZelParamImageView> &imageInfo,
                           const QList<GotoLocation> &gotoLocations)
    : m_id(id)
    , m_displayName(displayName)
    , m_groups(groups)
    , m_desc(desc)
    , m_value(value)
    , m_visible(visible)
    , m_editable(editable)
    , m_paramType(paramType)
    , m_referenced(referenced)
    , m_rangeInfo(rangeInfo)
    , m_choiceInfo(choiceInfo)
    , m_customToolInfo(customToolInfo)
    , m_docInfo(docInfo)
    , m_imageInfo(imageInfo)
    , m_gotoLocations(gotoLocations)
{
}

bool ZelParamView::isPosition1Image() const
{
    return hasImagePosition(*this, ZelParamImageView::InlineFullWidth);
}

bool ZelParamView::isOutsetImage() const
{
    return hasImagePosition(*this, ZelParamImageView::Outset);
}

bool ZelParamView::operator==(const ZelParamView &other) const
{
    return m_id == other.m_id && m_displayName == other.m_displayName && m_groups == other.m_groups
           && m_desc == other.m_desc && m_value == other.m_value && m_visible == other.m_visible
           && m_editable == other.m_editable && m_paramType == other.m_paramType
           && m_referenced == other.m_referenced && m_rangeInfo == other.m_rangeInfo
           && m_choiceInfo == other.m_choiceInfo && m_customToolInfo == other.m_customToolInfo
           && m_docInfo == other.m_docInfo;
}

} // namespace velden::config_toolkit
