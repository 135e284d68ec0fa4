#pragma once

#include "toolkit/notices/kvpersonalitytemplate.h"

#include <QString>
#include <QStringList>

namespace velden::config_hw::rpcapi {
class Fixit;
} // namespace velden::config_hw::rpcapi

namespace velden::config_toolkit {

/// The kinds of fix-it, valued as the back end's. A value the back end sends beyond
/// these is kept as it is, so that it can be refused rather than guessed.
enum class KvFixitAction : int {
    ENABLE_BLOCK = 0,
    DISABLE_BLOCK = 1,
    PARAMETER_VALUE = 2,
    SET_DEVICES = 3,
    SET_ALIAS = 4,
};

/// True for the five kinds of the enumeration.
bool isKnownFixitAction(KvFixitAction action);

/// One elementary change the back end applies to the design.
class KvFixit
{
public:
    KvFixit(KvFixitAction action, const QString &deviceId, const QString &description, const QString &locationId,
            const QString &locationDisplay, const KvPersonalityTemplate &personalityTemplate, const QString &paramId,
            const QString &armId, const QString &paramDisplay, const QString &paramValue, const QStringList &devices,
            const QStringList &aliases);

    KvFixitAction action() const { return m_action; }
    QString deviceId() const { return m_deviceId; }
    QString description() const { return m_description; }
    QString locationId() const { return m_locationId; }
    QString locationDisplay() const { return m_locationDisplay; }
    KvPersonalityTemplate personalityTemplate() const { return m_personalityTemplate; }
    QString paramId() const { return m_paramId; }
    QString armId() const { return m_armId; }
    QString paramDisplay() const { return m_paramDisplay; }
    QString paramValue() const { return m_paramValue; }
    QStringList devices() const { return m_devices; }
    QStringList aliases() const { return m_aliases; }

    bool operator==(const KvFixit &other) const;
    bool operator!=(const KvFixit &other) const { return !(*this == other); }

private:
    KvFixitAction m_action;
    QString m_deviceId;
    QString m_description;
    QString m_locationId;
    QString m_locationDisplay;
    KvPersonalityTemplate m_personalityTemplate;
    QString m_paramId;
    QString m_armId;
    QString m_paramDisplay;
    QString m_paramValue;
    QStringList m_devices;
    QStringList m_aliases;
};

/// Disables the location; described as "'name' Disabled".
KvFixit makeDisableFixit(const QString &deviceId, const QString &locationId, const QString &locationDisplay,
                         const QString &name);
/// Enables the location with the template of that id.
KvFixit makeEnablePersonalityFixit(const QString &deviceId, const QString &locationId,
                                   const QString &locationDisplay, const QString &templateId,
                                   const QString &description);
/// Sets one parameter of the location.
KvFixit makeChangePersonalityFixit(const QString &deviceId, const QString &locationId,
                                   const QString &locationDisplay, const QString &paramId,
                                   const QString &paramValue, const QString &paramDisplay,
                                   const QString &description);
/// Makes the design's devices those of the MPNs; described as "Change devices to: a, b".
KvFixit makeChangeDevicesFixit(const QStringList &mpns);

/// The back end's fix-it; fields it did not mark as set stay empty, and only the
/// template's id is kept.
KvFixit fixitFromRpc(const velden::config_hw::rpcapi::Fixit &fixit);
/// The back end's record of the fix-it: the location only with a location id, the
/// parameter fields only with a parameter id, a device list only for SET_DEVICES and
/// an alias list only for SET_ALIAS.
velden::config_hw::rpcapi::Fixit fixitToRpc(const KvFixit &fixit);

} // namespace velden::config_toolkit
