/*
 * Holds one project's folders, build settings and asset/BSP bookkeeping and answers questions
 * about them: which variant folders pass the build filter, where a request's asset folder lies,
 * which BSP instances are known, and the project id. The free functions compute asset folders from
 * explicit folder paths, and the member versions pass in this project's folders and settings. The
 * constructor reads the id from "project_info.json" and falls back to the fixed id when the file
 * is absent; createProjectId writes a new one. File checks use m_scanCache while a scan has set
 * it.
 */
#include "query/core/projects/zelprojectinfo.h"

#include "query/api/appinfo.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/appprojectdataset.h"
#include "query/core/filehelpers.h"
#include "query/core/jsonhelpers.h"
#include "query/core/projects/scancache.h"
#include "query/core/projects/zelassetinstance.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelbspinstance.h"
#include "toolkit/core/logcategories.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace tessaly::zel::zelqueryapi {

namespace {

const QString kTargetPrefix = QStringLiteral("TARGET_");
const QString kProjectInfoFile = QStringLiteral("project_info.json");
const QString kProjectIdKey = QStringLiteral("project-id");

/// The rest of the name after the prefix when the name begins with it.
bool restAfter(const QString &name, QLatin1String prefix, QString &rest)
{
    // For example, "TARGET_foo" with prefix "TARGET_" gives rest "foo". On a mismatch, rest is
    // left untouched.
    if (!name.startsWith(prefix))
        return false;
    rest = name.mid(prefix.size());
    return true;
}

bool isRegularFile(const QString &path, ScanCache *cache)
{
    return cache ? cache->isFile(path) : QFileInfo(path).isFile();
}

} // namespace

// Translations are looked up under the "ProjectInfo" context.
QString ZelProjectInfo::tr(const char *text)
{
    return QCoreApplication::translate("ProjectInfo", text);
}

const QString &fixedProjectId()
{
    // The static local is built once and returned by reference, so every caller sees the same
    // string.
    static const QString id = QStringLiteral("6f1c2a4e-3b7d-4e59-9a08-5d2e7c41b93f");
    return id;
}

ZelProjectInfo::ZelProjectInfo(std::shared_ptr<AppInfo> appInfo, const QDir &projectDir, int appKind,
                               bool isApplicationRoot, std::shared_ptr<ISettings> settings)
    : m_appInfo(appInfo), m_appKind(appKind), m_projectDir(projectDir), m_isApplicationRoot(isApplicationRoot),
      m_settings(std::move(settings))
{
    // This runs in the body, after m_projectDir is initialised, because the id file is located
    // relative to it.
    readProjectId();
}

ZelProjectInfo::~ZelProjectInfo() = default;

// For example, " a b  c " trims to "a b  c" and splits to "a", "b", "", "c". "   " trims to empty
// and splits to one empty part, which is cleared to the empty list.
void ZelProjectInfo::setDeviceProgramIds(const QString &text)
{
    if (text.isEmpty())
        return;
    QStringList ids = text.trimmed().split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (ids.size() == 1 && ids.constFirst().isEmpty())
        ids.clear();
    m_deviceProgramIds = ids;
}

void ZelProjectInfo::setDataSet(const AppProjectDataSet &dataSet)
{
    m_dataSet = std::make_shared<AppProjectDataSet>(dataSet);
}

// For example, with target "foo", "TARGET_foo" passes and "TARGET_bar" fails. A bare "TARGET_"
// passes only when the target is empty. Names without any of these prefixes always pass.
bool ZelProjectInfo::passesDirectoryFilter(const QFileInfo &dir) const
{
    const QString name = dir.fileName();
    QString rest;
    if (restAfter(name, QLatin1String("TARGET_"), rest))
        return rest == m_target;
    if (restAfter(name, QLatin1String("TOOLCHAIN_"), rest))
        return rest == m_toolchain;
    // Components match exactly and case-sensitively.
    if (restAfter(name, QLatin1String("COMPONENT_"), rest))
        return m_components.contains(rest, Qt::CaseSensitive);
    if (restAfter(name, QLatin1String("CONFIG_"), rest))
        return rest == m_config;
    return true;
}

