/*
 * Builds DocumentationLink values either from one JSON object of a "documentation" array or from
 * given texts, and turns them back into JSON. The JSON constructor fills the fields only when all
 * four required members have the right kinds. It resolves the location against the base folder
 * unless the location begins with a URL scheme. matchesComponents then filters links by the
 * component names read from "filters".
 */
#include "query/api/documentationlink.h"

#include <QJsonValue>

namespace tessaly::zel::zelqueryapi {

namespace {
bool isLowerAsciiLetter(QChar c)
{
    return c >= u'a' && c <= u'z';
}

// Whether the text begins with a lower-case scheme and "://": a letter, then letters, digits,
// '.', '+' or '-'.
bool startsWithUrlScheme(QStringView text)
{
    if (text.isEmpty() || !isLowerAsciiLetter(text.front()))
        return false;
    qsizetype end = 1;
    while (end < text.size()) {
        const QChar c = text[end];
        if (!isLowerAsciiLetter(c) && !(c >= u'0' && c <= u'9') && c != u'.' && c != u'+' && c != u'-')
            break;
        ++end;
    }
    return text.sliced(end).startsWith(u"://");
}
} // namespace

DocumentationLink::DocumentationLink(const QJsonObject &object, const QDir &baseDirectory)
{
    const QJsonValue type = object.value(QLatin1String("type"));
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue location = object.value(QLatin1String("location"));
    const QJsonValue path = object.value(QLatin1String("path"));
    // Any wrong kind returns before a field is set, so the link stays default-constructed and
    // isValid is false.
    if (!type.isString() || !title.isString() || !location.isString() || !path.isArray())
        return;
    m_title = title.toString();
    const QString locationText = location.toString();
    // Made absolute against the file's folder; a URL would only be mangled by that.
    m_location = startsWithUrlScheme(locationText) ? locationText : baseDirectory.absoluteFilePath(locationText);
    m_type = type.toString();
    m_path = path.toArray();
    // A missing or non-object "filters" reads as an empty object, so the link then has no filters
    // and matches every component list.
    const QJsonValue components = object.value(QLatin1String("filters")).toObject().value(QLatin1String("components"));
    if (components.isArray()) {
        m_filterComponents = components.toArray();
        for (const QJsonValue element : m_filterComponents)
            m_filterComponentNames.append(element.toString());
    }
}

DocumentationLink::DocumentationLink(const QString &title, const QString &location, const QString &type,
                                     const QJsonArray &path)
    : m_title(title), m_location(location), m_type(type), m_path(path)
{
}

bool DocumentationLink::isValid() const
{
    return !m_title.isEmpty() && !m_location.isEmpty() && !m_type.isEmpty();
}

QStringList DocumentationLink::pathTexts() const
{
    QStringList texts;
    for (const QJsonValue element : m_path)
        texts.append(element.toString());
    return texts;
}

QJsonObject DocumentationLink::toJson(const QString &projectName, bool includeFilters) const
{
    QJsonObject object{{QStringLiteral("project"), projectName},
                       {QStringLiteral("title"), m_title},
                       {QStringLiteral("location"), m_location},
                       {QStringLiteral("type"), m_type},
                       {QStringLiteral("path"), m_path}};
    // The components array is written as read, and it is empty when none were given.
    if (includeFilters)
        object.insert(QStringLiteral("filters"), QJsonObject{{QStringLiteral("components"), m_filterComponents}});
    return object;
}

bool DocumentationLink::matchesComponents(const QStringList &componentNames) const
{
    if (m_filterComponentNames.isEmpty())
        return true;
    for (const QString &name : m_filterComponentNames) {
        if (componentNames.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace tessaly::zel::zelqueryapi
