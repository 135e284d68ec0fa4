#pragma once

#include "toolkit/core/kverrorinfo.h"

#include <QHash>
#include <QString>

#include <memory>
#include <unordered_map>
#include <vector>

QT_BEGIN_NAMESPACE
class QXmlStreamAttributes;
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit::devicedb::viewstudio {

using KvWoundingBlockTable = std::unordered_map<QString, std::vector<QString>>;

/// The chip-resource woundings of a part.
struct KvUddWoundingResourceMap
{
    /// Memory id to the device parameter that gives its size in KB; the first of an id wins.
    std::unordered_map<QString, QString> memoryWoundings;
    KvWoundingBlockTable booleanWoundings;
    KvWoundingBlockTable naWoundings;
    KvWoundingBlockTable removeListWoundings;
    /// Name to resource index to block names.
    std::unordered_map<QString, std::unordered_map<int, std::vector<QString>>> indexResourceWoundings;
};

/// ":/dtd/kvchipresourcewoundings_v1.xsd".
const QString &woundingsSchemaPath();

/// Reads a woundings file, validating it against the schema first when asked. Every
/// error names the file, and a reading error its line and column; no partial record.
KvResultOrError<std::shared_ptr<KvUddWoundingResourceMap>> loadWoundings(const QString &path, bool validate);

// The element readers: each starts on its element's start tag and returns past its end.
void readWoundings(QXmlStreamReader &reader, KvUddWoundingResourceMap &record);
void readBlockNames(QXmlStreamReader &reader, std::vector<QString> &blocks);
void readResourceIndexes(QXmlStreamReader &reader, std::unordered_map<int, std::vector<QString>> &indexes);
/// The list of the element's "name" in the table, made empty when absent.
std::vector<QString> &woundingBlockList(const QXmlStreamAttributes &attributes, KvWoundingBlockTable &table);

} // namespace velden::config_toolkit::devicedb::viewstudio
