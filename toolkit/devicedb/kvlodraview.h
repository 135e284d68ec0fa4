#pragma once

#include "toolkit/devicedb/kvdatafileresult.h"
#include "toolkit/devicedb/kvlibrarypaths.h"
#include "toolkit/devicedb/kvlodradatafile.h"
#include "toolkit/devicedb/kvmodulepackagecache.h"
#include "toolkit/devicedb/kvviewxmlsupport.h"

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
}

namespace velden::config_toolkit::devicedb::viewlodra {

namespace memory {
class KvHwMemories;
class KvHwMpcs;
} // namespace memory

struct KvHwFeatures;
struct KvHwClocks;
struct KvHwInterrupts;
struct KvHwAmuxBus;
struct KvHwTriggers;
struct KvHwPldArray;
class KvHwIpBlocks;
struct KvHwPins;

/// One Core element of a lodra view.xml.
struct KvHwCore
{
    QString type;
    int count = 0;
    QString displayName;
    /// The short name in the names generated for the core.
    QString define;
    std::optional<int> defaultIndex;

    friend bool operator==(const KvHwCore &a, const KvHwCore &b)
    {
        return a.type == b.type && a.count == b.count && a.displayName == b.displayName && a.define == b.define
            && a.defaultIndex == b.defaultIndex;
    }
    friend bool operator!=(const KvHwCore &a, const KvHwCore &b) { return !(a == b); }
};

/// The answer of a lodra view's data-file getter.
template <typename T>
using KvLodraLookup = KvDataFileResult<T>;

/// The define of a core type without one: the first known prefix that begins the
/// type (ignoring case) gives it, longer prefixes first; any other type is its own.
QString defaultCoreDefine(const QString &type);

/// Sets the answer's named flag from the path and, when there is one, loads it and
/// takes the loader's error. The record on success, otherwise null.
template <typename T>
std::shared_ptr<T> loadNamedLodraFile(const std::optional<QString> &path, bool validate,
                                      const KvLodraLoader<T> &loader, KvLodraLookup<T> &answer)
{
    return loadOptionalDataFile<T>(path, validate, loader, answer.named, answer.error);
}

/// The lodra view of one folder of the device database. Its view.xml is read once,
/// at the first accessor, and each named data file at its getter's first call; every
/// answer is kept for the view's life. Problems are logged and never reach the caller.
class KvLodraView
{
public:
    using ModuleMap = std::map<QString, QString>;

    /// What view.xml states; an empty optional means not stated.
    struct Members
    {
        std::optional<QString> clocksFile;
        std::optional<QString> dsisFile;
        std::optional<QString> interruptsFile;
        std::optional<QString> ipsFile;
        std::optional<QString> memoriesFile;
        std::optional<QString> mpcFile;
        std::optional<QString> pinsFile;
        std::optional<ModuleMap> modules;
        std::optional<QString> triggersFile;
        std::optional<QString> amuxBusFile;
        std::optional<QString> featuresFile;
        std::optional<std::vector<KvHwCore>> cores;
        std::optional<QStringList> customDataLocations;
    };

    /// Files that view.xml names are kept only inside the library roots; with none
    /// given the part folder (the view folder's parent) is the only root. validate
    /// has view.xml and every data file validated against their schemas.
    KvLodraView(QString folder, KvLodraView *parentView, bool validate, QStringList libraryRoots = QStringList());
    /// Member-wise: the given members stand for a view.xml already read.
    KvLodraView(QString folder, KvLodraView *parentView, bool validate, Members members);
    KvLodraView(const KvLodraView &) = delete;
    KvLodraView &operator=(const KvLodraView &) = delete;
    ~KvLodraView();

    /// Reads view.xml unless reading has begun; every accessor calls it first.
    void load();

    const std::optional<std::vector<KvHwCore>> &getCores();
    const std::optional<QStringList> &getCustomDataLocations();
    const std::optional<QString> &getClocksFile();
    const std::optional<QString> &getDsisFile();
    const std::optional<QString> &getInterruptsFile();
    const std::optional<QString> &getIpsFile();
    const std::optional<QString> &getMemoriesFile();
    const std::optional<QString> &getMpcFile();
    const std::optional<QString> &getPinsFile();
    const std::optional<ModuleMap> &getModules();
    const std::optional<QString> &getTriggersFile();
    const std::optional<QString> &getAmuxBusFile();
    const std::optional<QString> &getFeaturesFile();

