#pragma once

#include <QList>
#include <QString>

#include <unordered_map>
#include <vector>

namespace velden::config_toolkit::expressions {

/// One level of a repetition: its name (may be empty) and its current element number.
struct KvRepeatLevel
{
    QString repeatId;
    int index = 0;
};

/// The stack of nested repeat levels, outermost first. Named levels are unique.
class KvRepeatIndices
{
public:
    /// Adds an innermost level; std::runtime_error for a name already on the stack.
    void push(int index, const QString &repeatId);
    /// Removes the innermost level; std::runtime_error on an empty stack.
    void pop();
    /// The innermost level's index; std::runtime_error on an empty stack.
    int current() const;
    /// A decimal key counts outwards from the innermost level (0); any other key is a level's name.
    bool lookup(const QString &key, int &index) const;

    const QList<KvRepeatLevel> &levels() const { return m_levels; }
    bool isEmpty() const { return m_levels.isEmpty(); }

private:
    QList<KvRepeatLevel> m_levels;
    std::unordered_map<QString, int> m_positions;
};

// "$idx" is the innermost index, "$idx{key}" another one. Keys that do not resolve stay as
// written (with a debug message on the category "development").

/// A negative index changes nothing.
QString expandIdxKeys(const QString &text, int index);
/// Element 0 answers "$idx", element n "$idx{n}".
QString expandIdxKeys(const QString &text, const QList<int> &indices);
QString expandIdxKeys(const QString &text, const std::vector<int> &indices);
QString expandIdxKeys(const QString &text, const KvRepeatIndices &indices);

} // namespace velden::config_toolkit::expressions
