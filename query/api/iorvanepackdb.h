#pragma once

#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class OrvanePack;

/// The packs database of the query environment.
class IOrvanePackDb
{
public:
    virtual ~IOrvanePackDb() = default;

    /// The first usable pack whose feature id equals the text exactly; empty when none.
    virtual std::shared_ptr<OrvanePack> findPackByFeatureId(const QString &featureId) const = 0;
};

} // namespace tessaly::zel::zelqueryapi
