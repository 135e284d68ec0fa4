#include "toolkit/devicedb/kvhwfeatures.h"

#include "toolkit/core/kvstringutils.h"
#include "toolkit/devicedb/kvlodrasaxread.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

namespace velden::config_toolkit::devicedb::viewlodra {

namespace {

const QLatin1String kDeviceFeatures("DeviceFeatures");
const QLatin1String kFeature("Feature");
const QLatin1String kName("name");
const QLatin1String kTypes("types");

const KvLodraFileFormat &featuresFormat()
{
    static const KvLodraFileFormat format{QString(kDeviceFeatures), {featuresSchemaPath()}, false};
    return format;
}

std::shared_ptr<KvHwFeatures> readFeaturesRoot(QXmlStreamReader &reader)
{
    auto record = std::make_shared<KvHwFeatures>();
    record->features = readDeviceFeatures(reader);
    return record;
}

// A feature as read: its name in the reader's buffer of names, and its types.
struct FeatureEntry
{
    qsizetype offset;
    qsizetype size;
    QStringList types;
};

// Orders the features by name with a three-way radix quicksort, so that a common prefix is read
// once per partition instead of once per comparison. Its digit is four UTF-16 units, 0 past the
// end (XML text has no U+0000), so that a shorter name comes first; each name keeps its digit at
// the partition's depth, so that partitioning reads no name text.
class NameSorter
{
public:
    struct Name
    {
        quint64 digit;
        quint32 entry;
    };

    NameSorter(const char16_t *chars, const std::vector<FeatureEntry> &entries) : m_chars(chars), m_entries(entries) {}

    std::vector<Name> sorted() const
    {
        std::vector<Name> names(m_entries.size());
        for (std::size_t i = 0; i < names.size(); ++i)
            names[i] = {digitAt(quint32(i), 0), quint32(i)};
        int budget = 2;
        for (std::size_t n = names.size(); n > 1; n /= 2)
            budget += 2;
        sort(names.data(), names.data() + names.size(), 0, budget);
        return names;
    }

    QStringView text(quint32 entry) const
    {
        const FeatureEntry &e = m_entries[entry];
        return QStringView(m_chars + e.offset, e.size);
    }

private:
    static constexpr qsizetype kDigitUnits = 4;

    quint64 digitAt(quint32 entry, qsizetype depth) const
    {
        const QStringView name = text(entry);
        quint64 digit = 0;
        for (qsizetype i = depth; i < depth + kDigitUnits; ++i)
            digit = (digit << 16) | (i < name.size() ? quint64(name[i].unicode()) : 0);
        return digit;
    }

    static bool ended(quint64 digit) { return (digit & 0xffff) == 0; }

    // Names whose digits at depth are set.
    void sort(Name *first, Name *last, qsizetype depth, int budget) const
    {
        while (last - first > 1) {
            if (budget-- <= 0 || last - first <= 8) {
                // Few names, or poor pivots all along: a comparison sort from here.
                const qsizetype rest = depth + kDigitUnits;
                std::sort(first, last, [this, rest](const Name &a, const Name &b) {
                    if (a.digit != b.digit)
                        return a.digit < b.digit;
                    return !ended(a.digit) && text(a.entry).mid(rest) < text(b.entry).mid(rest);
                });
                return;
            }
            const quint64 x = first->digit;
            const quint64 y = first[(last - first) / 2].digit;
            const quint64 z = (last - 1)->digit;
            const quint64 pivot = std::max(std::min(x, y), std::min(std::max(x, y), z));
            // [first, lt) below the pivot, [lt, gt) equal to it, [gt, last) above it.
            Name *lt = first;
            Name *gt = last;
            for (Name *i = first; i < gt;) {
                if (i->digit < pivot)
                    std::swap(*lt++, *i++);
                else if (pivot < i->digit)
                    std::swap(*i, *--gt);
                else
                    ++i;
            }
            // Equal digits that reach past the end are equal names: nothing left to order.
            const qsizetype next = ended(pivot) ? -1 : depth + kDigitUnits;
            if (next >= 0) {
                for (Name *name = lt; name < gt; ++name)
                    name->digit = digitAt(name->entry, next);
            }
            // The two smaller parts recursively, the largest in this loop: the stack stays logarithmic.
            struct Part
            {
                Name *first;
                Name *last;
                qsizetype depth;
            } parts[] = {{first, lt, depth}, {lt, gt, next}, {gt, last, depth}};
            std::sort(std::begin(parts), std::end(parts),
                      [](const Part &a, const Part &b) { return a.last - a.first < b.last - b.first; });
            for (int i = 0; i < 2; ++i) {
                if (parts[i].depth >= 0)
                    sort(parts[i].first, parts[i].last, parts[i].depth, budget);
            }
            if (parts[2].depth < 0)
                return;
            first = parts[2].first;
            last = parts[2].last;
            depth = parts[2].depth;
        }
    }

