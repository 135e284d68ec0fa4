#pragma once

#include "toolkit/windows/kvfilemanager.h"

#include <QString>

#include <set>

namespace velden::config_toolkit {

class IKvDcCatalog;
class KvDesignFileUserPrompts;

/// The design-file manager as the windows and the device modifiers see it.
class IZelDesignFileManager : public KvFileManager
{
    Q_OBJECT
public:
    using KvFileManager::KvFileManager;
    ~IZelDesignFileManager() override;

    /// The catalog of the open design's device-support libraries; null while no design is open.
    virtual IKvDcCatalog *deviceCatalog() const = 0;
    virtual KvDesignFileUserPrompts *userPrompts() const = 0;

signals:
    /// The back end reports these locations of the device as changed.
    void locationChanged(QString deviceId, std::set<QString> ids);
};

} // namespace velden::config_toolkit
