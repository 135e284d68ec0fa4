/*
 * Implements the application kind of manifest group: construction, cloning, keyword filtering,
 * typed access to its items and the application-specific part of merging. merge and tryMerge both
 * pass mergeAppGroup to mergeAs and tryMergeAs as the member to run. mergeAppGroup reconciles
 * keywords and the V2 requirement text, then calls the base mergeGroup. mergeItems checks an
 * incoming AppItem against a stored item with the same commit and precedence, then defers to the
 * base. Keywords reach an item when it is built, since AppItem copies the group's list, and again
 * on merge through addMissingKeywords.
 */
#include "query/core/manifestdb/appgroup.h"

#include "query/core/manifestdb/appitem.h"

namespace tessaly::zel::zelqueryapi {

// The base gets this kind's required text and an empty provided text, because an application only
// consumes capabilities; the keywords and the V2 requirement text are held only by this class.
AppGroup::AppGroup(Logger *logger, QString id, QString name, QUrl uri, QString description, QString category,
                   QString requiredCapabilitiesText, int precedence, QList<CapabilityDefinition> capabilityDefinitions,
                   QStringList keywords, QString requiredCapabilitiesV2Text)
    : ManifestGroup(logger, std::move(id), std::move(name), std::move(uri), std::move(description),
                    std::move(category), std::move(requiredCapabilitiesText), QString(), precedence,
                    std::move(capabilityDefinitions)),
      m_keywords(std::move(keywords)),
      m_requiredCapabilitiesV2Text(std::move(requiredCapabilitiesV2Text))
{
}

QStringList AppGroup::merge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems,
                            QueryAPIErrorList &errors)
{
    return mergeAs<AppGroup>(&AppGroup::mergeAppGroup, other, excludedItems, errors);
}

bool AppGroup::tryMerge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems,
                        QStringList &conflicts, int mergeMode, QueryAPIErrorList &errors)
{
    return tryMergeAs<AppGroup>(&AppGroup::mergeAppGroup, other, excludedItems, conflicts, mergeMode, errors);
}

std::shared_ptr<ManifestGroup> AppGroup::clone() const
{
    // The copy is built through make_shared so that shared_from_this works on it, for example in a
    // later addAppItem; fillClone then brings over the base state that the constructor does not
    // take.
    auto copy = std::make_shared<AppGroup>(logger(), id(), displayName(), uri(), description(), categoryText(),
                                           requiredCapabilitiesText(), precedence(), capabilityDefinitions(),
                                           m_keywords, m_requiredCapabilitiesV2Text);
    fillClone(*copy);
    return copy;
}

bool AppGroup::matchesKeywords(const QStringList &filters) const
{
    return keywordsMatch(m_keywords, filters);
}

QList<std::shared_ptr<AppItem>> AppGroup::appItems() const
{
    return itemsOfKind<AppItem>(*this);
}

std::shared_ptr<AppItem> AppGroup::representativeAppItem(int flags) const
{
    // dynamic_pointer_cast yields null when the representative item is null or is not an AppItem.
    return std::dynamic_pointer_cast<AppItem>(representativeItem(flags));
}

std::shared_ptr<AppItem> AppGroup::firstCompatibleAppItem(const ManifestItem &item) const
{
    return std::dynamic_pointer_cast<AppItem>(firstCompatibleItem(item));
}

std::shared_ptr<AppItem> AppGroup::addAppItem(QString versionNum, const QString &commit, QString versionDescription,
                                              QList<int> flowVersions, Version toolsMinVersion,
                                              Version toolsMaxVersion, QString requiredCapabilitiesText,
                                              QString requiredCapabilitiesV2Text, QUrl manifestUrl, int precedence,
                                              ManifestOrigin origin)
{
    // The base of the item keeps the raw group pointer, and the item copies the group's keywords
    // at this point, so keywords added to the group later reach the item only through
    // addMissingKeywords.
    auto item = std::make_shared<AppItem>(shared_from_this(), std::move(versionNum), commit,
                                          std::move(versionDescription), std::move(flowVersions), toolsMinVersion,
                                          toolsMaxVersion, std::move(requiredCapabilitiesText),
                                          std::move(requiredCapabilitiesV2Text), std::move(manifestUrl), precedence,
                                          std::move(origin));
    addItem(item);
    return item;
}

QStringList AppGroup::mergeAppGroup(const std::shared_ptr<AppGroup> &other, ExcludedItems &excludedItems,
                                    int mergeMode, QueryAPIErrorList &errors)
{
    // With equal precedence the keyword lists are united, existing ones first and new ones
    // appended in incoming order; for example [a, b] merged with [b, c] gives [a, b, c]. The V2
    // text is left unchanged in this branch.
    if (precedence() == other->precedence()) {
        // Membership is tested against this snapshot, so only keywords the group held before the
        // merge are skipped.
        const QStringList before = m_keywords;
        for (const QString &keyword : other->m_keywords) {
            if (!before.contains(keyword))
                m_keywords.append(keyword);
        }
    } else if (takesOverFrom(*other, mergeMode)) {
        m_keywords = other->m_keywords;
        m_requiredCapabilitiesV2Text = other->m_requiredCapabilitiesV2Text;
    }
    // The base merge runs after the kind's fields in every branch, and its labels are the whole
    // result; this method adds no labels of its own.
    return mergeGroup(other, excludedItems, mergeMode, errors);
}

bool AppGroup::mergeItems(const std::shared_ptr<ManifestItem> &incoming, QueryAPIErrorList &errors,
                          ExcludedItems &excludedItems, QStringList &conflicts, int mergeMode)
{
    bool exclude = false;
    const auto in = std::dynamic_pointer_cast<AppItem>(incoming);
    // The stored item is looked up by commit; when incoming is not an AppItem, in is null and
    // every check below is skipped.
    const auto stored = in ? std::dynamic_pointer_cast<AppItem>(findItem(in->commit())) : nullptr;
    // Same commit and same precedence means both claim to be one version, so any difference in V2
    // text or in the parsed V1 or V2 requirements excludes the incoming item. Each differing check
    // reports its own error, so one item can yield up to three.
    if (stored && stored->precedence() == in->precedence()) {
        const auto excludeFor = [&](bool differs, const char *label) {
            if (!differs)
                return;
            exclusion(errors, *in, QString::fromLatin1(label));
            exclude = true;
        };
        excludeFor(stored->requiredCapabilitiesV2Text() != in->requiredCapabilitiesV2Text(), "PerVersionCapsV2");
        excludeFor(!stored->requiredCapabilities().equals(in->requiredCapabilities()), "MergedCaps");
        excludeFor(!stored->requiredCapabilitiesV2().equals(in->requiredCapabilitiesV2()), "MergedCapsV2");
    }
    // The incoming item picks up the group's keywords before the base merge receives it.
    if (in)
        in->addMissingKeywords(m_keywords);
    // The base merge runs even when the checks above have already excluded the item, and the
    // result is true if either part excludes it.
    const bool excludedByBase = ManifestGroup::mergeItems(incoming, errors, excludedItems, conflicts, mergeMode);
    return exclude || excludedByBase;
}

} // namespace tessaly::zel::zelqueryapi
