/*
 * Reads an SDK manifest in JSON: an object with an "sdks" array, each SDK carrying id, name,
 * description and a "versions" array, each version carrying version, description and an "assets"
 * array of reponame and commit pairs. readSdkDocument drives readSdk, which drives readSdkVersion,
 * and each level adds an error entry and carries on where it can, so one bad entry does not hide
 * the problems of the others. Locations in the messages are JSON paths built as the arrays are
 * walked. Duplicate asset names within a version and duplicate SDK ids within the file are dropped
 * entirely, comparing case-insensitively, and the resulting groups are kept in m_sdkGroups.
 */
#include "query/core/manifests/sdkmanifestparser.h"

#include "query/api/manifestitems.h"
#include "query/api/sdkidentity.h"
#include "query/core/manifestdb/capabilitydefinition.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <exception>

namespace tessaly::zel::zelqueryapi {

namespace {

const QString kExpectedString = QStringLiteral("In file '%1' at '%2' expected string property '%3'");
const QString kExpectedArray = QStringLiteral("In file '%1' at '%2' expected array '%3'");
const QString kExpectedObject = QStringLiteral("In file '%1' at '%2' expected JSON object");

// A string made of spaces only counts as missing.
bool isNonBlankText(const QJsonValue &value)
{
    return value.isString() && !value.toString().trimmed().isEmpty();
}

/// The texts met a second time ignoring case, each once, as written at that second time.
QStringList repeatedIgnoringCase(const QStringList &texts)
{
    QStringList seen;
    QStringList repeated;
    // Example: for "Core", "core", "CORE", "x" the second entry is the first repeat, so the result
    // is just "core"; "CORE" is then recognised as already listed and not added again.
    for (const QString &text : texts) {
        const QString folded = text.toCaseFolded();
        if (!seen.contains(folded)) {
            seen.append(folded);
            continue;
        }
        bool known = false;
        for (const QString &r : repeated)
            known = known || r.compare(text, Qt::CaseInsensitive) == 0;
        if (!known)
            repeated.append(text);
    }
    return repeated;
}

bool containsIgnoringCase(const QStringList &texts, const QString &text)
{
    for (const QString &t : texts) {
        if (t.compare(text, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

SdkManifestParser::SdkManifestParser(Logger *logger, QByteArray data, QUrl url, int precedence, ManifestOrigin origin,
                                     int operatingMode)
    : ManifestParserBase(logger, std::move(data), std::move(url)),
      m_precedence(precedence),
      m_origin(std::move(origin)),
      m_operatingMode(operatingMode)
{
}

SdkManifestParser::~SdkManifestParser() = default;

bool SdkManifestParser::parse()
{
    emitStartStep(3, QStringLiteral("Starting to parse SDK manifest with URL '%1'").arg(urlText()));
    try {
        clearErrors();
        // Clearing first means a parse that fails does not keep the groups of an earlier run.
        m_sdkGroups.clear();
        readSdkDocument();
    } catch (const std::exception &e) {
        // Groups gathered before an exception are discarded, so a thrown error leaves no partial
        // result.
        m_sdkGroups.clear();
        addError(QueryAPIError(4, QString::fromUtf8(e.what())));
    }
    // Success depends only on the error entries, so entries that still let SDKs through count as
    // well.
    const bool success = errorEntries() == 0;
    emitFinishStep(3, QStringLiteral("Finished parsing SDK manifest with URL '%1'").arg(urlText()), success);
    return success;
}

bool SdkManifestParser::requireText(const QJsonObject &object, const QString &location, const QString &key,
                                    int severity)
{
    if (isNonBlankText(object.value(key)))
        return true;
    addError(QueryAPIError(severity, formatJsonLocationMessage(kExpectedString, urlText(), location, key)));
    return false;
}

void SdkManifestParser::readSdkDocument()
{
    if (refuseOversized())
        return;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        addError(QueryAPIError(4, QStringLiteral("%1(%2): %3")
                                      .arg(urlText(), QString::number(parseError.offset), parseError.errorString())));
        return;
    }
    if (!document.isObject()) {
        addError(QueryAPIError(4, QStringLiteral("%1: expected JSON object").arg(urlText())));
        return;
    }
    const QString location = QStringLiteral("/sdks");
    const QJsonValue sdks = document.object().value(QStringLiteral("sdks"));
    if (!sdks.isArray()) {
        addError(QueryAPIError(4, formatJsonLocationMessage(kExpectedArray, urlText(), location,
                                                            QStringLiteral("sdks"))));
        return;
    }
    QList<std::shared_ptr<const SdkGroup>> groups;
    const QJsonArray array = sdks.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        // Paths grow by index; the first asset of the second version of the third SDK is reported
        // at "/sdks/2/1/0".
        const QString sdkLocation = location + QLatin1Char('/') + QString::number(i);
        if (!array.at(i).isObject()) {
            addError(QueryAPIError(4, kExpectedObject.arg(urlText(), sdkLocation)));
            continue;
        }
        // readSdk returns null for an SDK it discards, and that SDK is left out.
        if (auto group = readSdk(array.at(i).toObject(), sdkLocation))
            groups.append(group);
    }
    // Duplicates are removed only after every SDK has been read, so repeats anywhere in the file
    // are found.
    dropDuplicateSdks(groups);
    m_sdkGroups = groups;
}

std::shared_ptr<const SdkGroup> SdkManifestParser::readSdk(const QJsonObject &sdk, const QString &location)
{
    // The results are not used to stop: each missing field adds an entry, and the group is still
    // built from whatever trimmed text is present, empty when the key is absent.
    for (const QString key : {QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("description")})
        requireText(sdk, location, key);
    const QString id = sdk.value(QStringLiteral("id")).toString().trimmed();
    const QJsonValue versions = sdk.value(QStringLiteral("versions"));
    if (!versions.isArray()) {
        addError(QueryAPIError(4, formatJsonLocationMessage(kExpectedArray, urlText(), location,
                                                            QStringLiteral("versions"))));
        return {};
    }
    QList<std::shared_ptr<const SdkItem>> items;
    const QJsonArray array = versions.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString versionLocation = location + QLatin1Char('/') + QString::number(i);
        if (!array.at(i).isObject()) {
            addError(QueryAPIError(4, kExpectedObject.arg(urlText(), versionLocation)));
            continue;
        }
        if (auto item = readSdkVersion(array.at(i).toObject(), versionLocation, id))
            items.append(item);
    }
    // An SDK whose versions were all discarded, or that has none, is itself discarded.
    if (items.isEmpty()) {
        addError(QueryAPIError(
            3, formatJsonLocationMessage(QStringLiteral("In file '%1' at '%2' expected non-empty valid array '%3'. "
                                                        "Discarding the '%2' entry."),
                                         urlText(), location, QStringLiteral("versions"))));
        return {};
    }
    return std::make_shared<const SdkGroup>(id, sdk.value(QStringLiteral("name")).toString().trimmed(),
                                            sdk.value(QStringLiteral("description")).toString().trimmed(), items);
}

std::shared_ptr<const SdkItem> SdkManifestParser::readSdkVersion(const QJsonObject &entry, const QString &location,
                                                                 const QString &sdkId)
{
    // Collects every reason to reject the version, so all of them are reported before the version
    // is dropped at the end.
    bool rejected = false;
    Version version;
    if (!requireText(entry, location, QStringLiteral("version"))) {
        rejected = true;
    } else {
        const QString text = entry.value(QStringLiteral("version")).toString().trimmed();
        QString failure;
        try {
            // The Version constructor throws on unparsable text; catching it here lets the message
            // name the field, the file and the expected format.
            version = Version(QStringView(text));
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        if (!failure.isEmpty()) {
            addError(QueryAPIError(
                3, QStringLiteral("In file '%3' at '%4' parsing '%5' with value '%1' failed with error: '%2'. "
                                  "Expected format: up to four decimal numbers separated with a dot, like '1.2.3.4' "
                                  "or '1.2.3' or '1.2' or just '1'. Discarding the '%5' entry.")
                       .arg(text, failure, urlText(), location, QStringLiteral("version"))));
            rejected = true;
        } else if (!version.isValid()) {
            addError(QStringLiteral("UNEXPECTED ERROR"), 0, 4);
            rejected = true;
        }
    }
    if (!requireText(entry, location, QStringLiteral("description")))
        rejected = true;

    ManifestOrigin origin = m_origin;
    // Only in mode 2 with a system super-manifest does each version name its own origin; missing
    // sourceId or sourceType are reported with severity 2, and the origin is then built from empty
    // text.
    if (m_origin.kind == ManifestOrigin::SystemSuperManifest && m_operatingMode == 2) {
        requireText(entry, location, QStringLiteral("sourceId"), 2);
        requireText(entry, location, QStringLiteral("sourceType"), 2);
        const QString type = entry.value(QStringLiteral("sourceType")).toString().trimmed();
        origin = ManifestOrigin(entry.value(QStringLiteral("sourceId")).toString().trimmed(), sourceTypeKind(type));
    }

    const QJsonValue assets = entry.value(QStringLiteral("assets"));
    // Without an assets array the version is dropped at once, skipping the checks below.
    if (!assets.isArray()) {
        addError(QueryAPIError(4, formatJsonLocationMessage(kExpectedArray, urlText(), location,
                                                            QStringLiteral("assets"))));
        return {};
    }
    QList<std::shared_ptr<const ItemKey>> keys;
    const QJsonArray array = assets.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString assetLocation = location + QLatin1Char('/') + QString::number(i);
        if (!array.at(i).isObject()) {
            addError(QueryAPIError(4, kExpectedObject.arg(urlText(), assetLocation)));
            continue;
        }
        const QJsonObject asset = array.at(i).toObject();
        const bool hasName = requireText(asset, assetLocation, QStringLiteral("reponame"));
        const bool hasCommit = requireText(asset, assetLocation, QStringLiteral("commit"));
        // An asset missing either field is reported and left out, while the rest of the version is
        // kept.
        if (hasName && hasCommit) {
            keys.append(std::make_shared<const ItemKey>(asset.value(QStringLiteral("reponame")).toString().trimmed(),
                                                        asset.value(QStringLiteral("commit")).toString().trimmed()));
        }
    }
    QStringList names;
    for (const auto &key : keys)
        names.append(key->id);
    const QStringList repeated = repeatedIgnoringCase(names);
    for (const QString &name : repeated) {
        addError(QueryAPIError(3, QStringLiteral("Duplicate asset definitions with reponame '%1' detected in file "
                                                 "'%2' at '%3'. Discarding all of them.")
                                      .arg(name, urlText(), location)));
    }
    // Every asset with a repeated name is removed, not only the later copies.
    if (!repeated.isEmpty()) {
        keys.removeIf([&](const std::shared_ptr<const ItemKey> &key) { return containsIgnoringCase(repeated, key->id); });
    }
    // The rejection is applied only here, so asset problems are reported even for a version that
    // is dropped.
    if (rejected)
        return {};
    return std::make_shared<const SdkItem>(sdkId, version, entry.value(QStringLiteral("description")).toString().trimmed(),
                                           keys, m_precedence, origin);
}

void SdkManifestParser::dropDuplicateSdks(QList<std::shared_ptr<const SdkGroup>> &groups)
{
    QStringList ids;
    for (const auto &group : groups)
        ids.append(group->id());
    const QStringList repeated = repeatedIgnoringCase(ids);
    for (const QString &id : repeated) {
        addError(QueryAPIError(3, QStringLiteral("Duplicate SDK definitions with ID '%1' detected in file '%2'. "
                                                 "Discarding all of them.")
                                      .arg(id, urlText())));
    }
    // All groups with a repeated id are removed; for ids "a", "A", "b" only the "b" group is kept.
    groups.removeIf([&](const std::shared_ptr<const SdkGroup> &group) { return containsIgnoringCase(repeated, group->id()); });
}

} // namespace tessaly::zel::zelqueryapi
