#pragma once

#include "query/api/loadflags.h"

#include <QObject>
#include <QString>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class AppInfo;
class ISettings;
class IOrvanePackDb;

/// The query layer's environment facade.
class IOrvaneEnv : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IOrvaneEnv() override = default;

    /// The loaded packs database; throws std::runtime_error when the packs were not loaded.
    virtual std::shared_ptr<IOrvanePackDb> packDb() = 0;
    /// The settings store.
    virtual std::shared_ptr<ISettings> settings() = 0;
    /// Whether every kind of the set has been loaded.
    virtual bool isLoaded(const LoadFlags &flags) const = 0;
    /// The tools folder as resolved so far; empty before it is resolved. Never throws.
    virtual const QString &resolvedToolsDir() const = 0;
    /// The loaded application; throws std::runtime_error when there is none.
    virtual std::shared_ptr<AppInfo> appInfo() = 0;
};

} // namespace tessaly::zel::zelqueryapi
