/*
 * Implements conditional blocks and the grouping of conditional elements in a list. A guard asks
 * every child for the same kind of text (header, source or combined), joins the results, and wraps
 * them in #if and #endif, or drops the block when nothing results. insertGuardedElement decides
 * whether a new conditional element joins the list's last block or opens a new one.
 */
#include "toolkit/codegen/kvcodewriterguard.h"

#include "toolkit/codegen/kvcodewriterelements.h"

namespace velden::config_toolkit::codegen {

template <typename T>
KvCodeWriterGuard<T>::KvCodeWriterGuard(QString condition) : condition(std::move(condition))
{
}

namespace {

/// The children's texts of one kind at the level, joined without blank lines.
template <typename T>
QString childrenText(const std::vector<std::unique_ptr<T>> &children,
                     QString (IKvCodeWriter::*text)(const int &) const, const int &level)
{
    QString joined;
    for (const std::unique_ptr<T> &child : children)
        joined += (child.get()->*text)(level);
    return joined;
}

} // namespace

template <typename T>
QString KvCodeWriterGuard<T>::headerText(const int &level) const
{
    return wrapped(childrenText(children, &IKvCodeWriter::headerText, level));
}

template <typename T>
QString KvCodeWriterGuard<T>::sourceText(const int &level) const
{
    return wrapped(childrenText(children, &IKvCodeWriter::sourceText, level));
}

template <typename T>
QString KvCodeWriterGuard<T>::combinedText(const int &level) const
{
    return wrapped(childrenText(children, &IKvCodeWriter::combinedText, level));
}

template <typename T>
QString KvCodeWriterGuard<T>::wrapped(const QString &text) const
{
    // A block whose children all render empty, such as one holding only Local functions in the
    // header, vanishes instead of leaving a bare #if pair.
    if (text.isEmpty())
        return QString();
    // The directives stay at the start of the line whatever the level.
    return QLatin1String("#if ") + condition + QLatin1Char('\n') + text + QLatin1String("#endif /* ")
        + commentSafeText(condition) + QLatin1String(" */\n");
}

// The member definitions exist only here, so these three are the only usable T; they match the
// extern declarations.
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
