/*
 * Keeps the stack of nested repeat levels and expands "$idx" markers in text. push and pop must
 * pair: push records a named level's position in m_positions next to its entry in m_levels, and
 * pop removes both. Every expandIdxKeys form goes through expand, which takes the innermost index
 * for a bare "$idx" and a resolver for "$idx{key}". The list forms resolve decimal keys as list
 * positions, and the stack form uses lookup.
 */
#include "toolkit/expressions/kvrepeatindices.h"

#include "toolkit/core/logcategories.h"

#include <functional>
#include <stdexcept>

namespace velden::config_toolkit::expressions {

namespace {

const QString &idxKey()
{
    // A function-local static, so the key string is built once, on first use.
    static const QString key = QStringLiteral("$idx");
    return key;
}

// The expansion shared by every form: innermost answers "$idx", resolve answers a key.
QString expand(const QString &text, int innermost, const std::function<bool(const QString &, int &)> &resolve)
{
    qsizetype found = text.indexOf(idxKey());
    // Text without a marker comes back as is, without building a copy.
    if (found < 0)
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype copied = 0;
    while (found >= 0) {
        result += QStringView(text).mid(copied, found - copied);
        const qsizetype after = found + idxKey().size();
        // The brace must follow "$idx" directly. Without a closing '}' the marker counts as bare
        // "$idx" and the rest is copied verbatim. Example: "a$idx{1}b" with indices {4, 7} gives
        // key "1", which resolves to 7, so the result is "a7b".
        const qsizetype close = after < text.size() && text.at(after) == QLatin1Char('{')
                                    ? text.indexOf(QLatin1Char('}'), after + 1)
                                    : -1;
        if (close >= 0) {
            const QString key = text.mid(after + 1, close - after - 1);
            int index = 0;
            if (resolve(key, index)) {
                result += QString::number(index);
            } else {
                // An unresolved key is copied back with its braces, so the text keeps "$idx{key}".
                result += QStringView(text).mid(found, close + 1 - found);
                qCDebug(lcDevelopment) << "Illegal $idx{key} key." << "Text:" << text << "Key:" << key;
            }
            copied = close + 1;
        } else {
            result += QString::number(innermost);
            // Copying resumes right after "$idx", so an unclosed "{..." that follows stays in the
            // output.
            copied = after;
        }
        // The search starts past the replaced marker, so inserted numbers are never rescanned.
        found = text.indexOf(idxKey(), copied);
    }
    result += QStringView(text).mid(copied);
    return result;
}

template <typename List>
QString expandList(const QString &text, const List &indices)
{
    if (indices.empty())
        return text;
    const auto resolve = [&indices](const QString &key, int &index) {
        bool ok = false;
        // Only base-10 keys count; "-1", "x" or a position past the list fails and leaves the
        // marker as written.
        const int n = key.toInt(&ok, 10);
        if (!ok || n < 0 || std::size_t(n) >= std::size_t(indices.size()))
            return false;
        index = indices[n];
        return true;
    };
    return expand(text, indices[0], resolve);
}

} // namespace

void KvRepeatIndices::push(int index, const QString &repeatId)
{
    // emplace inserts nothing and returns false for a taken name, and the check runs before
    // append, so a throw leaves the stack unchanged. The position stored is the new level's slot,
    // which is the size before append. Unnamed levels never enter the map.
    if (!repeatId.isEmpty() && !m_positions.emplace(repeatId, int(m_levels.size())).second)
        throw std::runtime_error("Duplicate repeatId specified in nested repeat levels: " + repeatId.toStdString());
    m_levels.append({repeatId, index});
}

void KvRepeatIndices::pop()
{
    if (m_levels.isEmpty())
        throw std::runtime_error("Attempting to remove a repeat value for an empty KvRepeatIndices.");
    // Only named levels have a map entry to remove.
    if (!m_levels.constLast().repeatId.isEmpty())
        m_positions.erase(m_levels.constLast().repeatId);
    m_levels.removeLast();
}

int KvRepeatIndices::current() const
{
    if (m_levels.isEmpty())
        throw std::runtime_error("Attempting to access a repeat value for an empty KvRepeatIndices.");
    return m_levels.constLast().index;
}

bool KvRepeatIndices::lookup(const QString &key, int &index) const
{
    bool ok = false;
    const int outwards = key.toInt(&ok, 10);
    if (ok) {
        // With three levels, key "0" is the innermost, "2" the outermost (slot 0), and "3" or "-1"
        // fails.
        if (outwards < 0 || outwards >= m_levels.size())
            return false;
        index = m_levels.at(m_levels.size() - 1 - outwards).index;
        return true;
    }
    // Any non-decimal key, such as "row", is looked up as a level name.
    const auto named = m_positions.find(key);
    if (named == m_positions.end())
        return false;
    index = m_levels.at(named->second).index;
    return true;
}

QString expandIdxKeys(const QString &text, int index)
{
    // A negative index leaves every marker in place.
    if (index < 0)
        return text;
    return expandList(text, std::vector<int>{index});
}

QString expandIdxKeys(const QString &text, const QList<int> &indices)
{
    return expandList(text, indices);
}

QString expandIdxKeys(const QString &text, const std::vector<int> &indices)
{
    return expandList(text, indices);
}

QString expandIdxKeys(const QString &text, const KvRepeatIndices &indices)
{
    // The empty check comes first because current() throws on an empty stack.
    if (indices.isEmpty())
        return text;
    return expand(text, indices.current(),
                  [&indices](const QString &key, int &index) { return indices.lookup(key, index); });
}

} // namespace velden::config_toolkit::expressions
