#pragma once

#include "query/api/projectinfo.h"
#include "query/core/projects/fileinfoset.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

QT_BEGIN_NAMESPACE
class QRegularExpression;
QT_END_NAMESPACE

namespace tessaly::zel::zelqueryapi {

class AppInfo;
class AppProjectDataSet;
class DocumentationLink;
class GitJobCmdMgr;
class IOrvaneEnv;
class ISettings;
class IToolDb;
class Logger;
class ManifestDb;
class Instance;
class ScanCache;
class ZelAssetInstance;
class ZelAssetRequest;
class ZelBspInstance;

/// The id of every project without a project id file (also the configurator's id when it has
/// no project at all).
const QString &fixedProjectId();

/// One project of an application on disk: its folders and build settings, the asset requests
/// of its asset files, the asset and BSP instances found for them, and the path sets its
/// directory searches use. Made with make_shared; filled by the application environment,
/// scanned, and read-only afterwards.
class ZelProjectInfo : public ProjectInfo
{
public:
    /// The roots of searchFiles.
    enum RootKind : int { AllRoots = 0, SearchRootsOnly = 1, AssetRootsOnly = 2 };

    /// Reads the project id file last. The settings serve the asset requests' target paths.
    ZelProjectInfo(std::shared_ptr<AppInfo> appInfo, const QDir &projectDir, int appKind, bool isApplicationRoot,
                   std::shared_ptr<ISettings> settings = {});
    ~ZelProjectInfo() override;

    // Folders; a getter answers the default QDir when the folder was never set.
    QDir bspsRoot() const { return m_bspsRoot.dir; }
    void setBspsRoot(const QDir &dir) { m_bspsRoot.set(dir); }
    QDir libsDir() const { return m_libsDir.dir; }
    void setLibsDir(const QDir &dir) { m_libsDir.set(dir); }
    QDir depsDir() const { return m_depsDir.dir; }
    void setDepsDir(const QDir &dir) { m_depsDir.set(dir); }
    QDir globalDir() const { return m_globalDir.dir; }
    void setGlobalDir(const QDir &dir) { m_globalDir.set(dir); }
    QDir importsDir() const { return m_importsDir.dir; }
    void setImportsDir(const QDir &dir) { m_importsDir.set(dir); }
    QDir sharedDir() const { return m_sharedDir.dir; }
    void setSharedDir(const QDir &dir) { m_sharedDir.set(dir); }
    QDir buildDir() const { return m_buildDir.dir; }
    void setBuildDir(const QDir &dir) { m_buildDir.set(dir); }
    bool hasBuildDir() const { return m_buildDir.isSet; }
    /// Never set: the default QDir.
    QDir auxiliaryDir() const { return m_auxiliaryDir.dir; }
    bool isApplicationRoot() const { return m_isApplicationRoot; }
    int appKind() const { return m_appKind; }

    // Build settings, written by the application environment.
    QString appName() const { return m_appName; }
    void setAppName(const QString &name) { m_appName = name; }
    void setTarget(const QString &target) { m_target = target; }
    void setDevice(const QString &device) { m_device = device; }
    void setAdditionalDevices(const QStringList &devices) { m_additionalDevices = devices; }
    void setMpnList(const QStringList &mpns) { m_mpnList = mpns; }
    void setComponents(const QStringList &components) { m_components = components; }
    QString toolchain() const { return m_toolchain; }
    void setToolchain(const QString &toolchain) { m_toolchain = toolchain; }
    /// "Debug" until set.
    QString config() const { return m_config; }
    void setConfig(const QString &config) { m_config = config; }
    bool hasBuildVariables() const { return m_hasBuildVariables; }
    void setHasBuildVariables(bool value) { m_hasBuildVariables = value; }
    QString appPath() const { return m_appPath; }
    void setAppPath(const QString &path) { m_appPath = path; }
    QStringList deviceProgramIds() const { return m_deviceProgramIds; }
    /// Trims and splits at single blanks (empty parts kept); an empty text changes nothing,
    /// blanks alone give the empty list.
    void setDeviceProgramIds(const QString &text);
    /// Keeps a shared copy of the data set.
    void setDataSet(const AppProjectDataSet &dataSet);
    std::shared_ptr<const AppProjectDataSet> dataSet() const { return m_dataSet; }

