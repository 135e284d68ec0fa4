// The merge of two manifest groups of one id: group fields, capability definitions and the
// versions one by one, with the exclusion of versions whose manifests contradict each other.
#include "query/api/queryapierrorlist.h"
#include "query/core/contentpaths.h"
#include "query/core/manifestdb/manifestgroup.h"
#include "query/core/manifestdb/manifestitem.h"

#include <QRegularExpression>

#include <algorithm>

namespace tessaly::zel::zelqueryapi {

namespace {

/// An origin of local content: a local file URL or a UUID.
bool hasLocalOrigin(const ManifestItem &item)
{
    // An origin counts as local content when its text parses as a local file URL or matches the
    // UUID form; merge mode 3 uses this to let non-local versions win over local ones.
    const QString &text = item.origin().text;
    return QUrl(text).isLocalFile() || isUuidText(text);
}

// A sorted copy, so that flow lists such as [2, 1] and [1, 2] compare equal in mergeItems.
QList<int> sortedFlowVersions(const ManifestItem &item)
{
    QList<int> flows = item.flowVersions();
    std::sort(flows.begin(), flows.end());
    return flows;
}

} // namespace

bool isUuidText(const QString &text)
{
    // Compiled once. Being anchored, the whole text must match: the third block starts with 1 to 5
    // and the fourth with 8, 9, a or b in either case.
    static const QRegularExpression uuid(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[1-5][0-9a-fA-F]{3}-[89abAB][0-9a-fA-F]{3}-[0-9a-fA-F]{12}")));
    return uuid.match(text).hasMatch();
}

// Returns no conflicts and changes nothing for a null group or for this group itself. Only the
// equal-precedence branch can throw, and it does so before any item is merged. mergeAs and
// tryMergeAs catch that throw and record the error.
QStringList ManifestGroup::mergeGroup(const std::shared_ptr<ManifestGroup> &other, ExcludedItems &excludedItems,
                                      int mergeMode, QueryAPIErrorList &errors)
{
    QStringList conflicts;
    if (!other || other.get() == this)
        return conflicts;
    // Equal precedence: this group's values are kept. An empty category is filled in; any other
    // difference is only reported through the conflict list or the errors.
    if (m_precedence == other->m_precedence) {
        if (m_categoryText != other->m_categoryText) {
            if (m_categoryText.isEmpty())
                m_categoryText = other->m_categoryText;
            else
                groupFieldConflict(conflicts, QStringLiteral("Category"));
        }
        const auto discarded = [this](const char *field) {
            return QueryAPIError(4, tr("The '%1' group has conflict in '%2' field. All manifest groups with ID \"%3\" "
                                       "and precedence \"%4\" will be discarded.")
                                        .arg(typeName(), QString::fromLatin1(field), m_id,
                                             contentKindName(m_precedence)));
        };
        // A category filled in just above stays set when this throws.
        if (m_uri != other->m_uri)
            throw discarded("URI");
        if (m_fileUrl != other->m_fileUrl)
            throw discarded("ZelFileUrl");
        if (displayName() != other->displayName())
            groupFieldConflict(conflicts, QStringLiteral("Name"));
        if (description() != other->description())
            groupFieldConflict(conflicts, QStringLiteral("Desc"));
        if (m_packId != other->m_packId)
            groupFieldConflict(conflicts, QStringLiteral("ZELPackId"));
        mergeCapabilityDefinitions(other->m_capabilityDefinitions, errors);
    } else if (takesOverFrom(*other, mergeMode)) {
        m_categoryText = other->m_categoryText;
        m_name = other->displayName();
        m_descriptionText = other->description();
        m_uri = other->m_uri;
        m_fileUrl = other->m_fileUrl;
        m_requiredCapabilitiesText = other->m_requiredCapabilitiesText;
        m_providedCapabilitiesText = other->m_providedCapabilitiesText;
        m_packId = other->m_packId;
        m_capabilityDefinitions = other->m_capabilityDefinitions;
        m_precedence = other->m_precedence;
    }

    // Items whose commit is new here are appended as the same shared objects. A known commit goes
    // through mergeItems, and a version it rejects is removed and recorded under the incoming
    // item's own precedence, replacing any earlier entry for that key.
    const QList<std::shared_ptr<ManifestItem>> incoming = other->m_items;
    for (const auto &item : incoming) {
        if (!findItem(item->commit())) {
            addItem(item);
            continue;
        }
        if (mergeItems(item, errors, excludedItems, conflicts, mergeMode)) {
            removeItem(item);
            excludedItems.insert(ItemKey(item->id(), item->commit()), item->precedence());
        }
    }
    // The error is reported, but the group is still returned with no items.
    if (m_items.isEmpty()) {
        errors.add(QueryAPIError(3, tr("The '%1' manifest group with ID \"%2\" contains no Items and will be "
                                       "discarded.")
                                        .arg(typeName(), m_id)));
    }
    return conflicts;
}

// Maps each token to its position so lookups stay constant time. The first definition of a token
// always wins. Because new tokens are indexed as they are appended, a repeated token within the
// incoming list is also checked against that first definition.
void ManifestGroup::mergeCapabilityDefinitions(const QList<CapabilityDefinition> &other, QueryAPIErrorList &errors)
{
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < m_capabilityDefinitions.size(); ++i)
        index.insert(m_capabilityDefinitions[i].token, i);
    for (const CapabilityDefinition &definition : other) {
        const auto found = index.constFind(definition.token);
        if (found == index.cend()) {
            m_capabilityDefinitions.append(definition);
            index.insert(definition.token, m_capabilityDefinitions.size() - 1);
            continue;
        }
        const CapabilityDefinition &kept = m_capabilityDefinitions[found.value()];
        const auto conflict = [&](const char *field) {
            // One level-3 error for each of name, category and description that differs.
            errors.add(QueryAPIError(3, tr("Manifest group '%1' contains conflicting '%2' for capability '%3', "
                                           "keeping first definition.")
                                            .arg(displayName(), QString::fromLatin1(field), definition.token)));
        };
        if (kept.name != definition.name)
            conflict("name");
        if (kept.category != definition.category)
            conflict("category");
        if (kept.description != definition.description)
            conflict("description");
    }
}

// Returns false when the incoming item is null or no stored item has its commit. Otherwise the
// incoming item can replace the stored one, be dropped, or, at equal precedence, be marked for
// exclusion.
bool ManifestGroup::mergeItems(const std::shared_ptr<ManifestItem> &incoming, QueryAPIErrorList &errors,
                               ExcludedItems &excludedItems, QStringList &conflicts, int mergeMode)
{
    const std::shared_ptr<ManifestItem> stored = incoming ? findItem(incoming->commit()) : nullptr;
    if (!stored)
        return false;
    // Mode 3: a non-local version replaces a local one, and a local incoming version is dropped
    // when the stored one is not local. Two local or two non-local versions fall through to the
    // precedence checks.
    if (mergeMode == 3) {
        const bool storedLocal = hasLocalOrigin(*stored);
        const bool incomingLocal = hasLocalOrigin(*incoming);
        if (storedLocal && !incomingLocal) {
            removeItem(stored);
            addItem(incoming);
            return false;
        }
        if (incomingLocal && !storedLocal)
            return false;
    }
    // For example, stored precedence 1 and incoming 2: the incoming item replaces the stored one
    // at the end of the list. Stored 2 and incoming 1: the incoming item is dropped. Both cases
    // return false.
    if (stored->precedence() != incoming->precedence()) {
        if (stored->precedence() < incoming->precedence()) {
            removeItem(stored);
            addItem(incoming);
        }
        return false;
    }

    bool exclude = false;
    if (stored->requiredCapabilitiesText() != incoming->requiredCapabilitiesText()
        || stored->providedCapabilitiesText() != incoming->providedCapabilitiesText()) {
        exclusion(errors, *incoming, QStringLiteral("PerVersionCaps"));
        exclude = true;
    }
    if (sortedFlowVersions(*stored) != sortedFlowVersions(*incoming)) {
        // The message is given once per id and commit; a version already in the map gets no second
        // flow-version error.
        if (!excludedItems.contains(ItemKey(incoming->id(), incoming->commit()))) {
            errors.add(QueryAPIError(4, tr("The id \"%1\" and version \"%2\" appear in two different manifest and "
                                           "have conflicting flow-version information. This item will be excluded "
                                           "from the database.")
                                            .arg(incoming->id(), incoming->commit())));
        }
        exclude = true;
    }
    // Compared with the group's URI, not with the stored item's URL.
    if (m_uri != incoming->url()) {
        exclusion(errors, *incoming, QStringLiteral("Uri"));
        exclude = true;
    }
    // Every exclusion check runs before this point, so each reason is reported.
    if (exclude)
        return true;

    // Differences below only record a conflict label; the stored item stays as it is.
    const auto compare = [&](const QString &a, const QString &b, const char *label) {
        if (a != b)
            itemFieldConflict(conflicts, *stored, QString::fromLatin1(label));
    };
    compare(stored->name(), incoming->name(), "Name");
    compare(stored->description(), incoming->description(), "Desc");
    compare(stored->packId(), incoming->packId(), "ZELPackId");
    compare(stored->prefix(), incoming->prefix(), "Prefix");
    compare(stored->versionDescription(), incoming->versionDescription(), "VerDescription");
    compare(stored->versionNum(), incoming->versionNum(), "Desc");
    // Differing tools bounds only produce a warning; the stored bounds are kept.
    if (incoming->toolsMinVersion().compare(stored->toolsMinVersion()) != 0
        || incoming->toolsMaxVersion().compare(stored->toolsMaxVersion()) != 0) {
        errors.add(QueryAPIError(3, tr("The id \"%1\" and version \"%2\" appear in two different manifest and have "
                                       "conflicting min/max tool version information. Keeping the item with "
                                       "min_tool_version \"%3\" and max_tool_version \"%4\".")
                                        .arg(incoming->id(), incoming->commit(), stored->toolsMinVersion().toString(true),
                                             stored->toolsMaxVersion().toString(true))));
    }
    return false;
}

} // namespace tessaly::zel::zelqueryapi
