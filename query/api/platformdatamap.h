#pragma once

#include <QJsonValue>
#include <QMap>
#include <QString>
#include <QStringList>

namespace tessaly::zel::zelqueryapi {

/// Values by key that may differ by platform: a common value holds on every platform and
/// wins over a platform's own value of the same key.
template<typename T>
class PlatformDataMap
{
public:
    virtual ~PlatformDataMap() = default;

    QMap<QString, T> common;
    QMap<QString, QMap<QString, T>> perPlatform;

    void setCommon(const QString &key, const T &value) { common.insert(key, value); }
    void setForPlatform(const QString &key, const T &value, const QString &platform)
    {
        perPlatform[platform].insert(key, value);
    }

    /// The common value, else the platform's, else an empty text or JSON null.
    T value(const QString &key, const QString &platform) const
    {
        const auto it = common.constFind(key);
        if (it != common.constEnd())
            return *it;
        const auto platformIt = perPlatform.constFind(platform);
        if (platformIt != perPlatform.constEnd()) {
            const auto valueIt = platformIt->constFind(key);
            if (valueIt != platformIt->constEnd())
                return *valueIt;
        }
        return T();
    }

    bool contains(const QString &key, const QString &platform) const
    {
        if (common.contains(key))
            return true;
        const auto platformIt = perPlatform.constFind(platform);
        return platformIt != perPlatform.constEnd() && platformIt->contains(key);
    }

    /// The platform's keys, then the common ones (each sorted); a key in both is listed twice.
    QStringList keys(const QString &platform) const
    {
        QStringList result = perPlatform.value(platform).keys();
        result += common.keys();
        return result;
    }
};

} // namespace tessaly::zel::zelqueryapi
