#include "toolkit/devicedb/viewstudio/kvwoundings.h"

#include "shared/xercessaxreader.h"
#include "shared/xmlparseexception.h"
#include "shared/xmlschemaset.h"
#include "shared/xmlutils.h"
#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QXmlStreamReader>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

#include <memory>
#include <mutex>

namespace velden::config_toolkit::devicedb::viewstudio {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("KvWoundings", text);
}

QString nameOf(const QXmlStreamAttributes &attributes)
{
    return attributes.value(QLatin1String("name")).toString();
}

namespace xc = XERCES_CPP_NAMESPACE;

QStringView viewOf(const XMLCh *text)
{
    return QStringView(reinterpret_cast<const char16_t *>(text));
}

// Thrown to leave a read that the stream reader must do instead.
using ReadWithStreamReader = tessaly::zel::shared_toolkit::xml_utils::GiveUpParse;

/// The record readWoundings gives, from a SAX2 parse. Anything the stream reader
/// reports with a position (a defect, a DOCTYPE, another root, an unsupported
/// version) ends the parse with ReadWithStreamReader, so that it gives the message.
class WoundingsHandler : public xc::DefaultHandler
{
public:
    explicit WoundingsHandler(KvUddWoundingResourceMap &record) : m_record(record) {}

    void startElement(const XMLCh *const, const XMLCh *const localname, const XMLCh *const,
                      const xc::Attributes &attributes) override
    {
        ++m_open;
        if (m_skipBelow != 0)
            return;
        const QStringView name = viewOf(localname);
        if (m_open == 1) {
            if (name != QLatin1String("Woundings"))
                throw ReadWithStreamReader();
            bool ok = false;
            const int version = text(attributes, u"xml_version").toInt(&ok, 10);
            if (!ok || version > 1)
                throw ReadWithStreamReader();
        } else if (m_blocks && m_open == m_blocksLevel + 1) {
            // Only a block's name is read; whatever it holds is skipped.
            if (name == QLatin1String("Block"))
                m_blocks->push_back(text(attributes, u"name"));
            m_skipBelow = m_open;
        } else if (m_open == 2) {
            startWounding(name, attributes);
        } else if (m_indexes && m_open == 3 && name == QLatin1String("ResourceIndex")) {
            // Text that is no 32-bit number files its blocks under 0.
            const XMLCh *const index = attributes.getValue(u"index");
            m_blocks = &(*m_indexes)[index ? viewOf(index).toInt(nullptr, 10) : 0];
            m_blocksLevel = m_open;
        } else {
            m_skipBelow = m_open;
        }
    }

    void endElement(const XMLCh *const, const XMLCh *const, const XMLCh *const) override
    {
        if (m_skipBelow != 0) {
            if (m_open == m_skipBelow)
                m_skipBelow = 0;
        } else if (m_blocks && m_open == m_blocksLevel) {
            m_blocks = nullptr;
        } else if (m_open == 2) {
            m_indexes = nullptr;
        }
        --m_open;
    }

    void warning(const xc::SAXParseException &) override {}
    void error(const xc::SAXParseException &) override { throw ReadWithStreamReader(); }
    void fatalError(const xc::SAXParseException &) override { throw ReadWithStreamReader(); }

private:
    static QString text(const xc::Attributes &attributes, const char16_t *qualifiedName)
    {
        const XMLCh *const value = attributes.getValue(reinterpret_cast<const XMLCh *>(qualifiedName));
        return value ? viewOf(value).toString() : QString();
    }

    void startWounding(QStringView name, const xc::Attributes &attributes)
    {
        if (name == QLatin1String("MemoryWounding")) {
            m_record.memoryWoundings.try_emplace(text(attributes, u"memoryId"), text(attributes, u"name"));
            m_skipBelow = m_open;
        } else if (name == QLatin1String("BooleanWounding")) {
            startBlocks(m_record.booleanWoundings[text(attributes, u"name")]);
        } else if (name == QLatin1String("NaWounding")) {
            startBlocks(m_record.naWoundings[text(attributes, u"name")]);
        } else if (name == QLatin1String("RemoveListWounding")) {
            startBlocks(m_record.removeListWoundings[text(attributes, u"name")]);
        } else if (name == QLatin1String("IndexResourceWounding")) {
            m_indexes = &m_record.indexResourceWoundings[text(attributes, u"name")];
        } else {
            m_skipBelow = m_open;
        }
    }

    void startBlocks(std::vector<QString> &blocks)
    {
        m_blocks = &blocks;
        m_blocksLevel = m_open;
    }

    KvUddWoundingResourceMap &m_record;
    /// Open elements, the root included.
    int m_open = 0;
    /// While not 0, the level of an element whose content is left out.
    int m_skipBelow = 0;
    /// The list that the Block children of the element at m_blocksLevel go to.
    std::vector<QString> *m_blocks = nullptr;
    int m_blocksLevel = 0;
    /// The indexes of the open IndexResourceWounding.
    std::unordered_map<int, std::vector<QString>> *m_indexes = nullptr;
};

/// The record of a document read with Xerces SAX2; null when the stream reader must
/// read it instead (see WoundingsHandler), or the XML library does not run.
std::shared_ptr<KvUddWoundingResourceMap> readWithSax(const QByteArray &content)
{
    namespace xu = tessaly::zel::shared_toolkit::xml_utils;
    if (!xu::xercesStartedForProcess())
        return nullptr;
    auto record = std::make_shared<KvUddWoundingResourceMap>();
    WoundingsHandler handler(*record);
    static const XMLCh systemId[] = {u'w', u'o', u'u', u'n', u'd', u'i', u'n', u'g', u's', 0};
    if (!xu::parseUnvalidated(handler, content.constData(), size_t(content.size()), systemId))
        return nullptr;
    return record;
}

