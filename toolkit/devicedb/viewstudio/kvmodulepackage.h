#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/devicedb/kvhwmodulepinpackage.h"

#include <QString>

#include <memory>
#include <utility>
#include <vector>

QT_BEGIN_NAMESPACE
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit::devicedb::viewstudio {

/// ":/dtd/kvmodulepackage_v1.xsd" for 1, ":/dtd/kvmodulepackage_v2.xsd" for any other version.
const QString &modulePackageSchemaPath(int version);

/// Loads a module package file (plain or packed); validates it first when asked.
/// Every failure is an error result naming the file.
KvResultOrError<std::shared_ptr<KvHwModulePinPackage>> loadModulePackage(const QString &path, bool validate);

/// Reads the ModulePackage element at which the reader stands; an unknown layout
/// is raised on the reader.
std::shared_ptr<KvHwModulePinPackage> readModulePackageElement(QXmlStreamReader &reader);
/// Reads the ExternalPin element at which the reader stands: (position, pin).
std::pair<QString, KvHwModuleExternalPin> readModuleExternalPin(QXmlStreamReader &reader);
/// The positions of the current element's InnerPin children, in document order.
std::vector<QString> readInnerPinPositions(QXmlStreamReader &reader);

} // namespace velden::config_toolkit::devicedb::viewstudio
