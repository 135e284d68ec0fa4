/*
 * Declares the route-locking undo command. It keeps the device id and the whole KvRouteUpdate by
 * value, so every apply can resend exactly the same request.
 */
#pragma once

#include "toolkit/core/kvrouteupdate.h"
#include "toolkit/design/kvdesignfileundocommand.h"

namespace velden::config_toolkit {

/// Locks the resources of one analog route.
class KvRouteUndoCommand : public KvDesignFileUndoCommand
{
public:
    KvRouteUndoCommand(KvDesignFileManager *manager, const QString &deviceId, std::unique_ptr<KvLocation> location,
                       const KvRouteUpdate &update);
    ~KvRouteUndoCommand() override;

    void applyChange() override;
    // Performs the back-end call and reports the result it recorded.
    KvErrorInfo routeUpdate();

private:
    QString m_deviceId;
    KvRouteUpdate m_update;
};

} // namespace velden::config_toolkit
