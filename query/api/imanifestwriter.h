#pragma once

namespace tessaly::zel::zelqueryapi {

/// The writer of local super-manifests and manifests, as the environment hands it out.
class IManifestWriter
{
public:
    virtual ~IManifestWriter() = default;
};

} // namespace tessaly::zel::zelqueryapi