// The folder test uses QFileInfo directly; only the makefile checks go through the cache.
bool hasBspMakefile(const QFileInfo &dir, const QString &bspName, ScanCache *cache)
{
    if (!dir.isDir())
        return false;
    const QString base = dir.absoluteFilePath() + QLatin1Char('/');
    return isRegularFile(base + bspName + QStringLiteral(".mk"), cache)
           || isRegularFile(base + QStringLiteral("bsp.mk"), cache);
}

bool ZelProjectInfo::hasBspInstanceAt(const QString &path) const
{
    const QDir dir(path);
    for (const auto &instance : m_bspInstances) {
        if (instance->directory() == dir)
            return true;
    }
    return false;
}

// A folder that is already known succeeds without creating anything. A created BSP whose
// "TARGET_<name>" is a conflicting asset is dropped, yet the call still succeeds.
bool ZelProjectInfo::addBspInstance(QueryAPIErrorList &errors, const QString &dirPath)
{
    if (hasBspInstanceAt(dirPath))
        return true;
    const std::shared_ptr<ZelBspInstance> instance = ZelBspInstance::create(errors, QDir(dirPath), m_scanCache);
    if (!instance)
        return false;
    if (!m_conflictingAssets.contains(kTargetPrefix + instance->name()))
        m_bspInstances.append(instance);
    return true;
}

// The two passes insert the roots of Local requests before all others. BSP requests for another
// target are skipped. An empty asset path yields an empty QFileInfo that fails the check below.
// The method always returns true.
bool ZelProjectInfo::collectAssetRoots()
{
    const QString selector = kTargetPrefix + m_target;
    for (const bool localPass : {true, false}) {
        for (const auto &request : m_assetRequests) {
            if ((request->locationKind() == ZelAssetRequest::Local) != localPass)
                continue;
            const QString name = request->assetName();
            if (name.startsWith(kTargetPrefix) && name != selector)
                continue;
            const QString path = assetDirectory(request);
            // pathInfo reads the status through the running scan's cache when there is one.
            const QFileInfo dir = path.isEmpty() ? QFileInfo(path) : pathInfo(path);
            if (!dir.filePath().isEmpty() && dir.isDir())
                m_assetRoots.insert(dir);
        }
    }
    return true;
}

QString assetParentDirectoryOf(const std::shared_ptr<ZelAssetRequest> &request, const QString &projectPath,
                               const QString &libsPath, const QString &sharedPath, const QString &globalPath,
                               const std::shared_ptr<ISettings> &settings)
{
    if (!request)
        return QString();
    return request->targetParentPath(QDir(projectPath), QDir(libsPath), QDir(sharedPath), QDir(globalPath), settings);
}

QString assetDirectoryNameOf(const std::shared_ptr<ZelAssetRequest> &request, const QString &projectPath,
                             const QString &libsPath, const QString &sharedPath, const QString &globalPath,
                             const std::shared_ptr<ISettings> &settings)
{
    if (!request)
        return QString();
    return request->targetDirName(QDir(projectPath), QDir(libsPath), QDir(sharedPath), QDir(globalPath), settings);
}

// The path is split into its parent and last name, then joined again. For example, a target path
// "/p/deps/foo" gives "/p/deps" + "/" + "foo". An empty target path gives an empty result.
QString assetDirectoryOf(const std::shared_ptr<ZelAssetRequest> &request, const QString &projectPath,
                         const QString &libsPath, const QString &sharedPath, const QString &globalPath,
                         const std::shared_ptr<ISettings> &settings)
{
    if (!request)
        return QString();
    // The parent folder and the name of one target path (what targetParentPath and targetDirName
    // give), worked out once.
    const QString path =
        request->targetPath(QDir(projectPath), QDir(libsPath), QDir(sharedPath), QDir(globalPath), settings);
    if (path.isEmpty())
        return QString();
    const QFileInfo target(path);
    return target.absolutePath() + QLatin1Char('/') + target.fileName();
}

