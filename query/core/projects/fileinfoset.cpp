/*
 * Keeps file infos in insertion order, without duplicates, looking them up by absolute path
 * without regard to letter case. FileInfoSetKey wraps the path, and the qHash and operator==
 * defined here both lower-case it, so paths equal but for case land in the same bucket and compare
 * equal. insert and contains go through containsUnder, which walks every info under the key in
 * m_index and compares each one with QFileInfo equality. m_entries keeps the order and m_index the
 * lookup; both change together in insert, clear and swap.
 */
#include "query/core/projects/fileinfoset.h"

#include <QVarLengthArray>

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

} // namespace

// This must agree with operator== below: keys that compare equal must hash the same, and
// lower-casing ASCII unit by unit gives exactly what toLower gives for ASCII.
size_t qHash(const FileInfoSetKey &key, size_t seed)
{
    // The hash of the lower-cased path's UTF-16 units. Plain ASCII is lower-cased unit by unit
    // into a buffer; other text is lower-cased whole, as one unit may lower-case to more than one.
    const QString &path = key.path;
    QVarLengthArray<char16_t, 512> lowered(path.size());
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path.at(i).unicode();
        // At the first non-ASCII unit the buffer is dropped and the whole path is hashed after
        // toLower, as operator== does in that case.
        if (c >= 0x80) {
            const QString whole = path.toLower();
            return qHashBits(whole.utf16(), size_t(whole.size()) * sizeof(char16_t), seed);
        }
        lowered[i] = asciiLower(c);
    }
    return qHashBits(lowered.constData(), size_t(lowered.size()) * sizeof(char16_t), seed);
}

bool operator==(const FileInfoSetKey &first, const FileInfoSetKey &second)
{
    const QString &a = first.path;
    const QString &b = second.path;
    // The fast path needs both sides ASCII; a mixed pair falls back to toLower on both sides.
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
    // Every info whose path matches the key without regard to case is compared, because QFileInfo
    // equality may still tell them apart.
    for (auto it = m_index.constFind(key); it != m_index.cend() && it.key() == key; ++it) {
        if (it.value() == info)
            return true;
    }
    return false;
}

bool FileInfoSet::insert(const QFileInfo &info)
{
    // The key is the absolute path; a relative info is resolved against the current folder at this
    // moment.
    const FileInfoSetKey key{info.absoluteFilePath()};
    if (containsUnder(key, info))
        return false;
    m_entries.append(info);
    m_index.insert(key, info);
    return true;
}

bool FileInfoSet::contains(const QFileInfo &info) const
{
    // An empty set answers without building a key or hashing.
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
