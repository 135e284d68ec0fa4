#pragma once

#include <QString>
#include <QVariant>

namespace tessaly::zel::zelqueryapi {

/// One row of the suite settings table: the setting's identity and its current value.
/// A default row has id 17 and a null value.
struct SettingEntry
{
    int id = 17;
    QString key;
    QString displayName;
    QVariant value;
};

/// The name under which the shared toolkit reads a settings row.
using SettingDefinition = SettingEntry;

} // namespace tessaly::zel::zelqueryapi
