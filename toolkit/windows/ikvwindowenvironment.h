#pragma once

#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/core/kverrorinfo.h"

#include <QString>

#include <functional>

class QMenu;
class QStatusBar;

namespace velden::config_toolkit {

/// What the design-file window asks of the suite environment; the environment adapter
/// implements it and registers it with setWindowEnvironment.
class IKvWindowEnvironment
{
public:
    virtual ~IKvWindowEnvironment();

    /// Stores the design's folder in the application environment.
    virtual void appSetDesignFolder(const QString &fileName) = 0;
    /// Adds the suite's settings entries to the menu, when the environment has any.
    virtual void addSettingsMenu(QMenu *menu, QStatusBar *statusBar, std::function<bool()> canChange,
                                 std::function<bool()> confirmChange, std::function<void()> changed,
                                 bool flag) = 0;
    /// The device-support libraries of the design file's folder, or why there are none.
    virtual KvResultOrError<KvDeviceLibraries> appLoadLibraryInfo(const QString &fileName);
};

/// Registers the environment (not owned; null removes it). GUI thread only.
void setWindowEnvironment(IKvWindowEnvironment *environment);
/// The registered environment; one that does nothing when none is registered.
IKvWindowEnvironment &windowEnvironment();

} // namespace velden::config_toolkit
