#include "toolkit/devicedb/viewstudio/kvwoundings.h"

#include "shared/xmlutils.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"

#include <QCoreApplication>
#include <QXmlStreamReader>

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

} // namespace

const QString &woundingsSchemaPath()
{
    static const QString path = QStringLiteral(":/dtd/kvchipresourcewoundings_v1.xsd");
    return path;
}

KvResultOrError<std::shared_ptr<KvUddWoundingResourceMap>> loadWoundings(const QString &path, bool validate)
{
    if (validate) {
        const KvErrorInfo valid = tessaly::zel::shared_toolkit::xml_utils::validateXmlFile(path, woundingsSchemaPath());
        if (valid.isError())
            return valid;
    }
    KvInputFile file(path, kvinputbound::kDataFile);
    if (!file.isOpen())
        return makeErrorInfo(QStringLiteral("%1: %2").arg(path, file.reason()));

    auto record = std::make_shared<KvUddWoundingResourceMap>();
    QXmlStreamReader reader(&file.device());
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
