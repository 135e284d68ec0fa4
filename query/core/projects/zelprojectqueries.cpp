/*
 * Answers questions about an already scanned project: which folders hold device support libraries,
 * where the device database lives, which BSP instance is the target, which asset request maps to a
 * folder, and which documentation links apply. The methods read the asset requests, asset
 * instances and BSP instances filled in by the scan, together with the project, libs, shared and
 * global folders, and none of them change that state. Documentation links are gathered from index
 * pages in the libs folder, from each asset instance and from the target BSP, and are then
 * filtered by the project's components.
 */
#include "query/core/projects/zelprojectinfo.h"

#include "query/api/queryapierrorlist.h"
#include "query/api/documentationlink.h"
#include "query/core/appprojectdataset.h"
#include "query/core/filehelpers.h"
#include "query/core/projects/globalassetversions.h"
#include "query/core/projects/zelassetinstance.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelbspinstance.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/logcategories.h"

#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace tessaly::zel::zelqueryapi {

namespace {

// Only a JSON boolean true counts, so a string "true" or the number 1 gives false.
bool isTrue(const QJsonValue &value)
{
    return value.isBool() && value.toBool();
}

} // namespace

// Three tiers are tried in order and the first tier that yields anything decides the result.
// Folders are appended to the caller's list, which is not cleared first.
int ZelProjectInfo::findDeviceSupportLibraries(QList<QDir> &directories) const
{
    bool found = false;
    for (const auto &instance : m_assetInstances) {
        if (isTrue(instance->property(QStringLiteral("configurator_support")))) {
            directories.append(instance->directory());
            found = true;
        }
    }
    // When any instance is flagged for configurator support, devicesupport.xml files are not
    // looked at.
    if (found)
        return ConfiguratorSupportLibraries;
    for (const auto &instance : m_assetInstances) {
        if (QFileInfo::exists(instance->directory().absoluteFilePath(QStringLiteral("devicesupport.xml")))) {
            directories.append(instance->directory());
            found = true;
        }
    }
    if (found)
        return DeviceSupportLibraries;
    // Last resort: a path from the data set, resolved against the project folder. The folder that
    // contains the resolved path is appended, so "tools/devicesupport.xml" adds ".../tools".
    const QString searchPath =
        m_dataSet ? m_dataSet->value(QStringLiteral("ZEL_DEVICESUPPORT_SEARCH_PATH")) : QString();
    if (!searchPath.isEmpty()) {
        const QFileInfo named(resolvePath(searchPath, m_projectDir));
        if (named.exists()) {
            directories.append(QDir(named.absolutePath()));
            return DeviceSupportLibraries;
        }
    }
    return NoSupportLibraries;
}

// A props.json that is missing or unreadable, or that has no enabling flag, falls through to the
// devicesupport.xml check.
int ZelProjectInfo::deviceSupportKind(const QDir &directory)
{
    const QString propsPath = directory.absoluteFilePath(QStringLiteral("props.json"));
    if (QFileInfo::exists(propsPath)) {
        const auto data = velden::config_toolkit::readInputFile(propsPath,
                                                                 velden::config_toolkit::kvinputbound::kProperties);
        if (data.isSuccess() && data.hasValue()) {
            const QJsonValue support =
                QJsonDocument::fromJson(data.value()).object().value(QStringLiteral("configurator_support"));
            // The flag is accepted either as a plain true or as an object whose "enabled" member
            // is true.
            if (isTrue(support) || (support.isObject() && isTrue(support.toObject().value(QStringLiteral("enabled")))))
                return ConfiguratorSupportLibraries;
        }
    }
    if (QFileInfo::exists(directory.absoluteFilePath(QStringLiteral("devicesupport.xml"))))
        return DeviceSupportLibraries;
    return NoSupportLibraries;
}

// The first asset instance flagged "devicedb", in list order, wins. Otherwise the result is the
// folder of the last listed global "device-db" version. It is empty when there are no versions,
// and any problems from listing versions go to errors.
QString ZelProjectInfo::deviceDbPath(QueryAPIErrorList &errors) const
{
    for (const auto &instance : m_assetInstances) {
        if (isTrue(instance->property(QStringLiteral("devicedb"))))
            return instance->directory().absolutePath();
    }
    const QString asset = QStringLiteral("device-db");
    const QList<VersionKey> versions = globalAssetVersions(m_globalDir.dir, asset, errors);
    if (versions.isEmpty())
        return QString();
    return globalAssetDirectory(m_globalDir.dir, asset, versions.constLast().name()).absolutePath();
}

