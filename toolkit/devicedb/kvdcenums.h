#pragma once

#include <QObject>
#include <QString>
#include <QStringView>

namespace velden::config_toolkit::devicedb {

Q_NAMESPACE

/// Whether a signal is analog or digital; the data files write the enumerator names.
enum class KvDcSignalType { ANALOG = 0, DIGITAL = 1 };
Q_ENUM_NS(KvDcSignalType)

/// The direction of a signal end; the data files write the enumerator names.
enum class KvDcDirection { INPUT = 0, OUTPUT = 1, IN_OUT = 2, ANY = 3 };
Q_ENUM_NS(KvDcDirection)

enum class KvDcRegisterType { UNDEFINED = 0, ROUTE_ENABLE = 1 };
Q_ENUM_NS(KvDcRegisterType)

/// The value of the enumerator whose name is exactly the text (case-sensitive);
/// -1 with *ok false for any other text.
int directionFromString(QStringView text, bool *ok);
int signalTypeFromString(QStringView text, bool *ok);

/// The enumerator's name; empty for a value without one.
QString directionToString(KvDcDirection direction);
QString signalTypeToString(KvDcSignalType type);

} // namespace velden::config_toolkit::devicedb
