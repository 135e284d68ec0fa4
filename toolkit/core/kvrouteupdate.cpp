/*
 * Converts the editor's route edit and resources into the Thrift-generated RPC types, each text as
 * a UTF-8 string; the __set_ calls also mark each field as set.
 */
#include "toolkit/core/kvrouteupdate.h"

#include "rpc/gen/configurator_types.h"

namespace velden::config_toolkit {

namespace rpc = velden::config_hw::rpcapi;

namespace {

std::vector<std::string> toUtf8List(const QStringList &texts)
{
    std::vector<std::string> result;
    // Reserving the final size avoids regrowth; toStdString encodes each text as UTF-8.
    result.reserve(static_cast<size_t>(texts.size()));
    for (const QString &text : texts)
        result.push_back(text.toStdString());
    return result;
}

} // namespace

rpc::RouteResources routeResourcesToRpc(const KvRouteResources &resources)
{
    rpc::RouteResources result;
    result.__set_switches(toUtf8List(resources.switches));
    result.__set_wires(toUtf8List(resources.wires));
    return result;
}

KvRouteUpdate::KvRouteUpdate(const QString &id, const KvRouteResources &locked)
    : m_id(id)
    , m_locked(locked)
{
}

rpc::RouteUpdate toThriftRouteUpdate(const KvRouteUpdate &update)
{
    rpc::RouteUpdate result;
    result.__set_id(update.routeElementId().toStdString());
    result.__set_locked(routeResourcesToRpc(update.locked()));
    return result;
}

} // namespace velden::config_toolkit
