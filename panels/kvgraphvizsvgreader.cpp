/*
 * Checks an SVG text and reads the nodes and edges of a Graphviz drawing from it. refusal turns
 * down a text that is over the size limit, has a DTD declaring entities or holding an internal
 * subset, or uses an entity reference. It also turns down an href outside an "a" element that
 * points anywhere but a "#" fragment or a data: URI. The reader then wants an svg root whose first
 * child has class "graph". Each g child of that with an id and a class of node or edge becomes an
 * element.
 */
#include "panels/kvgraphvizsvgreader.h"

#include "toolkit/core/logcategories.h"

#include <QXmlStreamReader>

namespace velden::base_configurator {

namespace {

const QLatin1String kLocationPrefix("data:kvlocation:");

bool sameText(QStringView a, QLatin1String b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The first attribute of the name, compared ignoring case; null when there is none.
QStringView attribute(const QXmlStreamAttributes &attributes, QLatin1String name, bool *present = nullptr)
{
    // qualifiedName keeps the prefix, so "xlink:href" is matched as written, not as "href".
    for (const QXmlStreamAttribute &each : attributes) {
        if (sameText(each.qualifiedName(), name)) {
            if (present)
                *present = true;
            return each.value();
        }
    }
    if (present)
        *present = false;
    return {};
}

void readLinkAttributes(const QXmlStreamAttributes &attributes, KvSvgDiagramElement &element)
{
    bool hasHref = false;
    const QStringView href = attribute(attributes, QLatin1String("xlink:href"), &hasHref);
    // "data:kvlocation:L7" gives the location id "L7"; other links are not kept.
    if (hasHref && href.startsWith(kLocationPrefix, Qt::CaseInsensitive))
        element.locationIds.append(href.toString().remove(kLocationPrefix, Qt::CaseInsensitive));
    bool hasTitle = false;
    const QStringView title = attribute(attributes, QLatin1String("xlink:title"), &hasTitle);
    if (hasTitle && !sameText(title, QLatin1String("NONE")))
        element.tooltips.append(title.toString());
}

// The endpoints of the edge's title; a later title replaces those of an earlier one.
void setEndpoints(const QString &title, QStringList &endpoints)
{
    // The whole title comes first: "a:e->b:w" gives "a:e->b:w", "a" and "b", since "a" holds no
    // ":w" and empty parts are dropped.
    endpoints = QStringList{title};
    const QStringList parts = title.split(QLatin1String(":e->"), Qt::SkipEmptyParts, Qt::CaseInsensitive);
    for (const QString &part : parts)
        endpoints.append(part.split(QLatin1String(":w"), Qt::SkipEmptyParts, Qt::CaseInsensitive));
}

// Reads the text of a "text" or "title" child; false when the reader did not end on its end tag.
bool readChildText(QXmlStreamReader &reader, QString &into)
{
    into = reader.readElementText();
    // readElementText stops before the end tag when it meets a child element and raises a reader
    // error then.
    return reader.isEndElement();
}

enum class GroupKind { Node, Edge };

// The loop of a node or edge group. It also stops at a reader error: after one no token
// comes that could close the group.
KvSvgDiagramElement readGroup(QXmlStreamReader &reader, GroupKind kind)
{
    KvSvgDiagramElement element;
    element.id = attribute(reader.attributes(), QLatin1String("id")).toString();
    // depth counts open elements, the group's own start tag included. Title and text children
    // consume their own end tags, so only the other children add to it. The group's end tag brings
    // it to 0 and leaves the reader there.
    int depth = 1;
    while (depth > 0 && !reader.atEnd() && !reader.hasError()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token != QXmlStreamReader::StartElement) {
            if (token == QXmlStreamReader::EndElement)
                --depth;
            continue;
        }
        const QStringView name = reader.name();
        if (sameText(name, QLatin1String("title"))) {
            QString title;
            // When the text stops short, its end tag is still open, so it is counted.
            if (!readChildText(reader, title))
                ++depth;
            element.title = title;
            if (kind == GroupKind::Edge)
                setEndpoints(title, element.endpoints);
        } else if (kind == GroupKind::Node && sameText(name, QLatin1String("text"))) {
            QString text;
            if (!readChildText(reader, text))
                ++depth;
            element.texts.append(text);
        } else {
            ++depth;
            // A node takes link attributes from every nested element other than title and text, at
            // any depth; an edge takes none.
            if (kind == GroupKind::Node)
                readLinkAttributes(reader.attributes(), element);
        }
    }
    return element;
}

// Why the document is refused; empty when it is accepted.
QString refusal(const std::string &document)
{
    // The size is checked on the bytes, before any decoding.
    if (document.size() > kSvgDiagramSizeLimit)
        return QStringLiteral("it is larger than %1 bytes").arg(kSvgDiagramSizeLimit);
    QXmlStreamReader reader(QString::fromUtf8(document.data(), qsizetype(document.size())));
    // The loop also ends at a parse error, which by itself refuses nothing.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty() ||
                reader.text().contains(QLatin1Char('[')))
                return QStringLiteral("its document type declares entities");
            break;
        case QXmlStreamReader::EntityReference:
            return QStringLiteral("it refers to the entity \"%1\"").arg(reader.name());
        case QXmlStreamReader::StartElement:
            // each.name() is the local name, so "xlink:href" and a bare "href" are both checked;
            // only "a" elements are exempt.
            if (!sameText(reader.name(), QLatin1String("a"))) {
                for (const QXmlStreamAttribute &each : reader.attributes()) {
                    const QStringView value = each.value().trimmed();
                    if (sameText(each.name(), QLatin1String("href")) && !value.startsWith(QLatin1Char('#')) &&
                        !value.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
                        return QStringLiteral("it would load \"%1\"").arg(value);
                }
            }
            break;
        default:
            break;
        }
    }
    return QString();
}

} // namespace

