/*
 * A tree node that owns its children through unique_ptr but not its property, and points back to
 * its parent. appendChild is the only code here that sets parent and row, which the model uses to
 * build parent indexes.
 */
#include "toolkit/paramview/kvpropertynode.h"

#include "toolkit/core/kvproperty.h"

namespace velden::config_toolkit {

KvPropertyNode::KvPropertyNode(KvProperty *property) : property(property) {}

KvPropertyNode::~KvPropertyNode() = default;

int KvPropertyNode::depth() const
{
    // Recursive: a property row under a category under the root has depth 2.
    return parent ? parent->depth() + 1 : 0;
}

KvPropertyNode *KvPropertyNode::findChild(const QString &text) const
{
    for (const auto &child : children) {
        // Nodes without a property are skipped; the first name that matches wins.
        if (child->property && child->property->name() == text)
            return child.get();
    }
    return nullptr;
}

void KvPropertyNode::appendChild(std::unique_ptr<KvPropertyNode> child)
{
    child->parent = this;
    // The row is the child's index in children before the push.
    child->row = static_cast<int>(children.size());
    children.push_back(std::move(child));
}

} // namespace velden::config_toolkit
