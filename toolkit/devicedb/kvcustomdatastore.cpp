#include "toolkit/devicedb/kvcustomdatastore.h"

#include "shared/packeddatafile.h"
#include "shared/xercessaxreader.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"
#include "toolkit/core/logcategories.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <stdexcept>
#include <string>
#include <optional>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velden::config_toolkit::devicedb {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KvCustomDataStore", text);
}

void log(const QString &message)
{
    qCDebug(lcDevelopment) << message;
}

/// Reads the children of the element the reader stands in straight into the store.
void readChildren(const QString &prefix, QXmlStreamReader &reader, int depth, KvCustomDataStore &store)
{
    if (depth > maxCustomDataDepth) {
        log(tr("Custom data nested deeper than %1 levels left out at line %2.")
                .arg(maxCustomDataDepth)
                .arg(reader.lineNumber()));
        // Skipping does not recurse.
        reader.skipCurrentElement();
        return;
    }
    while (reader.readNextStartElement()) {
        const QXmlStreamAttributes attributes = reader.attributes();
        const QString name = reader.name().toString();
        if (!attributes.hasAttribute(QLatin1String("key"))) {
            log(tr("Element '%1' did not have a 'key' attribute.").arg(name));
            reader.skipCurrentElement();
            continue;
        }
        const QString key = attributes.value(QLatin1String("key")).toString();
        // Built by concatenation: "%1/%2", "%1[@key=\"%3\"]" and "%1/@%2" of the formats.
        const QString path = prefix + QLatin1Char('/') + name;
        store.index[path].append(key);
        const QString element = path + QLatin1String("[@key=\"") + key + QLatin1String("\"]");
        for (const QXmlStreamAttribute &attribute : attributes) {
            if (attribute.name() == QLatin1String("key"))
                continue;
            QString lookup = element;
            lookup.append(QLatin1String("/@")).append(attribute.name());
            if (!store.entries.emplace(lookup, attribute.value()).second)
                log(tr("Multiple elements had the key %1.").arg(key));
        }
        readChildren(element, reader, depth + 1, store);
    }
}

namespace xc = XERCES_CPP_NAMESPACE;

QStringView viewOf(const XMLCh *text)
{
    return QStringView(reinterpret_cast<const char16_t *>(text));
}

// Thrown to leave a read that the stream reader must do instead.
using ReadWithStreamReader = tessaly::zel::shared_toolkit::xml_utils::GiveUpParse;

} // namespace

/// The store's strings, entries and slot table. A slot holds a lookup string's hash and its
/// entry, so that probing reads one small array and compares a string only on a hash match.
struct KvCustomDataEntries::Arena
{
    struct Slot
    {
        std::uint32_t hash = 0;
        /// The entry's index plus one; 0 for a free slot.
        std::uint32_t entry = 0;
    };

    explicit Arena(size_t initialBytes) : memory(std::max<size_t>(initialBytes, 1024)) {}

    QStringView copy(QStringView text)
    {
        if (text.isEmpty())
            return QStringView(u"", 0);
        const size_t bytes = size_t(text.size()) * sizeof(char16_t);
        auto *const chars = static_cast<char16_t *>(memory.allocate(bytes, alignof(char16_t)));
        std::memcpy(chars, text.utf16(), bytes);
        return QStringView(chars, text.size());
    }

    static std::uint32_t hashOf(QStringView text) { return std::uint32_t(KvLookupHash()(text)); }

    /// The index of the slot holding the lookup string, or of the free slot where it would go.
    size_t slotOf(QStringView lookup, std::uint32_t hash) const
    {
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot &slot = table[i];
            if (slot.entry == 0 || (slot.hash == hash && entries[slot.entry - 1].first == lookup))
                return i;
        }
    }

    /// Slots for this many entries at most three quarters full.
    void reserve(size_t count)
    {
        entries.reserve(count);
        size_t wanted = 16;
        while (wanted * 3 < count * 4)
            wanted *= 2;
        if (wanted <= table.size())
            return;
        const std::vector<Slot> old = std::exchange(table, std::vector<Slot>(wanted));
        mask = wanted - 1;
        for (const Slot &slot : old) {
            if (slot.entry == 0)
                continue;
            size_t i = slot.hash & mask;
            while (table[i].entry != 0)
                i = (i + 1) & mask;
            table[i] = slot;
        }
    }

    std::pmr::monotonic_buffer_resource memory;
    std::vector<value_type> entries;
    std::vector<Slot> table;
    size_t mask = 0;
};

