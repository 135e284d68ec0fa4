#pragma once

#include <QString>

#include <vector>

namespace velden::config_hw::rpcapi {
class LocationInfo;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

class KvLocationInfo;

/// The records of the back end's list, in its order. Texts that repeat the previous record's
/// (category, type, display path) are shared with it instead of converted again.
std::vector<KvLocationInfo> locationsFromRpc(const std::vector<velden::config_hw::rpcapi::LocationInfo> &locations);

/// The configurator's record of one location of a device.
class KvLocationInfo
{
public:
    KvLocationInfo() = default;
    /// From the back end's record; a location made this way has no children.
    explicit KvLocationInfo(const velden::config_hw::rpcapi::LocationInfo &location);
    KvLocationInfo(QString id, QString displayName, std::vector<KvLocationInfo> children, QString displayPath,
                   int idx, int maxIdx, QString type, QString categoryName, int displayMode);

    const QString &id() const { return m_id; }
    const QString &displayName() const { return m_displayName; }
    const std::vector<KvLocationInfo> &children() const { return m_children; }
    const QString &displayPath() const { return m_displayPath; }
    const QString &categoryName() const { return m_categoryName; }
    /// 0 unknown, 1 static, 2 dynamic.
    int displayMode() const { return m_displayMode; }
    int idx() const { return m_idx; }
    int maxIdx() const { return m_maxIdx; }
    const QString &type() const { return m_type; }

private:
    friend std::vector<KvLocationInfo>
    locationsFromRpc(const std::vector<velden::config_hw::rpcapi::LocationInfo> &locations);
    // Texts that repeat previousRecord's are shared with previous, its conversion.
    KvLocationInfo(const velden::config_hw::rpcapi::LocationInfo &location,
                   const velden::config_hw::rpcapi::LocationInfo *previousRecord, const KvLocationInfo *previous);

    QString m_id;
    QString m_displayName;
    std::vector<KvLocationInfo> m_children;
    QString m_displayPath;
    QString m_categoryName;
    int m_displayMode = 0;
    int m_idx = 0;
    int m_maxIdx = 0;
    QString m_type;
};

} // namespace velden::config_toolkit
