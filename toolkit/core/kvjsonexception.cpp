/*
 * Stores a Qt message in std::runtime_error as UTF-8 bytes for what().
 */
#include "toolkit/core/kvjsonexception.h"

#include <QString>

namespace velden::config_toolkit {

KvJsonException::KvJsonException(const QString &message)
    : std::runtime_error(message.toUtf8().toStdString())
{
}

} // namespace velden::config_toolkit
