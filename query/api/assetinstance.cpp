#include "query/api/assetinstance.h"

#include "query/api/queryapierrorlist.h"

#include <QJsonObject>

namespace tessaly::zel::zelqueryapi {

Version AssetInstance::version() const
{
    const QJsonValue text = property(QStringLiteral("core")).toObject().value(QStringLiteral("version"));
    if (!text.isString())
        return Version();
    QueryAPIErrorList ignored;
    return Version::parse(text.toString(), ignored, QStringLiteral("%1: %2"));
}

} // namespace tessaly::zel::zelqueryapi
