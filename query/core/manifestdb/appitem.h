#pragma once

#include "query/core/manifestdb/capabilities.h"
#include "query/core/manifestdb/manifestitem.h"

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AppGroup;

/// A version of an application (a code example).
class AppItem : public ManifestItem
{
public:
    AppItem(const std::shared_ptr<AppGroup> &group, QString versionNum, const QString &commit,
            QString versionDescription, QList<int> flowVersions, Version toolsMinVersion, Version toolsMaxVersion,
            QString requiredCapabilitiesText, QString requiredCapabilitiesV2Text, QUrl manifestUrl, int precedence,
            ManifestOrigin origin);

    bool isApp() const override { return true; }
    const Capabilities &providedCapabilities() const override;
    const Capabilities &providedCapabilitiesV2() const override;
    const Capabilities &requiredCapabilities() const override { return m_required; }
    const Capabilities &requiredCapabilitiesV2() const override { return m_requiredV2; }
    /// The required line, also without tokens.
    QString capabilitiesText() const override { return m_required.text(); }
    QString capabilitiesTextV2() const override { return m_requiredV2.text(); }
    bool consumesCapabilities() const override { return true; }
    bool providesCapabilities() const override { return false; }
    QList<int> bspGenerations() const override;

    const QStringList &keywords() const { return m_keywords; }
    /// Appends each keyword of the list that the item does not hold, in list order.
    void addMissingKeywords(const QStringList &keywords);
    const QString &requiredCapabilitiesV2Text() const { return m_requiredCapabilitiesV2Text; }
    /// Some non-empty filter occurs, ignoring case, inside one of the keywords.
    bool matchesKeywords(const QStringList &filters) const;

private:
    CapabilitiesConsumer m_required;
    CapabilitiesConsumer m_requiredV2;
    QStringList m_keywords;
    QString m_requiredCapabilitiesV2Text;
};

/// Some non-empty filter occurs, ignoring case, inside one of the keywords.
bool keywordsMatch(const QStringList &keywords, const QStringList &filters);

} // namespace tessaly::zel::zelqueryapi
