#pragma once

#include "query/api/capabilitydefinition.h"

#include <QDir>
#include <QList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class ManifestDb;
class QueryAPIErrorList;

/// The writer of local super-manifests and manifests, as the environment hands it out.
class IManifestWriter
{
public:
    virtual ~IManifestWriter() = default;

    /// Writes the application, board, middleware and dependency manifests, the capabilities file
    /// (the database's definitions, then the extra ones, the first of each token) and the
    /// super-manifest listing them into the existing directory. Each file that cannot be written
    /// adds one error naming it; the others are written all the same.
    virtual void writeManifests(const std::shared_ptr<ManifestDb> &database,
                                const QList<CapabilityDefinition> &extraDefinitions, const QDir &directory,
                                QueryAPIErrorList &errors) = 0;
};

} // namespace tessaly::zel::zelqueryapi