    // What the scan found.
    const FileInfoSet &searchRoots() const { return m_searchRoots; }
    const FileInfoSet &assetRoots() const { return m_assetRoots; }
    const FileInfoSet &ignoreSet() const { return m_ignoreSet; }
    const FileInfoSet &addmePaths() const { return m_addmePaths; }
    QStringList searchPaths() const { return m_searchPaths; }
    QStringList ignorePaths() const { return m_ignorePaths; }
    const QList<std::shared_ptr<ZelAssetRequest>> &zelAssetRequests() const { return m_assetRequests; }
    const QList<std::shared_ptr<ZelAssetInstance>> &zelAssetInstances() const { return m_assetInstances; }
    const QList<std::shared_ptr<ZelAssetRequest>> &missingAssets() const { return m_missingAssets; }
    const QList<std::shared_ptr<ZelBspInstance>> &zelBspInstances() const { return m_bspInstances; }
    const QSet<QString> &conflictingAssets() const { return m_conflictingAssets; }
    QList<QFileInfo> obsoleteAssetFiles() const { return m_obsoleteAssetFiles; }
    QStringList skippedDirectoryNames() const { return m_skippedDirectoryNames; }

    // Build-variant filter and BSP bookkeeping.
    /// False for a "TARGET_", "TOOLCHAIN_", "COMPONENT_" or "CONFIG_" folder of another variant.
    bool passesDirectoryFilter(const QFileInfo &dir) const;
    /// False only when the BSP instance cannot be created.
    bool addBspInstance(QueryAPIErrorList &errors, const QString &dirPath);
    bool hasBspInstanceAt(const QString &path) const;
    /// Fills the asset roots: the existing folders of the Local requests, then of the others;
    /// another target's BSP is left out.
    bool collectAssetRoots();

    // Asset folders.
    QString assetParentDirectory(const std::shared_ptr<ZelAssetRequest> &request) const;
    QString assetDirectory(const std::shared_ptr<ZelAssetRequest> &request) const;
    QString assetDirectoryByName(const QString &name) const;
    QString assetParentDirectoryByName(const QString &name) const;
    /// The request whose asset folder is the folder; empty when none.
    std::shared_ptr<ZelAssetRequest> assetRequestForDirectory(const QDir &dir) const;

    // The project id file "project_info.json".
    void readProjectId();
    /// Writes a new id; false (and the file read again) when it cannot be written.
    bool createProjectId();

    // Asset discovery.
    /// Reads the folders and files of the scan once each, through the cache when one is given
    /// (the projects of one load share it), else through one of the scan's own.
    bool scanAssets(QueryAPIErrorList &errors, const QStringList &searchPaths, const QStringList &ignorePaths,
                    ScanCache *cache = nullptr);
    bool rescanAssets(QueryAPIErrorList &errors);
    QList<QFileInfo> listAssetFiles() const;

    // Ignore rules.
    /// The existing paths named by the non-empty entries, resolved against the project folder.
    FileInfoSet pathSet(const QStringList &paths) const;
    void readRootIgnoreFiles(const FileInfoSet &roots, FileInfoSet &target, QueryAPIErrorList &errors) const;
    void readIgnoreFile(const QString &path, FileInfoSet &target, QueryAPIErrorList &errors) const;
    /// False when the line's "$(SEARCH_" has no ')' after it.
    bool expandSearchReference(const QString &line, QString &out) const;

    // Searches; matches come in the order found, problems go into errors.
    QList<QFileInfo> searchFiles(bool useFilter, int rootKind, const QRegularExpression &pattern, bool wantFiles,
                                 const QString &restrictTo, QueryAPIErrorList &errors) const;
    QList<QFileInfo> searchFiles(bool useFilter, const QRegularExpression &pattern, bool wantFiles,
                                 const QString &restrictTo, QueryAPIErrorList &errors) const;
    QList<QFileInfo> searchProjectDirectories(const QRegularExpression &pattern, QueryAPIErrorList &errors) const;
    QList<QFileInfo> searchBspsDirectories(const QRegularExpression &pattern, QueryAPIErrorList &errors) const;
    /// Every file below the roots of the kind.
    QList<QFileInfo> collectFiles(bool useFilter, int rootKind, QueryAPIErrorList &errors) const;
    QList<QFileInfo> collectFiles(bool useFilter, QueryAPIErrorList &errors) const;
    /// The search roots followed by the asset roots.
    FileInfoSet allSearchRoots() const;

    /// The index pages of the libs folder, then the documentation of each asset and of the BSP
    /// (unless it is an asset), those that match the project's components.
    QList<DocumentationLink> documentationLinks() const;

    /// The tools folder of the owning application; empty when it is gone.
    QString toolsDir() const;
    /// The owning application; empty when it is gone.
    std::shared_ptr<AppInfo> appInfo() const { return m_appInfo.lock(); }

