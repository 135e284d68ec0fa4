// The hardware data files of a device's lodra views, its connections file and the
// single hardware settings of its studio views.

#include "toolkit/devicedb/kvdcdevice.h"

#include "toolkit/devicedb/kvdcdeviceviews.h"
#include "toolkit/devicedb/kvhwamuxbus.h"
#include "toolkit/devicedb/kvhwclocks.h"
#include "toolkit/devicedb/kvhwconnections.h"
#include "toolkit/devicedb/kvhwinterrupts.h"
#include "toolkit/devicedb/kvhwipblocks.h"
#include "toolkit/devicedb/kvhwpinpackage.h"
#include "toolkit/devicedb/kvhwpldarray.h"
#include "toolkit/devicedb/kvhwtriggers.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

namespace velden::config_toolkit::devicedb {

using deviceviews::firstLodraRecord;
using deviceviews::firstStatedSetting;
using viewlodra::KvLodraView;
using viewstudio::KvStudioView;

const KvResultOrError<const viewlodra::KvHwAmuxBus *> &KvDcDevice::getAmuxBus() const
{
    // Each lodra hardware getter fails with missingLodraSupport only when there is no lodra view.
    // The lambda builds that error only when the cache is empty and no view exists. When views
    // exist but none names the file, the answer is success with the shared empty record.
    return firstLodraRecord(lodraView, hardware.amuxBus, &KvLodraView::getAmuxBus,
                            [this] { return missingLodraSupport(); });
}

const KvResultOrError<const viewlodra::KvHwClocks *> &KvDcDevice::getClocks() const
{
    return firstLodraRecord(lodraView, hardware.clocks, &KvLodraView::getClocks,
                            [this] { return missingLodraSupport(); });
}

const KvResultOrError<const viewlodra::KvHwInterrupts *> &KvDcDevice::getInterrupts() const
{
    return firstLodraRecord(lodraView, hardware.interrupts, &KvLodraView::getInterrupts,
                            [this] { return missingLodraSupport(); });
}

const KvResultOrError<const viewlodra::KvHwPins *> &KvDcDevice::getPins() const
{
    // Pins also feed the package lookup: findNamedPackage and applyModuleEntryPackage both read
    // this cached answer.
    return firstLodraRecord(lodraView, hardware.pins, &KvLodraView::getPins, [this] { return missingLodraSupport(); });
}

const KvResultOrError<const viewlodra::KvHwTriggers *> &KvDcDevice::getTriggers() const
{
    return firstLodraRecord(lodraView, hardware.triggers, &KvLodraView::getTriggers,
                            [this] { return missingLodraSupport(); });
}

const KvResultOrError<const viewlodra::KvHwPldArray *> &KvDcDevice::getPldArray() const
{
    return firstLodraRecord(lodraView, hardware.pldArray, &KvLodraView::getPldArray,
                            [this] { return missingLodraSupport(); });
}

const KvResultOrError<const viewlodra::KvHwIpBlocks *> &KvDcDevice::getIpBlocks() const
{
    return firstLodraRecord(lodraView, hardware.ipBlocks, &KvLodraView::getIpBlocks,
                            [this] { return missingLodraSupport(); });
}

const KvResultOrError<const viewlodra::KvHwConnections *> &KvDcDevice::getConnections() const
{
    // Connections come from the studio chain, so a device without a lodra view gets no
    // missing-support failure here.
    return deviceviews::firstStudioRecord(studioView, hardware.connections, &KvStudioView::getConnections);
}

int KvDcDevice::getIomuxPerPin() const
{
    // 32 is used when no studio view states the value. This number also becomes the IOMUX
    // connection count in the default pad function types.
    return firstStatedSetting(studioView, hardware.iomuxPerPin, &KvStudioView::getIomuxPerPin, 32);
}

int KvDcDevice::getPadsPerPort() const
{
    return firstStatedSetting(studioView, hardware.padsPerPort, &KvStudioView::getPadsPerPort, 8);
}

int KvDcDevice::getPclkPerPeriGroup() const
{
    // -1 is the value returned when no studio view states a count.
    return firstStatedSetting(studioView, hardware.pclkPerPeriGroup, &KvStudioView::getPclkPerPeriGroup, -1);
}

const QString &KvDcDevice::getPinResourceType() const
{
    return firstStudioSetting(hardware.pinResourceType, &KvStudioView::getPinResourceType);
}

const QString &KvDcDevice::getPortResourceType() const
{
    return firstStudioSetting(hardware.portResourceType, &KvStudioView::getPortResourceType);
}

const QString &KvDcDevice::getPadFunctionIpBlock() const
{
    // When no studio view states the setting, the fallback is copied into the cache, and the
    // returned reference is always to the cache.
    static const QString fallback = QStringLiteral("iosys");
    return firstStatedSetting(studioView, hardware.padFunctionIpBlock, &KvStudioView::getPadFunctionIpBlock, fallback);
}

const QString &KvDcDevice::getTrigMuxConnectTemplate() const
{
    // The ${...} markers stay literally in the text. A studio view stating its own template
    // replaces the whole string.
    static const QString fallback =
        QStringLiteral("Kv_TrigMux_Connect(${KvMarkIn}, ${KvMarkOut}, false, ${KvMarkType});");
    return firstStatedSetting(studioView, hardware.trigMuxConnectTemplate, &KvStudioView::getTrigMuxConnectTemplate,
                              fallback);
}

const QString &KvDcDevice::getTrigMuxSelectTemplate() const
{
    static const QString fallback = QStringLiteral("Kv_TrigMux_Select(${KvMarkOut}, false, ${KvMarkType});");
    return firstStatedSetting(studioView, hardware.trigMuxSelectTemplate, &KvStudioView::getTrigMuxSelectTemplate,
                              fallback);
}

const QString &KvDcDevice::getCodeGenPrefix() const
{
    static const QString fallback = QStringLiteral("kvcfg");
    return firstStatedSetting(studioView, hardware.codeGenPrefix, &KvStudioView::getCodeGenPrefix, fallback);
}

const QStringList &KvDcDevice::getPresentation() const
{
    // A studio view stating an empty list still counts as stated, so it stops the search and hides
    // later views' lists.
    static const QStringList none;
    return firstStatedSetting(studioView, presentation, &KvStudioView::getPresentation, none);
}

const QString &KvDcDevice::getQspiFile() const
{
    if (qspiFile)
        return *qspiFile;
    // The cache is filled with an empty text first. Unlike firstStatedSetting, an empty file name
    // from a view does not stop the search. If every view gives an empty name, the empty text is
    // cached.
    qspiFile.emplace();
    for (KvStudioView *view = studioView; view && qspiFile->isEmpty(); view = view->getNext())
        *qspiFile = view->getQspiFile();
    return *qspiFile;
}

const KvToolIdMap &KvDcDevice::getToolIds() const
{
    if (toolIds)
        return *toolIds;
    // try_emplace keeps the types from the first view that lists an id. Later views only add ids
    // not seen before, so views nearer the head win.
    toolIds.emplace();
    for (KvStudioView *view = studioView; view; view = view->getNext()) {
        if (const std::optional<KvToolIdMap> &stated = view->getToolIds()) {
            for (const auto &[id, types] : *stated)
                toolIds->try_emplace(id, types);
        }
    }
    return *toolIds;
}

} // namespace velden::config_toolkit::devicedb