// Same lookup, but problems are logged as warnings instead of being handed back.
QString ZelProjectInfo::deviceDbPath() const
{
    QueryAPIErrorList errors;
    const QString path = deviceDbPath(errors);
    for (const QueryAPIError &error : std::as_const(errors))
        qCWarning(lcLocal).noquote() << error.message();
    return path;
}

// Returns the first BSP instance whose name equals the target, or null when none matches.
std::shared_ptr<BspInstance> ZelProjectInfo::bspInstance() const
{
    for (const auto &instance : m_bspInstances) {
        if (instance->name() == m_target)
            return instance;
    }
    return nullptr;
}

QList<std::shared_ptr<BspInstance>> ZelProjectInfo::bspInstances() const
{
    return {m_bspInstances.cbegin(), m_bspInstances.cend()};
}

// Compares plain path strings, so a request is found only when its computed target path equals the
// absolute path exactly, with no link resolution and no case folding.
std::shared_ptr<ZelAssetRequest> ZelProjectInfo::assetRequestForDirectory(const QDir &dir) const
{
    const QString wanted = dir.absolutePath();
    for (const auto &request : m_assetRequests) {
        if (request->targetPath(m_projectDir, m_libsDir.dir, m_sharedDir.dir, m_globalDir.dir, m_settings) == wanted)
            return request;
    }
    return nullptr;
}

QList<std::shared_ptr<AssetRequest>> ZelProjectInfo::assetRequests() const
{
    return {m_assetRequests.cbegin(), m_assetRequests.cend()};
}

QList<std::shared_ptr<AssetInstance>> ZelProjectInfo::assetInstances() const
{
    return {m_assetInstances.cbegin(), m_assetInstances.cend()};
}

// Listed in the order project, libs, shared, global, including folders that were never set.
QList<QDir> ZelProjectInfo::targetDirectories() const
{
    return {m_projectDir, m_libsDir.dir, m_sharedDir.dir, m_globalDir.dir};
}

QString ZelProjectInfo::globalContentDirectory() const
{
    return m_globalDir.isSet ? m_globalDir.dir.absolutePath() : QString();
}

// Each index.html or index.htm becomes a link titled by its help page title; links that are not
// valid are dropped.
QList<DocumentationLink> findIndexPages(const QDir &dir, bool recursive)
{
    QList<DocumentationLink> links;
    QDirIterator it(dir.absolutePath(), {QStringLiteral("index.html"), QStringLiteral("index.htm")}, QDir::Files,
                    recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        const QString path = it.next();
        const DocumentationLink link(helpPageInfo(path, false).title, path, QStringLiteral("text/html"));
        if (link.isValid())
            links.append(link);
    }
    return links;
}

QList<DocumentationLink> assetDocumentationLinks(const std::shared_ptr<AssetInstance> &instance)
{
    if (!instance)
        return {};
    // When "opt.documentation" is missing or is not an array, the instance folder is searched
    // recursively for index pages instead.
    const QJsonValue documentation =
        instance->property(QStringLiteral("opt")).toObject().value(QStringLiteral("documentation"));
    if (!documentation.isArray())
        return findIndexPages(instance->directory(), true);
    QList<DocumentationLink> links;
    const QJsonArray entries = documentation.toArray();
    for (const QJsonValue &entry : entries) {
        if (!entry.isObject())
            continue;
        // Non-object entries are skipped, and each link is built relative to the instance folder.
        const DocumentationLink link(entry.toObject(), instance->directory());
        if (link.isValid())
            links.append(link);
    }
    return links;
}

QList<DocumentationLink> ZelProjectInfo::documentationLinks() const
{
    // Only the top level of the libs folder is searched.
    QList<DocumentationLink> links = findIndexPages(m_libsDir.dir, false);
    for (const auto &instance : m_assetInstances)
        links += assetDocumentationLinks(instance);
    // The target BSP's own documentation is added only when its folder is not already an asset
    // instance folder, which keeps the same pages from being listed twice.
    if (const std::shared_ptr<BspInstance> bsp = bspInstance()) {
        bool isAsset = false;
        for (const auto &instance : m_assetInstances)
            isAsset = isAsset || instance->directory() == bsp->directory();
        if (!isAsset) {
            for (const auto &instance : m_bspInstances) {
                if (instance == bsp)
                    links += assetDocumentationLinks(instance);
            }
        }
    }
    // Every gathered link is kept only if it matches the project's components.
    QList<DocumentationLink> kept;
    for (const DocumentationLink &link : std::as_const(links)) {
        if (link.matchesComponents(m_components))
            kept.append(link);
    }
    return kept;
}

} // namespace tessaly::zel::zelqueryapi
