/*
 * Implements the library kind of manifest group, which adds five fields of its own to the base
 * group fields: mutex group, V2 requirement text, library type, default location and hidden flag.
 * Merging goes through the base templates into mergeLibGroup, which settles these fields by
 * precedence before running the base merge. mergeItems compares an incoming version with the
 * stored version of the same commit. Items are created through addLibItem, which needs the group
 * to be held by a shared pointer.
 */
#include "query/core/manifestdb/libgroup.h"

#include "query/core/manifestdb/libitem.h"

namespace tessaly::zel::zelqueryapi {

LibGroup::LibGroup(Logger *logger, QString id, QString name, QUrl uri, QString description, QString category,
                   QString requiredCapabilitiesText, QString providedCapabilitiesText, int precedence,
                   QList<CapabilityDefinition> capabilityDefinitions, QString mutexGroup,
                   QString requiredCapabilitiesV2Text, int libraryType, int defaultLocation, bool hidden)
    : ManifestGroup(logger, std::move(id), std::move(name), std::move(uri), std::move(description),
                    std::move(category), std::move(requiredCapabilitiesText), std::move(providedCapabilitiesText),
                    precedence, std::move(capabilityDefinitions)),
      m_mutexGroup(std::move(mutexGroup)),
      m_requiredCapabilitiesV2Text(std::move(requiredCapabilitiesV2Text)),
      m_libraryType(libraryType),
      m_defaultLocation(defaultLocation),
      m_hidden(hidden)
{
}

QStringList LibGroup::merge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems,
                            QueryAPIErrorList &errors)
{
    // Hands mergeLibGroup to the base template so the kind's fields are merged along with the base
    // ones.
    return mergeAs<LibGroup>(&LibGroup::mergeLibGroup, other, excludedItems, errors);
}

bool LibGroup::tryMerge(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems,
                        QStringList &conflicts, int mergeMode, QueryAPIErrorList &errors)
{
    // As merge, but with the caller's merge mode and conflict list.
    return tryMergeAs<LibGroup>(&LibGroup::mergeLibGroup, other, excludedItems, conflicts, mergeMode, errors);
}

std::shared_ptr<ManifestGroup> LibGroup::clone() const
{
    // The copy gets the kind's fields through the constructor; fillClone is applied afterwards, to
    // a fully constructed LibGroup.
    auto copy = std::make_shared<LibGroup>(logger(), id(), displayName(), uri(), description(), categoryText(),
                                           requiredCapabilitiesText(), providedCapabilitiesText(), precedence(),
                                           capabilityDefinitions(), m_mutexGroup, m_requiredCapabilitiesV2Text,
                                           m_libraryType, m_defaultLocation, m_hidden);
    fillClone(*copy);
    return copy;
}

QList<std::shared_ptr<LibItem>> LibGroup::libItems() const
{
    return itemsOfKind<LibItem>(*this);
}

std::shared_ptr<LibItem> LibGroup::representativeLibItem(int flags) const
{
    // Empty when there is no representative item or it is not a LibItem.
    return dynamicCastLibItem(representativeItem(flags));
}

std::shared_ptr<LibItem> LibGroup::firstCompatibleLibItem(const ManifestItem &item) const
{
    return dynamicCastLibItem(firstCompatibleItem(item));
}

std::shared_ptr<LibItem> LibGroup::addLibItem(QString versionNum, const QString &commit, QString prefix,
                                              QString versionDescription, QList<int> flowVersions,
                                              Version toolsMinVersion, Version toolsMaxVersion,
                                              QString requiredCapabilitiesText, QString requiredCapabilitiesV2Text,
                                              QString providedCapabilitiesText, QUrl manifestUrl, bool notForLocking,
                                              int libraryType, int defaultLocationKind, bool hidden, int precedence,
                                              ManifestOrigin origin)
{
    // shared_from_this ties the new item to this group, so the group must already be owned by a
    // shared pointer.
    auto item = std::make_shared<LibItem>(
        shared_from_this(), std::move(versionNum), commit, std::move(prefix), std::move(versionDescription),
        std::move(flowVersions), toolsMinVersion, toolsMaxVersion, std::move(requiredCapabilitiesText),
        std::move(requiredCapabilitiesV2Text), std::move(providedCapabilitiesText), std::move(manifestUrl),
        notForLocking, libraryType, defaultLocationKind, hidden, precedence, std::move(origin));
    addItem(item);
    return item;
}

