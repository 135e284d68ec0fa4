#pragma once

#include "toolkit/core/kvhwmemorycapability.h"
#include "toolkit/memory/zelregionrules.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

class QMimeData;

namespace velden::base_configurator {

/// The clipboard format of one memory region.
const QString &regionMimeType();

/// The fields of a region that the clipboard carries; the memory, offset, cores and location
/// come from where it is pasted.
struct ZelClipboardRegion
{
    QString name;
    std::uint64_t size = 0;
    QString guid;
    config_toolkit::ZelEditableFlags editableFields;
    config_toolkit::devicedb::viewlodra::memory::KvHwMemoryCapabilities requiredCapabilities;
    QString domain;
    QString description;

    bool operator==(const ZelClipboardRegion &other) const;
};

/// Limits of the reader: data above them is refused whole.
constexpr qsizetype kRegionClipboardMaxBytes = 1024 * 1024;
constexpr quint32 kRegionClipboardMaxEntries = 32;
constexpr qsizetype kRegionClipboardMaxKeyChars = 64;
constexpr qsizetype kRegionClipboardMaxTextChars = 16 * 1024;

/// A QDataStream (default version) of one QMap of QString to QVariant with the keys
/// DESCRIPTION, DOMAIN, EDITABLE, GUID, NAME, REQ_CAPABILITIES and SIZE; the two flag values
/// travel as QVariants of their registered flag types.
QByteArray writeRegionClipboard(const ZelClipboardRegion &region);

/// Reads what the writer wrote. Every value is checked for its type before it is used (texts,
/// an unsigned 64-bit size, the two flag types by name) without building any other value from
/// the bytes; texts and the entry count are capped. Data that ends early, holds a value of
/// another type, or lacks a key other than DESCRIPTION gives none.
std::optional<ZelClipboardRegion> readRegionClipboard(const QByteArray &bytes);

/// The region in the data's region format; none without that format or when it does not read.
std::optional<ZelClipboardRegion> regionFromMimeData(const QMimeData *data);

} // namespace velden::base_configurator
