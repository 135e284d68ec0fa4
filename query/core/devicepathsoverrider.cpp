/*
 * Decides which device library folders apply and writes the chosen library files into
 * ZEL_DEVICE_LIBRARY_PATHS. processArgs may run only once per object. It takes --library/-l from
 * the arguments, or else reads the variable itself. applyDesignFile and processDesignArgs take
 * paths from a design file's root attribute instead, but applyDesignFile does nothing once
 * arguments or the variable named libraries. Every route passes through applyLibraryPaths. That
 * function classifies each file, records the device-db folder and the support folders, and fails
 * on an unreadable library or a second device-db.
 */
#include "query/core/devicepathsoverrider.h"

#include "query/api/queryapierrorlist.h"
#include "shared/logginglevels.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"
#include "toolkit/core/logcategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

namespace {

const QLatin1String kLibraryLong("--library");
const QLatin1String kLibraryShort("-l");
const QLatin1String kDeviceSupportFile("devicesupport.xml");
const QLatin1String kPropsFile("props.json");
const char kEnvironmentVariable[] = "ZEL_DEVICE_LIBRARY_PATHS";

QString tr(const char *text)
{
    return QCoreApplication::translate("DevicePathsOverrider", text);
}

void record(QueryAPIErrorList &errors, const QString &text, int severity = shared_toolkit::ERROR)
{
    errors.add(QueryAPIError(severity, text));
}

// Empty parts are dropped, so "a,,b," gives a and b, and an empty text gives an empty list.
QStringList splitList(const QString &text, QChar separator)
{
    return text.split(separator, Qt::SkipEmptyParts);
}

} // namespace

bool DevicePathsOverrider::processArgs(const QStringList &arguments, QueryAPIErrorList &errors)
{
    // The guard applies after a failed run too; any second call throws.
    if (m_processState != NotProcessed)
        throw std::logic_error("DevicePathsOverrider: processArgs cannot be invoked more than once");
    QStringList files;
    int options = 0;
    bool failed = false;
    // The loop ends at the first failure. The word after the option is always taken as its value:
    // "-l a/devicesupport.xml,b/props.json" gives two files.
    for (qsizetype i = 0; i < arguments.size() && !failed; ++i) {
        const QString &argument = arguments.at(i);
        if (argument != kLibraryLong && argument != kLibraryShort)
            continue;
        // Set before checking for errors, so even a failing option blocks later design-file hints.
        m_argumentsOverridden = true;
        if (++options > 1) {
            record(errors, tr("Invalid argument: %1/%2 specified more than once").arg(kLibraryLong, kLibraryShort));
            failed = true;
        } else if (i + 1 < arguments.size()) {
            files += splitList(arguments.at(++i), QLatin1Char(','));
        } else {
            record(errors, tr("Expected argument after %1").arg(argument));
            failed = true;
        }
    }
    // The variable is consulted only when no option appeared. It counts as an override only when
    // it names something, so an empty variable still allows design hints.
    if (options == 0) {
        files = splitList(qEnvironmentVariable(kEnvironmentVariable), QLatin1Char(','));
        m_argumentsOverridden = !files.isEmpty();
    }
    // After a parsing failure the files are not applied at all.
    const bool ok = !failed && applyLibraryPaths(files, errors);
    m_processState = ok ? Succeeded : Failed;
    return ok;
}

bool DevicePathsOverrider::applyLibraryPaths(const QStringList &libraryFiles, QueryAPIErrorList &errors)
{
    QStringList deviceDbCandidates;
    // Each file's folder is recorded, not the file itself. The member lists are appended to, so
    // repeated calls add to the folders found earlier.
    for (const QString &path : libraryFiles) {
        const QFileInfo file(path);
        const QString directory = file.absolutePath();
        // devicesupport.xml counts as both kinds. A props.json with devicedb true counts only as a
        // device-db candidate, and one with configurator_support enabled only as a support
        // library.
        switch (classifyLibraryFile(file, errors)) {
        case DeviceSupport:
            deviceDbCandidates.append(directory);
            m_supportLibraryDirectories.append(directory);
            break;
        case DeviceDatabase:
            deviceDbCandidates.append(directory);
            break;
        case ConfiguratorSupport:
            m_supportLibraryDirectories.append(directory);
            break;
        case Unreadable:
            // A library named but not readable is not quietly left out.
            return false;
        // NotALibrary and OtherProps files are ignored here. Their messages, if any, are already
        // recorded, and they do not fail the call.
        default:
            break;
        }
    }
    if (!deviceDbCandidates.isEmpty()) {
        // The first candidate is stored even when a second one then makes the call fail.
        m_deviceDbDirectory = deviceDbCandidates.first();
        if (deviceDbCandidates.size() > 1) {
            record(errors, tr("More than one device-db library:\n%1").arg(deviceDbCandidates.join(QLatin1Char('\n'))));
            return false;
        }
    }
    // The variable is rewritten with exactly the given texts joined by commas. An empty list
    // leaves it untouched.
    if (!libraryFiles.isEmpty())
        qputenv(kEnvironmentVariable, libraryFiles.join(QLatin1Char(',')).toLocal8Bit());
    return true;
}

