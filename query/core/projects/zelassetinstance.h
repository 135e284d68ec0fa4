#pragma once

#include "query/api/assetinstance.h"
#include "query/core/projects/instance.h"

#include <memory>

namespace tessaly::zel::zelqueryapi {

class QueryAPIErrorList;
class ScanCache;

/// The instance of one asset folder of a project.
class ZelAssetInstance : public Instance, public AssetInstance
{
public:
    ZelAssetInstance() = default;

    /// The instance of the folder; empty when its "props.json" cannot be read. The folder's
    /// files come through the scan's cache when one is given.
    static std::shared_ptr<ZelAssetInstance> create(QueryAPIErrorList &errors, const QDir &directory,
                                                    ScanCache *cache = nullptr);

    /// Reads the folder: version from "version.xml", else "version.txt", else the "core" /
    /// "version" text of "props.json", and the top-level members of "props.json". False only
    /// when "props.json" exists and is unusable.
    bool readVersion(QueryAPIErrorList &errors, const QDir &directory, ScanCache *cache = nullptr);
    /// The version from "version.xml" (a failure is a warning) or "version.txt" (a failure is
    /// an error and false); true without either.
    bool readVersionFile(QueryAPIErrorList &errors, const QDir &directory);
    /// Adds the top-level members of "props.json" to the properties and, with readVersion,
    /// takes the "core" / "version" text as the version. True without the file; false with the
    /// error when it cannot be opened or parsed, is no object or holds an invalid version.
    bool readMiddlewareProperties(QueryAPIErrorList &errors, const QDir &directory, bool readVersion,
                                  ScanCache *cache = nullptr);

    // AssetInstance
    QDir directory() const override { return m_directory; }
    bool hasProperty(const QString &name) const override { return m_properties.contains(name); }
    QJsonValue property(const QString &name) const override { return m_properties.value(name); }
    Version version() const override { return m_version; }
};

/// Reads the bytes of the "props.json" at path into the properties (and the version, see
/// readMiddlewareProperties); the error message, empty when the document is usable.
QString readMiddlewarePropertyData(const QByteArray &data, const QString &path, bool readVersion,
                                   QJsonObject &properties, Version &version);

} // namespace tessaly::zel::zelqueryapi
