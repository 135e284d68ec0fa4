#pragma once

#include "toolkit/notices/kvlocation.h"

#include <QMetaType>
#include <QString>

namespace velden::config_toolkit {

/// The navigation target the panels, notices and undo commands pass around:
/// device, resource location, sub-location and parameter, with a display text.
class KvLocationInfoLocation : public KvLocation
{
public:
    KvLocationInfoLocation() = default;
    KvLocationInfoLocation(QString deviceId, QString locationId, QString subLocationId, QString paramId,
                           QString displayName);
    KvLocationInfoLocation(const KvLocationInfoLocation &other);
    KvLocationInfoLocation &operator=(const KvLocationInfoLocation &other) = default;
    ~KvLocationInfoLocation() override;

    const QString &deviceId() const { return m_deviceId; }
    const QString &locationId() const { return m_locationId; }
    const QString &subLocationId() const { return m_subLocationId; }
    const QString &paramId() const { return m_paramId; }

    QString displayName() const override;
    /// Always four elements: device, location, sub-location and parameter id.
    QStringList path() const override;
    std::unique_ptr<KvLocation> clone() const override;
    bool isEqual(const KvLocation &other) const override;

private:
    QString m_deviceId;
    QString m_locationId;
    QString m_subLocationId;
    QString m_paramId;
    QString m_displayName;
};

} // namespace velden::config_toolkit

Q_DECLARE_METATYPE(velden::config_toolkit::KvLocationInfoLocation)
