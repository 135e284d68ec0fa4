/*
 * Builds the instance of an asset folder from its version and property files. create calls
 * readVersion, which looks through a scan cache (the caller's, or a local one) for "version.xml"
 * or "version.txt". When either exists, readVersionFile takes the version from it;
 * readMiddlewareProperties then reads "props.json" and takes its "core" / "version" text only when
 * neither version file was found. Problems go into the caller's error list, and only an unusable
 * "props.json" makes create return null. readMiddlewarePropertyData applies the same document
 * rules to bytes already in memory.
 */
#include "query/core/projects/zelassetinstance.h"

#include "query/api/queryapierrorlist.h"
#include "query/core/manifests/versionfiles.h"
#include "query/core/projects/scancache.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>

#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

namespace {

// Severities passed to QueryAPIError: a "version.xml" failure is reported with kWarning, every
// other failure with kError.
constexpr int kWarning = 3;
constexpr int kError = 4;

QString tr(const char *text)
{
    return QCoreApplication::translate("AssetInstance", text);
}

// An empty text means nothing went wrong, so callers can pass a message that may be empty without
// checking it first.
void addMessage(QueryAPIErrorList &errors, int severity, const QString &text)
{
    if (!text.isEmpty())
        errors.add(QueryAPIError(severity, text));
}

/// The properties of a parsed "props.json" (see readMiddlewarePropertyData).
QString readMiddlewarePropertyDocument(const QJsonDocument &json, const QJsonParseError &parseError,
                                       const QString &path, bool readVersion, QJsonObject &properties,
                                       Version &version)
{
    // A parse error only: an empty object is a valid file without properties.
    if (parseError.error != QJsonParseError::NoError)
        return tr("cannot parse middleware property file '%1' - %2").arg(path, parseError.errorString());
    // Only a top-level object gives properties; an array or scalar document is reported as an
    // error.
    if (!json.isObject())
        return tr("cannot parse middleware property file '%1' - file does not contain a JSON object").arg(path);
    const QJsonObject members = json.object();
    // Members are inserted one by one, so properties from an earlier read stay, and keys that the
    // file repeats are overwritten.
    for (auto member = members.begin(); member != members.end(); ++member)
        properties.insert(member.key(), member.value());
    if (!readVersion)
        return QString();
    // A missing "core", a non-object "core" or a non-string "version" is not an error and leaves
    // the version unchanged; {"core":{"version":2}} returns an empty message.
    const QJsonValue core = members.value(QStringLiteral("core"));
    const QJsonValue text = core.isObject() ? core.toObject().value(QStringLiteral("version")) : QJsonValue();
    if (!text.isString())
        return QString();
    // Any std::exception from the Version constructor becomes the error message. Properties
    // inserted above stay even then. The text is trimmed first, so surrounding spaces never reach
    // the parser.
    try {
        version = Version(QStringView(text.toString()).trimmed());
    } catch (const std::exception &) {
        return tr("cannot parse middleware property file '%1' - property 'core.version' is not valid - '%2'")
            .arg(path, text.toString());
    }
    return QString();
}

} // namespace

std::shared_ptr<ZelAssetInstance> ZelAssetInstance::create(QueryAPIErrorList &errors, const QDir &directory,
                                                           ScanCache *cache)
{
    auto instance = std::make_shared<ZelAssetInstance>();
    if (!instance->readVersion(errors, directory, cache))
        return nullptr;
    return instance;
}

bool ZelAssetInstance::readVersion(QueryAPIErrorList &errors, const QDir &directory, ScanCache *cache)
{
    // The local cache lets the same lookups run when the caller passes none.
    ScanCache own;
    ScanCache &files = cache ? *cache : own;
    m_directory = directory;
    // Existence is checked through the cache, while readVersionFile checks the disk itself with
    // QFileInfo.
    const bool hasVersionFile = files.exists(directory.absoluteFilePath(QStringLiteral("version.xml")))
                                || files.exists(directory.absoluteFilePath(QStringLiteral("version.txt")));
    // The result of readVersionFile is not used here: its messages stay in the list, and only
    // "props.json" decides the return value.
    if (hasVersionFile)
        readVersionFile(errors, directory);
    // !hasVersionFile makes "props.json" a fallback for the version, so a version file always
    // takes precedence.
    return readMiddlewareProperties(errors, directory, !hasVersionFile, &files);
}

bool ZelAssetInstance::readVersionFile(QueryAPIErrorList &errors, const QDir &directory)
{
    const QString xmlPath = directory.absoluteFilePath(QStringLiteral("version.xml"));
    const QString textPath = directory.absoluteFilePath(QStringLiteral("version.txt"));
    QString error;
    // "version.xml" takes precedence: once it exists, "version.txt" is never read, and a failure
    // to read it is only a warning that still returns true.
    if (QFileInfo::exists(xmlPath)) {
        if (!readXmlFile(xmlPath, m_version, error))
            addMessage(errors, kWarning, error);
        return true;
    }
    // Without either file this falls through to true and leaves the version unchanged.
    if (QFileInfo::exists(textPath)
        && !readSingleLineFile(textPath, m_version, error)) {
        addMessage(errors, kError, error);
        return false;
    }
    return true;
}

bool ZelAssetInstance::readMiddlewareProperties(QueryAPIErrorList &errors, const QDir &directory, bool readVersion,
                                                ScanCache *cache)
{
    ScanCache own;
    ScanCache &files = cache ? *cache : own;
    const QString propsPath = directory.absoluteFilePath(QStringLiteral("props.json"));
    // No "props.json" is not an error; the properties stay as they are.
    if (!files.exists(propsPath))
        return true;
    QString message;
    // The open result is checked first so that an unreadable file gets its own message before the
    // cached JSON parse is used.
    const ScanCache::FileRead bytes = files.read(propsPath);
    if (!bytes.opened) {
        message = tr("cannot open middleware property file '%1' - %2").arg(propsPath, bytes.errorString);
    } else {
        const ScanCache::JsonRead json = files.json(propsPath);
        message = readMiddlewarePropertyDocument(json.document, json.error, propsPath, readVersion, m_properties,
                                                 m_version);
    }
    // Each branch leaves exactly one message, empty on success, so the result is true exactly when
    // nothing was reported.
    addMessage(errors, kError, message);
    return message.isEmpty();
}

QString readMiddlewarePropertyData(const QByteArray &data, const QString &path, bool readVersion,
                                   QJsonObject &properties, Version &version)
{
    // The parse error is filled in by fromJson and judged by the shared document rules, as
    // readMiddlewareProperties does for a file.
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(data, &parseError);
    return readMiddlewarePropertyDocument(json, parseError, path, readVersion, properties, version);
}

} // namespace tessaly::zel::zelqueryapi
