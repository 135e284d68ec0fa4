#pragma once

#include <QString>
#include <QStringList>

namespace velden::config_hw::rpcapi {
class RouteResources;
class RouteUpdate;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

/// The switches and wires of one analog route, in the order the editor or the back end gives them.
struct KvRouteResources
{
    QStringList switches;
    QStringList wires;
};

/// The back end's record of the same resources (UTF-8, order, duplicates and empty texts kept).
velden::config_hw::rpcapi::RouteResources routeResourcesToRpc(const KvRouteResources &resources);

/// An edit of one analog route: its id and the resources to lock for it.
class KvRouteUpdate
{
public:
    KvRouteUpdate(const QString &id, const KvRouteResources &locked);

    QString routeElementId() const { return m_id; }
    KvRouteResources locked() const { return m_locked; }

private:
    QString m_id;
    KvRouteResources m_locked;
};

/// The back end's route update: `id` stored as a default field, `locked` always present.
velden::config_hw::rpcapi::RouteUpdate toThriftRouteUpdate(const KvRouteUpdate &update);

} // namespace velden::config_toolkit
