#pragma once

#include "toolkit/windows/ikvdccatalog.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <boost/core/noncopyable.hpp>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace velden::config_toolkit {
class IKvLocalPathUtils;
struct KvLibraryFolder;
} // namespace velden::config_toolkit

namespace velden::config_toolkit::devicedb {

class KvDcDevice;
class KvDcMemory;
class KvDcModule;
class KvDcPart;
namespace viewstudio {
class KvStudioView;
struct KvProductLink;
}
namespace viewlodra {
class KvLodraView;
}
namespace viewqspi {
class KvQspiView;
}
namespace viewmodule {
class KvModuleView;
}

/// Where an indexed part lies and under which ids it is known.
struct KvDcIndexEntry
{
    QString libraryFolder;
    QString partFolder;
    QString name;
    QString altname;

    friend bool operator==(const KvDcIndexEntry &a, const KvDcIndexEntry &b)
    {
        return a.libraryFolder == b.libraryFolder && a.partFolder == b.partFolder && a.name == b.name
            && a.altname == b.altname;
    }
};

/// True when the info.xml file marks a part folder ("part" of "true" in any case). With library
/// roots (canonical) given, a file that really lies outside them, its links resolved, is not read.
bool readInfoXml(const QString &filePath, const QStringList &canonicalRoots = QStringList());

/// The views of one kind the catalog made, and the view each folder resolves to.
template <typename View>
struct KvDcViewStore
{
    std::vector<std::unique_ptr<View>> views;
    /// Folder path to its view; a part folder maps to its head view, which may be null.
    std::map<QString, View *> byFolder;
};

/// The device catalog of a set of device-support libraries. The index of part ids is
/// built at the first lookup; parts and their views are built when first asked for
/// and owned by the catalog, so parts must not be used after it ends. GUI thread only.
class KvDcCatalog : public IKvDcCatalog, private boost::noncopyable
{
public:
    using PartMap = QHash<QString, std::shared_ptr<KvDcPart>>;
    using Index = std::map<QString, KvDcIndexEntry>;

    KvDcCatalog();
    explicit KvDcCatalog(const KvDeviceLibraries &libraries);
    explicit KvDcCatalog(const IKvLocalPathUtils &pathUtils);
    ~KvDcCatalog() override;

    KvDcPart *findPart(const QString &id) override;
    KvDcDevice *findDevice(const QString &id) override;
    KvDcMemory *findMemory(const QString &id);
    KvDcModule *findModule(const QString &id);
    KvDcPart *findAvailablePart(const QString &id);
    KvDcDevice *findAvailableDevice(const QString &id);
    KvDcMemory *findAvailableMemory(const QString &id);
    KvDcModule *findAvailableModule(const QString &id);

    /// Builds every part of the index and empties it.
    void loadAllParts();
    const PartMap &allParts();
    /// Each module id becomes its components' names; other ids stay.
    QStringList expandModuleIds(const QStringList &ids);

    /// Builds the index unless it is built; a library's malformed devicedb index is
    /// logged and the library walked instead.
    const Index &loadIndex();
    void scanInfoFiles(const QStringList &folders, const QStringList &supplementalRoots);
    /// Indexes the devicedb index of the props.json of the folder's library; false
    /// when there is none to use (the folder is then walked).
    bool readDevicedbIndex(const QString &libraryFolder);

    const QStringList &getUddDeviceFolders() const { return uddDeviceFolders; }
    const QStringList &getDeviceFolders() const { return deviceFolders; }
    const QStringList &getSupplementalFolders() const { return supplementalFolders; }
    const QStringList &getModuleFolders() const { return moduleFolders; }
    const std::set<QString> &getIndexFolders() const { return indexFolders; }
    const std::map<QString, QStringList> &getSupplementalFolderMap() const { return supplementalFolderMap; }
    const std::optional<Index> &getIndex() const { return index; }

    // Part lists of the whole catalog; every part is built first.
    /// Companion devices then modules of the part's MCU candidates, in natural order.
    QStringList getCompanionPartIds(const KvDcPart *part) override;
    /// The available companion devices that connect to an MCU candidate of the part, once each.
    QStringList getCompanionDeviceIds(const KvDcPart *part);
    /// The available modules whose every component device connects to an MCU candidate, once each.
    QStringList getCompanionModuleIds(const KvDcPart *part);
    QStringList getMcuDeviceIds() override;
    QStringList getMcuModuleIds() override;
    QStringList getMemoryIds();
    QStringList getModuleIds();
    QStringList getAvailablePartIds();
    /// Every registered id's part id, in the order of the parts map.
    QStringList getAllPartIds();
    /// The links of the available devices whose links load; the first of equal links stays.
    const std::set<viewstudio::KvProductLink> &getAllProductLinks() override;

private:
    /// The devices whose companions a part lists: the device itself, or a module's MCU components.
    std::vector<const KvDcDevice *> mcuCandidates(const KvDcPart *part);
    /// The ids of the available parts the test takes, in natural order.
    template <typename Take>
    QStringList sortedAvailableIds(Take take);


    void addLibraryFolders(const QList<KvLibraryFolder> &folders, QStringList &target);
    void walkLibraryFolder(const QString &libraryFolder);
    /// Reads the index and commits it whole; a malformed one is logged and not used.
    bool readDevicedbIndexOf(const QString &libraryFolder, const QString &libraryRoot);
    void loadPart(const QString &id);
    /// Builds the entry unless it is being built already (a module naming itself).
    void buildEntry(const KvDcIndexEntry &entry);
    void createPart(const KvDcIndexEntry &entry);
    void createModule(const KvDcIndexEntry &entry, viewmodule::KvModuleView *headView);
    void registerPart(const QString &id, std::shared_ptr<KvDcPart> part);
    void removeIndexKey(const QString &key, const KvDcIndexEntry &entry);
    KvDcDevice *findDeviceWithin(const QString &id, int depth);

    QStringList uddDeviceFolders;
    QStringList deviceFolders;
    QStringList supplementalFolders;
    QStringList moduleFolders;
    std::set<QString> indexFolders;
    std::map<QString, QStringList> supplementalFolderMap;
    std::optional<Index> index;
    KvDcViewStore<viewstudio::KvStudioView> studioViews;
    KvDcViewStore<viewlodra::KvLodraView> lodraViews;
    KvDcViewStore<viewqspi::KvQspiView> qspiViews;
    KvDcViewStore<viewmodule::KvModuleView> moduleViews;
    PartMap parts;

    /// Parts replaced by a later registration of their id: kept so that handed-out
    /// pointers stay valid while the catalog lives.
    std::vector<std::shared_ptr<KvDcPart>> replacedParts;
    /// Library folder to the root of its library, where the climb for props.json stops.
    std::map<QString, QString> libraryRootOf;
    /// The roots every view keeps the files it names in.
    QStringList libraryRoots;
    /// Alternative id to the part id it stands for.
    std::map<QString, QString> alternativeIds;
    /// Names of the entries being built, to refuse a module that names itself.
    std::set<QString> building;
    std::optional<std::set<viewstudio::KvProductLink>> allProductLinks;
};

} // namespace velden::config_toolkit::devicedb
