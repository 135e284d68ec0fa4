/*
 * Gathers the edits made while descriptions are alive into one undo step. The first description
 * made while an undo stack exists becomes current, and when it is destroyed it asks the stack to
 * record the configuration state under its text and id. Descriptions made later fold their text
 * and id into the current one as they end.
 */
#include "toolkit/core/kvundodescription.h"

#include "toolkit/core/kvundostack.h"
#include "toolkit/core/logcategories.h"

#include <exception>

namespace velden::config_toolkit {

namespace {
KvUndoDescription *s_current = nullptr;

constexpr int kNoId = -1;
constexpr int kWeakId = -9010;
constexpr int kModifiedId = -9000;
constexpr int kReplaceTextId = -520;
constexpr int kMergeStateId = -530;

qint64 magnitude(int value)
{
    return value < 0 ? -qint64(value) : qint64(value);
}
} // namespace

KvUndoDescription::KvUndoDescription(QString text, int id, bool registerAsCurrent)
    : m_id(id), m_text(std::move(text))
{
    if (registerAsCurrent && KvUndoStack::instance() && !s_current)
        s_current = this;
}

KvUndoDescription::~KvUndoDescription()
{
    const bool wasCurrent = s_current == this;
    // Exceptions must not leave the destructor, so any failure to record is logged and dropped.
    try {
        if (wasCurrent) {
            if (KvUndoStack *stack = KvUndoStack::instance())
                stack->recordConfigurationState(m_text, m_id);
        } else if (s_current) {
            s_current->mergeCommandId(m_text, m_id);
        }
    } catch (const std::exception &e) {
        qCWarning(lcLocal) << "Recording an undo step failed:" << e.what();
    } catch (...) {
        qCWarning(lcLocal) << "Recording an undo step failed.";
    }
    if (wasCurrent && s_current == this)
        s_current = nullptr;
}

void KvUndoDescription::mergeCommandId(const QString &text, int id)
{
    if (s_current != this || id == kNoId)
        return;
    const bool smaller = magnitude(id) < magnitude(m_id);
    // With -900 stored and -520 nested, the smaller magnitude takes both text and id; a nested
    // -1500 keeps the id but may still fill an empty text.
    if (smaller || m_text.isEmpty() || id == kReplaceTextId)
        m_text = text;
    if (smaller)
        m_id = id;
    else if (m_id == kWeakId && id != kModifiedId && id != kReplaceTextId && id != kMergeStateId)
        m_id = id;
}

KvUndoDescription *KvUndoDescription::current()
{
    return s_current;
}

void KvUndoDescription::releaseCurrent()
{
    s_current = nullptr;
}

} // namespace velden::config_toolkit