    /// The project's change manager, made on the first call when the environment is the query
    /// layer's own; later calls give the same manager whatever their arguments. The manifest
    /// and tools databases are not used.
    std::shared_ptr<ProjectChangeMgr> projectChangeMgr(Logger *logger, QueryAPIErrorList *errors, IOrvaneEnv *env,
                                                       std::shared_ptr<ManifestDb> manifestDb,
                                                       std::shared_ptr<IToolDb> toolDb,
                                                       std::shared_ptr<GitJobCmdMgr> gitJobMgr, int fetchMode);

    // ProjectInfo
    QDir directory() const override { return m_projectDir; }
    QString target() const override { return m_target; }
    QString device() const override { return m_device; }
    QStringList additionalDevices() const override { return m_additionalDevices; }
    QStringList mpnList() const override { return m_mpnList; }
    int dataKind() const override { return m_appKind; }
    std::shared_ptr<const AppProjectDataSet> makeVariables() const override { return m_dataSet; }
    /// The first BSP instance named exactly like the target.
    std::shared_ptr<BspInstance> bspInstance() const override;
    /// Malformed version folders of the global device database are left out; a reason goes to
    /// the log.
    QString deviceDbPath() const override;
    int findDeviceSupportLibraries(QList<QDir> &directories) const override;
    QList<std::shared_ptr<AssetRequest>> assetRequests() const override;
    QList<QDir> targetDirectories() const override;
    /// Filter on, all roots, files.
    QList<QFileInfo> searchFiles(const QRegularExpression &pattern, QueryAPIErrorList &errors) const override;
    QList<QFileInfo> bspSearchRoots(const QRegularExpression &pattern, QueryAPIErrorList &errors) const override;
    QList<QFileInfo> projectSearchRoots(const QRegularExpression &pattern, QueryAPIErrorList &errors) const override;
    QStringList supportedToolNames() const override { return m_deviceProgramIds; }
    QList<std::shared_ptr<AssetInstance>> assetInstances() const override;
    QString globalContentDirectory() const override;
    std::shared_ptr<ProjectChangeMgr> changeMgr() const override { return m_projectChangeMgr; }
    void setChangeMgr(std::shared_ptr<ProjectChangeMgr> manager) { m_projectChangeMgr = std::move(manager); }
    QString projectId() const override { return m_projectId; }
    QStringList components() const override { return m_components; }
    QList<std::shared_ptr<BspInstance>> bspInstances() const override;

    /// deviceDbPath with the reasons for left-out folders in errors.
    QString deviceDbPath(QueryAPIErrorList &errors) const;
    /// The support kind of one library folder (SupportLibraryKind): configurator support when
    /// its "props.json" declares "configurator_support" as true or as an object whose "enabled"
    /// is true, else device support when "devicesupport.xml" is there, else none. A
    /// "props.json" that cannot be read or parsed declares nothing.
    static int deviceSupportKind(const QDir &directory);

private:
    struct OptionalDir
    {
        QDir dir;
        bool isSet = false;
        void set(const QDir &value)
        {
            dir = value;
            isSet = true;
        }
    };
    struct Search;

    static QString tr(const char *text);

    bool discoverAssets(QueryAPIErrorList &errors, ScanCache *cache);
    bool discoverAssetsOnce(QueryAPIErrorList &errors);
    /// The folder's listing (files and folders, hidden ones too, by name without regard to
    /// case) and a path's status: through the running scan's cache, else read now.
    QFileInfoList folderEntries(const QString &dir) const;
    QFileInfo pathInfo(const QString &path) const;
    /// The files directly in the folder whose suffix is exactly "zel", by name.
    QList<QFileInfo> assetFilesIn(const QDir &folder) const;
    bool readAssetFiles(QueryAPIErrorList &errors);
    std::shared_ptr<ZelAssetRequest> readAssetFile(const QString &path, QueryAPIErrorList &errors);
    bool findBspInstances(QueryAPIErrorList &errors);
    bool createAssetInstances(QueryAPIErrorList &errors);
    void readBspIgnoreRules(FileInfoSet &target, QueryAPIErrorList &errors);
    void keepEffectiveAddmePaths(QueryAPIErrorList &errors);
    void addBspCandidate(QueryAPIErrorList &errors, const QFileInfo &dir, const QString &bspName, bool &result);

    /// The roots of the kind that lie inside restrictTo (all when it is empty).
    QList<QFileInfo> rootsOfKind(int rootKind, const QString &restrictTo) const;
    /// A null pattern takes every file.
    QList<QFileInfo> searchRootsOf(bool useFilter, const QList<QFileInfo> &roots, const QRegularExpression *pattern,
                                   bool wantFiles, const FileInfoSet &ignore, QueryAPIErrorList &errors) const;
    void searchDirectory(Search &search, const QFileInfo &dir, const QString &walkedDir, int budget) const;

