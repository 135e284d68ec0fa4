#pragma once

#include "toolkit/windows/ikvdesignfilewindowmanager.h"

#include <QString>

#include <set>

namespace velden::config_toolkit {

class KvDesignFileUserPrompts;

/// The design-file manager as the windows and the device modifiers see it.
class IZelDesignFileManager : public IKvDesignFileWindowManager
{
    Q_OBJECT
public:
    using IKvDesignFileWindowManager::IKvDesignFileWindowManager;
    ~IZelDesignFileManager() override;

    virtual KvDesignFileUserPrompts *userPrompts() const = 0;

signals:
    /// The back end reports these locations of the device as changed.
    void locationChanged(QString deviceId, std::set<QString> ids);
};

} // namespace velden::config_toolkit
