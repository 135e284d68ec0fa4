#pragma once

#include <QString>

#include <utility>

namespace tessaly::zel::zelqueryapi {

/// Where a document, an item or an SDK definition comes from: a pack's name, a document's URL
/// or a version's source id, and the kind of source.
struct ManifestOrigin
{
    enum Kind : int {
        SystemSuperManifest = 0,
        InstalledPack = 1,
        EnabledEarlyAccessPack = 2,
        UserSuperManifest = 3,
        InactivePack = 4,
        Unknown = 5,
    };

    ManifestOrigin() = default;
    ManifestOrigin(QString originText, int originKind) : text(std::move(originText)), kind(originKind) {}

    QString text = QStringLiteral("UNUSED_URL");
    int kind = Unknown;

    friend bool operator==(const ManifestOrigin &a, const ManifestOrigin &b)
    {
        return a.kind == b.kind && a.text == b.text;
    }
};

} // namespace tessaly::zel::zelqueryapi
