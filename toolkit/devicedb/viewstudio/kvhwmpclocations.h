#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvfitchiplocation.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace velden::config_toolkit::devicedb::viewstudio {

/// The MPC locations file of a studio view: the chip location of each memory
/// protection controller, by its id.
struct KvHwMpcLocations
{
    QHash<QString, fitter::fitlib::KvFitChipLocation> locations;

    /// The location stored under the id.
    std::optional<fitter::fitlib::KvFitChipLocation> getLocation(const QString &mpcId) const;
    /// An id whose location has the same text; which one when several do is not defined.
    std::optional<QString> getMpcId(const fitter::fitlib::KvFitChipLocation &location) const;
};

/// ":/dtd/kvmpclocations_v1.xsd".
const QString &mpcLocationsSchemaPath();

/// Loads an MPC locations file (plain or packed); validates it first when asked.
KvResultOrError<std::shared_ptr<KvHwMpcLocations>> loadMpcLocations(const QString &path, bool validate);

} // namespace velden::config_toolkit::devicedb::viewstudio
