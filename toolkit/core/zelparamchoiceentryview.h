/*
 * Declares a value type for one choice entry: id, display text, enabled flag, guidance level and
 * location, read through getters and compared field by field. The meta-type declarations let the
 * type and lists of it be held in QVariant.
 */
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

namespace velden::config_hw::rpcapi {
// This forward declaration lets the header name the RPC type without including its generated
// definitions.
class ParamChoiceEntry;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

/// One entry of a choice parameter as the views show it and send it back.
/// Guidance: 0 none, 1 preferred, 2 valid, 3 constrained.
class ZelParamChoiceEntryView
{
public:
    // A default-built entry is disabled, with guidance 0 and empty strings, unlike one built from
    // an RPC entry.
    ZelParamChoiceEntryView() = default;
    explicit ZelParamChoiceEntryView(const velden::config_hw::rpcapi::ParamChoiceEntry &entry);
    ZelParamChoiceEntryView(const QString &id, const QString &displayName, bool enabled, int guidance,
                            const QString &deviceId, const QString &locationId);

    QString id() const { return m_id; }
    QString displayName() const { return m_displayName; }
    bool isEnabled() const { return m_enabled; }
    int guidance() const { return m_guidance; }
    QString locationDeviceId() const { return m_deviceId; }
    QString locationId() const { return m_locationId; }

    ZelParamChoiceEntryView enabledCopy() const;

    bool operator==(const ZelParamChoiceEntryView &other) const;
    bool operator!=(const ZelParamChoiceEntryView &other) const { return !(*this == other); }

private:
    QString m_id;
    QString m_displayName;
    bool m_enabled = false;
    int m_guidance = 0;
    QString m_deviceId;
    QString m_locationId;
};

} // namespace velden::config_toolkit

Q_DECLARE_METATYPE(velden::config_toolkit::ZelParamChoiceEntryView)
Q_DECLARE_METATYPE(QList<velden::config_toolkit::ZelParamChoiceEntryView>)
