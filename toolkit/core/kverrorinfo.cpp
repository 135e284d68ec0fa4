/*
 * Builds error results: one shared success value, failures from caught exceptions, and code -1
 * failures from plain or formatted messages.
 */
#include "toolkit/core/kverrorinfo.h"

namespace velden::config_toolkit {

const KvErrorInfo &KvErrorInfo::success()
{
    // A function-local static, built on first use and returned by reference, so every caller gets
    // the same object.
    static const KvErrorInfo value(0, QStringLiteral("Success!"));
    return value;
}

KvErrorInfo KvErrorInfo::fromXmlParseException(const std::exception &e)
{
    return fromException(e);
}

KvErrorInfo KvErrorInfo::fromException(const std::exception &e, int code)
{
    return KvErrorInfo(code, QString::fromUtf8(e.what()));
}

KvErrorInfo makeErrorInfo(QString message)
{
    return KvErrorInfo(-1, std::move(message));
}

KvErrorInfo makeErrorInfo(const QString &format, const QString &text)
{
    // A field width of 0 with space fill inserts the text without padding.
    return KvErrorInfo(-1, format.arg(text, 0, QLatin1Char(' ')));
}

KvErrorInfo makeErrorInfo(const QString &format, const QString &first, const QString &second)
{
    return KvErrorInfo(-1, format.arg(first, second));
}

} // namespace velden::config_toolkit
