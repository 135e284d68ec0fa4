#pragma once

#include "query/api/version.h"

#include <QDir>
#include <QJsonObject>

namespace tessaly::zel::zelqueryapi {

/// What an asset folder on disk says about itself: the folder, the asset's version and the
/// top-level members of its "props.json".
class Instance
{
public:
    Instance() = default;
    Instance(const Instance &) = default;
    Instance &operator=(const Instance &) = default;
    virtual ~Instance() = default;

    /// Copies folder, version and properties (the properties shared).
    virtual void copyFrom(const Instance &other);

    const QDir &instanceDirectory() const { return m_directory; }
    const Version &instanceVersion() const { return m_version; }
    const QJsonObject &properties() const { return m_properties; }

protected:
    QDir m_directory{QString()};
    Version m_version;
    QJsonObject m_properties;
};

} // namespace tessaly::zel::zelqueryapi
