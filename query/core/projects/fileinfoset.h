#pragma once

#include <QFileInfo>
#include <QList>
#include <QMultiHash>
#include <QString>

namespace tessaly::zel::zelqueryapi {

/// An absolute path as FileInfoSet looks it up: hashed and compared as its lower-cased form
/// (FileInfoSet::keyOf), which is made only for a path that is not plain ASCII.
struct FileInfoSetKey
{
    QString path;
};
size_t qHash(const FileInfoSetKey &key, size_t seed = 0);
bool operator==(const FileInfoSetKey &first, const FileInfoSetKey &second);

/// An ordered set of file infos: entries in insertion order, looked up through the lower-cased
/// absolute path and then compared by QFileInfo equality. Entries are never removed one at a
/// time; copies share their data until one side changes.
class FileInfoSet
{
public:
    /// False when an equal entry is already held.
    bool insert(const QFileInfo &info);
    template<typename Range>
    void insertAll(const Range &range)
    {
        for (const QFileInfo &info : range)
            insert(info);
    }
    void insertAll(const FileInfoSet &other) { insertAll(other.m_entries); }
    bool contains(const QFileInfo &info) const;
    void clear();
    void swap(FileInfoSet &other) noexcept;

    const QList<QFileInfo> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }
    qsizetype size() const { return m_entries.size(); }

    /// The lookup key of an entry.
    static QString keyOf(const QFileInfo &info) { return info.absoluteFilePath().toLower(); }

private:
    bool containsUnder(const FileInfoSetKey &key, const QFileInfo &info) const;

    QList<QFileInfo> m_entries;
    QMultiHash<FileInfoSetKey, QFileInfo> m_index;
};

} // namespace tessaly::zel::zelqueryapi
