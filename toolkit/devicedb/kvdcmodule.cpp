/*
 * Implements the module part over its head module view. Availability, deprecation and the
 * alternative come from the part-parameter rules applied to the view's parameters. Those
 * parameters and the components are each copied from the view once, on first use.
 */
#include "toolkit/devicedb/kvdcmodule.h"

#include "toolkit/devicedb/kvmoduleview.h"

#include <utility>

namespace velden::config_toolkit::devicedb {

KvDcModule::KvDcModule(QString partId, QDir partFolder, viewmodule::KvModuleView *headView)
    : KvDcPart(std::move(partId), std::move(partFolder)), view(headView)
{
}

KvDcModule::~KvDcModule() = default;

bool KvDcModule::isAvailable() const
{
    // Without a view the parameter map is empty, so such a module also counts as deprecated.
    return view && partIsOffered(getParameters());
}

bool KvDcModule::isDeprecated() const
{
    return partIsDeprecated(getParameters());
}

QString KvDcModule::getNextBestAlternative() const
{
    return partNextBestAlternative(getParameters());
}

std::vector<viewmodule::KvModuleComponent> KvDcModule::getComponents() const
{
    // A null view caches an empty list, and every call returns a copy of the cached one.
    if (!components)
        components = view ? view->getComponents() : std::vector<viewmodule::KvModuleComponent>();
    return *components;
}

const KvPartParameterMap &KvDcModule::getParameters() const
{
    if (!parameters) {
        // The map is emplaced before it is filled, so a null view still leaves an empty, cached
        // map.
        parameters.emplace();
        if (view) {
            // Of names equal but for case, the first in the view's order keeps its value.
            for (const auto &[name, value] : view->getParameters())
                parameters->parameters.emplace(name, value);
        }
    }
    return parameters->parameters;
}

} // namespace velden::config_toolkit::devicedb
