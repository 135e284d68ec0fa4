#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/notices/kvlocation.h"
#include "toolkit/notices/kvnotice.h"
#include "toolkit/windows/kvfilemanager.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace velden::config_toolkit {

class IKvDcCatalog;

/// The design-file manager as the design-file window sees it: the file protocol of
/// KvFileManager, the design's notices, devices and catalog, and the signals the
/// window follows.
class IKvDesignFileWindowManager : public KvFileManager
{
    Q_OBJECT
public:
    using KvFileManager::KvFileManager;
    ~IKvDesignFileWindowManager() override;

    /// The current notices of the open design; empty while none is open.
    virtual QList<KvNotice> notices() = 0;
    /// The program's log file, then the back end's when known.
    virtual QStringList logFiles() = 0;
    /// The MPN of every device of the open design, in the back end's order; empty when
    /// none is open or the devices cannot be read.
    virtual QStringList deviceMpns() = 0;
    /// Makes the design's devices those of the MPNs, as one undoable change.
    virtual KvErrorInfo applyDeviceList(std::unique_ptr<KvLocation> location, const QStringList &mpns) = 0;
    /// The catalog of the open design's device-support libraries; null while no design is open.
    virtual IKvDcCatalog *deviceCatalog() const = 0;

signals:
    /// The back end asks for a full rebuild of the views.
    void completeRefreshRequired();
    /// Undo and redo of design edits ask the window to show the resource concerned.
    bool gotoLocation(velden::config_toolkit::KvLocation *location, bool notifyUserOnFailure);
    /// Emitted once by every save, before the save returns.
    void saveFileAttempted(bool saveSucceeded, std::optional<QString> saveErrorMessage, bool codeGenAttempted,
                           std::optional<bool> codeGenSucceeded, std::optional<QString> codeGenErrorMessage);
};

} // namespace velden::config_toolkit
