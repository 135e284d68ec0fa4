/*
 * Keeps one BspInstanceFactory in a function-local static std::function and forwards
 * createBspInstance to it; a missing factory is an error, not an empty result.
 */
#include "query/api/bspinstancefactory.h"

#include "query/api/queryapierrorlist.h"

#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

namespace {
BspInstanceFactory &installedFactory()
{
    static BspInstanceFactory factory;
    return factory;
}
} // namespace

void setBspInstanceFactory(BspInstanceFactory factory)
{
    installedFactory() = std::move(factory);
}

bool hasBspInstanceFactory()
{
    return static_cast<bool>(installedFactory());
}

std::shared_ptr<BspInstance> createBspInstance(QueryAPIErrorList &errors, const QDir &directory)
{
    const BspInstanceFactory &factory = installedFactory();
    // An empty std::function tests false, and calling it would throw std::bad_function_call, so a
    // descriptive error is thrown first.
    if (!factory)
        throw std::runtime_error("BSP instances are not available: no factory is installed");
    return factory(errors, directory);
}

} // namespace tessaly::zel::zelqueryapi
