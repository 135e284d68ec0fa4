#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace tessaly::zel::shared_toolkit {

/// Largest output gunzip produces by default; a larger member counts as a failure.
constexpr qsizetype kGunzipDefaultOutputLimit = qsizetype(256) * 1024 * 1024;

/// Why gunzip failed, for callers that report more than true or false.
enum class GunzipFailure {
    None,
    BadData,
    Truncated,
    OutputLimit,
};

/// Inflates one gzip member into the output (cleared first); an empty input gives
/// true and an empty output. False for anything that is not one complete member.
bool gunzip(const QByteArray &input, QByteArray &output);

/// The same with an explicit output limit; the cause of a failure goes to failure.
bool gunzip(const QByteArray &input, QByteArray &output, qsizetype outputLimit, GunzipFailure *failure);

} // namespace tessaly::zel::shared_toolkit
