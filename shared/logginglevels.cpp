/*
 * Maps the shared toolkit's numeric levels to and from their names, through the query layer's
 * severity names, and offers small predicates and conversions between levels and a three-way code.
 */
#include "shared/logginglevels.h"

#include "query/api/queryapierror.h"

#include <QMap>

#include <limits>

namespace tessaly::zel::shared_toolkit {

QString loggingLevelName(int level)
{
    return zelqueryapi::QueryAPIError::severityName(level);
}

int levelFromName(const QString &name)
{
    // Filled lazily on the first call with the names of NONE through FATAL; an unknown name is
    // then inserted mapped to NONE, so later lookups of it hit the table.
    static QMap<QString, int> table;
    if (table.isEmpty()) {
        for (int level = NONE; level <= FATAL; ++level)
            table.insert(loggingLevelName(level), level);
    }
    const auto it = table.constFind(name);
    if (it != table.constEnd())
        return it.value();
    table.insert(name, NONE);
    return NONE;
}

int defaultLoggingLevel()
{
    return WARNING;
}

// Levels {5} give false with only lower set and true with upper set.
bool hasLevelsInRange(const QList<int> &levels, bool lower, bool upper)
{
    for (int level : levels) {
        if (lower && level >= DEBUG && level <= WARNING)
            return true;
        if (upper && level > WARNING)
            return true;
    }
    return false;
}

bool isBspKindAccepted(int kind, bool acceptKindZero, bool acceptKindOne)
{
    if (kind == 0)
        return acceptKindZero;
    if (kind == 1)
        return acceptKindOne;
    return false;
}

bool isKindOne(int value)
{
    return value == 1;
}

bool isLevelWithin(int level, int limit)
{
    return level <= limit;
}

// levelFromThreeWay(2) is FATAL, yet threeWayFromLevel(FATAL) is 1, so 2 does not round-trip.
int levelFromThreeWay(int n)
{
    switch (n) {
    case 0: return INFO;
    case 1: return WARNING;
    case 2: return FATAL;
    default: return std::numeric_limits<int>::max();
    }
}

int threeWayFromLevel(int level)
{
    switch (level) {
    case INFO: return 0;
    case WARNING:
    case FATAL: return 1;
    default: return 2;
    }
}

} // namespace tessaly::zel::shared_toolkit
