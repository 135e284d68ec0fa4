#pragma once

#include <QObject>

#include <memory>

namespace tessaly::zel::zelqueryapi {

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
};

} // namespace tessaly::zel::zelqueryapi
