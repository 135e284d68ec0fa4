#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace velden::config_toolkit::devicedb::viewstudio {

class KvIpConnectivityMap;
struct KvIpConnectivity;
struct KvHwResourceCategoryTable;

/// One element of a virtual resource: names something in the device's IP
/// connectivity, or adds to it.
struct IKvResourceDefinition
{
    virtual ~IKvResourceDefinition() = default;

    /// Names something that the device data states; physical definitions lead a path.
    virtual bool isPhysical() const = 0;
    /// The definition's segment in resource names, resolved against the map; empty
    /// when the definition and the rest of its path take no part.
    virtual QString name(const KvIpConnectivityMap *map) const = 0;
    /// Success when the definition may be applied over the map read from the file.
    virtual KvErrorInfo validate(const KvIpConnectivityMap &source,
                                 const std::shared_ptr<KvIpConnectivity> &parent) const = 0;
    /// The record the definition stands for in the device's map, or null.
    virtual std::shared_ptr<KvIpConnectivity> findIpConnectivity(KvIpConnectivityMap &target,
                                                                 const std::shared_ptr<KvIpConnectivity> &parent) = 0;
    /// Makes the record in the device's map; the names and paths are those of the path's
    /// records so far, outermost first.
    virtual std::shared_ptr<KvIpConnectivity> createIpConnectivity(KvIpConnectivityMap &target,
                                                                   const std::shared_ptr<KvIpConnectivity> &parent,
                                                                   const std::vector<QString> &displayNames,
                                                                   const std::vector<QString> &displayPaths) = 0;
    /// Adds the categories of the path's names (up to and including this one); true
    /// when one was added.
    virtual bool addResourceCategories(const QStringList &pathNames, KvHwResourceCategoryTable &table) const = 0;
};

/// The definitions of one virtual resource, outermost first.
using KvResourceDefinitionPath = std::vector<std::shared_ptr<IKvResourceDefinition>>;

} // namespace velden::config_toolkit::devicedb::viewstudio
