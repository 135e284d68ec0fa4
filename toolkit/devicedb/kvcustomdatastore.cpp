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
#include <optional>
#include <vector>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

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
            if (!store.entries.try_emplace(std::move(lookup), attribute.value().toString()).second)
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

/// The same store as readChildren, from a SAX2 parse: keyed elements below the root.
/// Anything the stream reader reports with a position (a defect, a DOCTYPE, the
/// depth limit) ends the parse with ReadWithStreamReader, so that it gives the
/// store and the messages; the messages of a finished parse are kept to be logged.
class CustomDataHandler : public xc::DefaultHandler
{
public:
    explicit CustomDataHandler(KvCustomDataStore &store) : m_store(store) {}

    QStringList messages;

    void startElement(const XMLCh *const, const XMLCh *const localname, const XMLCh *const,
                      const xc::Attributes &attributes) override
    {
        ++m_open;
        if (m_skipBelow != 0)
            return;
        if (m_open == 1) {
            m_levels.emplace_back();
            return;
        }
        const QStringView name = viewOf(localname);
        static const XMLCh keyName[] = {u'k', u'e', u'y', 0};
        const XMLCh *const keyValue = attributes.getValue(keyName);
        if (!keyValue) {
            messages.append(tr("Element '%1' did not have a 'key' attribute.").arg(name));
            m_skipBelow = m_open;
            return;
        }
        // The stream reader logs the limit with its line.
        if (m_open - 1 >= maxCustomDataDepth)
            throw ReadWithStreamReader();
        const QStringView key = viewOf(keyValue);
        Level &parent = m_levels.back();
        // Siblings mostly share a name: their path is looked up once.
        if (!parent.childKeys || parent.childName != name) {
            QString path;
            path.reserve(parent.element.size() + 1 + name.size());
            path.append(parent.element).append(QLatin1Char('/')).append(name);
            parent.childKeys = &m_store.index[std::move(path)];
            parent.childName = name.toString();
        }
        parent.childKeys->append(key.toString());
        QString element;
        element.reserve(parent.element.size() + 1 + name.size() + key.size() + 9);
        element.append(parent.element)
            .append(QLatin1Char('/'))
            .append(name)
            .append(QLatin1String("[@key=\""))
            .append(key)
            .append(QLatin1String("\"]"));
        const XMLSize_t count = attributes.getLength();
        for (XMLSize_t i = 0; i < count; ++i) {
            const QStringView attribute = viewOf(attributes.getLocalName(i));
            if (attribute == QLatin1String("key"))
                continue;
            QString lookup;
            lookup.reserve(element.size() + 2 + attribute.size());
            lookup.append(element).append(QLatin1String("/@")).append(attribute);
            if (!m_store.entries.try_emplace(std::move(lookup), viewOf(attributes.getValue(i)).toString()).second)
                messages.append(tr("Multiple elements had the key %1.").arg(key));
        }
        m_levels.push_back(Level{std::move(element), QString(), nullptr});
    }

    void endElement(const XMLCh *const, const XMLCh *const, const XMLCh *const) override
    {
        if (m_skipBelow != 0) {
            if (m_open == m_skipBelow)
                m_skipBelow = 0;
        } else {
            m_levels.pop_back();
        }
        --m_open;
    }

    void warning(const xc::SAXParseException &) override {}
    void error(const xc::SAXParseException &) override { throw ReadWithStreamReader(); }
    void fatalError(const xc::SAXParseException &) override { throw ReadWithStreamReader(); }

private:
    /// An open element read into the store: the root, then keyed elements.
    struct Level
    {
        /// The lookup prefix of its children (empty for the root).
        QString element;
        /// The name of its last keyed child and the keys filed under that child's path.
        QString childName;
        QStringList *childKeys = nullptr;
    };

    KvCustomDataStore &m_store;
    std::vector<Level> m_levels;
    /// Open elements, the root included.
    int m_open = 0;
    /// While not 0, the level of an unkeyed element whose content is left out.
    int m_skipBelow = 0;
};

/// The store of a document read with Xerces SAX2; nothing when the stream reader
/// must read it instead (see CustomDataHandler), or the XML library does not run.
std::optional<KvCustomDataStore> readWithSax(const QByteArray &content)
{
    namespace xu = tessaly::zel::shared_toolkit::xml_utils;
    if (!xu::xercesStartedForProcess())
        return std::nullopt;
    KvCustomDataStore store;
    // Room for every attribute at once: no rehash while reading.
    store.entries.reserve(size_t(std::count(content.cbegin(), content.cend(), '=')));
    CustomDataHandler handler(store);
    static const XMLCh systemId[] = {u'c', u'u', u's', u't', u'o', u'm', u'd', u'a', u't', u'a', 0};
    if (!xu::parseUnvalidated(handler, content.constData(), size_t(content.size()), systemId))
        return std::nullopt;
    for (const QString &message : std::as_const(handler.messages))
        log(message);
    return store;
}

} // namespace

void KvCustomDataStore::merge(const KvCustomDataStore &other)
{
    for (const auto &[lookup, value] : other.entries)
        entries.try_emplace(lookup, value);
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
    // Nodes move across; those whose key this store holds stay behind.
    entries.merge(other.entries);
    for (auto &[path, keys] : other.index) {
        const auto [it, added] = index.try_emplace(path);
        if (added)
            it->second = std::move(keys);
        else
            it->second.append(std::move(keys));
    }
    other.entries.clear();
    other.index.clear();
}

void KvCustomDataStore::logIncompatibleEntries(const KvCustomDataStore &other) const
{
    const bool mineSmaller = entries.size() <= other.entries.size();
    const KvCustomDataEntries &fewer = mineSmaller ? entries : other.entries;
    const KvCustomDataEntries &more = mineSmaller ? other.entries : entries;
    std::vector<const QString *> shared;
    for (const auto &entry : fewer) {
        if (more.count(entry.first) != 0)
            shared.push_back(&entry.first);
    }
    std::sort(shared.begin(), shared.end(), [](const QString *a, const QString *b) { return *a < *b; });
    for (const QString *lookup : shared)
        log(tr("Multiple entries found in incompatible locations with lookup string '%1'.").arg(*lookup));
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
