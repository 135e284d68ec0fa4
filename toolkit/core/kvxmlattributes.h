#pragma once

#include "toolkit/core/kvhwmemorycapability.h"

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <cstdint>

class QXmlStreamReader;
class QXmlStreamWriter;

namespace velden::config_toolkit {

// Attribute readers of the device-database files. Problems are raised on the reader
// (raiseError) and a neutral value is returned; nothing here throws.

/// The attribute of the current element, or the default; valid until the reader moves on.
QStringView attributeValueOr(const QXmlStreamReader &reader, QLatin1String name, QStringView defaultValue);
/// The attribute's value; raises "<element> missing required attribute <name>" when absent.
QString requiredAttribute(QXmlStreamReader &reader, QLatin1String name);
/// The required attribute as an unsigned number in base 0 (0x hex, leading 0 octal).
/// Under a strict number scope only the schemas' number form is accepted.
std::uint64_t requiredUInt64Attribute(QXmlStreamReader &reader, QLatin1String name);
/// The number as requiredUInt64Attribute reads it; raises "Unable to convert" on the
/// reader (and returns 0) when it is no number or does not fit maximum.
std::uint64_t convertUInt64Attribute(QXmlStreamReader &reader, const QString &text,
                                     std::uint64_t maximum = UINT64_MAX);
/// The number form of the device-database schemas: "0", a decimal number without
/// leading zeros, or "0x"/"0X" followed by hexadecimal digits.
bool isSchemaNumber(QStringView text);

/// While one is alive on this thread with strict on, the number readers above accept
/// only the schemas' number form. The schemas leave that check to the reader, where it
/// costs far less than a pattern does in the validator; a validating loader opens one.
class KvStrictNumberScope
{
public:
    explicit KvStrictNumberScope(bool strict);
    ~KvStrictNumberScope();
    KvStrictNumberScope(const KvStrictNumberScope &) = delete;
    KvStrictNumberScope &operator=(const KvStrictNumberScope &) = delete;

private:
    bool m_previous;
};

/// The rule of a memory or reservation reference: exactly one of the two values must
/// be non-empty; raises "<element>: either a or b is required" or "<element>: a cannot
/// be used with b" otherwise.
void requireExactlyOneOf(QXmlStreamReader &reader, QLatin1String element, QLatin1String firstName,
                         const QString &firstValue, QLatin1String secondName, const QString &secondValue);

/// The OR of the "Capability" children of the current list element; the reader
/// ends on the list's end element.
KvHwMemoryCapabilities readCapabilityList(QXmlStreamReader &reader);
/// One "Capability" text element per key of the flags ("None" for 0).
void writeCapabilityList(QXmlStreamWriter &writer, KvHwMemoryCapabilities flags);

} // namespace velden::config_toolkit
