/*
 * Converts the back end's location records into KvLocationInfo values. locationsFromRpc walks the
 * list in order and hands each record both the previous raw record and that record's converted
 * result. Display path, category and type texts equal to the previous record's are then taken from
 * the converted value instead of being converted again. The single-record constructor passes no
 * predecessor and converts everything.
 */
#include "toolkit/design/kvlocationinfo.h"

#include "rpc/gen/configurator_types.h"

#include <utility>

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

namespace {

int displayModeFromRpc(const rpc::LocationInfo &location)
{
    // An unset field, or a value other than the two known modes, maps to 0, which means unknown.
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

// The text of the field, shared with the previous record's where it repeats it.
template <typename Converted>
QString textOf(const rpc::LocationInfo &location, std::string rpc::LocationInfo::*field,
               const rpc::LocationInfo *previousRecord, const KvLocationInfo *previous, Converted converted)
{
    const std::string &value = location.*field;
    // previous is non-null only together with previousRecord, so the dereference is guarded. The
    // texts are compared as raw bytes before any conversion.
    return previous && previousRecord->*field == value ? (previous->*converted)() : QString::fromStdString(value);
}

} // namespace

std::vector<KvLocationInfo> locationsFromRpc(const std::vector<rpc::LocationInfo> &locations)
{
    std::vector<KvLocationInfo> result;
    result.reserve(locations.size());
    const rpc::LocationInfo *previousRecord = nullptr;
    for (const rpc::LocationInfo &location : locations) {
        // result.back() is the conversion of previousRecord, pushed in the previous pass. It is
        // read only while the new element's constructor runs, which happens before push_back.
        const KvLocationInfo *previous = previousRecord ? &result.back() : nullptr;
        result.push_back(KvLocationInfo(location, previousRecord, previous));
        // previousRecord points into the input vector, which outlives the loop.
        previousRecord = &location;
    }
    return result;
}

KvLocationInfo::KvLocationInfo(const rpc::LocationInfo &location)
    : KvLocationInfo(location, nullptr, nullptr)
{
}

KvLocationInfo::KvLocationInfo(const rpc::LocationInfo &location, const rpc::LocationInfo *previousRecord,
                               const KvLocationInfo *previous)
    : m_id(QString::fromStdString(location.id))
    , m_displayName(QString::fromStdString(location.displayName))
    , m_displayPath(textOf(location, &rpc::LocationInfo::displayPath, previousRecord, previous,
                           &KvLocationInfo::displayPath))
    , m_categoryName(textOf(location, &rpc::LocationInfo::categoryName, previousRecord, previous,
                            &KvLocationInfo::categoryName))
    , m_displayMode(displayModeFromRpc(location))
    , m_idx(location.idx)
    , m_maxIdx(location.maxIdx)
    , m_type(textOf(location, &rpc::LocationInfo::type, previousRecord, previous, &KvLocationInfo::type))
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
