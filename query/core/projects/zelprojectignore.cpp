/*
 * Collects the paths a project search leaves out ("ignore") or adds back ("addme"). They come from
 * the "opt" object of asset and BSP properties, from ".kvignore" files in root folders and BSP
 * search roots, and from plain path lists. Each path is resolved against a base folder, cleaned,
 * and kept only if it exists when read. Ignore-file lines may carry one "$(SEARCH_name)"
 * reference, replaced by that asset's folder. createAssetInstances builds instances for requests
 * whose folders exist and records the rest as missing. File checks go through m_scanCache while a
 * scan has set it.
 */
#include "query/core/projects/zelprojectinfo.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/projects/instance.h"
#include "query/core/projects/scancache.h"
#include "query/core/projects/zelassetinstance.h"
#include "query/core/projects/zelassetrequest.h"
#include "query/core/projects/zelbspinstance.h"
#include "toolkit/core/kvinputfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTextStream>

namespace tessaly::zel::zelqueryapi {

namespace {

constexpr int kWarning = 3;
constexpr int kError = 4;

const QString kIgnoreFileName = QStringLiteral(".kvignore");
const QString kSearchReference = QStringLiteral("$(SEARCH_");

// An opt that is not an object, or a member that is missing or not an array, gives an empty set.
// Array elements that are not strings are skipped.
FileInfoSet optPaths(const QJsonValue &opt, const QString &member, const QDir &base)
{
    FileInfoSet result;
    const QJsonArray array = opt.toObject().value(member).toArray();
    for (const QJsonValue &element : array) {
        if (element.isString())
            addExistingPath(resolvePath(element.toString(), base), result);
    }
    return result;
}

// Undefined for a null instance, and also when the properties have no "opt".
QJsonValue instanceOpt(const std::shared_ptr<Instance> &instance)
{
    return instance ? instance->properties().value(QStringLiteral("opt")) : QJsonValue(QJsonValue::Undefined);
}

} // namespace

QString resolvePath(const QString &path, const QDir &base)
{
    // Relative paths are joined to the base and absolute ones are kept, then "." and ".." are
    // folded. For example, base "/proj" with "libs/../src" gives "/proj/src".
    return QDir::cleanPath(base.absoluteFilePath(path));
}

void addExistingPath(const QString &path, FileInfoSet &set)
{
    // An empty text is skipped before any file-system check.
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.exists())
        set.insert(info);
}

FileInfoSet optIgnorePaths(const QJsonValue &opt, const QDir &base)
{
    return optPaths(opt, QStringLiteral("ignore"), base);
}

FileInfoSet optAddmePaths(const QJsonValue &opt, const QDir &base)
{
    return optPaths(opt, QStringLiteral("addme"), base);
}

FileInfoSet instanceIgnorePaths(const std::shared_ptr<Instance> &instance)
{
    return instance ? optIgnorePaths(instanceOpt(instance), instance->instanceDirectory()) : FileInfoSet();
}

FileInfoSet instanceAddmePaths(const std::shared_ptr<Instance> &instance)
{
    return instance ? optAddmePaths(instanceOpt(instance), instance->instanceDirectory()) : FileInfoSet();
}

FileInfoSet ZelProjectInfo::pathSet(const QStringList &paths) const
{
    FileInfoSet result;
    for (const QString &path : paths) {
        if (!path.isEmpty())
            addExistingPath(resolvePath(path, m_projectDir), result);
    }
    return result;
}

void ZelProjectInfo::readRootIgnoreFiles(const FileInfoSet &roots, FileInfoSet &target,
                                         QueryAPIErrorList &errors) const
{
    // Only roots that are folders are checked, each for a "<root>/.kvignore" file.
    for (const QFileInfo &root : roots.entries()) {
        if (!root.isDir())
            continue;
        const QString path = root.absoluteFilePath() + QLatin1Char('/') + kIgnoreFileName;
        if (m_scanCache ? m_scanCache->isFile(path) : QFileInfo(path).isFile())
            readIgnoreFile(QFileInfo(path).absoluteFilePath(), target, errors);
    }
}

// Only the first reference in the line is expanded. For example, "$(SEARCH_foo)/bar" with foo's
// folder "/p/deps/foo" gives "/p/deps/foo/bar". An unknown name at the start of the line gives an
// empty result, and the caller then skips the line.
bool ZelProjectInfo::expandSearchReference(const QString &line, QString &out) const
{
    out.clear();
    const qsizetype start = line.indexOf(kSearchReference);
    if (start < 0) {
        out = line;
        return true;
    }
    const qsizetype nameStart = start + kSearchReference.size();
    const qsizetype close = line.indexOf(QLatin1Char(')'), nameStart);
    if (close < 0)
        return false;
    out = line.left(start) + assetDirectoryByName(line.mid(nameStart, close - nameStart));
    if (!out.isEmpty() && close + 1 < line.size())
        out += line.mid(close + 1);
    return true;
}

