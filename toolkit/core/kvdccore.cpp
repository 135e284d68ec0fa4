/*
 * Reads the index and name parts out of a core's "CORE_NAME_..." define, and gives KvDcCore an
 * equality and a hash that agree: equality is natural name comparison, and the hash uses a key
 * normalised the same way.
 */
#include "toolkit/core/kvdccore.h"

#include "toolkit/core/kvstringutils.h"

#include <QHash>
#include <QRegularExpression>

namespace velden::config_toolkit {

int KvDcCoreDefinition::coreIndex() const
{
    // The greedy ".*" leaves the last underscore-and-digits group as the index: "CORE_NAME_A_2_7"
    // gives 7.
    static const QRegularExpression pattern(QStringLiteral("^CORE_NAME_.*_(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(define);
    if (!match.hasMatch())
        return -1;
    // Digits that do not fit an int read as 0.
    return match.captured(1).toInt(nullptr, 10);
}

std::pair<QString, QString> KvDcCoreDefinition::nameParts() const
{
    // For example, "CORE_NAME_A_2_7" gives ("A_2", "A_2_7").
    static const QRegularExpression pattern(QStringLiteral("^CORE_NAME_((.*)_\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(define);
    if (!match.hasMatch())
        return {};
    return {match.captured(2), match.captured(1)};
}

bool operator==(const KvDcCore &a, const KvDcCore &b)
{
    return compareNamesNaturally(a, b) == 0;
}

size_t qHash(const KvDcCore &core, size_t seed)
{
    // Natural order compares letters case-folded and numbers without their leading zeros.
    QString key;
    key.reserve(core.name.size());
    const QString &name = core.name;
    for (qsizetype i = 0; i < name.size();) {
        if (!name.at(i).isDigit()) {
            key.append(name.at(i).toCaseFolded());
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < name.size() && name.at(end).isDigit())
            ++end;
        qsizetype first = i;
        // Leading zeros of each digit run are dropped, so "Core007" keys as "core7", and a run of
        // only zeros adds nothing to the key.
        while (first < end && name.at(first) == QLatin1Char('0'))
            ++first;
        key.append(QStringView(name).mid(first, end - first));
        i = end;
    }
    return qHash(key, seed);
}

} // namespace velden::config_toolkit
