#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace velden::config_toolkit::devicedb::viewlodra::memory {

/// Records by id, iterated in the order in which their ids were first inserted.
/// Copies share the records.
template <typename T>
class KvInsertionOrderedMap
{
public:
    /// False, and nothing changes, when the id is present.
    bool insert(const QString &id, std::shared_ptr<T> value)
    {
        if (m_values.contains(id))
            return false;
        m_values.insert(id, std::move(value));
        m_ids.append(id);
        return true;
    }
    /// Puts the value in the place of the id's, keeping the order; false when the id is absent.
    bool replace(const QString &id, std::shared_ptr<T> value)
    {
        const auto it = m_values.find(id);
        if (it == m_values.end())
            return false;
        *it = std::move(value);
        return true;
    }
    bool contains(const QString &id) const { return m_values.contains(id); }
    /// Non-owning; null when the id is absent.
    T *find(const QString &id) const
    {
        const auto it = m_values.constFind(id);
        return it == m_values.cend() ? nullptr : it->get();
    }
    std::shared_ptr<T> value(const QString &id) const { return m_values.value(id); }

    /// The ids in insertion order.
    const QList<QString> &ids() const { return m_ids; }
    qsizetype size() const { return m_ids.size(); }
    bool isEmpty() const { return m_ids.isEmpty(); }

private:
    QHash<QString, std::shared_ptr<T>> m_values;
    QList<QString> m_ids;
};

} // namespace velden::config_toolkit::devicedb::viewlodra::memory
