#include "toolkit/design/kvlocationinfo.h"

#include "rpc/gen/configurator_types.h"

#include <utility>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

namespace {

int displayModeFromRpc(const rpc::LocationInfo &location)
{
    if (!location.__isset.displayMode)
        return 0;
    switch (location.displayMode) {
    case rpc::LocationDisplayMode::STATIC:
        return 1;
    case rpc::LocationDisplayMode::DYNAMIC:
        return 2;
    default:
        return 0;
    }
}

} // namespace

KvLocationInfo::KvLocationInfo(const rpc::LocationInfo &location)
    : m_id(QString::fromStdString(location.id))
    , m_displayName(QString::fromStdString(location.displayName))
    , m_displayPath(QString::fromStdString(location.displayPath))
    , m_categoryName(QString::fromStdString(location.categoryName))
    , m_displayMode(displayModeFromRpc(location))
    , m_idx(location.idx)
    , m_maxIdx(location.maxIdx)
    , m_type(QString::fromStdString(location.type))
{
}

KvLocationInfo::KvLocationInfo(QString id, QString displayName, std::vector<KvLocationInfo> children,
                               QString displayPath, int idx, int maxIdx, QString type, QString categoryName,
                               int displayMode)
    : m_id(std::move(id))
    , m_displayName(std::move(displayName))
    , m_children(std::move(children))
    , m_displayPath(std::move(displayPath))
    , m_categoryName(std::move(categoryName))
    , m_displayMode(displayMode)
    , m_idx(idx)
    , m_maxIdx(maxIdx)
    , m_type(std::move(type))
{
}

} // namespace velden::config_toolkit
