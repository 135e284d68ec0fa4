/*
 * Adapts a shared query-layer asset instance to the core library's IKvAssetInstance interface,
 * passing directory and named-property reads straight through to it.
 */
#pragma once

#include "query/api/assetinstance.h"
#include "toolkit/core/ikvassetinstance.h"

#include <memory>

namespace velden::config_toolkit {

/// A query-layer asset instance as the core library sees it.
class KvQueryAssetInstance : public IKvAssetInstance
{
public:
    explicit KvQueryAssetInstance(std::shared_ptr<tessaly::zel::zelqueryapi::AssetInstance> instance)
        : m_instance(std::move(instance))
    {
    }

    QDir directory() const override { return m_instance->directory(); }
    QJsonValue property(const QString &name) const override { return m_instance->property(name); }

private:
    // Shared ownership keeps the wrapped instance alive for as long as this adapter lives.
    std::shared_ptr<tessaly::zel::zelqueryapi::AssetInstance> m_instance;
};

} // namespace velden::config_toolkit
