#pragma once

#include "toolkit/devicedb/viewstudio/kvhwresourcecategory.h"
#include "toolkit/devicedb/viewstudio/kvpadtype.h"
#include "toolkit/devicedb/viewstudio/kvstudioviewrecords.h"
#include "toolkit/devicedb/kvviewxmlsupport.h"
#include "toolkit/devicedb/kvdatafileresult.h"
#include "toolkit/devicedb/kvlibrarypaths.h"
#include "toolkit/devicedb/kvmodulepackagecache.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

QT_BEGIN_NAMESPACE
class QXmlStreamReader;
QT_END_NAMESPACE

namespace tessaly::zel::shared_toolkit::xml_utils {
class XmlSchemaSet;
}

namespace velden::config_toolkit {
class KvInputFile;
}

namespace velden::config_toolkit::devicedb {
class KvPinPackage;
namespace viewlodra {
struct KvHwConnections;
struct KvHwPins;
} // namespace viewlodra
} // namespace velden::config_toolkit::devicedb

namespace velden::config_toolkit::devicedb::viewstudio {

class KvIpConnectivityMap;
struct KvUddWoundingResourceMap;
struct KvProductLinks;
struct KvHwMpcLocations;

/// The studio view of one folder of the device database. Its view.xml is read once,
/// at the first accessor; nothing is read at construction. Problems are logged and
/// never reach the caller: a member stays empty when the file does not state it.
class KvStudioView
{
public:
    using StringMap = std::map<QString, QString>;
    using TypesMap = std::map<QString, QStringList>;

    /// The library roots are the folders that locations named by view.xml must stay
    /// in; with none given the root folder is the only one. validateDataFiles also
    /// has view.xml validated against its schema: a failure is logged and the file
    /// is read all the same.
    KvStudioView(QString viewFolder, KvStudioView *nextView, QString rootFolder, bool validateDataFiles,
                 QStringList libraryRoots = QStringList());
    KvStudioView(const KvStudioView &) = delete;
    KvStudioView &operator=(const KvStudioView &) = delete;
    ~KvStudioView();

    /// What view.xml states; an empty optional means not stated.
    struct Members
    {
        std::optional<KvCapabilityKeys> capabilityKeys;
        std::optional<QString> padFunctionIpBlock;
        std::optional<QString> connectivityFile;
        std::optional<QString> woundingFile;
        std::optional<QString> pinResourceType;
        std::optional<QString> portResourceType;
        std::optional<int> padsPerPort;
        std::optional<int> iomuxPerPin;
        std::optional<int> pclkPerPeriGroup;
        std::optional<std::map<QString, KvPadFunctionType, KvNaturalLess>> padFunctionTypes;
        std::optional<std::map<QString, KvPadType>> padTypes;
        std::optional<KvHwResourceCategoryTable> profiles;
        std::optional<QString> trigMuxConnectTemplate;
        std::optional<QString> trigMuxSelectTemplate;
        std::optional<QString> codeGenPrefix;
        std::optional<std::map<QString, KvDiagramPaths>> diagramFiles;
        std::optional<StringMap> moduleFiles;
        std::optional<QString> svdFile;
        std::optional<StringMap> parameters;
        std::optional<StringMap> exposedParameterKeys;
        std::optional<TypesMap> deviceComponents;
        std::optional<std::map<QString, KvDeviceDefine>> deviceDefines;
        std::optional<TypesMap> deviceCapabilities;
        std::optional<TypesMap> deviceFeatures;
        std::optional<bool> hasUserControllableMcu;
        std::optional<QString> deviceCategory;
        std::optional<QString> templateAssetTag;
        std::optional<QString> templateAssetId;
        std::optional<QString> migrationGroup;
        std::optional<QStringList> migrationTargets;
        std::optional<TypesMap> toolIds;
        std::optional<QStringList> customDataLocations;
        std::optional<QString> mpcLocationsFile;
    };

    /// Member-wise: the given members stand for a view.xml already read.
    KvStudioView(QString viewFolder, KvStudioView *nextView, QString rootFolder, bool validateDataFiles,
                 Members members);

    const std::optional<StringMap> &getParameters();
    const std::optional<StringMap> &getExposedParameterKeys();
    const std::optional<TypesMap> &getDeviceComponents();
    const std::optional<std::map<QString, KvDeviceDefine>> &getDeviceDefines();
    const std::optional<TypesMap> &getDeviceCapabilities();
    const std::optional<TypesMap> &getDeviceFeatures();
    const std::optional<TypesMap> &getToolIds();
    const std::optional<QStringList> &getCustomDataLocations();
    const std::optional<std::map<QString, KvDiagramPaths>> &getDiagramFiles();
    const std::optional<StringMap> &getModuleFiles();
    const std::optional<QString> &getSvdFile();
    const std::optional<bool> &getHasUserControllableMcu();
    const std::optional<int> &getPclkPerPeriGroup();
    const std::optional<int> &getIomuxPerPin();
    const std::optional<int> &getPadsPerPort();
    const std::optional<QString> &getPadFunctionIpBlock();
    const std::optional<std::map<QString, KvPadFunctionType, KvNaturalLess>> &getPadFunctionTypes();
    const std::optional<std::map<QString, KvPadType>> &getPadTypes();
    const std::optional<QString> &getConnectivityFile();
    const std::optional<QString> &getWoundingFile();
    const std::optional<QString> &getPinResourceType();
    const std::optional<QString> &getPortResourceType();
    const std::optional<QString> &getTrigMuxConnectTemplate();
    const std::optional<QString> &getTrigMuxSelectTemplate();
    const std::optional<QString> &getCodeGenPrefix();
    const std::optional<KvHwResourceCategoryTable> &getProfiles();
    const std::optional<KvCapabilityKeys> &getProvidesRequires();
    const std::optional<QString> &getDeviceCategory();
    const std::optional<QString> &getTemplateAssetTag();
    const std::optional<QString> &getTemplateAssetId();
    const std::optional<QString> &getMigrationGroup();
    const std::optional<QStringList> &getMigrationTargets();