QString KvSvgDiagramElement::tooltip() const
{
    return tooltips.join(QLatin1Char('\n'));
}

bool isAcceptableSvgDiagram(const std::string &document)
{
    const QString why = refusal(document);
    if (why.isEmpty())
        return true;
    qCWarning(lcLocal).noquote() << QStringLiteral("SVG diagram not read: %1").arg(why);
    return false;
}

std::vector<KvSvgDiagramElement> readGraphvizSvg(const std::string &document)
{
    if (!isAcceptableSvgDiagram(document))
        return {};
    return readAcceptedGraphvizSvg(document);
}

std::vector<KvSvgDiagramElement> readAcceptedGraphvizSvg(const std::string &document)
{
    QXmlStreamReader reader(QString::fromUtf8(document.data(), qsizetype(document.size())));
    // The first start element must be the svg root, and the next, its first child element, must
    // have class "graph"; otherwise nothing is read.
    if (!reader.readNextStartElement() || !sameText(reader.name(), QLatin1String("svg")))
        return {};
    if (!reader.readNextStartElement() ||
        !sameText(attribute(reader.attributes(), QLatin1String("class")), QLatin1String("graph")))
        return {};
    return readGraphvizSvgGroups(reader);
}

std::vector<KvSvgDiagramElement> readGraphvizSvgGroups(QXmlStreamReader &reader)
{
    std::vector<KvSvgDiagramElement> elements;
    // readNextStartElement stops at the end tag of the graph group, so only its direct children
    // are seen. readGroup leaves the reader on each group's end tag, so the walk goes on with the
    // next sibling.
    while (reader.readNextStartElement()) {
        const QXmlStreamAttributes attributes = reader.attributes();
        bool hasId = false;
        bool hasClass = false;
        attribute(attributes, QLatin1String("id"), &hasId);
        const QStringView kind = attribute(attributes, QLatin1String("class"), &hasClass);
        // A g without an id or a class, and any other element, is skipped with all it holds.
        if (!sameText(reader.name(), QLatin1String("g")) || !hasId || !hasClass)
            reader.skipCurrentElement();
        else if (sameText(kind, QLatin1String("node")))
            elements.push_back(readGraphvizSvgNode(reader));
        else if (sameText(kind, QLatin1String("edge")))
            elements.push_back(readGraphvizSvgEdge(reader));
        else
            reader.skipCurrentElement();
    }
    return elements;
}

KvSvgDiagramElement readGraphvizSvgNode(QXmlStreamReader &reader)
{
    return readGroup(reader, GroupKind::Node);
}

KvSvgDiagramElement readGraphvizSvgEdge(QXmlStreamReader &reader)
{
    return readGroup(reader, GroupKind::Edge);
}

} // namespace velden::base_configurator
