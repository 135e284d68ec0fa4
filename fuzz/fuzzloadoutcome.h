#pragma once

// The outcome of a data-file loader as one text, for fuzz targets that compare the
// results of two loads of the same bytes.

#include "toolkit/core/kverrorinfo.h"

#include <QString>

#include <cstdlib>
#include <memory>

namespace kvfuzz {

/// The loaded record's text, or the error; aborts when the result contradicts itself.
template <typename T, typename Text>
QString loadOutcome(const velden::config_toolkit::KvResultOrError<std::shared_ptr<T>> &result, Text text)
{
    if (result.hasValue() == result.error().isError())
        std::abort();
    if (!result.hasValue())
        return QStringLiteral("error %1: %2").arg(result.error().code()).arg(result.error().message());
    if (!result.value())
        std::abort();
    return text(*result.value());
}

} // namespace kvfuzz
