#include "toolkit/devicedb/kvcustomdatastore.h"

#include "shared/packeddatafile.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"
#include "toolkit/core/logcategories.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QXmlStreamReader>

#include <algorithm>
#include <iterator>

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

} // namespace

void KvCustomDataStore::merge(const KvCustomDataStore &other)
{
    for (const auto &[lookup, value] : other.entries)
        entries.try_emplace(lookup, value);
    for (const auto &[path, keys] : other.index)
        index[path].append(keys);
}

void KvCustomDataStore::logIncompatibleEntries(const KvCustomDataStore &other) const
{
    auto mine = entries.cbegin();
    auto theirs = other.entries.cbegin();
    while (mine != entries.cend() && theirs != other.entries.cend()) {
        if (mine->first < theirs->first) {
            ++mine;
        } else if (theirs->first < mine->first) {
            ++theirs;
        } else {
            log(tr("Multiple entries found in incompatible locations with lookup string '%1'.").arg(mine->first));
            ++mine;
            ++theirs;
        }
    }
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
