#pragma once

#include <QString>

#include <string>

namespace velden::config_hw::rpcapi {
class LocationInfo;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

/// One device of the open design.
class KvDeviceInfo
{
public:
    KvDeviceInfo() = default;
    KvDeviceInfo(QString mpn, QString id, QString displayName, QString category);

    const QString &mpn() const { return m_mpn; }
    /// The key of the device in the design.
    const QString &id() const { return m_id; }
    /// The MPN, or "MPN (n)" when the design holds several devices of that MPN.
    const QString &displayName() const { return m_displayName; }
    const QString &category() const { return m_category; }

    /// A location of this device as the back-end calls name it: the device id and the
    /// location id only, so the record carries fields 1 and 2 alone.
    velden::config_hw::rpcapi::LocationInfo makeRpcLocationInfo(const QString &locationId) const;

    bool operator==(const KvDeviceInfo &other) const;
    bool operator!=(const KvDeviceInfo &other) const { return !(*this == other); }

private:
    QString m_mpn;
    QString m_id;
    QString m_displayName;
    QString m_category;
    std::string m_rpcId; // m_id as the back-end calls carry it
};

} // namespace velden::config_toolkit