/// Fills an empty store's entries in two steps: while a file is read, each entry is only
/// appended; at the end one pass files them all in the slot table. Between the reader's
/// own work each probe of the table would miss the cache; in one pass the table stays hot.
class KvCustomDataAppender
{
public:
    explicit KvCustomDataAppender(KvCustomDataEntries &entries) : m_arena(entries.arena())
    {
        Q_ASSERT(m_arena.entries.empty());
        m_hashes.reserve(m_arena.entries.capacity());
    }

    /// The entries appended so far, those to be dropped included.
    size_t size() const { return m_arena.entries.size(); }

    void append(QStringView lookup, QStringView value)
    {
        // Hashed now, while the text is in the cache.
        m_hashes.push_back(KvCustomDataEntries::Arena::hashOf(lookup));
        m_arena.entries.emplace_back(m_arena.copy(lookup), m_arena.copy(value));
    }

    /// Files the entries in reading order; a lookup string that came before keeps its first
    /// value, as emplace does, and the later entry is dropped. Answers the positions (among
    /// all appended) of the dropped ones.
    std::vector<size_t> fileAll()
    {
        using Slot = KvCustomDataEntries::Arena::Slot;
        std::vector<size_t> dropped;
        auto &entries = m_arena.entries;
        m_arena.reserve(entries.size());
        size_t kept = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::uint32_t hash = m_hashes[i];
            // The entries before kept are filed already: the probe compares only with them.
            Slot &slot = m_arena.table[m_arena.slotOf(entries[i].first, hash)];
            if (slot.entry != 0) {
                dropped.push_back(i);
                continue;
            }
            entries[kept] = entries[i];
            ++kept;
            slot.hash = hash;
            slot.entry = std::uint32_t(kept);
        }
        entries.resize(kept);
        m_hashes.clear();
        return dropped;
    }

private:
    KvCustomDataEntries::Arena &m_arena;
    std::vector<std::uint32_t> m_hashes;
};

namespace {

/// A lookup string built piece by piece in one buffer, which keeps its size between
/// strings: appending copies the characters with no other work unless it has to grow.
class LookupPath
{
public:
    size_t size() const { return m_size; }
    QStringView view() const { return QStringView(m_chars.data(), qsizetype(m_size)); }

    /// Keeps the first size characters; never lengthens the string.
    void truncate(size_t size) { m_size = std::min(size, m_size); }

    void append(const char16_t *chars, size_t count)
    {
        if (m_chars.size() - m_size < count)
            m_chars.resize(std::max(m_chars.size() * 2, m_size + count));
        std::memcpy(m_chars.data() + m_size, chars, count * sizeof(char16_t));
        m_size += count;
    }
    void append(QStringView text) { append(text.utf16(), size_t(text.size())); }
    template <size_t N>
    void append(const char16_t (&literal)[N])
    {
        append(literal, N - 1);
    }
    /// A zero-terminated string, as Xerces gives names.
    void appendTerminated(const char16_t *chars) { append(chars, std::char_traits<char16_t>::length(chars)); }

private:
    std::vector<char16_t> m_chars = std::vector<char16_t>(256);
    size_t m_size = 0;
};

/// The same store as readChildren, from a SAX2 parse: keyed elements below the root.
/// Anything the stream reader reports with a position (a defect, a DOCTYPE, the
/// depth limit) ends the parse with ReadWithStreamReader, so that it gives the
/// store and the messages; the messages of a finished parse are kept to be logged.
class CustomDataHandler : public xc::DefaultHandler
{
public:
    explicit CustomDataHandler(KvCustomDataStore &store) : m_store(store), m_entries(store.entries) {}

