#include "toolkit/codegen/kvcodewriterguard.h"

#include "toolkit/codegen/kvcodewriterelements.h"

namespace velden::config_toolkit::codegen {

template <typename T>
KvCodeWriterGuard<T>::KvCodeWriterGuard(QString condition) : condition(std::move(condition))
{
}

template <typename T>
QString KvCodeWriterGuard<T>::headerText(const int &level) const
{
    QString text;
    for (const std::unique_ptr<T> &child : children)
        text += child->headerText(level);
    return wrapped(text);
}

template <typename T>
QString KvCodeWriterGuard<T>::sourceText(const int &level) const
{
    QString text;
    for (const std::unique_ptr<T> &child : children)
        text += child->sourceText(level);
    return wrapped(text);
}

template <typename T>
QString KvCodeWriterGuard<T>::combinedText(const int &level) const
{
    QString text;
    for (const std::unique_ptr<T> &child : children)
        text += child->combinedText(level);
    return wrapped(text);
}

template <typename T>
QString KvCodeWriterGuard<T>::wrapped(const QString &text) const
{
    if (text.isEmpty())
        return QString();
    // The directives stay at the start of the line whatever the level.
    return QLatin1String("#if ") + condition + QLatin1Char('\n') + text + QLatin1String("#endif /* ")
        + commentSafeText(condition) + QLatin1String(" */\n");
}

template class KvCodeWriterGuard<IKvCodeWriter>;
template class KvCodeWriterGuard<KvCodeWriterInclude>;
template class KvCodeWriterGuard<KvCodeWriterInstruction>;

IKvCodeWriter *insertGuardedElement(KvCodeWriterList &list, const QString &condition,
                                    std::unique_ptr<IKvCodeWriter> element)
{
    IKvCodeWriter *added = element.get();
    if (condition.isEmpty()) {
        list.push_back(std::move(element));
        return added;
    }
    // Only the last entry is looked at: a block is shared by elements added one after another.
    auto *guard = list.empty() ? nullptr : dynamic_cast<KvCodeWriterGuard<IKvCodeWriter> *>(list.back().get());
    if (!guard || guard->condition != condition) {
        auto block = std::make_unique<KvCodeWriterGuard<IKvCodeWriter>>(condition);
        guard = block.get();
        list.push_back(std::move(block));
    }
    guard->children.push_back(std::move(element));
    return added;
}

} // namespace velden::config_toolkit::codegen
