#pragma once

#include "toolkit/core/logcategories.h"
#include "toolkit/design/izeldesignfilemanager.h"

#include <QLoggingCategory>

#include <exception>
#include <utility>

namespace velden::base_configurator {

/// Runs a query of the design-file manager; without a manager, or when the query throws,
/// the fallback answers (logged), so that no exception reaches the event loop.
template <typename T, typename Query>
T askManager(config_toolkit::IZelDesignFileManager *manager, T fallback, Query &&query)
{
    if (!manager)
        return fallback;
    try {
        return std::forward<Query>(query)(*manager);
    } catch (const std::exception &e) {
        qCWarning(lcDevelopment) << "design-file manager query failed:" << e.what();
    }
    return fallback;
}

} // namespace velden::base_configurator
