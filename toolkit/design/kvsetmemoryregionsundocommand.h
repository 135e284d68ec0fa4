#pragma once

#include "toolkit/design/kvdesignfileundocommand.h"
#include "toolkit/design/zelmemoryregion.h"

#include <QList>

namespace velden::config_toolkit {

/// Replaces the memory regions of a device; the command has no undo text.
class KvSetMemoryRegionsUndoCommand : public KvDesignFileUndoCommand
{
public:
    KvSetMemoryRegionsUndoCommand(KvDesignFileManager *manager, const QString &deviceId,
                                  std::unique_ptr<KvLocation> location, QList<ZelMemoryRegion> regions);
    ~KvSetMemoryRegionsUndoCommand() override;

    void applyChange() override;
    KvErrorInfo setMemoryRegions();

private:
    QString m_deviceId;
    QList<ZelMemoryRegion> m_regions;
};

} // namespace velden::config_toolkit