    /// Files the entries read; answers the messages of the read in reading order.
    QStringList finish()
    {
        const std::vector<size_t> dropped = m_entries.fileAll();
        QStringList messages;
        auto missing = m_missingKeys.cbegin();
        auto element = m_elements.cbegin();
        for (const size_t position : dropped) {
            // A missing key noted before this entry was appended came first.
            for (; missing != m_missingKeys.cend() && missing->first <= position; ++missing)
                messages.append(missing->second);
            while (element + 1 != m_elements.cend() && (element + 1)->entry <= position)
                ++element;
            messages.append(tr("Multiple elements had the key %1.").arg(element->keys->at(element->at)));
        }
        for (; missing != m_missingKeys.cend(); ++missing)
            messages.append(missing->second);
        return messages;
    }

    void startElement(const XMLCh *const, const XMLCh *const localname, const XMLCh *const,
                      const xc::Attributes &attributes) override
    {
        ++m_open;
        if (m_skipBelow != 0)
            return;
        if (m_open == 1) {
            enterLevel(0);
            return;
        }
        const QStringView name = viewOf(localname);
        static const XMLCh keyName[] = {u'k', u'e', u'y', 0};
        const XMLCh *const keyValue = attributes.getValue(keyName);
        if (!keyValue) {
            m_missingKeys.emplace_back(m_entries.size(), tr("Element '%1' did not have a 'key' attribute.").arg(name));
            m_skipBelow = m_open;
            return;
        }
        // The stream reader logs the limit with its line.
        if (m_open - 1 >= maxCustomDataDepth)
            throw ReadWithStreamReader();
        const QStringView key = viewOf(keyValue);
        Level &parent = m_levels[m_depth - 1];
        // The lookup prefix of the parent's children is the start of m_path.
        m_path.truncate(parent.pathLength);
        m_path.append(u"/");
        m_path.append(name);
        // Siblings mostly share one of a few names: each path is looked up once.
        QStringList *&childKeys = parent.childKeysOf(name);
        if (!childKeys)
            childKeys = &m_store.index[m_path.view().toString()];
        childKeys->append(parent.keyAt(parent.keyedChildren++, key));
        m_elements.push_back({m_entries.size(), childKeys, childKeys->size() - 1});
        m_path.append(u"[@key=\"");
        m_path.append(key);
        m_path.append(u"\"]");
        const size_t element = m_path.size();
        const XMLSize_t count = attributes.getLength();
        for (XMLSize_t i = 0; i < count; ++i) {
            const XMLCh *const attribute = attributes.getLocalName(i);
            if (attribute[0] == u'k' && attribute[1] == u'e' && attribute[2] == u'y' && attribute[3] == 0)
                continue;
            // The lookup string is built in place behind the element's prefix.
            m_path.truncate(element);
            m_path.append(u"/@");
            m_path.appendTerminated(attribute);
            m_entries.append(m_path.view(), viewOf(attributes.getValue(i)));
        }
        m_path.truncate(element);
        enterLevel(element);
    }

    void endElement(const XMLCh *const, const XMLCh *const, const XMLCh *const) override
    {
        if (m_skipBelow != 0) {
            if (m_open == m_skipBelow)
                m_skipBelow = 0;
        } else {
            --m_depth;
        }
        --m_open;
    }

    void warning(const xc::SAXParseException &) override {}
    void error(const xc::SAXParseException &) override { throw ReadWithStreamReader(); }
    void fatalError(const xc::SAXParseException &) override { throw ReadWithStreamReader(); }

private:
    /// An open element read into the store: the root, then keyed elements. Levels are
    /// kept when closed, so that their buffers serve the next element at that depth.
    struct Level
    {
        /// The length of the lookup prefix of its children in m_path (0 for the root).
        size_t pathLength = 0;
        /// The names of its keyed children so far (a few kept) with the keys filed under each
        /// child's path; childNames is how many are in use.
        static constexpr size_t kKeptNames = 4;
        std::u16string childName[kKeptNames];
        QStringList *childKeys[kKeptNames] = {};
        size_t childNames = 0;
        size_t nextReplaced = 0;
        /// The keys of the first keyed children of the element last read at this level, shared
        /// with the next one's where they repeat (as in lists of ranges); keyedChildren counts them.
        static constexpr size_t kKeptKeys = 8;
        QString childKey[kKeptKeys];
        size_t keyedChildren = 0;

