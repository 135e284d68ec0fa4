#pragma once

#include "query/api/version.h"

#include <QDir>
#include <QJsonValue>
#include <QString>

namespace tessaly::zel::zelqueryapi {

class QueryAPIErrorList;

/// An asset instance of a project, as the query layer reads it: its folder and the top-level
/// members of its "props.json" (names compare case-sensitively).
class AssetInstance
{
public:
    virtual ~AssetInstance() = default;

    /// The instance's folder.
    virtual QDir directory() const = 0;
    virtual bool hasProperty(const QString &name) const = 0;
    /// The member's value; Undefined when there is none.
    virtual QJsonValue property(const QString &name) const = 0;
    /// The instance's version: by default the "version" text of its "core" member; the
    /// invalid version when that is missing or not a version.
    virtual Version version() const;

    /// The absolute path of the code-generation licence template file that "props.json" names
    /// in "configurator_support"; empty when it names none or the name is unusable (then the
    /// reason is in errors).
    QString codegenLicenseTemplate(QueryAPIErrorList &errors) const;
};

} // namespace tessaly::zel::zelqueryapi
