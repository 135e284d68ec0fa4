#pragma once

#include "toolkit/codegen/ikvcodewriter.h"

#include <memory>
#include <vector>

namespace velden::config_toolkit::codegen {

class KvCodeWriterInclude;
class KvCodeWriterInstruction;

/// A conditional block: its children inside "#if condition" and "#endif".
template <typename T>
class KvCodeWriterGuard : public IKvCodeWriter
{
public:
    explicit KvCodeWriterGuard(QString condition);

    QString headerText(const int &level) const override;
    QString sourceText(const int &level) const override;
    QString combinedText(const int &level) const override;
    KvCodeWriterKind kind() const override { return KvCodeWriterKind::Guard; }

    /// The block around the text; nothing for an empty text.
    QString wrapped(const QString &text) const;

    QString condition;
    std::vector<std::unique_ptr<T>> children;
};

extern template class KvCodeWriterGuard<IKvCodeWriter>;
extern template class KvCodeWriterGuard<KvCodeWriterInclude>;
extern template class KvCodeWriterGuard<KvCodeWriterInstruction>;

using KvCodeWriterList = std::vector<std::unique_ptr<IKvCodeWriter>>;

/// Appends the element to the list; with a condition, into the list's last block when that has
/// the same condition, else into a new block at the end.
IKvCodeWriter *insertGuardedElement(KvCodeWriterList &list, const QString &condition,
                                    std::unique_ptr<IKvCodeWriter> element);

template <typename E>
E *insertGuarded(KvCodeWriterList &list, const QString &condition, std::unique_ptr<E> element)
{
    E *added = element.get();
    insertGuardedElement(list, condition, std::move(element));
    return added;
}

} // namespace velden::config_toolkit::codegen
