/*
 * Builds the query layer's environment object: the constructor creates the settings table, applies
 * the proxy choice, picks the operating mode and reads command-line and response-file arguments
 * before anything is loaded. Arguments of the form @name=value and each line of an @file response
 * file are split at the first '=' and either set a test override or are stored as make variables,
 * whose values are logged with likely secrets masked. Load requests pass through request() with
 * the flags, an optional application directory and an optional cancel token; the accessors for the
 * databases and application information then return the loaded object or throw a message that
 * tells a failed load from one never requested. shutdown() restores the device-paths environment
 * variable saved at construction.
 */
#include "query/core/orvaneenv.h"

#include "query/api/appinfo.h"
#include "query/api/globalcontentmgr.h"
#include "query/api/iapplicationcreator.h"
#include "query/api/ilocalcontentstorage.h"
#include "query/api/imanifestwriter.h"
#include "query/api/iorvanepackdb.h"
#include "query/api/itooldb.h"
#include "query/api/manifestdb.h"
#include "query/api/projectchangemgr.h"
#include "query/api/projectinfo.h"
#include "query/api/tool.h"
#include "query/api/zelcanceltoken.h"
#include "query/core/appprojectdataset.h"
#include "query/core/apploader.h"
#include "query/core/assetpathlist.h"
#include "query/core/contentpaths.h"
#include "query/core/gitjobcmdmgr.h"
#include "query/core/macroevaluator.h"
#include "query/core/manifests/manifestdblocmgr.h"
#include "query/core/manifests/manifestloader.h"
#include "query/core/platformpaths.h"
#include "query/core/settings.h"
#include "shared/logginglevels.h"
#include "shared/proxyconfigtool.h"
#include "toolkit/core/kvinputfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxyFactory>
#include <QTextStream>
#include <QUrl>

#include <stdexcept>

