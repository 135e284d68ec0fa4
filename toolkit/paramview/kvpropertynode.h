#pragma once

#include <QString>

#include <memory>
#include <vector>

namespace velden::config_toolkit {

class KvProperty;

/// One row of the property grid's tree: a category (a group's name property) or a property.
struct KvPropertyNode
{
    explicit KvPropertyNode(KvProperty *property = nullptr);
    ~KvPropertyNode();

    /// 0 for the root, the parent's depth plus 1 otherwise.
    int depth() const;
    /// The child whose property's name is exactly the text, or null.
    KvPropertyNode *findChild(const QString &text) const;
    /// Appends the child with this node as its parent and its position as its row.
    void appendChild(std::unique_ptr<KvPropertyNode> child);

    KvProperty *property = nullptr;
    std::vector<std::unique_ptr<KvPropertyNode>> children;
    KvPropertyNode *parent = nullptr;
    int row = -1;
};

} // namespace velden::config_toolkit
