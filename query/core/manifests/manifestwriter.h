#pragma once

#include "query/api/imanifestwriter.h"

#include <QByteArray>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class ISettings;

/// Writes the manifest set of local content from a manifest database, in the formats the
/// manifest readers read. In mode 3 (the local content storage) every version also records its
/// origin in a "source" element.
class ManifestWriter : public IManifestWriter
{
public:
    ManifestWriter() = default;
    explicit ManifestWriter(int operatingMode) : m_operatingMode(operatingMode) {}

    void writeManifests(const std::shared_ptr<ManifestDb> &database, const QList<CapabilityDefinition> &extraDefinitions,
                        const QDir &directory, QueryAPIErrorList &errors) override;

    int operatingMode() const { return m_operatingMode; }

    // The documents of the set, each whole.
    QByteArray appManifest(const ManifestDb &database) const;
    QByteArray boardManifest(const ManifestDb &database) const;
    QByteArray middlewareManifest(const ManifestDb &database) const;
    static QByteArray dependencyManifest(const ManifestDb &database);
    static QByteArray capabilitiesFile(const ManifestDb &database, const QList<CapabilityDefinition> &extraDefinitions);
    /// The fixed super-manifest naming the other five files by relative URIs.
    static QByteArray superManifest();

private:
    int m_operatingMode = 1;
};

/// The "information_level" setting as a number: "low" 0, "high" 2 (any case), anything else 1.
int informationLevel(const std::shared_ptr<ISettings> &settings);

} // namespace tessaly::zel::zelqueryapi
