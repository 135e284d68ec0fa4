#pragma once

#include <QString>

#include <utility>

namespace velden::config_toolkit {

/// One core instance of a device's core list.
struct KvDcCoreDefinition
{
    KvDcCoreDefinition() = default;
    KvDcCoreDefinition(QString type, QString displayName, QString define, bool isDefault)
        : type(std::move(type)), displayName(std::move(displayName)), define(std::move(define)), isDefault(isDefault)
    {
    }

    /// The number at the end of a "CORE_NAME_..._<n>" define; -1 when there is none,
    /// 0 when the digits do not fit an int.
    int coreIndex() const;

    QString type;
    QString displayName;
    QString define;
    bool isDefault = false;
};

/// One core of a device as the rest of the configurator sees it.
struct KvDcCore
{
    QString define;
    QString name;
    QString displayName;
    QString type;
    int index = -1;
    int secure = 0;
};

} // namespace velden::config_toolkit
