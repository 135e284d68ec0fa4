/*
 * Each version of an asset copies its group's fields when it is built, so later changes to the
 * group do not reach existing items. Its tools bounds and flow versions decide which tools and
 * flows it supports. Capability matching decides whether two items fit together, and isNewerThan
 * with sortNewestFirst orders the versions of one asset.
 */
#include "query/core/manifestdb/manifestitem.h"

#include "query/core/manifestdb/capabilities.h"
#include "query/core/manifestdb/manifestgroup.h"
#include "query/core/pathhelpers.h"

#include <algorithm>

namespace tessaly::zel::zelqueryapi {

namespace {

/// A bound is present when its major part is and it is above 0.0.
bool isBound(const Version &bound)
{
    // A bound of 0.0 or below, or one whose major part is absent, imposes no limit.
    return bound.major() >= 0 && bound.compare(Version(0, 0)) > 0;
}

} // namespace

ManifestItem::ManifestItem() = default;

ManifestItem::ManifestItem(const ManifestGroup *group, QString versionNum, const QString &commit, QString prefix,
                           QString versionDescription, QList<int> flowVersions, Version toolsMinVersion,
                           Version toolsMaxVersion, QString requiredCapabilitiesText,
                           QString providedCapabilitiesText, QUrl manifestUrl, bool notForLocking, int precedence,
                           ManifestOrigin origin)
    : m_versionNum(std::move(versionNum)),
      m_versionKey(commit),
      m_prefix(std::move(prefix)),
      m_notForLocking(notForLocking),
      m_versionDescription(std::move(versionDescription)),
      m_flowVersions(std::move(flowVersions)),
      m_toolsMinVersion(toolsMinVersion),
      m_toolsMaxVersion(toolsMaxVersion),
      m_requiredCapabilitiesText(std::move(requiredCapabilitiesText)),
      m_providedCapabilitiesText(std::move(providedCapabilitiesText)),
      m_manifestUrl(std::move(manifestUrl)),
      m_precedence(precedence),
      m_origin(std::move(origin))
{
    // Without a group, the id, name, URL, description and the group's capability fields stay
    // empty.
    if (!group)
        return;
    m_id = group->id();
    m_name = group->displayName();
    m_url = group->uri();
    m_description = group->description();
    m_availability = group->availability();
    m_groupRequiredCapabilitiesText = group->requiredCapabilitiesText();
    m_groupProvidedCapabilitiesText = group->providedCapabilitiesText();
    m_capabilityDefinitions = group->capabilityDefinitions();
}

ManifestItem::~ManifestItem() = default;

void ManifestItem::addUniqueTexts(const QStringList &texts)
{
    for (const QString &text : texts) {
        if (!m_invalidCapabilityTokens.contains(text))
            m_invalidCapabilityTokens.append(text);
    }
}

// For example, with min 2.0 and max 3.1: 1.9 fails, 3.1 passes and 3.2 fails. Without a max, any
// version at or above the min passes.
bool ManifestItem::supportsToolsVersion(const Version &toolsVersion) const
{
    if (toolsVersion.major() < 0)
        return false;
    if (isBound(m_toolsMinVersion) && toolsVersion.compare(m_toolsMinVersion) < 0)
        return false;
    if (!isBound(m_toolsMaxVersion))
        return true;
    return toolsVersion.compare(m_toolsMaxVersion) <= 0;
}

int ManifestItem::maxFlowVersion() const
{
    // Starting at 1 makes an empty list, or one holding only values below 1, give 1.
    int result = 1;
    for (int flow : m_flowVersions)
        result = std::max(result, flow);
    return result;
}

bool ManifestItem::supportsFlowVersion(int flowVersion) const
{
    return m_flowVersions.contains(flowVersion);
}

bool ManifestItem::canProvideTo(const ManifestItem &other) const
{
    if (!providesCapabilities() || !other.consumesCapabilities())
        return false;
    // The other item's V2 requirements are used when it has any tokens; otherwise the V1 sets are
    // matched.
    if (other.requiredCapabilitiesV2().hasTokens())
        return providedCapabilitiesV2().matches(other.requiredCapabilitiesV2(), {}, {});
    return providedCapabilities().matches(other.requiredCapabilities(), {}, {});
}

bool ManifestItem::capabilitiesMatch(const ManifestItem &other) const
{
    return canProvideTo(other) || other.canProvideTo(*this);
}

bool ManifestItem::isCompatibleWith(const ManifestItem &other) const
{
    // There must be one shared flow version; without one the result is false even when the
    // capabilities would match.
    for (int flow : m_flowVersions) {
        if (other.supportsFlowVersion(flow))
            return capabilitiesMatch(other);
    }
    return false;
}

QString ManifestItem::repoName() const
{
    return repoNameFromUrl(m_url);
}

QString ManifestItem::bspName() const
{
    const QString name = repoName();
    // Seven is the length of "TARGET_".
    return name.startsWith(QLatin1String("TARGET_")) ? name.mid(7) : name;
}

bool ManifestItem::isNewerThan(const std::shared_ptr<ManifestItem> &a, const std::shared_ptr<ManifestItem> &b)
{
    // For example, an item with flows [1, 2] is newer than one with [1], whatever their keys. Only
    // equal maximums fall back to the version key.
    const int flowA = a->maxFlowVersion();
    const int flowB = b->maxFlowVersion();
    if (flowA != flowB)
        return flowA > flowB;
    return a->versionKey().compare(b->versionKey()) > 0;
}

QList<std::shared_ptr<ManifestItem>> sortNewestFirst(const QList<std::shared_ptr<ManifestItem>> &items)
{
    QList<std::shared_ptr<ManifestItem>> sorted = items;
    // Stable, so items equal in this order keep their stored order.
    std::stable_sort(sorted.begin(), sorted.end(), &ManifestItem::isNewerThan);
    return sorted;
}

} // namespace tessaly::zel::zelqueryapi
