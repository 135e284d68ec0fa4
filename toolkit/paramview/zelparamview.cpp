/*
 * Holds one parameter as the views show it and decides whether it is an image placed full width or
 * outside the tree. Both checks go through hasImagePosition, which requires the image type and an
 * image part before looking at the position.
 */
#include "toolkit/paramview/zelparamview.h"

namespace velden::config_toolkit {

namespace {

// Registration runs during static initialization, so the type can travel in QVariant and queued
// connections before any view is built.
[[maybe_unused]] const int registeredParamViewType = qRegisterMetaType<ZelParamView>();

bool hasImagePosition(const ZelParamView &view, ZelParamImageView::Position position)
{
    // A non-image parameter that carries image info still answers false, and an image parameter
    // without image info answers false too.
    return view.paramType() == ZelParamViewType::IMAGE && view.imageInfo()
           && view.imageInfo()->position() == position;
}

} // namespace

ZelParamView::ZelParamView(QString id, QString displayName, QStringList groups, QString desc, QString value,
                           bool visible, bool editable, ZelParamViewType paramType, std::optional<bool> referenced,
                           std::optional<ZelParamRangeInfo> rangeInfo, std::optional<ZelParamChoiceInfo> choiceInfo,
                           std::optional<ZelCustomToolView> customToolInfo, std::optional<ZelParamDocInfo> docInfo,
                           std::optional<ZelParamImageView> imageInfo, QList<GotoLocation> gotoLocations)
    : m_id(std::move(id))
    , m_displayName(std::move(displayName))
    , m_groups(std::move(groups))
    , m_desc(std::move(desc))
    , m_value(std::move(value))
    , m_visible(visible)
    , m_editable(editable)
    , m_paramType(paramType)
    , m_referenced(referenced)
    , m_rangeInfo(std::move(rangeInfo))
    , m_choiceInfo(std::move(choiceInfo))
    , m_customToolInfo(std::move(customToolInfo))
    , m_docInfo(std::move(docInfo))
    , m_imageInfo(std::move(imageInfo))
    , m_gotoLocations(std::move(gotoLocations))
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
    // Optional parts compare as std::optional does: two empty parts are equal, and an empty part
    // never equals a filled one.
    return m_id == other.m_id && m_displayName == other.m_displayName && m_groups == other.m_groups
           && m_desc == other.m_desc && m_value == other.m_value && m_visible == other.m_visible
           && m_editable == other.m_editable && m_paramType == other.m_paramType
           && m_referenced == other.m_referenced && m_rangeInfo == other.m_rangeInfo
           && m_choiceInfo == other.m_choiceInfo && m_customToolInfo == other.m_customToolInfo
           && m_docInfo == other.m_docInfo;
}

} // namespace velden::config_toolkit
