#pragma once

#include "query/api/settingentry.h"

#include <QObject>
#include <QVariant>

namespace tessaly::zel::zelqueryapi {

/// Suite settings ids read by the shared toolkit.
enum SettingId : int {
    SettingInformationLevel = 4, ///< "information_level": "low", "medium" or "high"
    SettingEnabledEap = 7,       ///< "enabled_eap": feature id of the enabled early access pack
};

/// The suite settings store, addressed by setting id.
class ISettings : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ISettings() override = default;

    /// The current value; a null QVariant for an unknown id.
    virtual QVariant value(int id) = 0;
    /// A copy of the row after a refresh from the settings file; a default row for an unknown id.
    virtual SettingEntry entry(int id) = 0;
    /// Sets the value and writes the settings file; true on success.
    virtual bool setValue(int id, const QVariant &value) = 0;
};

} // namespace tessaly::zel::zelqueryapi
