#pragma once

#include "query/api/manifestitems.h"
#include "query/api/manifestorigin.h"
#include "query/api/version.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class ISettings;
class QueryAPIErrorList;

/// One version of an SDK: the asset versions (repository name and commit) that make it up.
/// Made once by the SDK manifest reader and shared read-only.
class SdkItem
{
public:
    SdkItem(QString id, const Version &version, QString description, QList<std::shared_ptr<const ItemKey>> assets,
            int precedence, ManifestOrigin origin);

    /// The id of the SDK the version belongs to.
    const QString &id() const { return m_id; }
    Version version() const { return m_version; }
    const QString &description() const { return m_description; }
    /// Repository names and commits, in manifest order.
    const QList<std::shared_ptr<const ItemKey>> &assets() const { return m_assets; }
    /// The precedence of the super-manifest the definition came from.
    int precedence() const { return m_precedence; }
    const ManifestOrigin &origin() const { return m_origin; }
    /// One of the assets has the key's repository name and commit (case-sensitive).
    bool containsAsset(const ItemKey &key) const;

private:
    QString m_id;
    Version m_version;
    QString m_description;
    QList<std::shared_ptr<const ItemKey>> m_assets;
    int m_precedence = 0;
    ManifestOrigin m_origin;
};

/// One SDK with all its versions.
class SdkGroup
{
public:
    SdkGroup(QString id, QString name, QString description, QList<std::shared_ptr<const SdkItem>> items);

    QString id() const { return m_id; }
    QString name() const { return m_name; }
    QString description() const { return m_description; }
    /// The versions in manifest order.
    const QList<std::shared_ptr<const SdkItem>> &itemsRef() const { return m_items; }
    /// The versions, the greatest first (equal versions in manifest order).
    QList<std::shared_ptr<const SdkItem>> items() const;

private:
    QString m_id;
    QString m_name;
    QString m_description;
    QList<std::shared_ptr<const SdkItem>> m_items;
};

/// The SDK version a project or the settings name. Identities are equal when their ids are
/// (exactly) and their versions compare equal; the origin does not count.
class SdkIdentity
{
public:
    SdkIdentity(QString id, const Version &version, ManifestOrigin origin = ManifestOrigin());

    QString id() const { return m_id; }
    Version version() const { return m_version; }
    const ManifestOrigin &origin() const { return m_origin; }
    /// The name the origin is stored under (sdkOriginName).
    QString originName() const;

    friend bool operator==(const SdkIdentity &a, const SdkIdentity &b)
    {
        return a.m_id == b.m_id && a.m_version.compare(b.m_version) == 0;
    }
    friend bool operator!=(const SdkIdentity &a, const SdkIdentity &b) { return !(a == b); }

private:
    QString m_id;
    Version m_version;
    ManifestOrigin m_origin;
};

/// The stored name of an origin kind: "public" for the system content, "pack" for pack content
/// (early access packs too), empty for any other kind.
QString sdkOriginName(int kind);
/// The origin kind of a stored name, ignoring case: "public" 0, "pack" 1, anything else 5.
int sdkOriginKind(const QString &name);

/// The first version of the first group whose id matches ignoring case, its version comparing
/// equal. Without one: the message filled with the id, the full version text and the
/// arguments is added at the severity, and the result is empty.
std::shared_ptr<const SdkItem> matchSdkIdentity(const QString &id, const Version &version,
                                                const QList<std::shared_ptr<const SdkGroup>> &groups,
                                                QueryAPIErrorList &errors, const QString &message,
                                                const QStringList &arguments, int severity);
/// The SDK version the settings "sdk_id" and "sdk_version" name; empty without a message when
/// either is empty or the operating mode is 3, empty with a warning when the version cannot be
/// read or nothing matches.
std::shared_ptr<const SdkItem> sdkIdentityFromSettings(const std::shared_ptr<ISettings> &settings, int operatingMode,
                                                       const QList<std::shared_ptr<const SdkGroup>> &groups,
                                                       QueryAPIErrorList &errors);

} // namespace tessaly::zel::zelqueryapi