        /// The key of the keyed child at the position, one allocation only when it differs
        /// from the key there in the element last read at this level.
        QString keyAt(size_t position, QStringView key)
        {
            if (position >= kKeptKeys)
                return key.toString();
            QString &kept = childKey[position];
            // An empty key compares equal to the null string kept at first.
            if (kept.isNull() || kept != key)
                kept = key.toString();
            return kept;
        }

        /// The keys filed under the child's path: null when not looked up yet (then to be set).
        QStringList *&childKeysOf(QStringView name)
        {
            for (size_t i = 0; i < childNames; ++i) {
                if (QStringView(childName[i]) == name)
                    return childKeys[i];
            }
            size_t i = childNames;
            if (childNames < kKeptNames) {
                ++childNames;
            } else {
                i = nextReplaced;
                nextReplaced = (nextReplaced + 1) % kKeptNames;
            }
            childName[i].assign(name.utf16(), size_t(name.size()));
            childKeys[i] = nullptr;
            return childKeys[i];
        }
    };

    void enterLevel(size_t pathLength)
    {
        if (m_levels.size() == m_depth)
            m_levels.emplace_back();
        Level &level = m_levels[m_depth++];
        level.pathLength = pathLength;
        level.childNames = 0;
        level.nextReplaced = 0;
        level.keyedChildren = 0;
    }

    KvCustomDataStore &m_store;
    KvCustomDataAppender m_entries;
    /// Where each keyed element's entries start (among all appended), and where its key is.
    struct ElementStart
    {
        size_t entry;
        const QStringList *keys;
        qsizetype at;
    };
    std::vector<ElementStart> m_elements;
    /// The messages of elements without a key, with the number of entries appended before.
    std::vector<std::pair<size_t, QString>> m_missingKeys;
    std::vector<Level> m_levels;
    /// Levels open, m_levels[0] the root.
    size_t m_depth = 0;
    /// The lookup prefix of the innermost open level, then the lookup string being built.
    LookupPath m_path;
    /// Open elements, the root included.
    int m_open = 0;
    /// While not 0, the level of an unkeyed element whose content is left out.
    int m_skipBelow = 0;
};

/// The number of attributes a document can hold at most: one per '='.
size_t attributeBound(const QByteArray &content)
{
    // Sixteen bytes at a time where the processor can, not a call per '='.
    size_t count = 0;
    const char *p = content.constData();
    const char *const end = p + content.size();
#if defined(__SSE2__)
    const __m128i equals = _mm_set1_epi8('=');
    while (end - p >= 16) {
        // Each byte lane counts the '=' in its column for at most 255 blocks; then the lanes are summed.
        __m128i lanes = _mm_setzero_si128();
        for (int block = 0; block < 255 && end - p >= 16; ++block, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, equals));
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; p != end; ++p)
        count += *p == '=' ? 1 : 0;
    return count;
}

/// The store of a document read with Xerces SAX2; nothing when the stream reader
/// must read it instead (see CustomDataHandler), or the XML library does not run.
std::optional<KvCustomDataStore> readWithSax(const QByteArray &content)
{
    namespace xu = tessaly::zel::shared_toolkit::xml_utils;
    if (!xu::xercesStartedForProcess())
        return std::nullopt;
    KvCustomDataStore store;
    // Room for every attribute at once: no rehash while reading.
    store.entries.reserve(attributeBound(content));
    CustomDataHandler handler(store);
    static const XMLCh systemId[] = {u'c', u'u', u's', u't', u'o', u'm', u'd', u'a', u't', u'a', 0};
    if (!xu::parseUnvalidated(handler, content.constData(), size_t(content.size()), systemId))
        return std::nullopt;
    for (const QString &message : handler.finish())
        log(message);
    return store;
}

} // namespace


