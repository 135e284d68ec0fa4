/*
 * Derives two readings of an AssetInstance from its property() and directory(). The version comes
 * from the "core" member. The licence template path comes from lending the instance to the core
 * library's asset check and turning that check's messages into query errors.
 */
#include "query/api/assetinstance.h"

#include "query/api/queryapierrorlist.h"
#include "toolkit/core/ikvassetinstance.h"

#include <QJsonObject>

namespace tessaly::zel::zelqueryapi {

Version AssetInstance::version() const
{
    const QJsonValue text = property(QStringLiteral("core")).toObject().value(QStringLiteral("version"));
    if (!text.isString())
        return Version();
    // Parse messages go to this local list and are dropped, so a badly formed version text yields
    // only an invalid Version.
    QueryAPIErrorList ignored;
    return Version::parse(text.toString(), ignored, QStringLiteral("%1: %2"));
}

namespace {

/// The instance as the core library's asset view, whose check of the template file serves both.
class CoreAssetView : public velden::config_toolkit::IKvAssetInstance
{
public:
    explicit CoreAssetView(const AssetInstance &instance) : m_instance(instance) {}
    QDir directory() const override { return m_instance.directory(); }
    QJsonValue property(const QString &name) const override { return m_instance.property(name); }

private:
    // A reference, not a copy: the view is a temporary that lives only within one call.
    const AssetInstance &m_instance;
};

} // namespace

QString AssetInstance::codegenLicenseTemplate(QueryAPIErrorList &errors) const
{
    QList<velden::config_toolkit::KvAssetMessage> messages;
    const QString path = CoreAssetView(*this).codegenLicenseTemplate(messages);
    for (const velden::config_toolkit::KvAssetMessage &message : messages)
        errors.add(QueryAPIError(message.severity, message.text));
    return path;
}

} // namespace tessaly::zel::zelqueryapi
