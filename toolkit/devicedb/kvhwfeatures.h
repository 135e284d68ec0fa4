#pragma once

#include "toolkit/devicedb/kvlodradatafile.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>

QT_BEGIN_NAMESPACE
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit::devicedb::viewlodra {

/// The features data file of a lodra view: feature name to its types.
struct KvHwFeatures
{
    std::map<QString, QStringList> features;
};

/// ":/dtd/kvdatafeatures_v1.xsd".
const QString &featuresSchemaPath();

/// Loads a features data file (plain or packed), validating it first when asked.
KvResultOrError<std::shared_ptr<KvHwFeatures>> loadFeatures(const QString &path, bool validate);

/// The features under the "DeviceFeatures" root at which the reader stands; an
/// unsupported version or a repeated name is raised on the reader.
std::map<QString, QStringList> readDeviceFeatures(QXmlStreamReader &reader);

} // namespace velden::config_toolkit::devicedb::viewlodra
