// The data files of a device's views: memories, MPC data, woundings, product links,
// IP connectivity and custom data.

#include "toolkit/devicedb/kvdcdevice.h"

#include "toolkit/core/logcategories.h"
#include "toolkit/devicedb/kvdcdeviceviews.h"
#include "toolkit/devicedb/kvhwmemories.h"
#include "toolkit/devicedb/viewstudio/kvipconnectivity.h"
#include "toolkit/devicedb/viewstudio/kvproductlinks.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"
#include "toolkit/devicedb/viewstudio/kvwoundings.h"
#include "toolkit/devicedb/zeldevicememorydatabuilder.h"

#include <QCoreApplication>

namespace velden::config_toolkit::devicedb {

using viewlodra::KvLodraView;
using viewstudio::KvStudioView;
using deviceviews::askFirstNamingView;
using deviceviews::nextOf;

namespace {

// Messages are translated under the "KvDcDevice" context, so every message built in this file
// shares that class's translation context.
QString tr(const char *text)
{
    return QCoreApplication::translate("KvDcDevice", text);
}

} // namespace

const KvResultOrError<viewlodra::memory::ZelDeviceMemoryData> &KvDcDevice::getMemories() const
{
    // memories is a lazily filled cache. Once it holds a success or a failure, that answer is
    // returned and the views are not asked again.
    if (memories)
        return *memories;
    if (!lodraView) {
        // With no lodra view, the cached answer is the failure built by missingLodraSupport.
        memories.emplace(missingLodraSupport());
        return *memories;
    }
    // The cache is seeded with success and empty memory data. If no lodra view names a memories
    // file, that empty success stays, because askFirstNamingView overwrites the slot only when a
    // view names the file.
    memories.emplace(KvErrorInfo::success(), viewlodra::memory::ZelDeviceMemoryData());
    askFirstNamingView(lodraView, &KvLodraView::getMemories, memories,
                       [this](const viewlodra::memory::KvHwMemories &file) {
                           // The memory data is built from the naming view's file together with
                           // this device, so device details can shape the result.
                           return viewlodra::memory::buildDeviceMemoryData(file, *this);
                       });
    return *memories;
}

const KvResultOrError<viewlodra::memory::KvHwMpcs> &KvDcDevice::getMpcs() const
{
    if (mpcs)
        return *mpcs;
    // Unlike memories, the starting value is a failure naming the device id. A null lodraView
    // skips the view loop, and so does a chain where no view names an MPC file; both keep this
    // failure.
    mpcs.emplace(makeErrorInfo(tr("No MPC file for %1.").arg(getId())));
    askFirstNamingView(lodraView, &KvLodraView::getMpcs, mpcs,
                       [](const viewlodra::memory::KvHwMpcs &file) { return file; });
    return *mpcs;
}

const KvResultOrError<const viewstudio::KvUddWoundingResourceMap *> &KvDcDevice::getWoundings() const
{
    if (woundings)
        return *woundings;
    // The starting failure names the device folder. On success the result points into the naming
    // studio view's own record.
    woundings.emplace(makeErrorInfo(
        tr("No WoundingFile specified in studio view.xml file for '%1'.").arg(getFolder().absolutePath())));
    askFirstNamingView(studioView, &KvStudioView::getWoundings, woundings,
                       [](const viewstudio::KvUddWoundingResourceMap &file) { return &file; });
    return *woundings;
}

const KvResultOrError<const viewstudio::KvProductLinks *> &KvDcDevice::getProductLinks() const
{
    // No studio view naming the file gives success with the shared empty record. A view that names
    // it but fails to read it gives that view's error.
    return deviceviews::firstStudioRecord(studioView, productLinks, &KvStudioView::getProductLinks);
}

const KvResultOrError<const viewstudio::KvIpConnectivityMap *> &KvDcDevice::getIpConnectivity() const
{
    return deviceviews::firstStudioRecord(studioView, ipConnectivity, &KvStudioView::getIpConnectivity);
}

const KvCustomDataEntries &KvDcDevice::getCustomDataEntries() const
{
    // Entries and index are filled together by loadCustomData, so the first call to either getter
    // fills both.
    if (!customDataEntries)
        loadCustomData();
    return *customDataEntries;
}

const KvCustomDataIndex &KvDcDevice::getCustomDataIndex() const
{
    if (!customDataIndex)
        loadCustomData();
    return *customDataIndex;
}

namespace {

/// One side's store: each naming view's files read in list order, the views merged in
/// chain order, the earlier winning.
template <typename View>
KvCustomDataStore customDataOfChain(View *head)
{
    KvCustomDataStore side;
    for (View *view = head; view; view = nextOf(view)) {
        const std::optional<QStringList> &locations = view->getCustomDataLocations();
        // A view that states no locations is skipped. A stated empty list adds an empty store.
        if (!locations)
            continue;
        KvCustomDataStore files;
        for (const QString &path : *locations) {
            KvCustomDataStore file = loadCustomDataFile(path);
            // Each file is checked against the entries already collected from earlier files of the
            // same view, and any incompatibilities are logged before the merge.
            files.logIncompatibleEntries(file);
            files.merge(std::move(file));
        }
        // Each view's combined files are merged into the side after the stores of the views nearer
        // the head.
        side.merge(std::move(files));
    }
    return side;
}

} // namespace

void KvDcDevice::loadCustomData() const
{
    // Both caches are cleared first so that they always come from the same merged store.
    customDataEntries.reset();
    customDataIndex.reset();
    KvCustomDataStore lodra = customDataOfChain(lodraView);
    KvCustomDataStore studio = customDataOfChain(studioView);
    // Incompatibilities between the lodra side and the studio side are logged before the studio
    // store is merged into the lodra store.
    lodra.logIncompatibleEntries(studio);
    lodra.merge(std::move(studio));
    // The entries and index are moved out of the merged store; the local store is not used
    // afterwards.
    customDataEntries = std::move(lodra.entries);
    customDataIndex = std::move(lodra.index);
}

} // namespace velden::config_toolkit::devicedb
