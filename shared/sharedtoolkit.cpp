#include "shared/sharedtoolkit.h"

namespace tessaly::zel::shared_toolkit {

const KvErrorInfo &successErrorInfo()
{
    static const KvErrorInfo value(0, QStringLiteral("Success!"));
    return value;
}

} // namespace tessaly::zel::shared_toolkit
