#pragma once

#include <QVariant>

#include <optional>

// Reading a payload the way the conversions do: the QVariant conversion with its ok flag.
namespace velden::config_toolkit::expressions::payload {

inline std::optional<int> toInt(const QVariant &payload)
{
    bool ok = false;
    const int n = payload.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

inline std::optional<qint64> toInt64(const QVariant &payload)
{
    bool ok = false;
    const qint64 n = payload.toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

inline std::optional<quint64> toUint64(const QVariant &payload)
{
    bool ok = false;
    const quint64 n = payload.toULongLong(&ok);
    return ok ? std::optional<quint64>(n) : std::nullopt;
}

inline std::optional<double> toDouble(const QVariant &payload)
{
    bool ok = false;
    const double x = payload.toDouble(&ok);
    return ok ? std::optional<double>(x) : std::nullopt;
}

} // namespace velden::config_toolkit::expressions::payload
