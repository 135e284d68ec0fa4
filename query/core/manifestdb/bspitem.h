/*
 * Declares the board version type. It provides capabilities through one CapabilitiesProvider that
 * serves both V1 and V2, and returns shared empty consumers for its requirements. It also carries
 * board data copied from its group and three default-location values, of which the effective one
 * is derived from the other two. The shared empty consumer and provider for kinds lacking a role
 * are declared here too.
 */
#pragma once

#include "query/core/manifestdb/capabilities.h"
#include "query/core/manifestdb/manifestitem.h"

#include <QPair>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class BspGroup;

/// A version of a board support package.
class BspItem : public ManifestItem
{
public:
    BspItem(const std::shared_ptr<BspGroup> &group, QString versionNum, const QString &commit, QString prefix,
            QString versionDescription, QList<int> flowVersions, Version toolsMinVersion, Version toolsMaxVersion,
            QString providedCapabilitiesText, QUrl manifestUrl, bool notForLocking, int groupDefaultLocation,
            int versionDefaultLocation, int precedence, ManifestOrigin origin);

    bool isBsp() const override { return true; }
    const Capabilities &providedCapabilities() const override { return m_provided; }
    // V2 returns the same provider as V1, because a board has no separate V2 provided text.
    const Capabilities &providedCapabilitiesV2() const override { return m_provided; }
    const Capabilities &requiredCapabilities() const override;
    const Capabilities &requiredCapabilitiesV2() const override;
    /// The provided line, also without tokens.
    QString capabilitiesText() const override { return m_provided.text(); }
    QString capabilitiesTextV2() const override { return m_provided.text(); }
    /// The version's kind when it is not 0, else the group's.
    int defaultLocation() const override { return m_effectiveDefaultLocation; }
    bool consumesCapabilities() const override { return false; }
    bool providesCapabilities() const override { return true; }
    // Generations come only from the provided capabilities, since a board requires none.
    QList<int> bspGenerations() const override { return m_provided.bspGenerations(); }

    /// The MCU and radio chip names.
    const QPair<QString, QString> &chips() const { return m_chips; }
    const QString &categoryText() const { return m_categoryText; }
    // The group's mergeItems uses this to fill an empty category from an incoming item with the
    // same commit.
    void setCategoryText(const QString &text) { m_categoryText = text; }
    const QUrl &documentationUrl() const { return m_documentationUrl; }
    const QString &summary() const { return m_summary; }
    int groupDefaultLocation() const { return m_groupDefaultLocation; }
    int versionDefaultLocation() const { return m_versionDefaultLocation; }
    // Sets both raw values and recomputes the effective one; changing them only through this keeps
    // defaultLocation consistent.
    void setDefaultLocations(int groupDefaultLocation, int versionDefaultLocation);

private:
    CapabilitiesProvider m_provided;
    QPair<QString, QString> m_chips;
    QString m_categoryText;
    QUrl m_documentationUrl;
    QString m_summary;
    int m_groupDefaultLocation = 0;
    int m_versionDefaultLocation = 0;
    // Derived by setDefaultLocations and never set on its own.
    int m_effectiveDefaultLocation = 0;
};

/// The shared consumer and provider without tokens, for kinds that lack a role.
const CapabilitiesConsumer &emptyCapabilitiesConsumer();
const CapabilitiesProvider &emptyCapabilitiesProvider();

} // namespace tessaly::zel::zelqueryapi
