#pragma once

#include <QString>

#include <utility>

namespace tessaly::zel::zelqueryapi {

/// An installed technology pack or early access pack.
class OrvanePack
{
public:
    OrvanePack(QString guid, QString featureId, QString title)
        : m_guid(std::move(guid)), m_featureId(std::move(featureId)), m_title(std::move(title))
    {
    }
    virtual ~OrvanePack() = default;

    const QString &guid() const { return m_guid; }
    const QString &featureId() const { return m_featureId; }
    const QString &title() const { return m_title; }

private:
    QString m_guid;
    QString m_featureId;
    QString m_title;
};

} // namespace tessaly::zel::zelqueryapi
