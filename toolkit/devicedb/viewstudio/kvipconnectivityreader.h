#pragma once

#include "toolkit/devicedb/viewstudio/kvipconnectivity.h"

#include <QString>

#include <memory>
#include <optional>
#include <utility>

QT_BEGIN_NAMESPACE
class QXmlStreamAttributes;
class QXmlStreamReader;
QT_END_NAMESPACE

namespace velden::config_toolkit::devicedb::viewstudio {

/// Reads every file below the folder (subfolders too, hidden files not) and files
/// each IP by name and version; the first file of a name and version stays. A file
/// that fails is logged on "development" and left out. Fails, naming the folder, only
/// when the folder is missing or cannot be listed; an empty folder gives an empty map.
KvResultOrError<std::shared_ptr<KvIpConnectivityMap>> loadIpConnectivityMap(const QString &path, bool validate);

/// Reads one IP connectivity file, plain or packed, validating its unpacked bytes
/// first when asked. Errors name the file and, where they have one, the line and
/// column. Nothing thrown while loading leaves it.
KvResultOrError<std::shared_ptr<KvIpConnectivity>> loadIpConnectivityFile(const QString &path, bool validate);

/// ":/dtd/kvipconnectivity_v1.xsd" to "_v4.xsd" for versions 1 to 4, the path of
/// version 5 for any other.
const QString &ipConnectivitySchemaPath(int version);
/// The namespace of the version's schema, with the same fallback to version 5.
const QString &ipConnectivityNamespace(int version);

// The element readers. Each starts on its element's start tag and ends past its
// end tag; problems are thrown as XmlParseException with the reader's position.
// Elements of other names are skipped with their content.
std::shared_ptr<KvIpConnectivity> readArchIp(QXmlStreamReader &reader, const QString &xmlns);
KvIpRegister readArchIpRegister(QXmlStreamReader &reader, const QString &xmlns);
KvIpPort readPort(QXmlStreamReader &reader);
KvIpWire readWire(QXmlStreamReader &reader);
KvIpMux readMux(QXmlStreamReader &reader);
KvIpMuxArm readMuxArm(QXmlStreamReader &reader, bool isInput);
KvIpDefine readDefine(QXmlStreamReader &reader);
KvIpSwitch readSwitch(QXmlStreamReader &reader, const QString &xmlns);
KvIpSwitchControl readSwitchControl(QXmlStreamReader &reader);
KvIpSwitchRole readSwitchRole(QXmlStreamReader &reader);
/// The register and, in versions 1 and 2, the control its `control` attribute implies.
std::pair<KvIpSwitchRegister, std::optional<QString>> readSwitchRegister(QXmlStreamReader &reader,
                                                                         const QString &xmlns);
KvIpBlock readBlock(QXmlStreamReader &reader);
KvIpTerm readTerm(QXmlStreamReader &reader);
KvIpInclude readInclude(QXmlStreamReader &reader);
KvIpVariable readVariable(QXmlStreamReader &reader);
/// The `requiredState` attribute, "NONE" when absent.
QString readRequiredState(const QXmlStreamAttributes &attributes);

} // namespace velden::config_toolkit::devicedb::viewstudio