/// Validates the open file against the woundings schema, compiled once for the process.
KvErrorInfo validateWoundings(QIODevice &file, const QString &path)
{
    namespace xu = tessaly::zel::shared_toolkit::xml_utils;
    // The set is not thread-safe: every use holds the lock.
    static std::mutex mutex;
    static std::unique_ptr<xu::XmlSchemaSet> schemas;
    const std::lock_guard<std::mutex> lock(mutex);
    if (!schemas) {
        ensureDeviceDbSchemaResources();
        try {
            auto set = std::make_unique<xu::XmlSchemaSet>();
            set->addSchema(woundingsSchemaPath());
            schemas = std::move(set);
        } catch (const xu::XmlParseException &e) {
            return makeErrorInfo(e.message());
        }
    }
    return schemas->validate(file, path, QString());
}

} // namespace

const QString &woundingsSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/kvchipresourcewoundings_v1.xsd");
    return path;
}

KvResultOrError<std::shared_ptr<KvUddWoundingResourceMap>> loadWoundings(const QString &path, bool validate)
{
    KvInputFile file(path, kvinputbound::kDataFile);
    if (!file.isOpen())
        return makeErrorInfo(QStringLiteral("%1: %2").arg(path, file.reason()));

    const KvResultOrError<QByteArray> content = file.readAll();
    if (content.isError() || !content.hasValue())
        return makeErrorInfo(QStringLiteral("%1: %2").arg(path, file.reason()));
    // The file once opened, validated and read.
    if (validate) {
        const KvErrorInfo valid = validateWoundings(file.device(), path);
        if (valid.isError())
            return valid;
    }
    // SAX2 first: it reads the common, sound file at a fraction of the stream reader's cost.
    if (std::shared_ptr<KvUddWoundingResourceMap> read = readWithSax(content.value()))
        return KvResultOrError<std::shared_ptr<KvUddWoundingResourceMap>>(KvErrorInfo::success(), std::move(read));
    // Through a device: the reader decodes a piece at a time, not a wider copy of the whole.
    QBuffer buffer;
    buffer.setData(content.value());
    buffer.open(QIODevice::ReadOnly);
    auto record = std::make_shared<KvUddWoundingResourceMap>();
    QXmlStreamReader reader(&buffer);
    if (readRootElement(reader)) {
        if (reader.name() == QLatin1String("Woundings"))
            readWoundings(reader, *record);
        else
            reader.raiseError(tr("Unrecognized element %1").arg(reader.name()));
    }
    if (reader.hasError()) {
        return makeErrorInfo(QStringLiteral("%1(%2,%3): %4")
                                 .arg(path)
                                 .arg(reader.lineNumber())
                                 .arg(reader.columnNumber())
                                 .arg(reader.errorString()));
    }
    return KvResultOrError<std::shared_ptr<KvUddWoundingResourceMap>>(KvErrorInfo::success(), std::move(record));
}

void readWoundings(QXmlStreamReader &reader, KvUddWoundingResourceMap &record)
{
    const QString versionText = reader.attributes().value(QLatin1String("xml_version")).toString();
    bool ok = false;
    const int version = versionText.toInt(&ok, 10);
    if (!ok || version > 1) {
        reader.raiseError(tr("Unsupported version %1").arg(versionText));
        return;
    }
    while (reader.readNextStartElement()) {
        const QStringView name = reader.name();
        const QXmlStreamAttributes attributes = reader.attributes();
        if (name == QLatin1String("MemoryWounding")) {
            record.memoryWoundings.try_emplace(attributes.value(QLatin1String("memoryId")).toString(),
                                               nameOf(attributes));
            reader.skipCurrentElement();
        } else if (name == QLatin1String("BooleanWounding")) {
            readBlockNames(reader, woundingBlockList(attributes, record.booleanWoundings));
        } else if (name == QLatin1String("NaWounding")) {
            readBlockNames(reader, woundingBlockList(attributes, record.naWoundings));
        } else if (name == QLatin1String("RemoveListWounding")) {
            readBlockNames(reader, woundingBlockList(attributes, record.removeListWoundings));
        } else if (name == QLatin1String("IndexResourceWounding")) {
            readResourceIndexes(reader, record.indexResourceWoundings[nameOf(attributes)]);
        } else {
            reader.skipCurrentElement();
        }
    }
}

void readBlockNames(QXmlStreamReader &reader, std::vector<QString> &blocks)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Block"))
            blocks.push_back(nameOf(reader.attributes()));
        reader.skipCurrentElement();
    }
}

void readResourceIndexes(QXmlStreamReader &reader, std::unordered_map<int, std::vector<QString>> &indexes)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("ResourceIndex")) {
            // Text that is no 32-bit number files its blocks under 0.
            const int index = reader.attributes().value(QLatin1String("index")).toInt(nullptr, 10);
            readBlockNames(reader, indexes[index]);
        } else {
            reader.skipCurrentElement();
        }
    }
}

std::vector<QString> &woundingBlockList(const QXmlStreamAttributes &attributes, KvWoundingBlockTable &table)
{
    return table[nameOf(attributes)];
}

} // namespace velden::config_toolkit::devicedb::viewstudio
