/*
 * Implements the board support package kind of manifest group. The group stores its own chips,
 * documentation URL and summary, but the public getters return the values of the item that
 * representativeItem(0) picks, and fall back to the group's own values only when there is no such
 * item. clone and mergeBspGroup read through those getters. merge and tryMerge pass mergeBspGroup
 * to mergeAs and tryMergeAs; mergeBspGroup compares or takes over the board-level fields and then
 * runs the base mergeGroup. mergeItems checks an incoming BspItem against a stored item with the
 * same commit and precedence: a capability mismatch is reported as an exclusion and other field
 * differences as conflicts, before the base runs.
 */
#include "query/core/manifestdb/bspgroup.h"

#include "query/core/manifestdb/bspitem.h"

namespace tessaly::zel::zelqueryapi {

// The base gets an empty required text and this kind's provided text, the reverse of the
// application group.
BspGroup::BspGroup(Logger *logger, QString id, QString name, QUrl uri, QString description, QString category,
                   QString providedCapabilitiesText, int precedence, QList<CapabilityDefinition> capabilityDefinitions,
                   QPair<QString, QString> chips, QUrl documentationUrl, QString summary, int defaultLocation)
    : ManifestGroup(logger, std::move(id), std::move(name), std::move(uri), std::move(description),
                    std::move(category), QString(), std::move(providedCapabilitiesText), precedence,
                    std::move(capabilityDefinitions)),
      m_chips(std::move(chips)),
      m_documentationUrl(std::move(documentationUrl)),
      m_summary(std::move(summary)),
      m_defaultLocation(defaultLocation)
{
}

QStringList BspGroup::merge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems,
                            QueryAPIErrorList &errors)
{
    return mergeAs<BspGroup>(&BspGroup::mergeBspGroup, other, excludedItems, errors);
}

bool BspGroup::tryMerge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems,
                        QStringList &conflicts, int mergeMode, QueryAPIErrorList &errors)
{
    return tryMergeAs<BspGroup>(&BspGroup::mergeBspGroup, other, excludedItems, conflicts, mergeMode, errors);
}

std::shared_ptr<ManifestGroup> BspGroup::clone() const
{
    // chips(), documentationUrl() and summary() return the representative item's values when the
    // group has one, so the copy's own fields take those values; the default location is copied
    // straight from the member.
    auto copy = std::make_shared<BspGroup>(logger(), id(), displayName(), uri(), description(), categoryText(),
                                           providedCapabilitiesText(), precedence(), capabilityDefinitions(), chips(),
                                           documentationUrl(), summary(), m_defaultLocation);
    fillClone(*copy);
    return copy;
}

std::shared_ptr<BspItem> BspGroup::addBspItem(QString versionNum, const QString &commit, QString prefix,
                                              QString versionDescription, QList<int> flowVersions,
                                              Version toolsMinVersion, Version toolsMaxVersion,
                                              QString providedCapabilitiesText, QUrl manifestUrl, bool notForLocking,
                                              int groupDefaultLocation, int versionDefaultLocation, int precedence,
                                              ManifestOrigin origin)
{
    auto item = std::make_shared<BspItem>(shared_from_this(), std::move(versionNum), commit, std::move(prefix),
                                          std::move(versionDescription), std::move(flowVersions), toolsMinVersion,
                                          toolsMaxVersion, std::move(providedCapabilitiesText),
                                          std::move(manifestUrl), notForLocking, groupDefaultLocation,
                                          versionDefaultLocation, precedence, std::move(origin));
    addItem(item);
    return item;
}

std::shared_ptr<BspItem> BspGroup::newestBspItem() const
{
    // Flag 0 selects the item; the cast yields null when the item is null or is not a BspItem.
    return std::dynamic_pointer_cast<BspItem>(representativeItem(0));
}

QPair<QString, QString> BspGroup::chips() const
{
    const std::shared_ptr<BspItem> newest = newestBspItem();
    // The group's own pair is used only when there is no such item; documentationUrl and summary
    // below follow the same rule.
    return newest ? newest->chips() : m_chips;
}

QUrl BspGroup::documentationUrl() const
{
    const std::shared_ptr<BspItem> newest = newestBspItem();
    return newest ? newest->documentationUrl() : m_documentationUrl;
}

