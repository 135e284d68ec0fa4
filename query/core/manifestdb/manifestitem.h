#pragma once

#include "query/api/version.h"
#include "query/core/manifestdb/capabilitydefinition.h"
#include "query/api/manifestorigin.h"
#include "query/core/manifestdb/versionkey.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class Capabilities;
class ManifestGroup;

/// Default location kinds of an asset ("default_location").
enum DefaultLocationKind : int {
    NoDefaultLocation = 0,
    SharedLocation = 1,
    LocalLocation = 2,
};

/// One version of one downloadable asset as a manifest lists it: the fields of its version
/// element, a copy of its group's fields, and its capability tokens. The kinds are LibItem,
/// BspItem and AppItem. Items are shared between groups and never refer back to a group.
class ManifestItem
{
public:
    virtual ~ManifestItem();

    virtual bool isApp() const { return false; }
    virtual bool isBsp() const { return false; }
    virtual bool isLib() const { return false; }
    virtual const Capabilities &providedCapabilities() const = 0;
    virtual const Capabilities &providedCapabilitiesV2() const = 0;
    virtual const Capabilities &requiredCapabilities() const = 0;
    virtual const Capabilities &requiredCapabilitiesV2() const = 0;
    virtual QString capabilitiesText() const = 0;
    virtual QString capabilitiesTextV2() const = 0;
    /// The default location kind (DefaultLocationKind).
    virtual int defaultLocation() const { return SharedLocation; }
    virtual bool consumesCapabilities() const = 0;
    virtual bool providesCapabilities() const = 0;
    virtual QList<int> bspGenerations() const = 0;

    const QString &id() const { return m_id; }
    /// The group's display name when the item was built.
    const QString &name() const { return m_name; }
    /// The repository URL; pack resolution may point it at a pack's copy.
    const QUrl &url() const { return m_url; }
    void setUrl(const QUrl &url) { m_url = url; }
    const QString &description() const { return m_description; }
    const QString &versionNum() const { return m_versionNum; }
    const VersionKey &versionKey() const { return m_versionKey; }
    /// The commit text: the version name of the key.
    const QString &commit() const { return m_versionKey.name(); }
    const QString &prefix() const { return m_prefix; }
    bool notForLocking() const { return m_notForLocking; }
    const QString &versionDescription() const { return m_versionDescription; }
    const QList<int> &flowVersions() const { return m_flowVersions; }
    const Version &toolsMinVersion() const { return m_toolsMinVersion; }
    const Version &toolsMaxVersion() const { return m_toolsMaxVersion; }
    /// AvailabilityState of the item.
    int availability() const { return m_availability; }
    void setAvailability(int availability) { m_availability = availability; }
    const QString &groupRequiredCapabilitiesText() const { return m_groupRequiredCapabilitiesText; }
    const QString &groupProvidedCapabilitiesText() const { return m_groupProvidedCapabilitiesText; }
    const QString &requiredCapabilitiesText() const { return m_requiredCapabilitiesText; }
    const QString &providedCapabilitiesText() const { return m_providedCapabilitiesText; }
    /// Every invalid part of the item's capability texts, each once, in the order met.
    const QStringList &invalidCapabilityTokens() const { return m_invalidCapabilityTokens; }
    const QUrl &manifestUrl() const { return m_manifestUrl; }
    /// The installed pack that holds the version's content; set by pack resolution.
    const QString &packId() const { return m_packId; }
    void setPackId(const QString &packId) { m_packId = packId; }
    int precedence() const { return m_precedence; }
    const QList<CapabilityDefinition> &capabilityDefinitions() const { return m_capabilityDefinitions; }
    const ManifestOrigin &origin() const { return m_origin; }

    /// Both tools bounds inclusive; a bound not above 0.0 is no bound; false for an empty version.
    bool supportsToolsVersion(const Version &toolsVersion) const;
    /// The largest flow version, at least 1.
    int maxFlowVersion() const;
    bool supportsFlowVersion(int flowVersion) const;
    /// This item provides what the other requires (its V2 requirements when it has any).
    bool canProvideTo(const ManifestItem &other) const;
    /// canProvideTo in either direction.
    bool capabilitiesMatch(const ManifestItem &other) const;
    /// The first of this item's flow versions that the other supports decides by capabilitiesMatch.
    bool isCompatibleWith(const ManifestItem &other) const;
    QString repoName() const;
    /// repoName without a leading "TARGET_".
    QString bspName() const;

    /// The newest-first order of one asset's versions: the larger maximum flow version, then the
    /// greater version key.
    static bool isNewerThan(const std::shared_ptr<ManifestItem> &a, const std::shared_ptr<ManifestItem> &b);

protected:
    /// Empty texts and lists, all version parts absent, the unknown origin.
    ManifestItem();
    /// Reads the group's fields; throws "Invalid version" for a bad release or latest name.
    ManifestItem(const ManifestGroup *group, QString versionNum, const QString &commit, QString prefix,
                 QString versionDescription, QList<int> flowVersions, Version toolsMinVersion,
                 Version toolsMaxVersion, QString requiredCapabilitiesText, QString providedCapabilitiesText,
                 QUrl manifestUrl, bool notForLocking, int precedence, ManifestOrigin origin);

    /// Appends each text not yet among the invalid capability tokens.
    void addUniqueTexts(const QStringList &texts);

private:
    QString m_id;
    QString m_name;
    QUrl m_url;
    QString m_description;
    QString m_versionNum;
    VersionKey m_versionKey;
    QString m_prefix;
    bool m_notForLocking = false;
    QString m_versionDescription;
    QList<int> m_flowVersions;
    Version m_toolsMinVersion;
    Version m_toolsMaxVersion;
    int m_availability = 0;
    QString m_groupRequiredCapabilitiesText;
    QString m_groupProvidedCapabilitiesText;
    QString m_requiredCapabilitiesText;
    QString m_providedCapabilitiesText;
    QStringList m_invalidCapabilityTokens;
    QUrl m_manifestUrl;
    QString m_packId;
    int m_precedence = 0;
    QList<CapabilityDefinition> m_capabilityDefinitions;
    ManifestOrigin m_origin;
};

/// A copy of the list in newest-first order; items equal in that order keep their order.
QList<std::shared_ptr<ManifestItem>> sortNewestFirst(const QList<std::shared_ptr<ManifestItem>> &items);

} // namespace tessaly::zel::zelqueryapi
