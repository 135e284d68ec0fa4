#pragma once

// How a device asks its view chains; shared by the device's sources only.

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/devicedb/kvdatafileresult.h"
#include "toolkit/devicedb/kvlodraview.h"
#include "toolkit/devicedb/viewstudio/kvstudioview.h"

#include <optional>

namespace velden::config_toolkit::devicedb::deviceviews {

inline viewstudio::KvStudioView *nextOf(viewstudio::KvStudioView *view)
{
    return view->getNext();
}

inline viewlodra::KvLodraView *nextOf(viewlodra::KvLodraView *view)
{
    return view->getParentView();
}

/// Asks the views from the head on; the first that names the file decides the slot,
/// which keeps its starting value when none does.
template <typename View, typename T, typename Value, typename Make>
void askFirstNamingView(View *head, KvDataFileResult<T> (View::*getter)(), std::optional<KvResultOrError<Value>> &slot,
                        Make make)
{
    for (View *view = head; view; view = nextOf(view)) {
        const KvDataFileResult<T> answer = (view->*getter)();
        if (!answer.named)
            continue;
        if (answer.error.isError() || !answer.data)
            slot.emplace(answer.error);
        else
            slot.emplace(KvErrorInfo::success(), make(*answer.data));
        return;
    }
}

/// The one empty record of the type in the process, handed out where no view names
/// the data; never changed.
template <typename T>
const T &sharedEmptyRecord()
{
    static const T empty;
    return empty;
}

/// A lodra data answer: the failure that missing() makes without a lodra view;
/// otherwise the first view naming the file decides, and without one the answer is
/// success with the shared empty record. Kept in the cache.
template <typename T, typename Missing>
const KvResultOrError<const T *> &firstLodraRecord(viewlodra::KvLodraView *head,
                                                   std::optional<KvResultOrError<const T *>> &cache,
                                                   KvDataFileResult<T> (viewlodra::KvLodraView::*getter)(),
                                                   Missing missing)
{
    if (cache)
        return *cache;
    if (!head) {
        cache.emplace(missing());
        return *cache;
    }
    cache.emplace(KvErrorInfo::success(), &sharedEmptyRecord<T>());
    askFirstNamingView(head, getter, cache, [](const T &record) { return &record; });
    return *cache;
}

/// The same over the studio views, which have no missing case.
template <typename T>
const KvResultOrError<const T *> &firstStudioRecord(viewstudio::KvStudioView *head,
                                                    std::optional<KvResultOrError<const T *>> &cache,
                                                    KvDataFileResult<T> (viewstudio::KvStudioView::*getter)())
{
    if (cache)
        return *cache;
    cache.emplace(KvErrorInfo::success(), &sharedEmptyRecord<T>());
    askFirstNamingView(head, getter, cache, [](const T &record) { return &record; });
    return *cache;
}

/// The setting of the first studio view that states it (an empty text or list counts),
/// else the fallback; kept in the cache.
template <typename T>
const T &firstStatedSetting(viewstudio::KvStudioView *head, std::optional<T> &cache,
                            const std::optional<T> &(viewstudio::KvStudioView::*setting)(), const T &fallback)
{
    if (cache)
        return *cache;
    for (viewstudio::KvStudioView *view = head; view; view = view->getNext()) {
        if (const std::optional<T> &stated = (view->*setting)()) {
            cache = *stated;
            return *cache;
        }
    }
    cache = fallback;
    return *cache;
}

} // namespace velden::config_toolkit::devicedb::deviceviews
