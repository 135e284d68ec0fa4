#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/paramview/zelparamview.h"

#include <QList>

#include <vector>

namespace velden::config_hw::rpcapi {
class Param;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

/// The view of one back-end parameter. A type the views do not know (including the mux arm)
/// gives the error "Unknown parameter type." and no view.
KvResultOrError<ZelParamView> paramViewFromRpc(const velden::config_hw::rpcapi::Param &param);

/// The views of the parameters in their order; the first unknown type fails the whole list.
KvResultOrError<QList<ZelParamView>> paramViewsFromRpc(const std::vector<velden::config_hw::rpcapi::Param> &params);

/// As paramViewsFromRpc, taking the view of an already converted record instead of converting
/// again where a record gives the same view as the next one of known (whose views are
/// knownViews, in the same order): a list that repeats a part of another converts only the rest.
/// A record of the known one's id and type that gives another view uses that known record up;
/// when only the value differs, its view is the known one with the record's value.
KvResultOrError<QList<ZelParamView>> paramViewsFromRpc(const std::vector<velden::config_hw::rpcapi::Param> &params,
                                                       const std::vector<velden::config_hw::rpcapi::Param> &known,
                                                       const QList<ZelParamView> &knownViews);

} // namespace velden::config_toolkit