QStringList LibGroup::mergeLibGroup(const std::shared_ptr<LibGroup> &other, ExcludedItems &excludedItems,
                                    int mergeMode, QueryAPIErrorList &errors)
{
    QStringList labels;
    // With equal precedence neither side overrides: a differing mutex group only adds a conflict
    // label, and this group keeps all five of its fields. The other four fields are not compared.
    if (precedence() == other->precedence()) {
        if (m_mutexGroup != other->m_mutexGroup)
            groupFieldConflict(labels, QStringLiteral("MutexGroup"));
    } else if (takesOverFrom(*other, mergeMode)) {
        m_mutexGroup = other->m_mutexGroup;
        m_requiredCapabilitiesV2Text = other->m_requiredCapabilitiesV2Text;
        m_libraryType = other->m_libraryType;
        m_defaultLocation = other->m_defaultLocation;
        m_hidden = other->m_hidden;
    }
    // The base merge runs in every case, after the kind's fields, and its labels follow any
    // MutexGroup label.
    labels += mergeGroup(other, excludedItems, mergeMode, errors);
    return labels;
}

bool LibGroup::mergeItems(const std::shared_ptr<ManifestItem> &incoming, QueryAPIErrorList &errors,
                          ExcludedItems &excludedItems, QStringList &conflicts, int mergeMode)
{
    bool exclude = false;
    // A non-library incoming item leaves in empty, so no comparison runs and only the base merge
    // handles it.
    const std::shared_ptr<LibItem> in = dynamicCastLibItem(incoming);
    // The stored version is found by commit. The checks run only when both versions have the same
    // precedence; otherwise precedence decides.
    const std::shared_ptr<LibItem> stored = in ? dynamicCastLibItem(findItem(in->commit())) : nullptr;
    if (stored && stored->precedence() == in->precedence()) {
        // Each differing field reports an exclusion under its own label and marks the item
        // excluded, so one item can report several labels.
        const auto excludeFor = [&](bool differs, const char *label) {
            if (!differs)
                return;
            exclusion(errors, *in, QString::fromLatin1(label));
            exclude = true;
        };
        excludeFor(stored->requiredCapabilitiesV2Text() != in->requiredCapabilitiesV2Text(),
                   "PerVersionCapabilitiesV2");
        excludeFor(!stored->requiredCapabilities().equals(in->requiredCapabilities())
                       || !stored->providedCapabilities().equals(in->providedCapabilities()),
                   "MergedCaps");
        excludeFor(!stored->requiredCapabilitiesV2().equals(in->requiredCapabilitiesV2())
                       || !stored->providedCapabilitiesV2().equals(in->providedCapabilitiesV2()),
                   "MergedCapsV2");
        // The library type and hidden flag are checked against this group's values, not against
        // the stored item's.
        excludeFor(in->libraryType() != m_libraryType, "LibType");
        excludeFor(in->hidden() != m_hidden, "isHidden");
        // An empty stored category adopts the incoming one. Two different non-empty categories are
        // a conflict, not an exclusion.
        if (stored->categoryText() != in->categoryText()) {
            if (stored->categoryText().isEmpty())
                stored->setCategoryText(in->categoryText());
            else
                itemFieldConflict(conflicts, *stored, QStringLiteral("Category"));
        }
        // Mutex group and default location differences only add conflicts; they never exclude.
        if (in->mutexGroup() != m_mutexGroup)
            itemFieldConflict(conflicts, *stored, QStringLiteral("MutexGroup"));
        if (stored->defaultLocation() != in->defaultLocation())
            itemFieldConflict(conflicts, *stored, QStringLiteral("DefaultLocation"));
    }
    // The base merge runs even when an exclusion was found above. The item counts as excluded when
    // either side excludes it.
    const bool excludedByBase = ManifestGroup::mergeItems(incoming, errors, excludedItems, conflicts, mergeMode);
    return exclude || excludedByBase;
}

} // namespace tessaly::zel::zelqueryapi
