/*
 * Builds a compact element tree of a manifest, either straight from the bytes with
 * QXmlStreamReader or copied from a QDomDocument, and hands out light Element views over it. Nodes
 * sit in one vector linked by firstChild, lastChild and next indices, with index 0 as the document
 * node; each element's attributes are one contiguous run in a second vector, addressed by
 * firstAttribute and attributeCount. read() gives up on documents it cannot mirror, leaving them
 * to the DOM reader and readDom(), and sameAs() compares two trees element by element. An Element
 * is only a tree pointer and a node index, so it is usable only while its tree lives unchanged.
 */
#include "query/core/manifests/manifestxmltree.h"

#include <QDomDocument>
#include <QDomNamedNodeMap>
#include <QXmlStreamReader>

namespace tessaly::zel::zelqueryapi {

namespace {

/// Names kept for sharing; a document of more distinct names allocates the rest.
constexpr qsizetype kSharedNames = 64;

} // namespace

QString ManifestXmlTree::Element::tagName() const
{
    return m_tree ? m_tree->m_nodes[size_t(m_node)].name : QString();
}

int ManifestXmlTree::Element::lineNumber() const
{
    return m_tree ? m_tree->m_nodes[size_t(m_node)].line : -1;
}

ManifestXmlTree::Element ManifestXmlTree::Element::firstChildElement(const QString &name) const
{
    // elementFrom walks from the first child along its siblings, so text children are passed over
    // and only an element is returned.
    return m_tree ? m_tree->elementFrom(m_tree->m_nodes[size_t(m_node)].firstChild, name) : Element();
}

ManifestXmlTree::Element ManifestXmlTree::Element::nextSiblingElement(const QString &name) const
{
    return m_tree ? m_tree->elementFrom(m_tree->m_nodes[size_t(m_node)].next, name) : Element();
}

QString ManifestXmlTree::Element::text() const
{
    if (!m_tree)
        return QString();
    const Node &node = m_tree->m_nodes[size_t(m_node)];
    // The common case, one text node, is shared rather than copied.
    if (node.firstChild >= 0 && node.firstChild == node.lastChild && m_tree->m_nodes[size_t(node.firstChild)].isText)
        return m_tree->m_nodes[size_t(node.firstChild)].text;
    // Starts from an empty but non-null string, so an element without text gives "" while a null
    // element gives the null QString.
    QString out(QLatin1String(""));
    m_tree->appendText(m_node, out);
    return out;
}

QString ManifestXmlTree::Element::attribute(const QString &name, const QString &defaultValue) const
{
    if (!m_tree)
        return defaultValue;
    const Node &node = m_tree->m_nodes[size_t(m_node)];
    // Scans only this element's run of attributes; with repeated names the first one wins.
    for (int i = node.firstAttribute; i < node.firstAttribute + node.attributeCount; ++i) {
        if (m_tree->m_attributes[size_t(i)].name == name)
            return m_tree->m_attributes[size_t(i)].value;
    }
    return defaultValue;
}

int ManifestXmlTree::Element::attributeCount() const
{
    return m_tree ? m_tree->m_nodes[size_t(m_node)].attributeCount : 0;
}

QString ManifestXmlTree::Element::attributeName(int index) const
{
    // An out-of-range index gives the null string instead of reading another element's attributes.
    if (!m_tree || index < 0 || index >= attributeCount())
        return QString();
    return m_tree->m_attributes[size_t(m_tree->m_nodes[size_t(m_node)].firstAttribute + index)].name;
}

void ManifestXmlTree::appendText(int index, QString &out) const
{
    // Depth-first in document order, so text nested in child elements is joined in the order it
    // appears.
    for (int child = m_nodes[size_t(index)].firstChild; child >= 0; child = m_nodes[size_t(child)].next) {
        if (m_nodes[size_t(child)].isText)
            out += m_nodes[size_t(child)].text;
        else
            appendText(child, out);
    }
}

ManifestXmlTree::Element ManifestXmlTree::elementFrom(int node, const QString &name) const
{
    for (; node >= 0; node = m_nodes[size_t(node)].next) {
        const Node &candidate = m_nodes[size_t(node)];
        // A null name accepts any element; text nodes are never returned.
        if (!candidate.isText && (name.isNull() || candidate.name == name))
            return Element(this, node);
    }
    return {};
}

int ManifestXmlTree::addNode(int parent, Node node)
{
    const int index = int(m_nodes.size());
    // The parent is looked up only after push_back, because a reallocation would leave a reference
    // taken earlier pointing at freed storage.
    m_nodes.push_back(std::move(node));
    Node &up = m_nodes[size_t(parent)];
    // lastChild makes appending O(1): the previous last child gets its next link, or the parent
    // gets its first child.
    if (up.lastChild >= 0)
        m_nodes[size_t(up.lastChild)].next = index;
    else
        up.firstChild = index;
    up.lastChild = index;
    return index;
}

QString ManifestXmlTree::internedName(QStringView name)
{
    // A match returns the stored copy, so equal names share one string buffer through QString's
    // implicit sharing.
    for (const QString &known : std::as_const(m_names)) {
        if (known == name)
            return known;
    }
    QString made = name.toString();
    if (m_names.size() < kSharedNames)
        m_names.append(made);
    return made;
}

bool ManifestXmlTree::read(const QByteArray &data, int depthLimit)
{
    m_nodes.clear();
    m_attributes.clear();
    // A manifest holds about one element per 30 bytes.
    m_nodes.reserve(size_t(data.size() / 24 + 1));
    m_nodes.emplace_back(); // the document
    // Stack of open elements; its bottom entry is the document node, so new elements always have a
    // parent index.
    std::vector<int> open{0};
    QXmlStreamReader reader(data);
    reader.setNamespaceProcessing(false);
    bool decided = true;
    while (decided && !reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // The stack includes the document node, so with depthLimit 2 the root (stack size 1)
            // and its children (size 2) are read, but a grandchild (size 3) stops the read.
            if (qsizetype(open.size()) > depthLimit) {
                decided = false;
                break;
            }
            Node node;
            node.name = internedName(reader.qualifiedName());
            node.line = int(reader.lineNumber());
            const QXmlStreamAttributes attributes = reader.attributes();
            node.firstAttribute = int(m_attributes.size());
            node.attributeCount = int(attributes.size());
            for (const QXmlStreamAttribute &attribute : attributes)
                m_attributes.push_back({internedName(attribute.qualifiedName()), attribute.value().toString()});
            open.push_back(addNode(open.back(), std::move(node)));
            break;
        }
        case QXmlStreamReader::EndElement:
            // The closed element leaves the stack, so the next node is attached to its parent.
            open.pop_back();
            break;
        case QXmlStreamReader::Characters: {
            // Spacing-only text is dropped, as the DOM reader drops it.
            if (reader.isWhitespace() || (!reader.isCDATA() && reader.text().trimmed().isEmpty()))
                break;
            // Non-blank text while only the document node is open lies outside the root element;
            // such a document is left to the DOM reader.
            if (open.size() < 2) {
                decided = false;
                break;
            }
            Node node;
            node.isText = true;
            node.text = reader.text().toString();
            addNode(open.back(), std::move(node));
            break;
        }
        // These are the cases the header leaves to the DOM reader, so the read stops instead of
        // guessing how that reader would treat them.
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
        case QXmlStreamReader::Invalid:
            decided = false;
            break;
        default:
            break;
        }
    }
    // A reader error covers documents that are not well-formed; on any failure both vectors are
    // emptied so the tree is left empty.
    if (decided && !reader.hasError())
        return true;
    m_nodes.clear();
    m_attributes.clear();
    return false;
}

