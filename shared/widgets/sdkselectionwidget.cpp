/*
 * Fills two linked combo boxes, one of SDK groups and one of the versions in the current group,
 * and reports the chosen SdkItem through sdkSelectionChanged. setSdkGroups rebuilds both boxes
 * with signals blocked and may put a placeholder entry at index 0. The position of that entry is
 * kept in m_groupBaseIndex or m_versionBaseIndex, so an index above the base is a real entry, and
 * the base is -1 when there is no placeholder. In VersionOfGivenSdk mode an SDK or version that
 * the manifest lacks is shown as an extra entry holding the identity, and sdkItemChanged drops
 * that version entry once another one is chosen.
 */
#include "shared/widgets/sdkselectionwidget.h"

#include "ui_sdkselectionform.h"

#include <QSignalBlocker>

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::SdkGroup;
using zelqueryapi::SdkIdentity;
using zelqueryapi::SdkItem;

namespace {

/// All present components of the version.
QString fullText(const zelqueryapi::Version &version)
{
    return version.toString(true);
}

} // namespace

SdkSelectionWidget::SdkSelectionWidget(QWidget *parent) : QWidget(parent), m_form(new Ui::SdkSelectionForm)
{
    m_form->setupUi(this);
    connect(m_form->sdkGroupComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SdkSelectionWidget::sdkGroupChanged);
    connect(m_form->sdkItemComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SdkSelectionWidget::sdkItemChanged);
}

SdkSelectionWidget::~SdkSelectionWidget()
{
    // The form is held through a raw pointer created in the constructor, so it is deleted here.
    delete m_form;
}

void SdkSelectionWidget::setSdkGroups(const std::optional<SdkIdentity> &identity,
                                      const QList<std::shared_ptr<const SdkGroup>> &sdkGroups, int mode)
{
    QComboBox *groups = m_form->sdkGroupComboBox;
    QComboBox *versions = m_form->sdkItemComboBox;
    // Both boxes stay silent during the rebuild, so neither slot runs and this call emits no
    // sdkSelectionChanged.
    const QSignalBlocker groupBlocker(groups);
    const QSignalBlocker versionBlocker(versions);

    m_selectionMode = mode;
    groups->clear();
    versions->clear();
    if (mode == FreeChoice)
        groups->addItem(tr("None"), QVariant());
    // After clear the current index is -1 and the first added item becomes current, so the base is
    // 0 with the None entry and -1 without it.
    m_groupBaseIndex = groups->currentIndex();

    int matchedGroup = -1;
    for (const std::shared_ptr<const SdkGroup> &group : sdkGroups) {
        if (!group)
            continue;
        const bool sameId = identity && group->id() == identity->id();
        // FreeChoice lists every non-null group, VersionOfGivenSdk only those with the identity's
        // id, and any other mode lists none.
        if (mode != FreeChoice && !(mode == VersionOfGivenSdk && sameId))
            continue;
        groups->addItem(group->name(), QVariant::fromValue(group));
        // With duplicate ids the last matching row wins.
        if (sameId)
            matchedGroup = groups->count() - 1;
    }
    if (matchedGroup >= 0)
        groups->setCurrentIndex(matchedGroup);

    // This placeholder takes index 0 and stays current unless a version matches, which is how a
    // missing version is detected below.
    if (mode == VersionOfGivenSdk)
        versions->addItem(tr("None (select to remove SDK)"), QVariant());
    m_versionBaseIndex = versions->currentIndex();

    const bool realGroupCurrent = groups->currentIndex() > m_groupBaseIndex;
    if (realGroupCurrent) {
        const auto group = groups->currentData().value<std::shared_ptr<const SdkGroup>>();
        // When no version matches, None stays current in VersionOfGivenSdk, but in other modes the
        // first appended version does, since it became current when it was added.
        const int matchedVersion =
            group ? appendVersions(*group, identity ? std::optional(identity->version()) : std::nullopt) : -1;
        if (matchedVersion >= 0)
            versions->setCurrentIndex(matchedVersion);
    }

    if (mode == VersionOfGivenSdk && identity) {
        const QString versionEntry = tr("%1 (SDK Version not in the manifest)").arg(fullText(identity->version()));
        const QVariant identityData = QVariant::fromValue(std::optional<SdkIdentity>(identity));
        if (realGroupCurrent) {
            // A current index at or below the base means no manifest version matched, so the
            // identity's own version is added and selected.
            if (versions->currentIndex() <= m_versionBaseIndex) {
                versions->addItem(versionEntry, identityData);
                versions->setCurrentIndex(versions->count() - 1);
            }
        } else {
            // No listed group has the identity's id, so a group entry and a version entry, both
            // holding the identity, are added and selected.
            groups->addItem(tr("%1 (SDK not in the manifest)").arg(identity->id()), identityData);
            groups->setCurrentIndex(groups->count() - 1);
            versions->addItem(versionEntry, identityData);
            versions->setCurrentIndex(versions->count() - 1);
        }
    }

    // Each box is enabled only when a real entry follows the placeholder. In FreeChoice the group
    // box needs two rows (None plus one group), and without a placeholder it needs one. In
    // VersionOfGivenSdk the version box needs None plus one version. The group box is never
    // enabled in VersionOfGivenSdk.
    groups->setEnabled(mode != VersionOfGivenSdk && groups->count() > m_groupBaseIndex + 1);
    versions->setEnabled(versions->count() > m_versionBaseIndex + 1);
}

