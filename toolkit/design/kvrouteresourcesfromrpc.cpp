/*
 * Converts the back end's switch and wire name lists into a KvRouteResources. Each std::string is
 * decoded as UTF-8 into a QStringList, and the order is kept.
 */
#include "toolkit/design/kvrouteresourcesfromrpc.h"

#include "rpc/gen/configurator_types.h"

namespace velden::config_toolkit {

namespace {

QStringList fromUtf8List(const std::vector<std::string> &texts)
{
    QStringList result;
    result.reserve(qsizetype(texts.size()));
    for (const std::string &text : texts)
        result.append(QString::fromStdString(text));
    return result;
}

} // namespace

KvRouteResources routeResourcesFromRpc(const velden::config_hw::rpcapi::RouteResources &resources)
{
    return KvRouteResources{fromUtf8List(resources.switches), fromUtf8List(resources.wires)};
}

} // namespace velden::config_toolkit