    const char16_t *m_chars;
    const std::vector<FeatureEntry> &m_entries;
};

// The features file from a SAX2 parse, as readFeaturesRoot reads it; gives up where that raises.
// The names are gathered in one buffer and sorted once, then the map is built in its order, so
// that no insertion searches the tree and each node lies beside its name in memory.
class FeaturesSaxReader : public KvLodraSaxReader
{
public:
    std::shared_ptr<KvHwFeatures> take()
    {
        if (!m_rootRead)
            return nullptr;
        const NameSorter sorter(m_names.data(), m_entries);
        const std::vector<NameSorter::Name> names = sorter.sorted();
        auto record = std::make_shared<KvHwFeatures>();
        std::map<QString, QStringList> &features = record->features;
        for (const NameSorter::Name &name : names)
            features.emplace_hint(features.end(), sorter.text(name.entry).toString(), std::move(m_entries[name.entry].types));
        // A repeated name is raised by the stream reader.
        if (features.size() != names.size())
            return nullptr;
        return record;
    }

protected:
    void start(int depth, QStringView name, const xc::Attributes &attributes) override
    {
        if (depth == 1) {
            if (name != kDeviceFeatures || !versionAtMost(attributes, 1))
                giveUp();
            else
                m_rootRead = true;
            return;
        }
        // Only the root's children are read, none of their content.
        skipElement();
        if (name != kFeature)
            return;
        const QStringView featureName = view(value(attributes, u"name"));
        FeatureEntry entry{qsizetype(m_names.size()), featureName.size(), QStringList()};
        m_names.insert(m_names.end(), featureName.utf16(), featureName.utf16() + featureName.size());
        if (const XMLCh *typesText = value(attributes, u"types"))
            entry.types = typesOf(view(typesText));
        m_entries.push_back(std::move(entry));
    }

    void end(int) override {}

private:
    // Files repeat a few lists of types over thousands of features: each text is split once
    // and its list shared.
    QStringList typesOf(QStringView typesText)
    {
        for (const auto &[seen, types] : m_typeLists) {
            if (seen == typesText)
                return types;
        }
        QStringList types = splitAndTrim(typesText.toString());
        if (m_typeLists.size() < kTypeListsKept)
            m_typeLists.emplace_back(typesText.toString(), types);
        return types;
    }

    static constexpr std::size_t kTypeListsKept = 32;
    bool m_rootRead = false;
    std::vector<char16_t> m_names;
    std::vector<FeatureEntry> m_entries;
    std::vector<std::pair<QString, QStringList>> m_typeLists;
};

} // namespace

const QString &featuresSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/kvdatafeatures_v1.xsd");
    return path;
}

KvResultOrError<std::shared_ptr<KvHwFeatures>> loadFeatures(const QString &path, bool validate)
{
    return loadLodraDataFileWithSax<KvHwFeatures, FeaturesSaxReader>(path, validate, featuresFormat(),
                                                                       readFeaturesRoot);
}

std::map<QString, QStringList> readDeviceFeatures(QXmlStreamReader &reader)
{
    std::map<QString, QStringList> features;
    if (!checkXmlVersion(reader, 1))
        return features;
    while (reader.readNextStartElement()) {
        if (reader.name() == kFeature) {
            const QXmlStreamAttributes attributes = reader.attributes();
            QString name = attributes.value(kName).toString();
            QStringList types;
            if (attributes.hasAttribute(kTypes))
                types = splitAndTrim(attributes.value(kTypes).toString());
            if (!features.try_emplace(name, std::move(types)).second) {
                reader.raiseError(QCoreApplication::translate("KvHwFeatures", "Duplicate parameter %1").arg(name));
                break;
            }
        }
        reader.skipCurrentElement();
    }
    return features;
}

} // namespace velden::config_toolkit::devicedb::viewlodra
