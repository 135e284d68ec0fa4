#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

namespace velden::config_toolkit::devicedb::viewstudio {

/// One PadType of a studio view: its value, display category and position among
/// the PadType children of its PadTypes element.
class KvPadType
{
    Q_GADGET

public:
    enum class PadDisplayCategory { POWER = 0, DEDICATED = 1, SENSEIO = 2, GPIO = 3, MODULE = 4 };
    Q_ENUM(PadDisplayCategory)

    QString value;
    int category = -1;
    int index = 0;

    /// The category of a key text (case-sensitive); -1 for any other text.
    static int categoryFromKey(const QString &key);

    friend bool operator==(const KvPadType &a, const KvPadType &b)
    {
        return a.value == b.value && a.category == b.category && a.index == b.index;
    }
};

} // namespace velden::config_toolkit::devicedb::viewstudio
