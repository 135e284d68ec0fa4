/*
 * Turns one memory region into a QDataStream of a QString-to-QVariant map for the clipboard, and
 * parses it back. writeRegionClipboard streams the map in the usual QMap layout.
 * readRegionClipboard does not stream QVariants itself: it walks the same layout by hand through
 * readValue, which builds only texts, unsigned 64-bit numbers and the two registered flag values.
 * valueOf then checks each field's type. regionFromMimeData ties the reader to the region MIME
 * format.
 */
#include "panels/zelregionclipboard.h"

#include <QDataStream>
#include <QIODevice>
#include <QMap>
#include <QMetaType>
#include <QMimeData>
#include <QVariant>

namespace velden::base_configurator {

using config_toolkit::ZelEditableFlags;
using config_toolkit::devicedb::viewlodra::memory::KvHwMemoryCapabilities;

namespace {

const QString kDescription = QStringLiteral("DESCRIPTION");
const QString kDomain = QStringLiteral("DOMAIN");
const QString kEditable = QStringLiteral("EDITABLE");
const QString kGuid = QStringLiteral("GUID");
const QString kName = QStringLiteral("NAME");
const QString kCapabilities = QStringLiteral("REQ_CAPABILITIES");
const QString kSize = QStringLiteral("SIZE");

// Caps the streamed type name of a user value, checked before the name is compared.
constexpr qsizetype kMaxTypeNameBytes = 256;

/// One value of the map, read by hand: only the types the format uses are ever built.
std::optional<QVariant> readValue(QDataStream &in)
{
    // Each value starts as a QVariant writes it: a type id, a null flag, then the payload.
    quint32 typeId = 0;
    qint8 isNull = 0;
    in >> typeId >> isNull;
    if (in.status() != QDataStream::Ok)
        return std::nullopt;
    switch (typeId) {
    case QMetaType::QString: {
        QString text;
        in >> text;
        if (in.status() != QDataStream::Ok || text.size() > kRegionClipboardMaxTextChars)
            return std::nullopt;
        return QVariant(text);
    }
    case QMetaType::ULongLong: {
        quint64 number = 0;
        in >> number;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        return QVariant::fromValue<qulonglong>(number);
    }
    // A custom type comes as QMetaType::User followed by the type's name, so the name decides
    // which of the two flag types to build, and any other name refuses the data.
    case QMetaType::User: {
        QByteArray name;
        in >> name;
        if (in.status() != QDataStream::Ok || name.size() > kMaxTypeNameBytes)
            return std::nullopt;
        // The streamed name may carry a trailing NUL that the metatype name does not have.
        if (name.endsWith('\0'))
            name.chop(1);
        qint32 bits = 0;
        const bool editable = name == QMetaType::fromType<ZelEditableFlags>().name();
        const bool capabilities = name == QMetaType::fromType<KvHwMemoryCapabilities>().name();
        if (!editable && !capabilities)
            return std::nullopt;
        in >> bits;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        // Bits outside kDefinedFlagBits are dropped, so a value built from the clipboard holds
        // only defined flags.
        const int defined = bits & config_toolkit::ZelMemoryRegion::kDefinedFlagBits;
        return editable ? QVariant::fromValue(ZelEditableFlags(defined))
                        : QVariant::fromValue(KvHwMemoryCapabilities(defined));
    }
    default:
        return std::nullopt;
    }
}

template <typename T>
std::optional<T> valueOf(const QMap<QString, QVariant> &map, const QString &key)
{
    const auto it = map.constFind(key);
    // The stored value must have exactly the type asked for, so a size sent as text, for instance,
    // gives none.
    if (it == map.cend() || it->metaType() != QMetaType::fromType<T>())
        return std::nullopt;
    return it->value<T>();
}

} // namespace

const QString &regionMimeType()
{
    static const QString type = QStringLiteral("application/orvane-memory-region");
    return type;
}

bool ZelClipboardRegion::operator==(const ZelClipboardRegion &other) const
{
    return name == other.name && size == other.size && guid == other.guid && editableFields == other.editableFields
        && requiredCapabilities == other.requiredCapabilities && domain == other.domain
        && description == other.description;
}

QByteArray writeRegionClipboard(const ZelClipboardRegion &region)
{
    // The flag types are registered before their QVariants are streamed.
    registerRegionValueTypes();
    QMap<QString, QVariant> map;
    map.insert(kDescription, region.description);
    map.insert(kDomain, region.domain);
    map.insert(kEditable, QVariant::fromValue(region.editableFields));
    map.insert(kGuid, region.guid);
    map.insert(kName, region.name);
    map.insert(kCapabilities, QVariant::fromValue(region.requiredCapabilities));
    map.insert(kSize, QVariant::fromValue<qulonglong>(region.size));
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // The map streams as its entry count followed by key and value pairs, the layout the reader
    // walks.
    out << map;
    return bytes;
}

std::optional<ZelClipboardRegion> readRegionClipboard(const QByteArray &bytes)
{
    // The size cap is checked before any byte is read.
    if (bytes.size() > kRegionClipboardMaxBytes)
        return std::nullopt;
    QDataStream in(bytes);
    quint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok || count > kRegionClipboardMaxEntries)
        return std::nullopt;
    QMap<QString, QVariant> map;
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        in >> key;
        if (in.status() != QDataStream::Ok || key.size() > kRegionClipboardMaxKeyChars)
            return std::nullopt;
        std::optional<QVariant> value = readValue(in);
        if (!value)
            return std::nullopt;
        // A key that appears twice keeps its later value.
        map.insert(key, *value);
    }

    const std::optional<QString> name = valueOf<QString>(map, kName);
    const std::optional<qulonglong> size = valueOf<qulonglong>(map, kSize);
    const std::optional<QString> guid = valueOf<QString>(map, kGuid);
    const std::optional<ZelEditableFlags> editable = valueOf<ZelEditableFlags>(map, kEditable);
    const std::optional<KvHwMemoryCapabilities> capabilities = valueOf<KvHwMemoryCapabilities>(map, kCapabilities);
    const std::optional<QString> domain = valueOf<QString>(map, kDomain);
    if (!name || !size || !guid || !editable || !capabilities || !domain)
        return std::nullopt;
    // DESCRIPTION alone may be absent, which gives an empty description, but when present it must
    // be a text.
    std::optional<QString> description;
    if (map.contains(kDescription)) {
        description = valueOf<QString>(map, kDescription);
        if (!description)
            return std::nullopt;
    }
    return ZelClipboardRegion{*name, *size, *guid, *editable, *capabilities, *domain, description.value_or(QString())};
}

std::optional<ZelClipboardRegion> regionFromMimeData(const QMimeData *data)
{
    // Null data, or data without the region format, gives none without reading anything.
    if (!data || !data->hasFormat(regionMimeType()))
        return std::nullopt;
    return readRegionClipboard(data->data(regionMimeType()));
}

} // namespace velden::base_configurator
