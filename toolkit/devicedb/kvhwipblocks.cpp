/*
 * Reads an IP blocks data file into block type, then instance number, to a parameter record,
 * either with IpBlocksSaxReader through loadIpBlocks or with readIpBlocks, readIpParameters and
 * readIpParameter on a QXmlStreamReader. IpBlock elements give each type its version; IpParameters
 * holds IpParameter instances whose Parameter children are name and value pairs. The version is
 * looked up only among IpBlock elements read earlier in the file, so an IpParameter ahead of its
 * IpBlock gets version 0. Both paths reject a repeated block type, a repeated instance within one
 * type and a repeated parameter name.
 */
#include "toolkit/devicedb/kvhwipblocks.h"

#include "toolkit/devicedb/kvlodrasaxread.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

namespace velden::config_toolkit::devicedb::viewlodra {

namespace {

const QLatin1String kIpBlocks("IpBlocks");
const QLatin1String kIpBlock("IpBlock");
const QLatin1String kIpParameters("IpParameters");
const QLatin1String kIpParameter("IpParameter");
const QLatin1String kParameter("Parameter");
const QLatin1String kType("type");

// Translation context "KvHwIpBlocks", shared by every message of this file.
QString tr(const char *text)
{
    return QCoreApplication::translate("KvHwIpBlocks", text);
}

const KvLodraFileFormat &ipBlocksFormat()
{
    static const KvLodraFileFormat format{QString(kIpBlocks), {ipBlocksSchemaPath()}, false};
    return format;
}

std::shared_ptr<KvHwIpBlocks> readIpBlocksRoot(QXmlStreamReader &reader)
{
    auto record = std::make_shared<KvHwIpBlocks>();
    record->blocks = readIpBlocks(reader);
    return record;
}

// The IP blocks file from a SAX2 parse, as readIpBlocksRoot reads it; gives up where that raises.
class IpBlocksSaxReader : public KvLodraSaxReader
{
public:
    std::shared_ptr<KvHwIpBlocks> take() { return std::move(m_record); }

protected:
    // Depth 1 is the root, 2 an IpBlock or IpParameters, 3 an IpParameter, 4 and deeper its
    // Parameter elements; every other element is skipped where it appears, so deeper events come
    // only from inside IpParameters.
    void start(int depth, QStringView name, const xc::Attributes &attributes) override
    {
        switch (depth) {
        case 1:
            if (name != kIpBlocks || !versionAtMost(attributes, 1))
                giveUp();
            else
                m_record = std::make_shared<KvHwIpBlocks>();
            return;
        case 2:
            if (name == kIpBlock) {
                skipElement();
                // Records the type's version for the IpParameter elements that follow; a type
                // listed twice gives up.
                if (!m_versions.try_emplace(text(attributes, u"type"), number(attributes, u"version")).second)
                    giveUp();
            } else if (name != kIpParameters) {
                skipElement();
            }
            return;
        case 3:
            if (name == kIpParameter)
                startParameter(attributes);
            else
                skipElement();
            return;
        default:
            skipElement();
            // Fills the record opened by startParameter; try_emplace keeps the first value of a
            // name and its false result gives up.
            if (name == kParameter
                && !m_parameter.parameters.try_emplace(text(attributes, u"name"), number(attributes, u"value")).second)
                giveUp();
            return;
        }
    }

    // Only the end of an element at depth 3 files anything: the record built from its start and
    // its Parameter children.
    void end(int depth) override
    {
        if (depth != 3)
            return;
        // operator[] creates the type's instance map the first time that type is seen.
        auto &instances = m_record->blocks[m_parameter.type];
        if (!instances.try_emplace(m_instance, std::move(m_parameter)).second)
            giveUp();
    }

private:
    void startParameter(const xc::Attributes &attributes)
    {
        // Cleared because end moved the previous record out.
        m_parameter = KvHwIpParameter();
        m_parameter.type = text(attributes, u"type");
        // An empty or absent type falls back to the block attribute, as readIpParameter does.
        if (m_parameter.type.isEmpty())
            m_parameter.type = text(attributes, u"block");
        m_instance = number(attributes, u"inst");
        const auto version = m_versions.find(m_parameter.type);
        // The version comes from m_versions as filled so far, or 0 when the type has no earlier
        // IpBlock.
        m_parameter.version = version == m_versions.end() ? 0 : version->second;
    }

