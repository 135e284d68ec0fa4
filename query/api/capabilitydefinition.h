#pragma once

#include <QString>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

/// One capability of a capabilities manifest ("capabilities-manifest.json").
struct CapabilityDefinition
{
    QString name;
    /// The token items require and provide; an identifier.
    QString token;
    QString category;
    QString description;
    /// Type names in document order; repeats and empty texts allowed.
    QStringList types;

    friend bool operator==(const CapabilityDefinition &a, const CapabilityDefinition &b)
    {
        return a.name == b.name && a.token == b.token && a.category == b.category && a.description == b.description
               && a.types == b.types;
    }
    friend bool operator!=(const CapabilityDefinition &a, const CapabilityDefinition &b) { return !(a == b); }
};

} // namespace tessaly::zel::zelqueryapi
