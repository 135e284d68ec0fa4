/*
 * Reads and writes a package's props.json through a JSON object held in memory. Accessors work on
 * its settings section, which is "opt" when present and otherwise "props". load must run before
 * the other calls, and save writes the object back as a whole. Errors are added to the error list
 * with code 4. Free functions collect .zelx files under a folder and read them into asset requests
 * in sorted order, treating any reported error as failure of the whole list.
 */
#include "toolkit/bsp/bsppropsjson.h"

#include "query/api/assetrequest.h"
#include "query/api/queryapierrorlist.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>

#include <algorithm>

namespace velden::config_toolkit {

using namespace tessaly::zel::zelqueryapi;

namespace {

QString tr(const char *text)
{
    // The "QObject" context matches QObject::tr, so these texts share that translation context.
    return QCoreApplication::translate("QObject", text);
}

} // namespace

bool BspPropsJson::load(const QString &path)
{
    // The path and the empty document are set first, so after a failed load the path is kept and
    // the document stays empty.
    m_fileName = path;
    m_document = QJsonObject();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_errors->add(QueryAPIError(4, tr("File %1 could not be opened for reading.").arg(path)));
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Valid JSON that is not an object, such as "[1]", is rejected with its own reason.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        const QString reason = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                            : tr("not a JSON object");
        m_errors->add(QueryAPIError(4, tr("Reading JSON from %1 failed: %2.").arg(path, reason)));
        return false;
    }
    m_document = document.object();
    return true;
}

bool BspPropsJson::save()
{
    // QSaveFile writes to a temporary file, and commit replaces the target, so a failed write
    // leaves the old file untouched.
    QSaveFile file(m_fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        m_errors->add(QueryAPIError(4, tr("File %1 could not be opened for writing.").arg(m_fileName)));
        return false;
    }
    file.write(QJsonDocument(m_document).toJson());
    if (!file.commit()) {
        m_errors->add(QueryAPIError(4, tr("Writing JSON to %1 failed: %2.").arg(m_fileName, file.errorString())));
        return false;
    }
    return true;
}

QString BspPropsJson::sectionKey() const
{
    // "opt" wins when both keys hold objects; neither gives an empty key, which the callers treat
    // as failure.
    for (const char *key : {"opt", "props"}) {
        if (m_document.value(QLatin1String(key)).isObject())
            return QLatin1String(key);
    }
    return QString();
}

bool BspPropsJson::depsDir(QString &name) const
{
    const QString key = sectionKey();
    if (key.isEmpty())
        return false;
    // A missing or non-string "deps_dir" gives "deps".
    name = m_document.value(key).toObject().value(QLatin1String("deps_dir")).toString(QStringLiteral("deps"));
    return true;
}

bool BspPropsJson::chips(QMap<QString, QVariant> &chips) const
{
    const QString key = sectionKey();
    const QJsonValue value = key.isEmpty() ? QJsonValue() : m_document.value(key).toObject().value(QLatin1String("chips"));
    if (!value.isObject())
        return false;
    // The output is untouched whenever false is returned.
    chips = value.toObject().toVariantMap();
    return true;
}

bool BspPropsJson::updateDependencies(const QList<std::shared_ptr<AssetRequest>> &requests)
{
    const QString key = sectionKey();
    if (key.isEmpty())
        return false;
    QJsonObject dependencies;
    for (const std::shared_ptr<AssetRequest> &request : requests) {
        // Null requests are skipped.
        if (!request)
            continue;
        // The whole "dependencies" object is rebuilt, so dropped requests disappear; of two
        // requests with the same asset name the later one wins.
        dependencies.insert(request->assetName(),
                            QJsonObject{{QStringLiteral("url"), request->url().toString()},
                                        {QStringLiteral("commit"), request->commit()}});
    }
    // The section is copied, changed and stored again, because QJsonObject::value returns a copy;
    // save must be called to write the change.
    QJsonObject section = m_document.value(key).toObject();
    section.insert(QStringLiteral("dependencies"), dependencies);
    m_document.insert(key, section);
    return true;
}

bool isZelxFile(const QString &path)
{
    // The test ignores case, so "board.ZELX" counts.
    return path.endsWith(QLatin1String(".zelx"), Qt::CaseInsensitive);
}

bool readZelxFiles(const QString &directory, QList<std::shared_ptr<AssetRequest>> &requests, QueryAPIErrorList &errors)
{
    QStringList paths;
    QDirIterator it(directory, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isZelxFile(path))
            paths.append(path);
    }
    return readZelxFileList(paths, requests, errors);
}

bool readZelxFileList(QStringList paths, QList<std::shared_ptr<AssetRequest>> &requests, QueryAPIErrorList &errors)
{
    // Earlier contents are cleared even when the call succeeds.
    requests.clear();
    // Sorting makes the request order independent of the order in which directory entries are
    // found.
    std::sort(paths.begin(), paths.end());
    for (const QString &path : std::as_const(paths)) {
        const int before = errors.errorCount();
        std::shared_ptr<AssetRequest> request = AssetRequest::fromZelFile(path, true, errors);
        if (request) {
            requests.append(std::move(request));
        } else if (errors.errorCount() > before) {
            // Any new error fails the whole list, leaving it empty.
            requests.clear();
            return false;
        }
        // No request and no message: no asset services are installed to read the file with.
    }
    return true;
}

} // namespace velden::config_toolkit