    std::shared_ptr<KvHwIpBlocks> m_record;
    /// The versions of the IpBlock elements read so far.
    std::map<QString, int> m_versions;
    KvHwIpParameter m_parameter;
    // The instance number of the IpParameter being read, kept from its start to its end, where it
    // keys the record.
    int m_instance = 0;
};

} // namespace

const QString &ipBlocksSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/kvdataipblocks_v1.xsd");
    return path;
}

KvResultOrError<std::shared_ptr<KvHwIpBlocks>> loadIpBlocks(const QString &path, bool validate)
{
    return loadLodraDataFileWithSax<KvHwIpBlocks, IpBlocksSaxReader>(path, validate, ipBlocksFormat(),
                                                                       readIpBlocksRoot);
}

std::map<QString, std::map<int, KvHwIpParameter>> readIpBlocks(QXmlStreamReader &reader)
{
    std::map<QString, std::map<int, KvHwIpParameter>> blocks;
    if (!checkXmlVersion(reader, 1))
        return blocks;
    // Filled as IpBlock elements arrive and handed to each IpParameters list, which is why order
    // in the file matters.
    std::map<QString, int> versions;
    while (reader.readNextStartElement()) {
        if (reader.name() == kIpBlock) {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString type = attributes.value(kType).toString();
            const int version = attributes.value(QLatin1String("version")).toInt(nullptr, 10);
            // The first version of a type is kept; the raised error ends the loop at the next
            // readNextStartElement.
            if (!versions.try_emplace(type, version).second)
                reader.raiseError(tr("Duplicate IpBlock type %1").arg(type));
            reader.skipCurrentElement();
        } else if (reader.name() == kIpParameters) {
            readIpParameters(reader, versions, blocks);
        } else {
            reader.skipCurrentElement();
        }
    }
    return blocks;
}

void readIpParameters(QXmlStreamReader &reader, const std::map<QString, int> &versions,
                      std::map<QString, std::map<int, KvHwIpParameter>> &blocks)
{
    while (reader.readNextStartElement()) {
        if (reader.name() != kIpParameter) {
            reader.skipCurrentElement();
            continue;
        }
        // readIpParameter reads up to the element's end tag itself, so no skipCurrentElement
        // follows here.
        auto [instance, parameter] = readIpParameter(reader, versions);
        // operator[] creates the type's instance map on first use.
        auto &instances = blocks[parameter.type];
        if (!instances.try_emplace(instance, std::move(parameter)).second)
            reader.raiseError(tr("Duplicate IpParameter instance %1").arg(instance));
    }
}

std::pair<int, KvHwIpParameter> readIpParameter(QXmlStreamReader &reader, const std::map<QString, int> &versions)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    KvHwIpParameter parameter;
    parameter.type = attributes.value(kType).toString();
    if (parameter.type.isEmpty())
        parameter.type = attributes.value(QLatin1String("block")).toString();
    // Decimal only: a missing or unparsable inst gives 0, so such instances of one type collide on
    // 0.
    const int instance = attributes.value(QLatin1String("inst")).toInt(nullptr, 10);
    const auto version = versions.find(parameter.type);
    parameter.version = version == versions.end() ? 0 : version->second;
    // Each Parameter child adds one entry; for example name="A" value="12" stores A as 12, while
    // value="0x10" is not decimal and stores 0. Other children are skipped.
    while (reader.readNextStartElement()) {
        if (reader.name() == kParameter) {
            const QXmlStreamAttributes values = reader.attributes();
            const QString name = values.value(QLatin1String("name")).toString();
            const int value = values.value(QLatin1String("value")).toInt(nullptr, 10);
            if (!parameter.parameters.try_emplace(name, value).second)
                reader.raiseError(tr("Duplicate parameter %1").arg(name));
        }
        reader.skipCurrentElement();
    }
    return {instance, std::move(parameter)};
}

} // namespace velden::config_toolkit::devicedb::viewlodra
