/*
 * Builds the view-side choice entries from back-end RPC entries or from plain values. It maps the
 * RPC guidance enum to the small integer the views use. It also registers the type and its list
 * with the meta-type system.
 */
#include "toolkit/core/zelparamchoiceentryview.h"

#include "rpc/gen/configurator_types.h"

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

namespace {

// An unset guidance, or a value not listed, gives 0; for example, CONSTRAINED gives 3.
int guidanceFromRpc(const rpc::ParamChoiceEntry &entry)
{
    if (!entry.__isset.guidance)
        return 0;
    switch (entry.guidance) {
    case rpc::ChoiceGuidance::PREFERRED:
        return 1;
    case rpc::ChoiceGuidance::VALID:
        return 2;
    case rpc::ChoiceGuidance::CONSTRAINED:
        return 3;
    default:
        return 0;
    }
}

// Known by name to the meta-type system, so entries can travel in QVariant values.
[[maybe_unused]] const int registeredEntryType = qRegisterMetaType<ZelParamChoiceEntryView>();
[[maybe_unused]] const int registeredEntryListType = qRegisterMetaType<QList<ZelParamChoiceEntryView>>();

} // namespace

// Entries from the back end always start enabled. The device id and location id come from the
// entry's location record.
ZelParamChoiceEntryView::ZelParamChoiceEntryView(const rpc::ParamChoiceEntry &entry)
    : m_id(QString::fromStdString(entry.id))
    , m_displayName(QString::fromStdString(entry.displayName))
    , m_enabled(true)
    , m_guidance(guidanceFromRpc(entry))
    , m_deviceId(QString::fromStdString(entry.location.deviceId))
    , m_locationId(QString::fromStdString(entry.location.id))
{
}

ZelParamChoiceEntryView::ZelParamChoiceEntryView(const QString &id, const QString &displayName,
                                                 bool enabled, int guidance, const QString &deviceId,
                                                 const QString &locationId)
    : m_id(id)
    , m_displayName(displayName)
    , m_enabled(enabled)
    , m_guidance(guidance)
    , m_deviceId(deviceId)
    , m_locationId(locationId)
{
}

// All other fields stay as they are, so a disabled entry and its copy differ under operator== only
// in the enabled flag.
ZelParamChoiceEntryView ZelParamChoiceEntryView::enabledCopy() const
{
    ZelParamChoiceEntryView copy(*this);
    copy.m_enabled = true;
    return copy;
}

// Compares all six fields, so entries with the same id but other display text, guidance or
// location are unequal.
bool ZelParamChoiceEntryView::operator==(const ZelParamChoiceEntryView &other) const
{
    return m_id == other.m_id && m_displayName == other.m_displayName && m_enabled == other.m_enabled
           && m_guidance == other.m_guidance && m_deviceId == other.m_deviceId
           && m_locationId == other.m_locationId;
}

} // namespace velden::config_toolkit