    /// The lines of the view folder's "presentation" file; read once, apart from view.xml.
    const std::optional<QStringList> &getPresentation();
    /// The absolute path of "qspi.xml" in the view folder while it exists, else empty.
    QString getQspiFile() const;
    /// "connections.kvdata" in the view folder, loaded on the first request.
    KvDataFileResult<viewlodra::KvHwConnections> getConnections();
    /// The file of the MpcLocations element, loaded on the first request.
    KvDataFileResult<KvHwMpcLocations> getMpcLocations();
    /// The module pin package of a module that the Files element lists, over the
    /// device's pins data, which must outlive the view.
    KvDataFileResult<KvPinPackage> getModulePackage(const QString &name, const viewlodra::KvHwPins &pins);

    /// Has view.xml read by the stream reader alone, as before any faster road: the same
    /// members and messages, for comparing the roads.
    void setStreamReaderOnly(bool only) { streamReaderOnly = only; }

    KvStudioView *getNext() const { return nextView; }
    const QString &getViewFolder() const { return viewFolder; }

    // Data files, each loaded at its first request; answer and record are kept.
    /// The IP connectivity folder that the Connectivity element names.
    KvDataFileResult<KvIpConnectivityMap> getIpConnectivity();
    /// The woundings file that the Wounding element names.
    KvDataFileResult<KvUddWoundingResourceMap> getWoundings();
    /// "product_links.list" of the view folder, when it exists at the first request.
    KvDataFileResult<KvProductLinks> getProductLinks();
    /// A fresh map of the Connectivity folder at every call, the caller's alone; null
    /// without the element or when loading fails.
    std::shared_ptr<KvIpConnectivityMap> loadIpConnectivity();

private:
    /// How far the SAX2 roads read view.xml.
    enum class SaxRoad {
        Read,
        /// Validated (its problem reported); the stream reader must read it.
        ValidatedOnly,
        NotRead,
    };

    void load();
    SaxRoad readWithSax(KvInputFile &file, const QString &xmlns,
                        tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet &schemas);
    void loadPresentation();

    void readView(QXmlStreamReader &reader);
    void readParameters(QXmlStreamReader &reader);
    void readExposedParameterKeys(QXmlStreamReader &reader);
    void readDeviceComponents(QXmlStreamReader &reader);
    void readDeviceDefines(QXmlStreamReader &reader);
    void readDeviceCapabilities(QXmlStreamReader &reader);
    void readDeviceFeatures(QXmlStreamReader &reader);
    TypesMap readToolIds(QXmlStreamReader &reader);
    void readCustomData(QXmlStreamReader &reader);
    void readFiles(QXmlStreamReader &reader);
    std::optional<KvDiagramPaths> readDiagramPaths(QXmlStreamReader &reader);
    void readPadFunctionTypes(QXmlStreamReader &reader);
    void readPadTypes(QXmlStreamReader &reader);
    void readTypes(QXmlStreamReader &reader);
    void readProvides(QXmlStreamReader &reader);
    void readRequires(QXmlStreamReader &reader);
    void readOneOf(QXmlStreamReader &reader);
    QStringList readMigrationTargets(QXmlStreamReader &reader);
    bool readProfiles(QXmlStreamReader &reader);

    /// The location attribute resolved against the view folder; empty when it leads
    /// outside the library roots (logged).
    std::optional<QString> locationAttribute(QXmlStreamReader &reader);
    /// The path as given when its canonical form lies inside a library root; else logged and empty.
    std::optional<QString> checkedPath(QXmlStreamReader &reader, const QString &path);
    static QString valueAttribute(const QXmlStreamReader &reader);
    /// Logs on "development"; the first problem of the file also as a warning on "LOCAL".
    void reportProblem(const QString &message);

    QString viewFolder;
    KvStudioView *nextView = nullptr;
    QString rootFolder;
    bool validateDataFiles = false;
    bool streamReaderOnly = false;
    bool viewRead = false;
    bool presentationRead = false;
    Members elements;
    std::optional<QStringList> presentationLines;

    QStringList libraryRoots;
    QStringList canonicalRoots;
    // While the view.xml is read: each listed folder checked once.
    std::optional<KvLibraryFolderCheck> folderCheck;
    QString viewXmlPath;
    KvViewProblemLog problems;

    KvDataFileCache<KvIpConnectivityMap> ipConnectivityCache;
    KvDataFileCache<KvUddWoundingResourceMap> woundingsCache;
    KvDataFileCache<KvProductLinks> productLinksCache;
    KvDataFileCache<viewlodra::KvHwConnections> connectionsCache;
    KvDataFileCache<KvHwMpcLocations> mpcLocationsCache;
    KvModulePackageCache modulePackages;

};

/// The studio view of the part folder, or null when it has none (nothing logged).
std::unique_ptr<KvStudioView> createStudioView(const QString &partFolder, KvStudioView *nextView,
                                               const QString &rootFolder, bool validate,
                                               const QStringList &libraryRoots = QStringList());

/// The process-wide schema set of the studio formats.
tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet &studioViewSchemaSet();
/// ":/dtd/kvstudioview_v1.xsd" for version 1, ":/dtd/kvstudioview_v2.xsd" for any other.
const QString &studioViewSchemaPath(int version);

} // namespace velden::config_toolkit::devicedb::viewstudio