void ManifestXmlTree::readDom(const QDomDocument &document)
{
    m_nodes.clear();
    m_attributes.clear();
    // Node 0 again stands for the document, so the indices match those from read().
    m_nodes.emplace_back();
    addDomChildren(document, 0);
}

void ManifestXmlTree::addDomChildren(const QDomNode &from, int parent)
{
    for (QDomNode child = from.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement()) {
            Node node;
            node.name = child.nodeName();
            node.line = child.lineNumber();
            const QDomNamedNodeMap attributes = child.attributes();
            node.firstAttribute = int(m_attributes.size());
            node.attributeCount = attributes.count();
            for (int i = 0; i < attributes.count(); ++i)
                m_attributes.push_back({attributes.item(i).nodeName(), attributes.item(i).nodeValue()});
            // The element is linked first and its children added afterwards, which keeps document
            // order in the sibling chains.
            addDomChildren(child, addNode(parent, std::move(node)));
        } else if ((child.isText() || child.isCDATASection()) && parent > 0) {
            Node node;
            node.isText = true;
            node.text = child.nodeValue();
            addNode(parent, std::move(node));
        }
    }
}

namespace {

bool sameElements(ManifestXmlTree::Element a, ManifestXmlTree::Element b)
{
    for (; !a.isNull() && !b.isNull(); a = a.nextSiblingElement(), b = b.nextSiblingElement()) {
        if (a.tagName() != b.tagName() || a.lineNumber() != b.lineNumber() || a.text() != b.text()
            || a.attributeCount() != b.attributeCount())
            return false;
        for (int i = 0; i < a.attributeCount(); ++i) {
            const QString name = a.attributeName(i);
            // b falls back to an unusual default, so an attribute missing from b does not match an
            // empty value on the same attribute in a.
            if (a.attribute(name) != b.attribute(name, QStringLiteral("\x01absent")))
                return false;
        }
        // Compares the child lists recursively before moving on to the next sibling.
        if (!sameElements(a.firstChildElement(), b.firstChildElement()))
            return false;
    }
    // Equal only when both sibling lists ended together; a leftover element on either side means
    // the trees differ.
    return a.isNull() && b.isNull();
}

} // namespace

bool ManifestXmlTree::sameAs(const ManifestXmlTree &other) const
{
    return sameElements(documentElement(), other.documentElement());
}

ManifestXmlTree::Element ManifestXmlTree::documentElement() const
{
    // Node 0 is the document node, so the root is its first element child.
    return m_nodes.empty() ? Element() : Element(this, 0).firstChildElement();
}

} // namespace tessaly::zel::zelqueryapi
