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

} // namespace velden::config_toolkit::devicedb::deviceviews