int SdkSelectionWidget::appendVersions(const SdkGroup &group, const std::optional<zelqueryapi::Version> &match)
{
    QComboBox *versions = m_form->sdkItemComboBox;
    int matched = -1;
    for (const std::shared_ptr<const SdkItem> &item : group.items()) {
        if (!item)
            continue;
        versions->addItem(fullText(item->version()), QVariant::fromValue(item));
        // Versions are compared with compare rather than as text; the last equal one is returned,
        // and -1 if none matches.
        if (match && item->version().compare(*match) == 0)
            matched = versions->count() - 1;
    }
    return matched;
}

std::shared_ptr<const SdkItem> SdkSelectionWidget::itemAt(int index) const
{
    // Placeholders and -1 (an empty box) give no item, and neither does data that does not convert
    // to an item pointer.
    if (index <= m_versionBaseIndex)
        return nullptr;
    const QVariant data = m_form->sdkItemComboBox->itemData(index);
    return data.canConvert<std::shared_ptr<const SdkItem>>() ? data.value<std::shared_ptr<const SdkItem>>() : nullptr;
}

void SdkSelectionWidget::sdkGroupChanged(int index)
{
    QComboBox *versions = m_form->sdkItemComboBox;
    {
        const QSignalBlocker blocker(versions);
        versions->clear();
        // The refilled list has no placeholder, so the base becomes -1.
        m_versionBaseIndex = versions->currentIndex();
        if (index > m_groupBaseIndex) {
            const QVariant data = m_form->sdkGroupComboBox->itemData(index);
            // The exact type check skips the None entry and the identity group entry, since
            // neither holds an SdkGroup, and the version box stays empty for them.
            if (data.metaType() == QMetaType::fromType<std::shared_ptr<const SdkGroup>>()) {
                if (const auto group = data.value<std::shared_ptr<const SdkGroup>>())
                    appendVersions(*group, std::nullopt);
            }
        }
    }
    // One selection is emitted for whatever is current after the refill, null when the list is
    // empty.
    emit sdkSelectionChanged(itemAt(versions->currentIndex()));
}

void SdkSelectionWidget::sdkItemChanged(int index)
{
    std::shared_ptr<const SdkItem> item;
    if (index > m_versionBaseIndex) {
        item = itemAt(index);
        QComboBox *versions = m_form->sdkItemComboBox;
        const int last = versions->count() - 1;
        // Once any other entry is chosen, the trailing identity entry added by setSdkGroups is
        // removed; the blocker keeps that removal from re-entering this slot.
        if (m_selectionMode == VersionOfGivenSdk && last != index
            && versions->itemData(last).metaType() == QMetaType::fromType<std::optional<SdkIdentity>>()) {
            const QSignalBlocker blocker(versions);
            versions->removeItem(last);
        }
    }
    emit sdkSelectionChanged(item);
}

} // namespace tessaly::zel::shared_toolkit
