#pragma once

#include <QObject>
#include <QString>

#include <set>
#include <utility>

namespace velden::config_toolkit {

class IKvDcCatalog;
class KvDesignFileUserPrompts;
class KvDeviceInfo;

using KvLocationIdSet = std::set<QString>;
/// Pairs of location id and parameter id.
using KvParamIdSet = std::set<std::pair<QString, QString>>;

/// The queries and edits of one device's configuration, as the windows see them.
class IZelDesignFileDeviceModifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IZelDesignFileDeviceModifier() override;

    /// The device this modifier works on.
    virtual const KvDeviceInfo &device() const = 0;
    /// The manager's device catalog.
    virtual IKvDcCatalog *deviceCatalog() const = 0;
    /// The manager's user prompts.
    virtual KvDesignFileUserPrompts *userPrompts() const = 0;
    /// Drops the cached data of the locations the back end reports as changed and
    /// emits locationChanged(ids).
    virtual void handleChangedLocations(const KvLocationIdSet &ids) = 0;

signals:
    /// The back end reports these locations as changed; cached data of them is gone.
    void locationChanged(velden::config_toolkit::KvLocationIdSet ids);
    void paramValueChanged(velden::config_toolkit::KvParamIdSet paramIds);
};

} // namespace velden::config_toolkit