namespace {

const std::vector<KvCustomDataEntries::value_type> &noEntries()
{
    static const std::vector<KvCustomDataEntries::value_type> entries;
    return entries;
}

/// Arena bytes per entry to ask for at once: a lookup string and a short value.
constexpr size_t bytesPerEntry = 112;

} // namespace

KvCustomDataEntries::KvCustomDataEntries() = default;

KvCustomDataEntries::KvCustomDataEntries(std::initializer_list<std::pair<QStringView, QStringView>> entries)
{
    for (const auto &[lookup, value] : entries)
        emplace(lookup, value);
}

KvCustomDataEntries::KvCustomDataEntries(const KvCustomDataEntries &other)
{
    if (other.empty())
        return;
    reserve(other.size());
    for (const auto &[lookup, value] : other)
        emplace(lookup, value);
}

KvCustomDataEntries::KvCustomDataEntries(KvCustomDataEntries &&other) noexcept = default;

KvCustomDataEntries &KvCustomDataEntries::operator=(const KvCustomDataEntries &other)
{
    if (this != &other) {
        KvCustomDataEntries copy(other);
        m_arena = std::move(copy.m_arena);
    }
    return *this;
}

KvCustomDataEntries &KvCustomDataEntries::operator=(KvCustomDataEntries &&other) noexcept = default;

KvCustomDataEntries::~KvCustomDataEntries() = default;

KvCustomDataEntries::Arena &KvCustomDataEntries::arena()
{
    if (!m_arena)
        m_arena = std::make_unique<Arena>(0);
    return *m_arena;
}

KvCustomDataEntries::const_iterator KvCustomDataEntries::begin() const
{
    return m_arena ? m_arena->entries.cbegin() : noEntries().cbegin();
}

KvCustomDataEntries::const_iterator KvCustomDataEntries::end() const
{
    return m_arena ? m_arena->entries.cend() : noEntries().cend();
}

KvCustomDataEntries::const_iterator KvCustomDataEntries::find(QStringView lookup) const
{
    if (!m_arena || m_arena->table.empty())
        return end();
    const Arena::Slot &slot = m_arena->table[m_arena->slotOf(lookup, Arena::hashOf(lookup))];
    return slot.entry == 0 ? end() : m_arena->entries.cbegin() + (slot.entry - 1);
}

QStringView KvCustomDataEntries::at(QStringView lookup) const
{
    const auto found = find(lookup);
    if (found == end())
        throw std::out_of_range("KvCustomDataEntries::at: no such lookup string");
    return found->second;
}

KvCustomDataEntries::size_type KvCustomDataEntries::size() const
{
    return m_arena ? m_arena->entries.size() : 0;
}

std::pair<KvCustomDataEntries::const_iterator, bool> KvCustomDataEntries::emplace(QStringView lookup, QStringView value)
{
    return insert(lookup, value, false);
}

std::pair<KvCustomDataEntries::const_iterator, bool> KvCustomDataEntries::insert(QStringView lookup, QStringView value,
                                                                                 bool replace)
{
    Arena &store = arena();
    if ((store.entries.size() + 1) * 4 > store.table.size() * 3)
        store.reserve(std::max<size_t>(store.entries.size() * 2, 8));
    const std::uint32_t hash = Arena::hashOf(lookup);
    Arena::Slot &slot = store.table[store.slotOf(lookup, hash)];
    if (slot.entry != 0) {
        const size_t index = slot.entry - 1;
        if (replace)
            store.entries[index].second = store.copy(value);
        return {store.entries.cbegin() + index, false};
    }
    store.entries.emplace_back(store.copy(lookup), store.copy(value));
    slot.hash = hash;
    slot.entry = std::uint32_t(store.entries.size());
    return {store.entries.cend() - 1, true};
}

void KvCustomDataEntries::reserve(size_type entries)
{
    if (!m_arena)
        m_arena = std::make_unique<Arena>(entries * bytesPerEntry);
    m_arena->reserve(entries);
}

