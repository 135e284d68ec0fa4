/*
 * Implements an application version, which only consumes capabilities: both provided sets are the
 * shared empty provider, and the required sets are two CapabilitiesConsumer objects built once at
 * construction. Keywords start as a copy of the group's list and grow through addMissingKeywords.
 * keywordsMatch does the filtering for both items and groups.
 */
#include "query/core/manifestdb/appitem.h"

#include "query/core/manifestdb/appgroup.h"
#include "query/core/manifestdb/bspitem.h"
#include "query/core/manifestdb/libitem.h"

namespace tessaly::zel::zelqueryapi {

// Each consumer takes the group's text followed by the version's. Both parts of the V2 pair fall
// back to the V1 text when the V2 text is empty; for example, a version with V1 text x and empty
// V2 text gets x as its V2 version part. The requiredCapabilitiesV2Text parameter is read here
// before it is moved into the last member, which depends on the order in which the members are
// declared.
AppItem::AppItem(const std::shared_ptr<AppGroup> &group, QString versionNum, const QString &commit,
                 QString versionDescription, QList<int> flowVersions, Version toolsMinVersion,
                 Version toolsMaxVersion, QString requiredCapabilitiesText, QString requiredCapabilitiesV2Text,
                 QUrl manifestUrl, int precedence, ManifestOrigin origin)
    : ManifestItem(group.get(), std::move(versionNum), commit, QString(), std::move(versionDescription),
                   std::move(flowVersions), toolsMinVersion, toolsMaxVersion, std::move(requiredCapabilitiesText),
                   QString(), std::move(manifestUrl), false, precedence, std::move(origin)),
      m_required({groupRequiredCapabilitiesText(), this->requiredCapabilitiesText()}),
      m_requiredV2({group && !group->requiredCapabilitiesV2Text().isEmpty() ? group->requiredCapabilitiesV2Text()
                                                                             : groupRequiredCapabilitiesText(),
                    requiredCapabilitiesV2Text.isEmpty() ? this->requiredCapabilitiesText()
                                                         : requiredCapabilitiesV2Text}),
      m_keywords(group ? group->keywords() : QStringList()),
      m_requiredCapabilitiesV2Text(std::move(requiredCapabilitiesV2Text))
{
    // Invalid tokens from both parsings are added to the item's texts.
    addUniqueTexts(m_required.invalidTokens());
    addUniqueTexts(m_requiredV2.invalidTokens());
}

const Capabilities &AppItem::providedCapabilities() const
{
    return emptyCapabilitiesProvider();
}

const Capabilities &AppItem::providedCapabilitiesV2() const
{
    return emptyCapabilitiesProvider();
}

QList<int> AppItem::bspGenerations() const
{
    return unitedBspGenerations({&m_required, &m_requiredV2});
}

void AppItem::addMissingKeywords(const QStringList &keywords)
{
    for (const QString &keyword : keywords) {
        if (!m_keywords.contains(keyword))
            m_keywords.append(keyword);
    }
}

bool AppItem::matchesKeywords(const QStringList &filters) const
{
    return keywordsMatch(m_keywords, filters);
}

// Returns true at the first case-insensitive substring hit, for example filter ble against keyword
// BLE-Demo. Empty filters are skipped, so an empty list, or one holding only empty strings, gives
// false.
bool keywordsMatch(const QStringList &keywords, const QStringList &filters)
{
    for (const QString &filter : filters) {
        if (filter.isEmpty())
            continue;
        for (const QString &keyword : keywords) {
            if (keyword.contains(filter, Qt::CaseInsensitive))
                return true;
        }
    }
    return false;
}

} // namespace tessaly::zel::zelqueryapi
