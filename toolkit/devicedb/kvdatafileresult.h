#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace velden::config_toolkit::devicedb {

/// A validated data file or view of at least this size is validated on a thread of its
/// own while it is read; a smaller one after the read, on the reader's thread.
constexpr qint64 kParallelValidationSize = 16 * 1024;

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

/// A data-file loader: the path and whether to validate it first.
template <typename T>
using KvDataFileLoader = std::function<KvResultOrError<std::shared_ptr<T>>(const QString &path, bool validate)>;

/// Sets present from the path and, when there is one, loads it and takes the loader's
/// error. The record on success, otherwise null.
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

/// One data file of a view: the record it owns and the answer, both kept after the first request.
template <typename T>
struct KvDataFileCache
{
    std::shared_ptr<T> record;
    std::optional<KvDataFileResult<T>> result;

    /// The kept answer, or the file of the path loaded once; the path is asked only then.
    template <typename PathOf>
    KvDataFileResult<T> get(PathOf pathOf, bool validate, const KvDataFileLoader<T> &loader)
    {
        if (result)
            return *result;
        // Stored first, so that a load is never started twice.
        result = KvDataFileResult<T>{};
        KvDataFileResult<T> answer;
        record = loadOptionalDataFile<T>(pathOf(), validate, loader, answer.named, answer.error);
        answer.data = record.get();
        result = answer;
        return answer;
    }
};

} // namespace velden::config_toolkit::devicedb
