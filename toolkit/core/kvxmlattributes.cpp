#include "toolkit/core/kvxmlattributes.h"

#include <QCoreApplication>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace velden::config_toolkit {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KvXmlAttributes", text);
}

// By name, so that a present but empty value still counts as present.
const QXmlStreamAttribute *findAttribute(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    for (const QXmlStreamAttribute &attribute : attributes) {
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
        reader.raiseError(tr("%1 missing required attribute %2").arg(reader.name().toString(), QString(name)));
        return QString();
    }
    return attribute->value().toString();
}

std::uint64_t requiredUInt64Attribute(QXmlStreamReader &reader, QLatin1String name)
{
    const QString text = requiredAttribute(reader, name);
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 0);
    if (!ok) {
        reader.raiseError(tr("Unable to convert \"%1\" to an integer").arg(text));
        return 0;
    }
    return value;
}

void requireExactlyOneOf(QXmlStreamReader &reader, QLatin1String element, QLatin1String firstName,
                         const QString &firstValue, QLatin1String secondName, const QString &secondValue)
{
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
    const QStringList keys = memoryCapabilityKeyList(flags);
    for (const QString &key : keys)
        writer.writeTextElement(QStringLiteral("Capability"), key);
}

} // namespace velden::config_toolkit