namespace tessaly::zel::zelqueryapi {

namespace {

// Its state at construction is saved and put back by shutdown().
const char kDevicePathsVariable[] = "ZEL_DEVICE_LIBRARY_PATHS";
// A ruler of 51 '=' characters that frames the logged argument list.
const QString kRuler(51, QLatin1Char('='));


// Placeholder hosts of the suite's content server, its mirror and the public git hosting.
const QString kContentHost = QStringLiteral("content.orvane.example");
const QString kMirrorHost = QStringLiteral("mirror.orvane.example");
const QString kGitHost = QStringLiteral("git.orvane.example");
const QString kCompanionProduct = QStringLiteral("Lumet");

// Built from kContentHost; offered as one of the choices of the system super-manifest URL setting.
QString systemSuperManifestUrl()
{
    return QStringLiteral("https://%1/manifests/zel-super-manifest/v2.X/zel-super-manifest-fv2.xml").arg(kContentHost);
}

// Also the first of the three URLs joined into the git replacement choice.
QString mirrorSuperManifestUrl()
{
    return QStringLiteral("https://%1/raw/Tessaly/zel-super-manifest/main/zel-super-manifest-fv2-mirror.xml")
        .arg(kMirrorHost);
}

// Make variables and @name=value arguments may carry credentials: their values stay out of the log.
// The git clone options may hold a token or an authorization header whatever their name says.
bool looksSecret(const QString &name)
{
    // Each word is matched case-insensitively anywhere in the name, so "GIT_TOKEN_X" contains
    // "TOKEN" and is masked.
    static const char *const kWords[] = {"PASSWORD", "PASSWD", "PASSPHRASE", "TOKEN",
                                         "SECRET",   "CREDENTIAL", "APIKEY", "API_KEY"};
    for (const char *word : kWords) {
        if (name.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    }
    // Matched as the whole name because it holds none of the words above.
    return name.compare(QLatin1String("ZEL_GIT_CLONE_EXTRA_ARGS"), Qt::CaseInsensitive) == 0;
}

QString maskedValue(const QString &name, const QString &value)
{
    return looksSecret(name) ? QStringLiteral("********") : value;
}

// For "@DB_PASSWORD=abc" the name is "DB_PASSWORD", taken between the '@' and the first '=', and
// the result is "@DB_PASSWORD=********".
QString maskedArgument(const QString &argument)
{
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    // Arguments without a leading '@' or without '=', such as response file paths, are returned
    // unchanged.
    if (!argument.startsWith(QLatin1Char('@')) || equals < 0)
        return argument;
    return argument.left(equals + 1) + maskedValue(argument.mid(1, equals - 1), argument.mid(equals + 1));
}

// Builds the exception for the caller to throw, choosing its text by whether the missing part was
// requested.
std::runtime_error notLoaded(bool wasRequested, const char *requestedText, const char *notRequestedText)
{
    return std::runtime_error(wasRequested ? requestedText : notRequestedText);
}

} // namespace

OrvaneEnv::OrvaneEnv(const QStringList &arguments, SettingsWatch watch)
    : IOrvaneEnv(nullptr),
      m_makeVariables(std::make_unique<QMap<QString, QString>>()),
      downloadManager(logger)
{
    // Registration lets these types travel as arguments of queued signal connections.
    qRegisterMetaType<QueryAPIErrorList>("QueryAPIErrorList");
    qRegisterMetaType<QueryAPIError>("QueryAPIError");
    qRegisterMetaType<LoadFlags>("LoadFlags");
    AppProjectDataSet::initTables();
    gitJobManager = std::make_shared<GitJobCmdMgr>(logger);
    // Both patterns capture the numeric parts of names such as tools_1.2 and tools_1.2.3.
    twoPartPattern.setPattern(QStringLiteral("tools_([0-9]+)\\.([0-9]+)"));
    threePartPattern.setPattern(QStringLiteral("tools_([0-9]+)\\.([0-9]+)\\.([0-9]+)"));
    bypassToolsChecks = false;

    // Settings come first because the proxy choice and the operating mode below are read from
    // them.
    buildSettingsTable(watch);
    applyProxySettings();
    // Mode becomes 2 only for the text "local"; any other value, including the default "direct",
    // gives 1.
    m_operatingMode = m_settings->value(SettingOperatingMode).toString() == QLatin1String("local") ? 2 : 1;

    QStringList startArguments = arguments;
    // A non-empty list replaces the process arguments; it is logged with @name=value secrets
    // masked.
    if (!arguments.isEmpty()) {
        QStringList shown;
        for (const QString &argument : arguments)
            shown.append(maskedArgument(argument));
        debug(QStringLiteral("zelqueryapi command line arguments overridden by unit test: %1")
                  .arg(shown.join(QLatin1Char(' '))));
    } else {
        startArguments = QCoreApplication::arguments();
    }

    QueryAPIErrorList startErrors;
    QStringList expanded;
    // Expansion must succeed before the device-paths overrider sees the arguments, and it receives
    // the expanded list, in which @name=value arguments stay as they are and @file arguments are
    // replaced by the file's non-empty lines.
    bool ok = expandResponseArguments(startArguments, expanded, startErrors);
    if (ok)
        ok = m_devicePathsOverrider.processArgs(expanded, startErrors);
    // The settings hold pointers to m_errors and logger, which are destroyed when the constructor
    // throws, so reporting is detached first; each error adds one line per string.
    if (!ok) {
        QString text;
        for (const QueryAPIError &error : std::as_const(startErrors)) {
            for (const QString &line : error.toStringList())
                text += line + QLatin1Char('\n');
        }
        m_settings->detachReporting();
        throw std::runtime_error(text.trimmed().toStdString());
    }

    // Problems that did not stop the start (lines without "=") would be lost otherwise.
    for (const QueryAPIError &error : std::as_const(startErrors))
        logger.logMessage(error.severity(), 0, error.message());
    // Only make variables are logged here; values kept as test overrides do not appear.
    logArguments();
    downloadManager.setStepLevel(3);
    // Both whether the variable is set and its value are kept, so shutdown() can leave an unset
    // variable unset instead of setting it empty.
    savedDevicePathsSet = qEnvironmentVariableIsSet(kDevicePathsVariable);
    savedDevicePaths = qEnvironmentVariable(kDevicePathsVariable);

    cancelToken = std::make_shared<ZelCancelToken>();
    // Internal signals are routed to this object's own slots.
    connect(this, &OrvaneEnv::internalDataReady, this, &OrvaneEnv::onInternalDataReady);
    connect(this, &OrvaneEnv::internalDataLoadError, this, &OrvaneEnv::onInternalDataLoadError);
}

OrvaneEnv::~OrvaneEnv()
{
    // Members that may report are released before the error list and log declared after them go
    // away.
    superManifestLocator.reset();
    // The storage writes into the log and error list declared after it.
    localContent.reset();
    // Holders of the settings may outlive the facade's error list and log.
    if (m_settings)
        m_settings->detachReporting();
}

// Each row carries an id, a display name, a key, a tooltip, its list of choices, a default and the
// environment variables tied to it.
QList<SettingEntry> OrvaneEnv::suiteSettingRows()
{
    const QString none;
    const QStringList turnOnOff{QStringLiteral("Turn On"), QStringLiteral("Turn Off")};
    // Three URLs joined with '|' form the one non-empty choice offered for git URL replacement
    // besides the empty one.
    const QString rule = QStringList{mirrorSuperManifestUrl(), QStringLiteral("https://%1/").arg(kGitHost),
                                     QStringLiteral("https://%1/").arg(kMirrorHost)}
                             .join(QLatin1Char('|'));

    SettingEntry toolsPaths(SettingToolsPaths, 0, tr("Tools Paths"), QStringLiteral("tools_paths"), false,
                            tr("This setting is controlled by the environment variable 'KV_TOOLS_PATHS' and cannot be "
                               "changed using the Settings tool. To change this setting, you must change the "
                               "environment variable."),
                            tr("Specifies the path to the tools"), {}, none, {QStringLiteral("KV_TOOLS_PATHS")});
    // Read-only because its value comes from the KV_TOOLS_PATHS environment variable.
    toolsPaths.setReadOnly();

    return {
        SettingEntry(SettingOperatingMode, 0, tr("Operating Mode"), QStringLiteral("operating_mode"), false, none,
                     tr("Switch between online and local content"), {}, QStringLiteral("direct"),
                     {QStringLiteral("ZEL_USE_LOCAL_CONTENT")}),
        SettingEntry(SettingProxyMode, 0, tr("Proxy Mode"), QStringLiteral("proxy_mode"), false, none,
                     tr("Sets up proxy mode"), {}, QStringLiteral("direct"), {}),
        SettingEntry(SettingProxyServer, 0, tr("Proxy Server"), QStringLiteral("proxy_server"), false, none,
                     tr("Sets up proxy server"), {}, none, {}),
        SettingEntry(SettingLcsPath, 0, tr("Local Content Storage Location"), QStringLiteral("lcs_path"), false, none,
                     tr("Specifies location of Local Content Storage"), {}, defaultLocalContentPath(),
                     {QStringLiteral("TEST_LCS_DIR"), QStringLiteral("ZEL_LOCAL_CONTENT_PATH")}),
        SettingEntry(SettingInformationLevel, 0, tr("Information Level"), QStringLiteral("information_level"), false,
                     none, tr("Sets the level of messages for Git commands"), {}, none, {}),
        SettingEntry(SettingManifestDbSystemUrl, 0, tr("System super-manifest URL"),
                     QStringLiteral("manifestdb_system_url"), false, none, tr("Sets alternate location for manifests"),
                     {systemSuperManifestUrl(), mirrorSuperManifestUrl()}, none,
                     {QStringLiteral("KvRemoteManifestOverride")}),
        SettingEntry(SettingGitInsteadOf, 0, tr("Git URL Replacement"), QStringLiteral("git_insteadof"), false, none,
                     tr("Sets alternate git server"), {none, rule}, none, {}),
        SettingEntry(SettingEnabledEap, 2, tr("Enabled EAP"), QStringLiteral("enabled_eap"), false, none,
                     tr("Enables early access pack, if installed"), {}, none,
                     {QStringLiteral("ZEL_ENABLE_EARLY_ACCESS")}),
        SettingEntry(SettingGlobalPath, 0, tr("Global content path"), QStringLiteral("global_path"), false, none,
                     tr("Specifies global content path"), {}, defaultGlobalContentPath(),
                     {QStringLiteral("KV_FETCHLIBS_GLOBAL_PATH")}),
        SettingEntry(SettingManifestLocPath, 0, tr("manifest.loc file path"), QStringLiteral("manifest_loc_path"),
                     false, none, tr("Specifies manifest.loc file path"), {}, defaultManifestLocPath(),
                     {QStringLiteral("KvManifestLocOverride")}),
        toolsPaths,
        SettingEntry(SettingSdkId, 0, tr("Default SDK ID"), QStringLiteral("sdk_id"), false, none,
                     tr("This default value will be pre-selected in foundwell"), {}, none, {}),
        SettingEntry(SettingSdkVersion, 0, tr("Default SDK version"), QStringLiteral("sdk_version"), false, none,
                     tr("This default value will be pre-selected in foundwell"), {}, none, {}),
        SettingEntry(SettingGitSafeDirectory, 2, tr("Git safe.directory configuration"),
                     QStringLiteral("git_safe_directory"), false, none,
                     tr("Manage the Git auto-safe directories configuration"), turnOnOff, QStringLiteral("Turn On"), {}),
        SettingEntry(SettingCheckEapOnAppLoad, 2, tr("Check EAP on app load"), QStringLiteral("check_eap_on_app_load"),
                     false, none,
                     tr("Enables a check when opening an application created without any EAP while an EAP is "
                        "currently enabled"),
                     turnOnOff, QStringLiteral("Turn On"), {}),
        SettingEntry(SettingCustomGitPath, 0, tr("Custom Git executable"), QStringLiteral("custom_git_path"), false,
                     none, tr("Specifies a custom path to the Git executable"), {}, none, {}),
    };
}

void OrvaneEnv::buildSettingsTable(SettingsWatch watch)
{
    // The settings report into m_errors and logger of this object, and every row is added before
    // the open failure is checked.
    m_settings = std::make_shared<Settings>(&m_errors, &logger, nullptr, watch);
    for (const SettingEntry &row : suiteSettingRows())
        m_settings->addSetting(row);
    // A settings file that is there but cannot be opened would leave every setting at its
    // default without a word to the user: the environment is not made.
    if (!m_settings->openFailure().isEmpty()) {
        // The text is copied before reporting is detached and the exception is thrown.
        const std::string text = m_settings->openFailure().toStdString();
        m_settings->detachReporting();
        throw std::runtime_error(text);
    }
}

void OrvaneEnv::applyProxySettings()
{
    // The server text may carry a user name and password: it is applied, never logged.
    const QString mode = m_settings->value(SettingProxyMode).toString();
    const QString server = m_settings->value(SettingProxyServer).toString();
    // Only "manual" uses the server text; any other mode, the default "direct" included, switches
    // to the system proxy configuration.
    if (mode == QLatin1String("manual"))
        shared_toolkit::applyManualProxy(server);
    else
        QNetworkProxyFactory::setUseSystemConfiguration(true);
}

QNetworkProxy::ProxyType proxyTypeFromScheme(const QString &scheme)
{
    return shared_toolkit::proxyTypeForScheme(scheme);
}

bool OrvaneEnv::expandResponseArguments(const QStringList &arguments, QStringList &expanded,
                                        QueryAPIErrorList &errors)
{
    expanded.clear();
    bool ok = true;
    // The loop stops at the first response file that cannot be opened, so later arguments are not
    // expanded.
    for (qsizetype i = 0; ok && i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (!argument.startsWith(QLatin1Char('@'))) {
            expanded.append(argument);
            continue;
        }
        const QString text = argument.mid(1);
        if (text.contains(QLatin1Char('='))) {
            expanded.append(argument);
            // The result is not checked here; a bad line only adds to errors.
            applyResponseLine(QStringLiteral("CMDLINE"), 0, text, errors);
        } else {
            ok = readResponseFile(text, expanded, errors);
        }
    }
    return ok;
}

bool OrvaneEnv::readResponseFile(const QString &path, QStringList &expanded, QueryAPIErrorList &errors)
{
    // Only a regular file of sane size: a FIFO or a device would block or never end.
    velden::config_toolkit::KvInputFile file(path, velden::config_toolkit::kvinputbound::kResponseFile);
    // The message carries the path and the file's reason for refusing it.
    if (!file.isOpen()) {
        errors.add(QueryAPIError(shared_toolkit::ERROR,
                                 QStringLiteral("cannot open response file '%1' for reading: %2").arg(path, file.reason())));
        return false;
    }
    file.device().setTextModeEnabled(true);
    QTextStream stream(&file.device());
    unsigned lineNumber = 0;
    QString line;
    // Lines are read from the file's device in text mode; lines inside the file are not expanded
    // again even when they begin with '@'.
    while (stream.readLineInto(&line)) {
        ++lineNumber;
        if (line.isEmpty())
            continue;
        expanded.append(line);
        // A line without '=' records an error, yet reading goes on and the file still counts as
        // read; the constructor logs such errors.
        applyResponseLine(path, lineNumber, line, errors);
    }
    return true;
}

bool OrvaneEnv::applyResponseLine(const QString &source, unsigned lineNumber, const QString &line,
                                  QueryAPIErrorList &errors)
{
    // Splitting at the first '=' lets a value hold '=': "A=b=c" gives name "A" and value "b=c".
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    if (equals < 0) {
        errors.add(QueryAPIError(shared_toolkit::ERROR,
                                 QStringLiteral("invalid line in response file '%1', line %2 - no equal sign in line")
                                     .arg(source)
                                     .arg(lineNumber)));
        return false;
    }
    const QString name = line.left(equals);
    const QString value = line.mid(equals + 1);

    if (name == QLatin1String("TEST_GIT_JOB_MGR_FAIL_COUNT")) {
        bool valid = false;
        // Parsed in base 10; an invalid value leaves the fail count as it was.
        const int count = value.toInt(&valid, 10);
        if (valid) {
            gitJobManager->setFailCount(count);
            debug(QStringLiteral("TESTVAR OVERRIDE: Set git job fail count to %1").arg(count));
        } else {
            debug(QStringLiteral("TESTVAR OVERRIDE: Git job fail count value '%1' was invalid").arg(value));
        }
    } else if (name == QLatin1String("TEST_LUMET_ALL_DIR")) {
        setSystemDataDirectoryOverride(value);
        debug(QStringLiteral("TESTVAR OVERRIDE: Set the %1 Tech Pack Directory (all users) to '%2'")
                  .arg(kCompanionProduct, value));
    } else if (name == QLatin1String("TEST_LUMET_USER_DIR")) {
        setUserDataDirectoryOverride(value);
        debug(QStringLiteral("TESTVAR OVERRIDE: Set the %1 Tech Pack Directory (current users) to '%2'")
                  .arg(kCompanionProduct, value));
    } else if (name == QLatin1String("TEST_TOOLS_DIR")) {
        m_testToolsDirectory = value;
        debug(QStringLiteral("TESTVAR OVERRIDE: Set test tools directory (mTestToolsDir) to '%1'").arg(value));
    } else if (name == QLatin1String("ZEL_TOOLS_DIR")) {
        // Kept both for setRequestedFlags and as a make variable.
        m_toolsDirVariable = value;
        m_makeVariables->insert(name, value);
    } else if (name == QLatin1String("TEST_APP_DIR")) {
        m_testAppDirectory = value;
        debug(QStringLiteral("TESTVAR OVERRIDE: Set test application directory (mTestAppDir) to '%1'").arg(value));
    } else if (name == QLatin1String("TEST_BYPASS_TOOLS_CHECKS")) {
        // Only the exact, case-sensitive text "TRUE" sets the bypass; other values leave it as it
        // was.
        if (value == QLatin1String("TRUE")) {
            bypassToolsChecks = true;
            debug(QStringLiteral("TESTVAR OVERRIDE: Bypassing the tools directory integrity check"));
        }
    } else {
        // Any other name becomes a make variable, and a later line with the same name overwrites
        // the earlier value.
        m_makeVariables->insert(name, value);
    }
    return true;
}

void OrvaneEnv::logArguments()
{
    debug(QStringLiteral("Command Line Arguments"));
    debug(kRuler);
    // The map iterates in key order, so the log lists the names sorted.
    for (auto it = m_makeVariables->cbegin(); it != m_makeVariables->cend(); ++it)
        debug(it.key() + QLatin1String(" = ") + maskedValue(it.key(), it.value()));
    debug(kRuler);
}

void OrvaneEnv::debug(const QString &text)
{
    logger.logMessage(shared_toolkit::DEBUG, 0, text);
}

void OrvaneEnv::reportUnavailable(QueryAPIErrorList &errors, const QString &what)
{
    errors.add(QueryAPIError(shared_toolkit::ERROR, tr("%1 is not available in this version of the query layer")
                                                        .arg(what)));
}

bool OrvaneEnv::shutdown()
{
    // Restores the state seen at construction, unsetting the variable when it was not set then.
    if (savedDevicePathsSet)
        setEnvironmentVariable(QString::fromLatin1(kDevicePathsVariable), savedDevicePaths);
    else
        unsetEnvironmentVariable(QString::fromLatin1(kDevicePathsVariable));
    if (!m_settings)
        return false;
    // Null wildcards remove every connection from the settings' signals; the result tells whether
    // any was removed.
    return QObject::disconnect(m_settings.get(), nullptr, nullptr, nullptr);
}

QString OrvaneEnv::platformName()
{
    return zelqueryapi::platformName();
}

QDir OrvaneEnv::userDataDirectory()
{
    return zelqueryapi::userDataDirectory();
}

QDir OrvaneEnv::systemDataDirectory()
{
    return zelqueryapi::systemDataDirectory();
}

QDir OrvaneEnv::localContentDirectory() const
{
    // The path is derived from the current settings on each call.
    return QDir(localContentPath(m_settings));
}

bool OrvaneEnv::hasLocalSuperManifest()
{
    return ManifestDbLocMgr(2, QString(), m_settings).localContentExists();
}

void OrvaneEnv::setGitCancelMode(int mode)
{
    cancelMode = mode;
    // Quit on cancel is turned on only for mode 1 and off for every other mode.
    gitJobManager->setQuitOnCancel(mode == 1);
}

void OrvaneEnv::logMessage(int type, int verbosity, const QString &text)
{
    logger.logMessage(type, verbosity, text);
}

std::shared_ptr<GlobalContentMgr> OrvaneEnv::globalContentMgr()
{
    return globalContentMgr(m_errors);
}

bool OrvaneEnv::loadEnvironmentData(const LoadFlags &flags, std::shared_ptr<ZelCancelToken> token)
{
    // An overload without a directory passes a null pointer, and one without a token passes an
    // empty pointer.
    return request(flags, nullptr, std::move(token));
}

bool OrvaneEnv::loadEnvironmentData(const LoadFlags &flags)
{
    return request(flags, nullptr, {});
}

bool OrvaneEnv::loadEnvironmentData(const LoadFlags &flags, const QDir &applicationDirectory,
                                    std::shared_ptr<ZelCancelToken> token)
{
    // The directory goes on as a pointer to the caller's object, valid only for the length of this
    // call.
    return request(flags, &applicationDirectory, std::move(token));
}

bool OrvaneEnv::loadEnvironmentData(const LoadFlags &flags, const QDir &applicationDirectory)
{
    return request(flags, &applicationDirectory, {});
}

void OrvaneEnv::setRequestedFlags(LoadFlags flags)
{
    // SYNCHRONOUS is dropped and parts already loaded stay requested: loaded TOOLS with flags
    // APP_INFO|SYNCHRONOUS gives APP_INFO|TOOLS, and then ZEL_PACKS below.
    requested = (flags & ~LoadFlags::SYNCHRONOUS) | loaded;
    // Manifest data and tools both need the pack database, so either pulls it in.
    if ((requested & (LoadFlags::MANIFEST_DATA | LoadFlags::TOOLS)) != LoadFlags::NONE)
        requested = requested | LoadFlags::ZEL_PACKS;
    // The test tools directory wins over ZEL_TOOLS_DIR; with both empty KV_TOOLS_PATHS is left
    // untouched.
    if (!m_testToolsDirectory.isEmpty())
        setEnvironmentVariable(QStringLiteral("KV_TOOLS_PATHS"), m_testToolsDirectory);
    else if (!m_toolsDirVariable.isEmpty())
        setEnvironmentVariable(QStringLiteral("KV_TOOLS_PATHS"), m_toolsDirVariable);
}

void OrvaneEnv::emitLoadError()
{
    // The request is counted as ended before any signal, and the internal signal is emitted before
    // the public one.
    ++endedRequests;
    emit internalDataLoadError(m_errors);
    emit dataLoadError(m_errors);
}

std::shared_ptr<ManifestDb> OrvaneEnv::manifestDb()
{
    if (m_manifestDb)
        return m_manifestDb;
    // Throws either when loading failed or when the manifest data was never requested, with a
    // message for each case.
    throw notLoaded(isRequested(LoadFlags::MANIFEST_DATA), "The manifest database was not loaded successfully",
                    "Retrieving the manifest database, but it was not requested in the call to "
                    "loadEnvironmentData()");
}

void OrvaneEnv::setSdkFilter(std::shared_ptr<const SdkItem> sdk)
{
    // Throws through manifestDb() when the database is not loaded.
    manifestDb()->setSdk(sdk);
}

void OrvaneEnv::useSdkFilter(bool use)
{
    manifestDb()->useSdkView(use);
}

std::shared_ptr<IToolDb> OrvaneEnv::toolDb()
{
    if (m_toolDb)
        return m_toolDb;
    throw notLoaded(isRequested(LoadFlags::TOOLS), "The tools database was not loaded successfully",
                    "Retrieving the tools database, but it was not requested in the call to loadEnvironmentData()");
}

std::shared_ptr<IOrvanePackDb> OrvaneEnv::packDb()
{
    if (m_packDb)
        return m_packDb;
    throw notLoaded(isRequested(LoadFlags::ZEL_PACKS), "The Orvane Packs database was not loaded successfully",
                    "Retrieving the Orvane database, but it was not requested in the call to loadEnvironmentData()");
}

std::shared_ptr<AppInfo> OrvaneEnv::appInfo()
{
    if (m_appInfo)
        return m_appInfo;
    throw notLoaded(isRequested(LoadFlags::APP_INFO), "The Application Information was not loaded successfully",
                    "Retrieving the Application Information, but it was not requested in the call to "
                    "loadEnvironmentData()");
}

std::shared_ptr<ISettings> OrvaneEnv::settings()
{
    return m_settings;
}

const QString &OrvaneEnv::toolsDir() const
{
    // An empty tools directory means no load has set it yet.
    if (toolsDirectory.isEmpty())
        throw std::runtime_error("the toolsDir() method is only valid after loading data");
    return toolsDirectory;
}

} // namespace tessaly::zel::zelqueryapi
