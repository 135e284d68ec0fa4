#include "toolkit/devicedb/kvhwfeatures.h"

#include "toolkit/core/kvstringutils.h"
#include "toolkit/devicedb/kvlodrasaxread.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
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

// Orders the features by name with a three-way radix quicksort, so that a common prefix is read
// once per partition instead of once per comparison. Its digit is four UTF-16 units, 0 past the
// end (XML text has no U+0000), so that a shorter name comes first; each name keeps its digit at
// the partition's depth, so that partitioning reads no name text.
class NameSorter
{
public:
    // A feature as read: its name in the buffer of names, the index of its list of types (-1: none).
    struct Name
    {
        quint64 digit;
        quint32 offset;
        quint32 size;
        qint32 types;
    };

    explicit NameSorter(const char16_t *chars) : m_chars(chars) {}

    void sort(std::vector<Name> &names) const
    {
        if (names.size() < 2)
            return;
        // The prefix all names share, found in one pass in reading order, is skipped.
        qsizetype shared = names.front().size;
        const QStringView first = text(names.front());
        for (const Name &name : names) {
            const QStringView other = text(name).left(shared);
            shared = std::mismatch(other.begin(), other.end(), first.begin()).first - other.begin();
        }
        for (Name &name : names)
            name.digit = digitAt(name, shared);
        int budget = 2;
        for (std::size_t n = names.size(); n > 1; n /= 2)
            budget += 2;
        sort(names.data(), names.data() + names.size(), shared, budget);
    }

    QStringView text(const Name &name) const { return QStringView(m_chars + name.offset, qsizetype(name.size)); }

private:
    static constexpr qsizetype kDigitUnits = 4;

    quint64 digitAt(const Name &name, qsizetype depth) const
    {
        const char16_t *units = m_chars + name.offset;
        quint64 digit = 0;
        for (qsizetype i = depth; i < depth + kDigitUnits; ++i)
            digit = (digit << 16) | (i < qsizetype(name.size) ? quint64(units[i]) : 0);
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
                    return !ended(a.digit) && text(a).mid(rest) < text(b).mid(rest);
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
                    name->digit = digitAt(*name, next);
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
        const NameSorter sorter(m_names.data());
        sorter.sort(m_features);
        auto record = std::make_shared<KvHwFeatures>();
        std::map<QString, QStringList> &features = record->features;
        for (const NameSorter::Name &name : m_features) {
            features.emplace_hint(features.end(), sorter.text(name).toString(),
                                  name.types < 0 ? QStringList() : m_lists[std::size_t(name.types)]);
        }
        // A repeated name is raised by the stream reader.
        if (features.size() != m_features.size())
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
        // One walk over the attributes finds both (each named at most once).
        const XMLCh *nameText = nullptr;
        const XMLCh *typesText = nullptr;
        for (XMLSize_t i = 0, count = attributes.getLength(); i < count; ++i) {
            const XMLCh *qname = attributes.getQName(i);
            if (isNamed(qname, kName))
                nameText = attributes.getValue(i);
            else if (isNamed(qname, kTypes))
                typesText = attributes.getValue(i);
        }
        const QStringView featureName = view(nameText);
        if (m_names.size() + std::size_t(featureName.size()) > std::numeric_limits<quint32>::max()) {
            giveUp();
            return;
        }
        const qint32 types = typesText ? typesOf(view(typesText)) : -1;
        m_features.push_back({0, quint32(m_names.size()), quint32(featureName.size()), types});
        m_names.insert(m_names.end(), featureName.utf16(), featureName.utf16() + featureName.size());
    }

    void end(int) override {}

private:
    // Whether the terminated name is the given one, without measuring it first.
    static bool isNamed(const XMLCh *qname, QLatin1String name)
    {
        for (const char c : name) {
            if (*qname++ != XMLCh(uchar(c)))
                return false;
        }
        return *qname == 0;
    }

    // Files repeat a few lists of types over thousands of features: each text is split once
    // and its list shared. The index of the list in m_lists.
    qint32 typesOf(QStringView typesText)
    {
        for (const auto &[seen, index] : m_typeLists) {
            if (seen == typesText)
                return index;
        }
        const auto index = qint32(m_lists.size());
        m_lists.push_back(splitAndTrim(typesText.toString()));
        if (m_typeLists.size() < kTypeListsKept)
            m_typeLists.emplace_back(typesText.toString(), index);
        return index;
    }

    static constexpr std::size_t kTypeListsKept = 32;
    bool m_rootRead = false;
    std::vector<char16_t> m_names;
    std::vector<NameSorter::Name> m_features;
    std::vector<QStringList> m_lists;
    std::vector<std::pair<QString, qint32>> m_typeLists;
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
