#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

class QDomDocument;
class QDomNode;

namespace tessaly::zel::zelqueryapi {

/// The element tree of a manifest document as the manifest readers look at it: element names,
/// attributes, the text of each element and the line of each start tag, the same as Qt's DOM
/// reader gives them (spacing-only text dropped, entity references without text). Read straight
/// from the bytes with a stream reader, or taken over from a DOM document for what that road
/// leaves to the DOM reader.
class ManifestXmlTree
{
public:
    /// A view of one element of a tree; null for no element. Valid while the tree lives.
    class Element
    {
    public:
        Element() = default;

        bool isNull() const { return !m_tree; }
        QString tagName() const;
        /// The line the start tag ends on.
        int lineNumber() const;
        /// The first child element, of that name when one is given.
        Element firstChildElement(const QString &name = QString()) const;
        /// The next element after this one under the same parent, of that name when one is given.
        Element nextSiblingElement(const QString &name = QString()) const;
        /// The text of the element's text and CDATA nodes and of its child elements, in order.
        QString text() const;
        /// The attribute's value, or the default value when the element has no such attribute.
        QString attribute(const QString &name, const QString &defaultValue = QString()) const;
        int attributeCount() const;
        QString attributeName(int index) const;

    private:
        friend class ManifestXmlTree;
        Element(const ManifestXmlTree *tree, int node) : m_tree(node < 0 ? nullptr : tree), m_node(node) {}

        const ManifestXmlTree *m_tree = nullptr;
        int m_node = -1;
    };

    /// Reads the bytes with Qt's stream reader as the DOM reader does, without namespace
    /// processing. False, with the tree left empty, when the document is not well-formed,
    /// nests deeper than the depth limit, has a document type declaration or an entity
    /// reference the reader leaves unresolved: the DOM reader decides those documents.
    bool read(const QByteArray &data, int depthLimit);
    /// Takes over the elements and texts of the document, also of a partly read one.
    void readDom(const QDomDocument &document);
    /// The root element; null for an empty tree.
    Element documentElement() const;
    /// True when both trees hold the same elements in the same order, with equal names, lines,
    /// texts and attributes (in any order).
    bool sameAs(const ManifestXmlTree &other) const;

private:
    struct Node
    {
        QString name; // empty for a text node
        QString text;
        int line = 0;
        int firstChild = -1;
        int lastChild = -1;
        int next = -1;
        int firstAttribute = 0;
        int attributeCount = 0;
        bool isText = false;
    };
    struct Attribute
    {
        QString name;
        QString value;
    };

    /// The first element from the node on along its siblings, of that name when one is given.
    Element elementFrom(int node, const QString &name) const;
    int addNode(int parent, Node node);
    void addDomChildren(const QDomNode &from, int parent);
    /// The shared copy of a name seen before, else a new one kept for later.
    QString internedName(QStringView name);
    void appendText(int node, QString &out) const;

    std::vector<Node> m_nodes;
    std::vector<Attribute> m_attributes;
    QList<QString> m_names;
};

} // namespace tessaly::zel::zelqueryapi
