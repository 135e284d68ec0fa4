#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velden::config_toolkit::devicedb {

/// The answer of a view's cached data-file getter, lodra and studio alike.
template <typename T>
struct KvDataFileResult
{
    /// The view names this data file.
    bool named = false;
    /// Success when the file is not named or loaded well, otherwise the loader's error.
    KvErrorInfo error = KvErrorInfo::success();
    /// The loaded record, owned by the view and valid while it lives; null when not
    /// named or not loaded.
    const T *data = nullptr;
};

/// The loader of one kind of data file: path and validation flag in, the file's
/// record or an error out.
template <typename T>
using KvDataFileLoader = std::function<KvResultOrError<std::shared_ptr<T>>(const QString &path, bool validate)>;

/// Sets present from the path and, when there is one, loads it and takes the
/// loader's error. The record on success, otherwise null.
template <typename T>
std::shared_ptr<T> loadOptionalDataFile(const std::optional<QString> &path, bool validate,
                                        const KvDataFileLoader<T> &loader, bool &present, KvErrorInfo &error)
{
    present = path.has_value();
    if (!path)
        return nullptr;
    KvResultOrError<std::shared_ptr<T>> result = loader(*path, validate);
    error = result.error();
    if (result.isError() || !result.hasValue())
        return nullptr;
    return std::move(result).value();
}

} // namespace velden::config_toolkit::devicedb
