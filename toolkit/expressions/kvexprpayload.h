/*
 * Wraps QVariant's ok-flag conversions in std::optional, so a failed conversion comes back empty
 * instead of as QVariant's zero.
 */
#pragma once

#include <QVariant>

#include <optional>

// Reading a payload the way the conversions do: the QVariant conversion with its ok flag.
namespace velden::config_toolkit::expressions::payload {

// convert points to a QVariant member such as toInt. ok starts false, so a converter that never
// sets it counts as a failure.
template <typename T>
std::optional<T> read(const QVariant &payload, T (QVariant::*convert)(bool *) const)
{
    bool ok = false;
    const T value = (payload.*convert)(&ok);
    return ok ? std::optional<T>(value) : std::nullopt;
}

inline std::optional<int> toInt(const QVariant &payload)
{
    return read(payload, &QVariant::toInt);
}

inline std::optional<qint64> toInt64(const QVariant &payload)
{
    // The explicit qlonglong makes T match toLongLong's return type, which then converts to the
    // qint64 in the optional.
    return read<qlonglong>(payload, &QVariant::toLongLong);
}

inline std::optional<quint64> toUint64(const QVariant &payload)
{
    return read<qulonglong>(payload, &QVariant::toULongLong);
}

inline std::optional<double> toDouble(const QVariant &payload)
{
    return read(payload, &QVariant::toDouble);
}

} // namespace velden::config_toolkit::expressions::payload
