#pragma once

#include "query/api/queryapierrorlist.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class IOrvaneEnv;

/// A running load of the super-manifests and manifests into a manifest database.
class ManifestLoader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ManifestLoader() override = default;

    /// Starts the asynchronous load; false when it cannot start. manifestLoadComplete follows.
    virtual bool loadSuperManifests(std::shared_ptr<IOrvaneEnv> environment) = 0;

signals:
    void startStep(int level, QString step);
    void finishStep(int level, QString step, bool success);
    void verboseOutput(int level, QString step);
    void statusMessage(tessaly::zel::zelqueryapi::QueryAPIError message);
    void manifestLoadComplete(bool success);
};

} // namespace tessaly::zel::zelqueryapi