    std::weak_ptr<AppInfo> m_appInfo;
    QString m_appName;
    int m_appKind = 1;
    QDir m_projectDir;
    OptionalDir m_buildDir;
    OptionalDir m_libsDir;
    OptionalDir m_depsDir;
    OptionalDir m_bspsRoot;
    OptionalDir m_sharedDir;
    OptionalDir m_globalDir;
    OptionalDir m_importsDir;
    OptionalDir m_auxiliaryDir;
    QString m_target;
    QString m_device;
    QStringList m_additionalDevices;
    QStringList m_mpnList;
    FileInfoSet m_searchRoots;
    FileInfoSet m_assetRoots;
    FileInfoSet m_ignoreSet;
    FileInfoSet m_addmePaths;
    QStringList m_searchPaths;
    QStringList m_ignorePaths;
    QStringList m_components;
    QString m_toolchain;
    QString m_config = QStringLiteral("Debug");
    QList<std::shared_ptr<ZelAssetRequest>> m_assetRequests;
    QList<std::shared_ptr<ZelAssetInstance>> m_assetInstances;
    QList<std::shared_ptr<ZelAssetRequest>> m_missingAssets;
    QList<std::shared_ptr<ZelBspInstance>> m_bspInstances;
    std::shared_ptr<ProjectChangeMgr> m_projectChangeMgr;
    QStringList m_skippedDirectoryNames{QStringLiteral(".git")};
    bool m_hasBuildVariables = false;
    bool m_isApplicationRoot = false;
    QString m_appPath;
    QStringList m_deviceProgramIds;
    std::shared_ptr<AppProjectDataSet> m_dataSet;
    QSet<QString> m_conflictingAssets;
    QList<QFileInfo> m_obsoleteAssetFiles;
    std::shared_ptr<ISettings> m_settings;
    QString m_projectId;
    /// Set while a scan runs.
    ScanCache *m_scanCache = nullptr;
};

/// True for an existing folder holding a regular file "<bspName>.mk", or else "bsp.mk"; the
/// files' status through the cache when one is given.
bool hasBspMakefile(const QFileInfo &dir, const QString &bspName, ScanCache *cache = nullptr);

/// The index of the first request named exactly like the name; -1 for an empty name or none.
int indexOfAssetRequest(const QString &name, const QList<std::shared_ptr<ZelAssetRequest>> &requests);

/// The request's asset folder, its parent and its last name from explicit folders (as the
/// project that those folders came from computes them).
QString assetParentDirectoryOf(const std::shared_ptr<ZelAssetRequest> &request, const QString &projectPath,
                               const QString &libsPath, const QString &sharedPath, const QString &globalPath,
                               const std::shared_ptr<ISettings> &settings);
QString assetDirectoryNameOf(const std::shared_ptr<ZelAssetRequest> &request, const QString &projectPath,
                             const QString &libsPath, const QString &sharedPath, const QString &globalPath,
                             const std::shared_ptr<ISettings> &settings);
QString assetDirectoryOf(const std::shared_ptr<ZelAssetRequest> &request, const QString &projectPath,
                         const QString &libsPath, const QString &sharedPath, const QString &globalPath,
                         const std::shared_ptr<ISettings> &settings);

/// True when inner lies below outer (both absolute; compared without regard to case). A path
/// is not inside itself.
bool isStrictlyInside(const QFileInfo &inner, const QFileInfo &outer);

/// Every "index.html" or "index.htm" (any case) in the folder, and below it when recursive, as
/// a link titled by the page.
QList<DocumentationLink> findIndexPages(const QDir &dir, bool recursive);
/// The links of the "opt" / "documentation" array of the instance's properties; without that
/// array its index pages.
QList<DocumentationLink> assetDocumentationLinks(const std::shared_ptr<AssetInstance> &instance);

// Ignore-rule helpers.
/// cleanPath of the base's absoluteFilePath of the text.
QString resolvePath(const QString &path, const QDir &base);
/// Inserts the path when the text is not empty and the path exists.
void addExistingPath(const QString &path, FileInfoSet &set);
/// The existing paths named by the "ignore" / "addme" arrays of an "opt" value.
FileInfoSet optIgnorePaths(const QJsonValue &opt, const QDir &base);
FileInfoSet optAddmePaths(const QJsonValue &opt, const QDir &base);
FileInfoSet instanceIgnorePaths(const std::shared_ptr<Instance> &instance);
FileInfoSet instanceAddmePaths(const std::shared_ptr<Instance> &instance);

} // namespace tessaly::zel::zelqueryapi
