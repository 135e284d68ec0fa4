#include "query/core/projects/fileinfoset.h"

namespace tessaly::zel::zelqueryapi {

bool FileInfoSet::containsUnder(const QString &key, const QFileInfo &info) const
{
    for (auto it = m_index.constFind(key); it != m_index.cend() && it.key() == key; ++it) {
        if (it.value() == info)
            return true;
    }
    return false;
}

bool FileInfoSet::insert(const QFileInfo &info)
{
    const QString key = keyOf(info);
    if (containsUnder(key, info))
        return false;
    m_entries.append(info);
    m_index.insert(key, info);
    return true;
}

bool FileInfoSet::contains(const QFileInfo &info) const
{
    if (m_entries.isEmpty())
        return false;
    return containsUnder(keyOf(info), info);
}

void FileInfoSet::clear()
{
    m_entries.clear();
    m_index.clear();
}

void FileInfoSet::swap(FileInfoSet &other) noexcept
{
    m_entries.swap(other.m_entries);
    m_index.swap(other.m_index);
}

} // namespace tessaly::zel::zelqueryapi
