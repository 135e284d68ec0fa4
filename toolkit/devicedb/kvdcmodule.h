#pragma once

#include "toolkit/devicedb/kvdcpart.h"
#include "toolkit/devicedb/kvmoduleview.h"

#include <optional>
#include <vector>

namespace velden::config_toolkit::devicedb {

/// A module part: several devices behind pins of its own. Only its head module view
/// counts; components and parameters are read once and kept.
class KvDcModule : public KvDcPart
{
public:
    /// The head view may be null; it is not owned.
    KvDcModule(QString partId, QDir partFolder, viewmodule::KvModuleView *headView);
    ~KvDcModule() override;

    bool isAvailable() const override;
    bool isDeprecated() const override;
    QString getNextBestAlternative() const override;

    /// A copy of the head view's components, in document order.
    std::vector<viewmodule::KvModuleComponent> getComponents() const;
    const KvPartParameterMap &getParameters() const;

private:
    viewmodule::KvModuleView *view = nullptr;
    mutable std::optional<std::vector<viewmodule::KvModuleComponent>> components;
    mutable std::optional<KvPartParameters> parameters;
};

} // namespace velden::config_toolkit::devicedb