void ZelProjectInfo::readIgnoreFile(const QString &path, FileInfoSet &target, QueryAPIErrorList &errors) const
{
    // A ".kvignore" comes with an asset or BSP: a regular file within the bound only.
    using velden::config_toolkit::KvInputFile;
    KvInputFile file(path, velden::config_toolkit::kvinputbound::kProperties);
    const velden::config_toolkit::KvResultOrError<QByteArray> bytes = file.readAll();
    if (!bytes.hasValue()) {
        // For a missing file the message carries no reason; any other failure appends the file's
        // reason.
        errors.add(QueryAPIError(kError, tr("cannot open file '%1' for reading").arg(path)
                                             + (file.status() == KvInputFile::Status::Missing
                                                    ? QString()
                                                    : QStringLiteral(": ") + file.reason())));
        return;
    }
    // Relative lines are resolved against the ignore file's own folder, not the project folder.
    const QDir base(QFileInfo(path).absolutePath());
    QTextStream stream(bytes.value());
    stream.setEncoding(QStringConverter::Utf8);
    QString line;
    while (stream.readLineInto(&line)) {
        const QString text = line.trimmed();
        // Blank lines and lines starting with '#' carry no path.
        if (text.isEmpty() || text.startsWith(QLatin1Char('#')))
            continue;
        if (!text.contains(kSearchReference)) {
            addExistingPath(resolvePath(text, base), target);
            continue;
        }
        QString expanded;
        // A reference without a closing ')' adds an error, and reading continues with the next
        // line.
        if (!expandSearchReference(text, expanded)) {
            errors.add(QueryAPIError(kError, tr("the kvignore file '%1' contains a line '%2' that is invalid")
                                                 .arg(path, text)));
            continue;
        }
        if (!expanded.isEmpty())
            addExistingPath(resolvePath(expanded, base), target);
    }
}

// Does nothing without a BSP. Otherwise it reads every ".kvignore" found among the BSP search
// roots. It then reads the BSP's "props.json" opt paths, unless the BSP folder is some request's
// asset folder or the file does not exist.
void ZelProjectInfo::readBspIgnoreRules(FileInfoSet &target, QueryAPIErrorList &errors)
{
    const std::shared_ptr<BspInstance> bsp = bspInstance();
    if (!bsp)
        return;
    static const QRegularExpression ignoreFileName(QStringLiteral("\\.kvignore"));
    const QList<QFileInfo> files = bspSearchRoots(ignoreFileName, errors);
    for (const QFileInfo &file : files)
        readIgnoreFile(file.absoluteFilePath(), target, errors);

    const QDir bspDir = bsp->directory();
    const QString propsPath = bspDir.absoluteFilePath(QStringLiteral("props.json"));
    // When the BSP folder belongs to an asset request, its opt paths are already collected through
    // the asset instance in createAssetInstances.
    if (assetRequestForDirectory(bspDir) || !(m_scanCache ? m_scanCache->exists(propsPath) : QFileInfo::exists(propsPath)))
        return;
    ScanCache own;
    // Outside a scan, a cache local to this call is used for the read and the parse.
    ScanCache &cache = m_scanCache ? *m_scanCache : own;
    const ScanCache::FileRead props = cache.read(propsPath);
    if (!props.opened) {
        errors.add(QueryAPIError(kError, QStringLiteral("%1: %2").arg(propsPath, props.errorString)));
        return;
    }
    const ScanCache::JsonRead parsed = cache.json(propsPath);
    // A read or parse failure adds one error and skips the opt paths entirely.
    if (parsed.error.error != QJsonParseError::NoError) {
        errors.add(QueryAPIError(kError, QStringLiteral("%1: %2").arg(propsPath, parsed.error.errorString())));
        return;
    }
    const QJsonValue opt = parsed.document.object().value(QStringLiteral("opt"));
    // Ignore paths go into the caller's target, but addme paths always go into the project's own
    // m_addmePaths.
    target.insertAll(optIgnorePaths(opt, bspDir));
    m_addmePaths.insertAll(optAddmePaths(opt, bspDir));
}

// Returns false only when an instance cannot be created. A request with an empty or absent folder
// goes into m_missingAssets without affecting the result.
bool ZelProjectInfo::createAssetInstances(QueryAPIErrorList &errors)
{
    bool result = true;
    for (const auto &request : std::as_const(m_assetRequests)) {
        const QString directory = assetDirectory(request);
        const QDir dir(directory);
        if (directory.isEmpty() || !(m_scanCache ? m_scanCache->isDir(directory) : QFileInfo(directory).isDir())) {
            m_missingAssets.append(request);
            continue;
        }
        const std::shared_ptr<ZelAssetInstance> instance = ZelAssetInstance::create(errors, dir, m_scanCache);
        if (!instance) {
            result = false;
            m_missingAssets.append(request);
            continue;
        }
        const FileInfoSet ignored = instanceIgnorePaths(instance);
        m_ignoreSet.insertAll(ignored);
        m_addmePaths.insertAll(instanceAddmePaths(instance));
        // The warning needs both: a non-empty opt.ignore and a ".kvignore" in the folder. The file
        // is checked on disk here, not through the scan cache.
        if (!ignored.isEmpty() && QFileInfo::exists(dir.absoluteFilePath(kIgnoreFileName)))
            errors.add(QueryAPIError(kWarning, tr("%1: .kvignore should not be used with opt.ignore").arg(directory)));
        m_assetInstances.append(instance);
    }
    return result;
}

} // namespace tessaly::zel::zelqueryapi
