#pragma once

#include <QList>
#include <QString>

namespace tessaly::zel::shared_toolkit {

/// The shared toolkit's levels; also the severities of the query layer's errors.
enum LoggingLevels : int {
    NONE = 0,
    DEBUG = 1,
    INFO = 2,
    WARNING = 3,
    ERROR = 4,
    FATAL = 5,
};

/// "NONE", "DEBUG", "INFO", "WARNING", "ERROR", "FATAL"; "INVALID" for any other value.
QString loggingLevelName(int level);

/// The level of an exact (case-sensitive) level word; 0 for any other word.
/// Not thread-safe: unrecognised words are remembered in a shared table.
int levelFromName(const QString &name);

/// WARNING.
int defaultLoggingLevel();

/// True when a level of the list is in 1..3 with lower set, or above 3 with upper set.
bool hasLevelsInRange(const QList<int> &levels, bool lower, bool upper);

/// The first flag for BSP instance kind 0, the second for kind 1; false for other kinds.
bool isBspKindAccepted(int kind, bool acceptKindZero, bool acceptKindOne);

/// value == 1.
bool isKindOne(int value);

/// level <= limit.
bool isLevelWithin(int level, int limit);

/// 0 -> INFO, 1 -> WARNING, 2 -> FATAL, anything else -> the largest int.
int levelFromThreeWay(int n);

/// INFO -> 0, WARNING and FATAL -> 1, anything else -> 2.
int threeWayFromLevel(int level);

} // namespace tessaly::zel::shared_toolkit
