#include "toolkit/devicedb/kvhwipblocks.h"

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

} // namespace

const QString &ipBlocksSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/kvdataipblocks_v1.xsd");
    return path;
}

KvResultOrError<std::shared_ptr<KvHwIpBlocks>> loadIpBlocks(const QString &path, bool validate)
{
    return loadLodraDataFile<KvHwIpBlocks>(path, validate, ipBlocksFormat(), readIpBlocksRoot);
}

std::map<QString, std::map<int, KvHwIpParameter>> readIpBlocks(QXmlStreamReader &reader)
{
    std::map<QString, std::map<int, KvHwIpParameter>> blocks;
    if (!checkXmlVersion(reader, 1))
        return blocks;
    std::map<QString, int> versions;
    while (reader.readNextStartElement()) {
        if (reader.name() == kIpBlock) {
            const QXmlStreamAttributes attributes = reader.attributes();
            const QString type = attributes.value(kType).toString();
            const int version = attributes.value(QLatin1String("version")).toInt(nullptr, 10);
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
        auto [instance, parameter] = readIpParameter(reader, versions);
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
    const int instance = attributes.value(QLatin1String("inst")).toInt(nullptr, 10);
    const auto version = versions.find(parameter.type);
    parameter.version = version == versions.end() ? 0 : version->second;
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
