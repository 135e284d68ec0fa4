/*
 * Decides whether a folder is a device-support asset and finds its name and version. A folder with
 * "devicesupport.xml" takes its display name from the folder and needs "version.xml". Failing
 * that, an asset the environment already knows is returned as given. Failing that, "props.json"
 * must hold core/name and the folder must have a "version.xml". Each failure returns an error
 * naming the folder.
 */
#include "toolkit/core/kvlibraryassetinfo.h"

#include "toolkit/core/ikvappenvironment.h"
#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvversionxml.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

namespace velden::config_toolkit {

namespace {

KvErrorInfo illegal(const char *text, const QDir &folder)
{
    return makeErrorInfo(QCoreApplication::translate("KvDeviceLibraries", text).arg(folder.absolutePath()));
}

} // namespace

KvResultOrError<KvLibraryAssetInfo> validateDeviceSupportAsset(const QDir &folder)
{
    const IKvAppEnvironment *environment = appEnvironment();
    // Without an application environment, the devicesupport.xml and known-asset checks are
    // skipped, and only props.json counts.
    if (environment && QFileInfo::exists(folder.absoluteFilePath(deviceSupportFileName()))) {
        const auto version = readVersionXml(folder);
        if (!version.hasValue())
            return illegal("Illegal asset. Found 'devicesupport.xml' but missing 'version.xml' file. %1", folder);
        return KvLibraryAssetInfo{libraryDisplayName(folder), version.value()};
    }
    if (environment) {
        if (auto known = environment->knownLibraryAsset(folder))
            return *known;
    }

    KvInputFile props(folder.absoluteFilePath(propsJsonFileName()), kvinputbound::kProperties);
    // Only a missing props.json gets the asset message; any other refusal, such as a folder or a
    // file over the bound, returns the file's own error through readAll.
    if (props.status() == KvInputFile::Status::Missing)
        return illegal("Illegal asset. No 'devicesupport.xml' or 'props.json' file found. %1", folder);
    const KvResultOrError<QByteArray> bytes = props.readAll();
    if (!bytes)
        return bytes.error();
    // The parse error is not examined, so invalid JSON gives a non-object document and is reported
    // as lacking core/name.
    const QJsonDocument document = QJsonDocument::fromJson(bytes.value());
    const QJsonValue core = document.object().value(QStringLiteral("core"));
    if (!document.isObject() || !core.isObject() || !core.toObject().contains(QStringLiteral("name")))
        return illegal("Illegal asset. 'props.json' does not include required core/name property. %1", folder);
    // Going through QVariant accepts a name that is not a string; a number 3, for example, becomes
    // "3".
    const QString name = core.toObject().value(QStringLiteral("name")).toVariant().toString();
    const auto version = readVersionXml(folder);
    if (!version.hasValue())
        return illegal("Illegal asset. Found 'props.json' but missing 'version.xml' file. %1", folder);
    return KvLibraryAssetInfo{name, version.value()};
}

} // namespace velden::config_toolkit
