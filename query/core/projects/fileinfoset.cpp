#include "query/core/projects/fileinfoset.h"

namespace tessaly::zel::zelqueryapi {

namespace {

bool isAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
}

// FNV-1a over the UTF-16 units of a lower-cased text, given unit by unit.
struct LoweredHash
{
    size_t value;
    void add(char16_t unit) { value = (value ^ unit) * size_t(0x100000001b3ULL); }
};

} // namespace

size_t qHash(const FileInfoSetKey &key, size_t seed)
{
    LoweredHash hash{seed ^ size_t(0xcbf29ce484222325ULL)};
    // Plain ASCII is lower-cased unit by unit; other text whole, as one unit may lower-case to
    // more than one.
    if (isAscii(key.path)) {
        for (const QChar c : key.path)
            hash.add(asciiLower(c.unicode()));
    } else {
        for (const QChar c : key.path.toLower())
            hash.add(c.unicode());
    }
    return hash.value;
}

bool operator==(const FileInfoSetKey &first, const FileInfoSetKey &second)
{
    const QString &a = first.path;
    const QString &b = second.path;
    if (isAscii(a) && isAscii(b)) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (asciiLower(a.at(i).unicode()) != asciiLower(b.at(i).unicode()))
                return false;
        }
        return true;
    }
    return a.toLower() == b.toLower();
}

bool FileInfoSet::containsUnder(const FileInfoSetKey &key, const QFileInfo &info) const
{
    for (auto it = m_index.constFind(key); it != m_index.cend() && it.key() == key; ++it) {
        if (it.value() == info)
            return true;
    }
    return false;
}

bool FileInfoSet::insert(const QFileInfo &info)
{
    const FileInfoSetKey key{info.absoluteFilePath()};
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
    return containsUnder(FileInfoSetKey{info.absoluteFilePath()}, info);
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
