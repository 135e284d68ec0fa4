#include "toolkit/core/kverrorinfo.h"

namespace velden::config_toolkit {

const KvErrorInfo &KvErrorInfo::success()
{
    static const KvErrorInfo value(0, QStringLiteral("Success!"));
    return value;
}

KvErrorInfo KvErrorInfo::fromXmlParseException(const std::exception &e)
{
    return KvErrorInfo(-1, QString::fromUtf8(e.what()));
}

KvErrorInfo makeErrorInfo(QString message)
{
    return KvErrorInfo(-1, std::move(message));
}

} // namespace velden::config_toolkit
