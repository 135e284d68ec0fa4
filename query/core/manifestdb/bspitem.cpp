/*
 * Implements a board version, which only provides capabilities: both required sets are the shared
 * empty consumer, and one CapabilitiesProvider serves as both the V1 and V2 provided set. The two
 * function-local statics give one shared empty instance each to every kind lacking that role. The
 * board's chips, category, documentation URL and summary are copied from the group when the item
 * is built.
 */
#include "query/core/manifestdb/bspitem.h"

#include "query/core/manifestdb/bspgroup.h"

namespace tessaly::zel::zelqueryapi {

const CapabilitiesConsumer &emptyCapabilitiesConsumer()
{
    // Built once on the first call, with initialisation made thread-safe by the C++ rules for
    // function-local statics, and kept until the program ends, so the returned reference stays
    // valid.
    static const CapabilitiesConsumer empty;
    return empty;
}

const CapabilitiesProvider &emptyCapabilitiesProvider()
{
    static const CapabilitiesProvider empty;
    return empty;
}

BspItem::BspItem(const std::shared_ptr<BspGroup> &group, QString versionNum, const QString &commit, QString prefix,
                 QString versionDescription, QList<int> flowVersions, Version toolsMinVersion,
                 Version toolsMaxVersion, QString providedCapabilitiesText, QUrl manifestUrl, bool notForLocking,
                 int groupDefaultLocation, int versionDefaultLocation, int precedence, ManifestOrigin origin)
    : ManifestItem(group.get(), std::move(versionNum), commit, std::move(prefix), std::move(versionDescription),
                   std::move(flowVersions), toolsMinVersion, toolsMaxVersion, QString(),
                   std::move(providedCapabilitiesText), std::move(manifestUrl), notForLocking, precedence,
                   std::move(origin)),
      m_provided({groupProvidedCapabilitiesText(), this->providedCapabilitiesText()})
{
    addUniqueTexts(m_provided.invalidTokens());
    // The values come through the group's getters, so a group that already holds items passes on
    // its representative item's values. A null group leaves them empty.
    if (group) {
        m_chips = group->chips();
        m_categoryText = group->categoryText();
        m_documentationUrl = group->documentationUrl();
        m_summary = group->summary();
    }
    setDefaultLocations(groupDefaultLocation, versionDefaultLocation);
}

const Capabilities &BspItem::requiredCapabilities() const
{
    return emptyCapabilitiesConsumer();
}

const Capabilities &BspItem::requiredCapabilitiesV2() const
{
    return emptyCapabilitiesConsumer();
}

void BspItem::setDefaultLocations(int groupDefaultLocation, int versionDefaultLocation)
{
    m_groupDefaultLocation = groupDefaultLocation;
    m_versionDefaultLocation = versionDefaultLocation;
    // A version value of 0 means unset: group 2 and version 0 give 2, while group 2 and version 3
    // give 3.
    m_effectiveDefaultLocation = versionDefaultLocation != 0 ? versionDefaultLocation : groupDefaultLocation;
}

} // namespace tessaly::zel::zelqueryapi
