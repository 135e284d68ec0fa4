/*
 * Looks a key such as "GPIO" up among PadDisplayCategory's names through Qt's meta-enum, giving
 * the enum's number, or -1 when no name matches.
 */
#include "toolkit/devicedb/viewstudio/kvpadtype.h"

#include <QMetaEnum>

namespace velden::config_toolkit::devicedb::viewstudio {

int KvPadType::categoryFromKey(const QString &key)
{
    static const QMetaEnum categories = QMetaEnum::fromType<PadDisplayCategory>();
    const QByteArray utf8 = key.toUtf8();
    bool ok = false;
    const int value = categories.keyToValue(utf8.constData(), &ok);
    return ok ? value : -1;
}

} // namespace velden::config_toolkit::devicedb::viewstudio