QString BspGroup::summary() const
{
    const std::shared_ptr<BspItem> newest = newestBspItem();
    return newest ? newest->summary() : m_summary;
}

QList<std::shared_ptr<BspItem>> BspGroup::bspItems() const
{
    return itemsOfKind<BspItem>(*this);
}

std::shared_ptr<BspItem> BspGroup::firstCompatibleBspItem(const ManifestItem &item) const
{
    return std::dynamic_pointer_cast<BspItem>(firstCompatibleItem(item));
}

QStringList BspGroup::mergeBspGroup(const std::shared_ptr<BspGroup> &other, ExcludedItems &excludedItems,
                                    int mergeMode, QueryAPIErrorList &errors)
{
    QStringList labels;
    // With equal precedence, a differing board-level default location, summary or documentation
    // URL is recorded as a conflict label and this group keeps its values. Summary and URL are
    // compared through the getters, so item values take part, and chips are not compared.
    if (precedence() == other->precedence()) {
        if (m_defaultLocation != other->m_defaultLocation)
            groupFieldConflict(labels, QStringLiteral("BSPLevelDefaultLocation"));
        if (summary() != other->summary())
            groupFieldConflict(labels, QStringLiteral("Summary"));
        if (documentationUrl() != other->documentationUrl())
            groupFieldConflict(labels, QStringLiteral("DocUri"));
    } else if (takesOverFrom(*other, mergeMode)) {
        // On takeover the fields come from other's getters, so they may be its representative
        // item's values rather than its stored members.
        m_chips = other->chips();
        m_documentationUrl = other->documentationUrl();
        m_summary = other->summary();
        m_defaultLocation = other->m_defaultLocation;
    }
    // Group-level labels come first in the result, followed by the base merge's labels.
    labels += mergeGroup(other, excludedItems, mergeMode, errors);
    return labels;
}

bool BspGroup::mergeItems(const std::shared_ptr<ManifestItem> &incoming, QueryAPIErrorList &errors,
                          ExcludedItems &excludedItems, QStringList &conflicts, int mergeMode)
{
    bool exclude = false;
    const auto in = std::dynamic_pointer_cast<BspItem>(incoming);
    // The stored item is looked up by commit; when incoming is not a BspItem, in is null and every
    // check is skipped.
    const auto stored = in ? std::dynamic_pointer_cast<BspItem>(findItem(in->commit())) : nullptr;
    if (stored && stored->precedence() == in->precedence()) {
        // Only a difference in provided capabilities excludes the incoming item; the other
        // differences below are recorded as conflicts only.
        if (!stored->providedCapabilities().equals(in->providedCapabilities())) {
            exclusion(errors, *in, QStringLiteral("MergedCaps"));
            exclude = true;
        }
        // An empty stored category is filled in from the incoming one instead of being a conflict:
        // an empty value against Kits sets Kits, while A against Kits adds a Category conflict.
        if (stored->categoryText() != in->categoryText()) {
            if (stored->categoryText().isEmpty())
                stored->setCategoryText(in->categoryText());
            else
                itemFieldConflict(conflicts, *stored, QStringLiteral("Category"));
        }
        const auto conflict = [&](bool differs, const char *label) {
            if (differs)
                itemFieldConflict(conflicts, *stored, QString::fromLatin1(label));
        };
        conflict(stored->chips().first != in->chips().first, "Chips.MCU");
        conflict(stored->chips().second != in->chips().second, "Chips.Radio");
        conflict(stored->summary() != in->summary(), "Summary");
        conflict(stored->documentationUrl() != in->documentationUrl(), "DocUri");
        // Compares the effective locations, meaning the version's value when it is not 0 and
        // otherwise the group's.
        conflict(stored->defaultLocation() != in->defaultLocation(), "DefaultLocation");
    }
    // The base merge runs even when the item is already excluded; the item is excluded if either
    // part says so.
    const bool excludedByBase = ManifestGroup::mergeItems(incoming, errors, excludedItems, conflicts, mergeMode);
    return exclude || excludedByBase;
}

} // namespace tessaly::zel::zelqueryapi