// The members pass the project's own folders and settings. An unset folder passes its default
// QDir's path.
QString ZelProjectInfo::assetParentDirectory(const std::shared_ptr<ZelAssetRequest> &request) const
{
    return assetParentDirectoryOf(request, m_projectDir.path(), m_libsDir.dir.path(), m_sharedDir.dir.path(),
                                  m_globalDir.dir.path(), m_settings);
}

QString ZelProjectInfo::assetDirectory(const std::shared_ptr<ZelAssetRequest> &request) const
{
    return assetDirectoryOf(request, m_projectDir.path(), m_libsDir.dir.path(), m_sharedDir.dir.path(),
                            m_globalDir.dir.path(), m_settings);
}

// Returns the first exact match, so duplicate names resolve to the earliest request.
int indexOfAssetRequest(const QString &name, const QList<std::shared_ptr<ZelAssetRequest>> &requests)
{
    if (name.isEmpty())
        return -1;
    for (int i = 0; i < requests.size(); ++i) {
        if (requests.at(i)->assetName() == name)
            return i;
    }
    return -1;
}

// An empty or unknown name gives an empty string.
QString ZelProjectInfo::assetDirectoryByName(const QString &name) const
{
    const int index = indexOfAssetRequest(name, m_assetRequests);
    return index < 0 ? QString() : assetDirectory(m_assetRequests.at(index));
}

QString ZelProjectInfo::assetParentDirectoryByName(const QString &name) const
{
    const int index = indexOfAssetRequest(name, m_assetRequests);
    return index < 0 ? QString() : assetParentDirectory(m_assetRequests.at(index));
}

// A missing file yields the fixed id. A file that cannot be parsed, is an empty object, or has no
// non-empty "project-id" only logs a warning, and m_projectId keeps its earlier value (empty when
// called from the constructor).
void ZelProjectInfo::readProjectId()
{
    const QString path = m_projectDir.absoluteFilePath(kProjectInfoFile);
    if (!QFileInfo::exists(path)) {
        m_projectId = fixedProjectId();
        return;
    }
    const QJsonDocument document = readJsonFile(path);
    QString problem;
    if (document.isNull()) {
        problem = tr("The project info file exists (%1) but cannot be read or has incorrect format.");
    } else if (document.object().isEmpty()) {
        problem = tr("The project info file (%1) is not properly formatted.");
    } else {
        const QString id = document.object().value(kProjectIdKey).toString();
        if (!id.isEmpty()) {
            m_projectId = id;
            return;
        }
        problem = tr("The project info file (%1) is missing the project id property.");
    }
    qCWarning(lcLocal).noquote() << problem.arg(path);
}

bool ZelProjectInfo::createProjectId()
{
    // The braced form, such as "{...}", is what gets stored in the file and in m_projectId.
    const QString id = QUuid::createUuid().toString(QUuid::WithBraces);
    QJsonObject object;
    object.insert(kProjectIdKey, id);
    // When the write fails, the file is read again, so the id reflects whatever is on disk rather
    // than the unsaved id.
    if (!writeAndCommit(m_projectDir.absolutePath(), m_projectDir.absoluteFilePath(kProjectInfoFile),
                        QJsonDocument(object).toJson(QJsonDocument::Indented))) {
        readProjectId();
        return false;
    }
    m_projectId = id;
    return true;
}

QString ZelProjectInfo::toolsDir() const
{
    // The application is held weakly, so a gone application gives an empty folder instead of
    // keeping the application alive.
    const std::shared_ptr<AppInfo> app = m_appInfo.lock();
    return app ? app->toolsDirectory() : QString();
}

} // namespace tessaly::zel::zelqueryapi
