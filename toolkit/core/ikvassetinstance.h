#pragma once

#include <QDir>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <boost/noncopyable.hpp>

namespace velden::config_toolkit {

/// One entry of an asset's error list, with the query layer's severity
/// (0 none, 1 debug, 2 info, 3 warning, 4 error, 5 fatal).
struct KvAssetMessage
{
    int severity = 0;
    QString text;
};

/// The core library's view of one asset instance of the application's project;
/// the environment code implements it over the query layer's assets.
class IKvAssetInstance : private boost::noncopyable
{
public:
    virtual ~IKvAssetInstance();

    /// The asset's folder.
    virtual QDir directory() const = 0;
    /// A top-level member of the asset's "props.json"; undefined when absent.
    virtual QJsonValue property(const QString &name) const = 0;

    /// The asset's code-generation licence template file (absolute path), or empty when it names
    /// none or the name is unusable; problems are added to errors with severity 4.
    virtual QString codegenLicenseTemplate(QList<KvAssetMessage> &errors) const;
};

} // namespace velden::config_toolkit
