#include "toolkit/core/kvdccore.h"

#include <QRegularExpression>

namespace velden::config_toolkit {

int KvDcCoreDefinition::coreIndex() const
{
    static const QRegularExpression pattern(QStringLiteral("^CORE_NAME_.*_(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(define);
    if (!match.hasMatch())
        return -1;
    // Digits that do not fit an int read as 0.
    return match.captured(1).toInt(nullptr, 10);
}

std::pair<QString, QString> KvDcCoreDefinition::nameParts() const
{
    static const QRegularExpression pattern(QStringLiteral("^CORE_NAME_((.*)_\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(define);
    if (!match.hasMatch())
        return {};
    return {match.captured(2), match.captured(1)};
}

} // namespace velden::config_toolkit