DevicePathsOverrider::LibraryKind DevicePathsOverrider::classifyLibraryFile(const QFileInfo &file,
                                                                           QueryAPIErrorList &errors)
{
    // path() keeps the text as given, so the message shows the path as the caller wrote it.
    if (!file.exists()) {
        record(errors, tr("%1: Asset not found").arg(file.path()));
        return NotALibrary;
    }
    // The name is compared exactly and case-sensitively. A devicesupport.xml file is not opened.
    if (file.fileName() == kDeviceSupportFile)
        return DeviceSupport;
    if (file.fileName() != kPropsFile) {
        record(errors,
               tr("Invalid asset: File used '%3' is not '%1' or '%2'").arg(kDeviceSupportFile, kPropsFile, file.path()),
               shared_toolkit::WARNING);
        return NotALibrary;
    }
    const QString path = file.absoluteFilePath();
    velden::config_toolkit::KvInputFile props(path, velden::config_toolkit::kvinputbound::kProperties);
    const velden::config_toolkit::KvResultOrError<QByteArray> bytes = props.readAll();
    if (!bytes) {
        record(errors, tr("Failed to read %1: %2").arg(path, props.reason()));
        // A file that is missing on read is only ignored. Any other read failure is Unreadable,
        // which fails the whole applyLibraryPaths call.
        return props.status() == velden::config_toolkit::KvInputFile::Status::Missing ? NotALibrary : Unreadable;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.value(), &error);
    if (error.error != QJsonParseError::NoError) {
        record(errors, tr("Failed to parse %1: %2").arg(path, error.errorString()));
        return NotALibrary;
    }
    // A document whose top level is not an object gives an empty object, which classifies as
    // OtherProps.
    const QJsonObject object = document.object();
    LibraryKind kind = OtherProps;
    const QJsonValue devicedb = object.value(QLatin1String("devicedb"));
    if (devicedb.isBool()) {
        kind = devicedb.toBool() ? DeviceDatabase : OtherProps;
    } else if (!devicedb.isUndefined()) {
        record(errors, tr("%1: %2 must be bool").arg(path, QLatin1String("devicedb")));
        kind = NotALibrary;
    }
    // A configurator_support member overrides the devicedb result.
    // {"devicedb":true,"configurator_support":{"enabled":true}} yields ConfiguratorSupport, and
    // {"devicedb":true,"configurator_support":false} yields OtherProps.
    const QJsonValue support = object.value(QLatin1String("configurator_support"));
    if (!support.isUndefined()) {
        // Either an object with "enabled" or a bare bool is accepted.
        const QJsonValue enabled = support.isObject() ? support.toObject().value(QLatin1String("enabled")) : support;
        if (enabled.isBool()) {
            kind = enabled.toBool() ? ConfiguratorSupport : OtherProps;
        } else {
            record(errors, tr("%1: %2.%3 must be bool")
                               .arg(path, QLatin1String("configurator_support"), QLatin1String("enabled")));
            kind = NotALibrary;
        }
    }
    return kind;
}

QStringList DevicePathsOverrider::readDesignLibraryHints(const QString &designFile)
{
    if (designFile.isEmpty())
        return {};
    const velden::config_toolkit::KvResultOrError<QString> attribute = velden::config_toolkit::readRootAttribute(
        designFile, velden::config_toolkit::kvinputbound::kDesign, QLatin1String("device_library_hint_path"));
    if (!attribute) {
        // A design that is not there yet has no hints to give; one that cannot be read is named.
        if (attribute.error().isError() && QFileInfo(designFile).exists())
            qCWarning(lcLocal).noquote() << attribute.error().message();
        return {};
    }
    const QString &hints = attribute.value();
    const QDir base = QFileInfo(designFile).absoluteDir();
    QStringList paths;
    // Hints are separated by ';' and resolved against the design file's folder. For design
    // /p/d.xml, the hint "../lib/props.json" gives "/lib/props.json" when it exists and
    // "/p/../lib/props.json" when it does not.
    for (const QString &hint : splitList(hints, QLatin1Char(';'))) {
        const QFileInfo resolved(base.absoluteFilePath(hint));
        const QString canonical = resolved.canonicalFilePath();
        paths.append(canonical.isEmpty() ? resolved.absoluteFilePath() : canonical);
    }
    return paths;
}

bool DevicePathsOverrider::applyHints(const QString &designFile, QueryAPIErrorList &errors)
{
    const QStringList hints = readDesignLibraryHints(designFile);
    const bool ok = applyLibraryPaths(hints, errors);
    // True only when the design supplied hints and they applied without failure.
    m_designHintsApplied = ok && !hints.isEmpty();
    return ok;
}

bool DevicePathsOverrider::applyDesignFile(const QString &designFile, QueryAPIErrorList &errors)
{
    // Libraries from the arguments or the variable take precedence over any design hints.
    if (m_argumentsOverridden)
        return true;
    // The same design again returns true without rereading. m_processState keeps the earlier
    // outcome, even a failure.
    if (designFile == m_lastDesignFile)
        return true;
    const bool ok = applyHints(designFile, errors);
    m_lastDesignFile = designFile;
    // Unlike processArgs, this may run many times, and it overwrites the state on each call.
    m_processState = ok ? Succeeded : Failed;
    return ok;
}

bool DevicePathsOverrider::processDesignArgs(const QStringList &arguments, QueryAPIErrorList &errors)
{
    bool ok = true;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument != QLatin1String("--design") && argument != QLatin1String("-d"))
            continue;
        if (i + 1 >= arguments.size()) {
            record(errors, tr("Expected design file argument after %1").arg(argument));
            return false;
        }
        // Each design option is applied in order, up to the first failure. This path changes
        // neither m_processState nor m_lastDesignFile, and it does not check
        // m_argumentsOverridden.
        ok = applyHints(arguments.at(++i), errors);
        if (!ok)
            break;
    }
    return ok;
}

} // namespace tessaly::zel::zelqueryapi
