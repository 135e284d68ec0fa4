/*
 * Reads attributes of device-database XML, raising problems on the reader and returning neutral
 * values. Numbers are read in base 0 and can be tightened by a thread-local strict flag that
 * KvStrictNumberScope sets and then restores, so nested scopes unwind in order. Capability lists
 * map between "Capability" child elements and memory capability flags, written one key per element
 * and read back by OR-ing them together.
 */
#include "toolkit/core/kvxmlattributes.h"

#include <cctype>

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace velden::config_toolkit {

namespace {

// Translates under the "KvXmlAttributes" context.
QString tr(const char *text)
{
    return QCoreApplication::translate("KvXmlAttributes", text);
}

// By name, so that a present but empty value still counts as present.
const QXmlStreamAttribute *findAttribute(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
        // The qualified name is compared, so a prefixed attribute such as "x:id" matches only the
        // name "x:id".
        if (attribute.qualifiedName() == name)
            return &attribute;
    }
    return nullptr;
}

} // namespace

QStringView attributeValueOr(const QXmlStreamReader &reader, QLatin1String name, QStringView defaultValue)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    const QXmlStreamAttribute *attribute = findAttribute(attributes, name);
    if (!attribute)
        return defaultValue;
    // The value shares its text with the reader, so the view outlives the copy.
    return attribute->value();
}

QString requiredAttribute(QXmlStreamReader &reader, QLatin1String name)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    const QXmlStreamAttribute *attribute = findAttribute(attributes, name);
    if (!attribute) {
        // The message names the current element, so the reader must still be on the element that
        // owns the attribute.
        reader.raiseError(tr("%1 missing required attribute %2").arg(reader.name().toString(), QString(name)));
        // An empty return cannot be told from an empty value except by the reader's error state.
        return QString();
    }
    return attribute->value().toString();
}

namespace {
// Being thread-local, a scope on one thread never changes how another thread reads numbers.
thread_local bool t_strictNumbers = false;
}

KvStrictNumberScope::KvStrictNumberScope(bool strict)
    : m_previous(t_strictNumbers)
{
    t_strictNumbers = strict;
}

KvStrictNumberScope::~KvStrictNumberScope()
{
    t_strictNumbers = m_previous;
}

bool isSchemaNumber(QStringView text)
{
    if (text.isEmpty())
        return false;
    // For example, "0x1F" is accepted. A bare "0x" fails the size check and is then rejected as a
    // decimal with a leading zero.
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        for (const QChar c : text.mid(2)) {
            // Only ASCII hex digits are accepted after the prefix.
            if (!isxdigit(c.unicode()) || c.unicode() > 0x7f)
                return false;
        }
        return true;
    }
    // A leading zero such as "007" is rejected, while "0" alone passes. Signs and spaces fail the
    // digit loop below.
    if (text.size() > 1 && text[0] == u'0')
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

std::uint64_t convertUInt64Attribute(QXmlStreamReader &reader, const QString &text, std::uint64_t maximum)
{
    bool ok = false;
    // Base 0 reads "0x10" as 16 and "010" as octal 8. Under strict mode, "010" is then rejected by
    // isSchemaNumber.
    const qulonglong value = text.toULongLong(&ok, 0);
    // The maximum lets callers bound a narrower field; "300" with a maximum of 255 raises the
    // error and returns 0.
    if (!ok || value > maximum || (t_strictNumbers && !isSchemaNumber(text))) {
        reader.raiseError(tr("Unable to convert \"%1\" to an integer").arg(text));
        return 0;
    }
    return value;
}

std::uint64_t requiredUInt64Attribute(QXmlStreamReader &reader, QLatin1String name)
{
    // An absent attribute yields empty text, which then also fails conversion, so 0 is returned.
    return convertUInt64Attribute(reader, requiredAttribute(reader, name));
}

void requireExactlyOneOf(QXmlStreamReader &reader, QLatin1String element, QLatin1String firstName,
                         const QString &firstValue, QLatin1String secondName, const QString &secondValue)
{
    // Empty counts as absent: both empty raises "either", both set raises "cannot be used", and
    // exactly one set passes silently.
    if (firstValue.isEmpty() && secondValue.isEmpty()) {
        reader.raiseError(tr("<%1>: either %2 or %3 is required")
                              .arg(QString(element), QString(firstName), QString(secondName)));
    } else if (!firstValue.isEmpty() && !secondValue.isEmpty()) {
        reader.raiseError(tr("<%1>: %2 cannot be used with %3")
                              .arg(QString(element), QString(firstName), QString(secondName)));
    }
}

KvHwMemoryCapabilities readCapabilityList(QXmlStreamReader &reader)
{
    KvHwMemoryCapabilities flags;
    // readNextStartElement returns false at the list's end element, which ends the loop there.
    // Unknown children are skipped together with their subtrees.
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Capability"))
            flags |= memoryCapabilityFromString(reader.readElementText().trimmed());
        else
            reader.skipCurrentElement();
    }
    return flags;
}

void writeCapabilityList(QXmlStreamWriter &writer, KvHwMemoryCapabilities flags)
{
    // Reading back OR-s the keys, so the written key order does not matter.
    const QStringList keys = memoryCapabilityKeyList(flags);
    for (const QString &key : keys)
        writer.writeTextElement(QStringLiteral("Capability"), key);
}

} // namespace velden::config_toolkit
