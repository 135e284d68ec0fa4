/*
 * Answers whether Alt is held from a replaceable query kept in one function-local static. When no
 * query is set, it falls back to Qt's live keyboard state.
 */
#include "toolkit/core/kvkeyboardstate.h"

#include <QGuiApplication>

#include <utility>

namespace velden::config_toolkit {

namespace {

KvKeyboardModifiersQuery &modifiersQuery()
{
    static KvKeyboardModifiersQuery query;
    return query;
}

} // namespace

bool isAltPressed()
{
    const KvKeyboardModifiersQuery &query = modifiersQuery();
    const Qt::KeyboardModifiers modifiers = query ? query() : QGuiApplication::queryKeyboardModifiers();
    return modifiers.testFlag(Qt::AltModifier);
}

KvKeyboardModifiersQuery setKeyboardModifiersQuery(KvKeyboardModifiersQuery query)
{
    // Hands back the replaced query, so a test can restore it by passing it in again.
    return std::exchange(modifiersQuery(), std::move(query));
}

} // namespace velden::config_toolkit
