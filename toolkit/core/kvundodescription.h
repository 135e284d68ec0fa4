#pragma once

#include <QString>

namespace velden::config_toolkit {

/// Names the edits made in one scope, so that nested edits become one undo step.
/// The outermost registered description records the step when it ends.
class KvUndoDescription
{
public:
    KvUndoDescription(QString text, int id, bool registerAsCurrent = true);
    ~KvUndoDescription();

    KvUndoDescription(const KvUndoDescription &) = delete;
    KvUndoDescription &operator=(const KvUndoDescription &) = delete;

    int id() const { return m_id; }
    const QString &text() const { return m_text; }

    /// Folds a nested edit into the current description: the id of smallest magnitude wins,
    /// and -9010 yields to almost any other id. Id -1 changes nothing.
    void mergeCommandId(const QString &text, int id);

    /// The current (outermost) description, or null.
    static KvUndoDescription *current();
    /// Leaves no description current (the undo stack does this when it goes away).
    static void releaseCurrent();

private:
    int m_id;
    QString m_text;
};

} // namespace velden::config_toolkit