void KvCustomDataEntries::merge(KvCustomDataEntries &&other)
{
    if (other.empty())
        return;
    if (empty()) {
        m_arena = std::move(other.m_arena);
        return;
    }
    // The larger store stays where it is and takes the smaller one's entries; this one's win.
    const bool keepMine = size() >= other.size();
    if (!keepMine)
        std::swap(m_arena, other.m_arena);
    for (const auto &[lookup, value] : other.m_arena->entries)
        insert(lookup, value, !keepMine);
    other.m_arena.reset();
}

bool operator==(const KvCustomDataEntries &a, const KvCustomDataEntries &b)
{
    if (a.size() != b.size())
        return false;
    for (const auto &[lookup, value] : a) {
        const auto found = b.find(lookup);
        if (found == b.end() || found->second != value)
            return false;
    }
    return true;
}

void KvCustomDataStore::merge(const KvCustomDataStore &other)
{
    for (const auto &[lookup, value] : other.entries)
        entries.emplace(lookup, value);
    for (const auto &[path, keys] : other.index)
        index[path].append(keys);
}

void KvCustomDataStore::merge(KvCustomDataStore &&other)
{
    if (entries.empty() && index.empty()) {
        entries = std::move(other.entries);
        index = std::move(other.index);
        return;
    }
    entries.merge(std::move(other.entries));
    for (auto &[path, keys] : other.index) {
        const auto [it, added] = index.try_emplace(path);
        if (added)
            it->second = std::move(keys);
        else
            it->second.append(std::move(keys));
    }
    other.entries = KvCustomDataEntries();
    other.index.clear();
}

void KvCustomDataStore::logIncompatibleEntries(const KvCustomDataStore &other) const
{
    const bool mineSmaller = entries.size() <= other.entries.size();
    const KvCustomDataEntries &fewer = mineSmaller ? entries : other.entries;
    const KvCustomDataEntries &more = mineSmaller ? other.entries : entries;
    std::vector<QStringView> shared;
    for (const auto &entry : fewer) {
        if (more.count(entry.first) != 0)
            shared.push_back(entry.first);
    }
    std::sort(shared.begin(), shared.end());
    for (const QStringView lookup : shared)
        log(tr("Multiple entries found in incompatible locations with lookup string '%1'.").arg(lookup));
}

KvCustomDataStore readCustomDataElements(const QString &prefix, QXmlStreamReader &reader, int depth)
{
    KvCustomDataStore store;
    readChildren(prefix, reader, depth, store);
    return store;
}

KvCustomDataStore loadCustomDataFile(const QString &path)
{
    KvInputFile file(path, kvinputbound::kDataFile);
    if (!file.isOpen()) {
        log(tr("Cannot open file '%1': %2").arg(path, file.reason()));
        return {};
    }
    const KvResultOrError<QByteArray> content = tessaly::zel::shared_toolkit::readPackedDataFile(&file.device());
    if (content.isError() || !content.hasValue()) {
        log(content.error().message());
        return {};
    }
    // SAX2 first: it reads the common, sound file at a fraction of the stream reader's cost.
    if (std::optional<KvCustomDataStore> store = readWithSax(content.value()))
        return std::move(*store);
    // Through a device: the reader decodes a piece at a time, not a wider copy of the whole.
    QBuffer buffer;
    buffer.setData(content.value());
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&buffer);
    if (!readRootElement(reader)) {
        if (reader.hasError())
            log(tr("%1:%2:%3: %4").arg(path, QString::number(reader.lineNumber()),
                                       QString::number(reader.columnNumber()), reader.errorString()));
        else
            log(tr("File %1 had no contents.").arg(path));
        return {};
    }
    KvCustomDataStore store = readCustomDataElements(QString(), reader);
    // What was read before the defect stays.
    if (reader.hasError()) {
        qCWarning(lcLocal).noquote() << tr("%1:%2:%3: custom data read up to here: %4")
                                            .arg(path)
                                            .arg(reader.lineNumber())
                                            .arg(reader.columnNumber())
                                            .arg(reader.errorString());
    }
    return store;
}

} // namespace velden::config_toolkit::devicedb
