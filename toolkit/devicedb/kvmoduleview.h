#pragma once

#include "toolkit/devicedb/kvdcpart.h"
#include "toolkit/devicedb/kvhwmodulepinpackage.h"
#include "toolkit/devicedb/kvviewxmlsupport.h"
#include "toolkit/devicedb/viewstudio/kvstudioviewrecords.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <set>
#include <vector>

QT_BEGIN_NAMESPACE
class QXmlStreamReader;
QT_END_NAMESPACE

namespace tessaly::zel::shared_toolkit::xml_utils {
class XmlSchemaSet;
}

namespace velden::config_toolkit::devicedb {
class KvModulePinPackage;
namespace viewlodra {
class KvHwPinPackage;
struct KvHwPad;
} // namespace viewlodra
} // namespace velden::config_toolkit::devicedb

namespace velden::config_toolkit::devicedb::viewmodule {

using TypesMap = std::map<QString, QStringList>;
using DefinesMap = std::map<QString, viewstudio::KvDeviceDefine>;

/// One component device of a module: the device that partNumber names, registered
/// under name, with copies of the module's parameters and device lists.
struct KvModuleComponent
{
    QString name;
    QString partNumber;
    QString moduleName;
    /// The module's parameters; the exposed keys stay empty.
    KvPartParameters parameters;
    TypesMap deviceComponents;
    DefinesMap deviceDefines;
    TypesMap deviceCapabilities;
    TypesMap deviceFeatures;
    /// This component's wiring to the module's pins.
    std::shared_ptr<viewstudio::KvHwModulePinPackage> package;
    /// The module pin package made by the first getModulePinPackage; kept for the
    /// entry's life (copies of the entry share it).
    mutable std::shared_ptr<KvModulePinPackage> modulePinPackage;

    /// The kept module pin package, made at the first call over the inner package, a
    /// copy of the pads and the package record; later calls ignore their arguments.
    /// Null while nothing is kept and the inner package or the record is missing.
    const KvModulePinPackage *getModulePinPackage(const viewlodra::KvHwPinPackage *innerPackage,
                                                  const std::map<QString, viewlodra::KvHwPad> &pads) const;
    const viewstudio::KvHwModulePinPackage *getModulePackageRecord() const { return package.get(); }

    void setDeviceCapabilities(const TypesMap &capabilities) { deviceCapabilities = capabilities; }
    void setDeviceComponents(const TypesMap &components) { deviceComponents = components; }
    void setDeviceDefines(const DefinesMap &defines) { deviceDefines = defines; }
    void setDeviceFeatures(const TypesMap &features) { deviceFeatures = features; }
    /// Replaces both parts of the parameters; of names equal but for case, the
    /// first in the map's order is kept.
    void setParameters(const std::map<QString, QString> &moduleParameters);
};

/// One pin of the module's own package as view.xml states it.
struct KvModuleExternalPinEntry
{
    QString name;
    QString position;
    QString displayPosition;
    QString moduleConnection;
};

/// The "module" view of one folder of the device database. Its view.xml is read
/// once, at the first accessor; problems are logged and never reach the caller, and
/// what was read before a problem stays.
class KvModuleView
{
public:
    KvModuleView(QString viewFolder, KvModuleView *nextView, bool validate);
    KvModuleView(const KvModuleView &) = delete;
    KvModuleView &operator=(const KvModuleView &) = delete;
    ~KvModuleView();

    const QString &getName() const;
    /// Filled by the one read only: the records keep their addresses.
    const std::vector<KvModuleComponent> &getComponents() const;
    const std::map<QString, QString> &getParameters() const;
    const TypesMap &getDeviceComponents() const;
    const DefinesMap &getDeviceDefines() const;
    const TypesMap &getDeviceCapabilities() const;
    const TypesMap &getDeviceFeatures() const;
    const std::map<QString, KvModuleExternalPinEntry> &getExternalPins() const;
    const std::set<QString> &getInternalPins() const;
    const viewstudio::KvHwModulePinPackage::Header &getPackageHeader() const;
    KvModuleView *getNext() const { return next; }
    const QString &getPath() const { return path; }

private:
    struct InnerPin
    {
        QString position;
        QString external;
        QString internal;
    };
    using InnerPinTable = std::map<QString, std::vector<InnerPin>>;

    void load() const;
    void readView(QXmlStreamReader &reader) const;
    void readModule(QXmlStreamReader &reader) const;
    void readInnerPins(QXmlStreamReader &reader, InnerPinTable &byExternal, InnerPinTable &byInternal) const;
    KvModuleComponent makeComponent(QString name, QString partNumber, const InnerPinTable &byExternal,
                                    const InnerPinTable &byInternal) const;
    void readParams(QXmlStreamReader &reader) const;
    /// Reads the list into target, then gives every component a copy of it.
    void readTypesList(QXmlStreamReader &reader, const QLatin1String &child, TypesMap &target,
                       TypesMap KvModuleComponent::*componentCopy) const;
    void readDevDefs(QXmlStreamReader &reader) const;

    QString path;
    KvModuleView *next = nullptr;
    bool validate = false;
    mutable bool loaded = false;
    mutable QString name;
    mutable viewstudio::KvHwModulePinPackage::Header packageHeader;
    mutable std::map<QString, KvModuleExternalPinEntry> externalPins;
    mutable std::set<QString> internalPins;
    mutable std::vector<KvModuleComponent> components;
    mutable std::map<QString, QString> parameters;
    mutable TypesMap deviceComponents;
    mutable DefinesMap deviceDefines;
    mutable TypesMap deviceCapabilities;
    mutable TypesMap deviceFeatures;
    mutable KvViewProblemLog problems;
};

/// The module view of the part folder (version 1 at most), or null when it has none.
std::unique_ptr<KvModuleView> createModuleView(const QString &partFolder, KvModuleView *nextView, bool validate);

/// The process-wide schema set of the module view.xml.
tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet &moduleViewSchemaSet();
/// ":/dtd/kvmoduleview_v1.xsd".
const QString &moduleViewSchemaPath();

} // namespace velden::config_toolkit::devicedb::viewmodule