    KvLodraLookup<memory::KvHwMemories> getMemories();
    KvLodraLookup<memory::KvHwMpcs> getMpcs();
    KvLodraLookup<KvHwFeatures> getFeatures();
    KvLodraLookup<KvHwClocks> getClocks();
    KvLodraLookup<KvHwInterrupts> getInterrupts();
    KvLodraLookup<KvHwAmuxBus> getAmuxBus();
    KvLodraLookup<KvHwTriggers> getTriggers();
    KvLodraLookup<KvHwPldArray> getPldArray();
    KvLodraLookup<KvHwIpBlocks> getIpBlocks();
    KvLodraLookup<KvHwPins> getPins();
    /// The pin package of a chip package of the pins data, or of a module that view.xml
    /// lists (module true). Not found, and tried again later, while the pins data lacks
    /// the package; a module package file that fails to load is found with its error.
    KvLodraLookup<KvPinPackage> getPackage(bool module, const QString &name);
    /// A fresh IP blocks record on every call, not shared with getIpBlocks; null when
    /// the view names no IPs file or it fails to load.
    std::shared_ptr<KvHwIpBlocks> loadIpBlocks();

    /// The view of the next enclosing folder that has one; not owned.
    KvLodraView *getParentView() const { return parentView; }
    const QString &getFolder() const { return folder; }

private:
    template <typename T>
    struct FileCache
    {
        std::shared_ptr<T> record;
        std::optional<KvLodraLookup<T>> lookup;
    };

    template <typename T>
    KvLodraLookup<T> cachedLookup(FileCache<T> &cache, const std::optional<QString> &(KvLodraView::*pathOf)(),
                                  const KvLodraLoader<T> &loader);

    /// Reads (and validates) view.xml with one SAX2 parse; false when the stream reader must
    /// read it instead, which reports every problem with its position.
    bool readWithSax(KvInputFile &file, const QString &xmlns,
                     tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet &schemas);
    void readChildren(QXmlStreamReader &reader);
    std::vector<KvHwCore> readCores(QXmlStreamReader &reader);
    void readFileReference(QXmlStreamReader &reader, std::optional<QString> &file);
    void readModule(QXmlStreamReader &reader);
    void readCustomData(QXmlStreamReader &reader);
    /// The path when its canonical form lies inside a library root; else logged and empty.
    std::optional<QString> checkedPath(const QXmlStreamReader &reader, const QString &path);
    void reportProblem(const QString &message);

    QString folder;
    KvLodraView *parentView = nullptr;
    bool validate = false;
    bool loaded = false;
    Members members;

    FileCache<memory::KvHwMemories> memoriesCache;
    FileCache<memory::KvHwMpcs> mpcCache;
    FileCache<KvHwFeatures> featuresCache;
    FileCache<KvHwClocks> clocksCache;
    FileCache<KvHwInterrupts> interruptsCache;
    FileCache<KvHwAmuxBus> amuxBusCache;
    FileCache<KvHwTriggers> triggersCache;
    FileCache<KvHwPldArray> pldArrayCache;
    FileCache<KvHwIpBlocks> ipBlocksCache;
    FileCache<KvHwPins> pinsCache;
    std::map<QString, std::shared_ptr<KvPinPackage>> chipPackages;
    KvModulePackageCache modulePackages;

    QStringList libraryRoots;
    QStringList canonicalRoots;
    // While the view.xml is read: each listed folder checked once.
    std::optional<KvLibraryFolderCheck> folderCheck;
    // While the view.xml is validated on a second thread: the reader's problems, reported after it.
    std::optional<QStringList> heldProblems;
    QString viewXmlPath;
    KvViewProblemLog problems;
};

/// The lodra view of the part folder (its "lodra" or "lodra_<version>" folder up to
/// version 4), or null when it has none (nothing logged).
std::unique_ptr<KvLodraView> createLodraView(const QString &partFolder, KvLodraView *parentView, bool validate,
                                             const QStringList &libraryRoots = QStringList());

/// The process-wide schema set of the lodra view.xml formats.
tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet &lodraViewSchemaSet();

} // namespace velden::config_toolkit::devicedb::viewlodra
