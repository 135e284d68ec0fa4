/*
 * Holds the read-only SDK model: SdkItem is one SDK version with its assets, SdkGroup is one SDK
 * with its versions, and SdkIdentity is an id and a version naming one. matchSdkIdentity looks an
 * id and version up in the groups and adds an error when nothing matches. sdkIdentityFromSettings
 * reads the id and version from the settings, parses the version and hands both to it.
 * sdkOriginName and sdkOriginKind convert origin kinds to and from stored names.
 */
#include "query/api/sdkidentity.h"

#include "query/api/isettings.h"
#include "query/api/queryapierrorlist.h"

#include <QCoreApplication>

#include <algorithm>

namespace tessaly::zel::zelqueryapi {

namespace {

QString tr(const char *text)
{
    // A free-function tr under the SdkIdentity context, so these texts are translated together
    // with that class's texts.
    return QCoreApplication::translate("tessaly::zel::zelqueryapi::SdkIdentity", text);
}

} // namespace

SdkItem::SdkItem(QString id, const Version &version, QString description,
                 QList<std::shared_ptr<const ItemKey>> assets, int precedence, ManifestOrigin origin)
    : m_id(std::move(id)),
      m_version(version),
      m_description(std::move(description)),
      m_assets(std::move(assets)),
      m_precedence(precedence),
      m_origin(std::move(origin))
{
}

bool SdkItem::containsAsset(const ItemKey &key) const
{
    return std::any_of(m_assets.cbegin(), m_assets.cend(),
                       [&key](const std::shared_ptr<const ItemKey> &asset) { return asset && *asset == key; });
}

SdkGroup::SdkGroup(QString id, QString name, QString description, QList<std::shared_ptr<const SdkItem>> items)
    : m_id(std::move(id)), m_name(std::move(name)), m_description(std::move(description)), m_items(std::move(items))
{
}

QList<std::shared_ptr<const SdkItem>> SdkGroup::items() const
{
    QList<std::shared_ptr<const SdkItem>> sorted = m_items;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::shared_ptr<const SdkItem> &a, const std::shared_ptr<const SdkItem> &b) {
                         // Greatest first and stable: versions 1.0, 2.0, 1.0 come out as 2.0, then
                         // both 1.0 entries in their manifest order.
                         return a->version().compare(b->version()) > 0;
                     });
    return sorted;
}

SdkIdentity::SdkIdentity(QString id, const Version &version, ManifestOrigin origin)
    : m_id(std::move(id)), m_version(version), m_origin(std::move(origin))
{
}

QString SdkIdentity::originName() const
{
    return sdkOriginName(m_origin.kind);
}

QString sdkOriginName(int kind)
{
    switch (kind) {
    case ManifestOrigin::SystemSuperManifest:
        return QStringLiteral("public");
    case ManifestOrigin::InstalledPack:
    // Both pack kinds share one name, so sdkOriginKind maps "pack" back to InstalledPack only.
    case ManifestOrigin::EnabledEarlyAccessPack:
        return QStringLiteral("pack");
    default:
        return QString();
    }
}

int sdkOriginKind(const QString &name)
{
    if (name.compare(QLatin1String("public"), Qt::CaseInsensitive) == 0)
        return ManifestOrigin::SystemSuperManifest;
    if (name.compare(QLatin1String("pack"), Qt::CaseInsensitive) == 0)
        return ManifestOrigin::InstalledPack;
    return ManifestOrigin::Unknown;
}

std::shared_ptr<const SdkItem> matchSdkIdentity(const QString &id, const Version &version,
                                                const QList<std::shared_ptr<const SdkGroup>> &groups,
                                                QueryAPIErrorList &errors, const QString &message,
                                                const QStringList &arguments, int severity)
{
    // Only the first group with a matching id is searched; a later group with the same id is never
    // reached.
    const auto group = std::find_if(groups.cbegin(), groups.cend(), [&id](const std::shared_ptr<const SdkGroup> &g) {
        return g && g->id().compare(id, Qt::CaseInsensitive) == 0;
    });
    if (group != groups.cend()) {
        for (const auto &item : (*group)->itemsRef()) {
            if (item && item->version().compare(version) == 0)
                return item;
        }
    }
    QString text = message;
    // Each arg() fills the lowest-numbered remaining placeholder, so the id fills %1, the version
    // %2 and the arguments %3 onward.
    for (const QString &argument : QStringList{id, version.toString(true)} + arguments)
        text = text.arg(argument);
    // add() without allowDuplicate, so the same severity and text are recorded only once per list.
    errors.add(QueryAPIError(severity, text));
    return {};
}

std::shared_ptr<const SdkItem> sdkIdentityFromSettings(const std::shared_ptr<ISettings> &settings, int operatingMode,
                                                       const QList<std::shared_ptr<const SdkGroup>> &groups,
                                                       QueryAPIErrorList &errors)
{
    if (!settings || operatingMode == 3)
        return {};
    const QString id = settings->value(SettingSdkId).toString();
    const QString versionText = settings->value(SettingSdkVersion).toString();
    // An empty id or version ends the lookup without adding an error.
    if (id.isEmpty() || versionText.isEmpty())
        return {};
    // Parse is given the message and severity 3 (WARNING) for a text it cannot read; an invalid
    // result ends the lookup.
    const Version version = Version::parse(
        versionText, errors, tr("Couldn't parse SDK version string of '%1' from the Centralized Settings. Error: %2"),
        {}, 3);
    if (!version.isValid())
        return {};
    // No extra arguments, so the message uses only the id and version placeholders.
    return matchSdkIdentity(id, version, groups, errors,
                            tr("SDK ID \"%1\" and version \"%2\", from the Centralized Settings, has no match in the "
                               "manifest database"),
                            {}, 3);
}

} // namespace tessaly::zel::zelqueryapi
