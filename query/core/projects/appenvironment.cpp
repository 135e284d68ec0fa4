/*
 * Runs "make get_app_info" in an application or project folder and turns its KEY=value output into
 * data sets, one per project, which later fill ZelProjectInfo objects. load either checks the
 * variables it is given or, when it gets none or only overrides, calls runGetAppInfo.
 * runGetAppInfo first tries the folder's ".zelqueryapi" cache and otherwise starts make through
 * the bundled bash. The runner's finished signal reaches makeFinished, which parses the output and
 * calls the stored callback, appDataReceived. That callback checks the data with processData,
 * writes the cache, and for an application loads each project named in ZEL_PROJECTS one after
 * another until dataReady or errorOccurred. MakefileWalk keeps file status, includes and BSP
 * lookups for freshness tests and is cleared whenever make may have changed files.
 */
#include "query/core/projects/appenvironment.h"

#include "query/api/isettings.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/runner.h"
#include "query/api/zelcanceltoken.h"
#include "query/core/contentpaths.h"
#include "query/core/logger.h"
#include "query/core/pathhelpers.h"
#include "query/core/platformpaths.h"
#include "query/core/queryerrors.h"
#include "query/core/projects/zelprojectinfo.h"
#include "query/core/queryinputbound.h"

#include <QDateTime>
#include <QByteArrayMatcher>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTextStream>

#include <chrono>
#include <exception>

namespace tessaly::zel::zelqueryapi {

namespace {

// These are log levels. addError always records an entry as kError and passes its logLevel
// argument only for logging.
constexpr int kInfo = 2;
constexpr int kError = 4;

// The cache file is kept in each application or project folder and holds the variables of a make
// run.
const QString kCacheFileName = QStringLiteral(".zelqueryapi");
// These names can come as overrides, and they decide whether a cached data set still fits the
// request.
const QString kToolchain = QStringLiteral("ZEL_TOOLCHAIN");
const QString kTarget = QStringLiteral("ZEL_TARGET");
const QString kToolsDir = QStringLiteral("ZEL_TOOLS_DIR");
const QString kType = QStringLiteral("ZEL_TYPE");

// The steady clock measures the duration of the make step and is not affected by changes to the
// wall clock.
qint64 steadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// Blank-separated words, empty parts dropped.
QStringList words(const QString &text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

/// Split at single blanks with empty parts kept.
QStringList blankFields(const QString &text)
{
    // Empty parts are kept: "a  b" gives ["a", "", "b"]. Callers either trim and skip empty parts
    // or pass them on.
    return text.split(QLatin1Char(' '), Qt::KeepEmptyParts);
}

} // namespace

// When no token is given, the object makes its own, so m_cancelToken is never null and isCanceled
// can be called without a check.
AppEnvironment::AppEnvironment(Logger *logger, QueryAPIErrorList *errors, bool cancellable,
                               std::shared_ptr<ZelCancelToken> cancelToken, const QDir &toolsDir,
                               std::shared_ptr<ISettings> settings)
    : m_logger(logger), m_errors(errors), m_runner(std::make_unique<Runner>()), m_cancellable(cancellable),
      m_cancelToken(cancelToken ? std::move(cancelToken) : std::make_shared<ZelCancelToken>()), m_toolsDir(toolsDir),
      m_settings(std::move(settings))
{
    // With a direct connection, makeFinished runs in the thread that emits finished, at the moment
    // the run ends, rather than later through the event queue.
    connect(
        m_runner.get(), &Runner::finished, m_runner.get(),
        [this](bool success) {
            // The receivers of the load's signals read the application's files: nothing they
            // throw may reach the event loop.
            try {
                makeFinished(success);
            } catch (const std::exception &e) {
                // The exception becomes an error entry plus errorOccurred, so listeners still
                // learn that the load has ended.
                addError(tr("Loading the application failed: %1").arg(QString::fromLocal8Bit(e.what())), kError);
                emit errorOccurred();
            }
        },
        Qt::DirectConnection);
}

AppEnvironment::~AppEnvironment()
{
    // This explicitly breaks the link from the shared cancel token, which can outlive this object,
    // to this object's runner.
    disconnect(m_cancelConnection);
}

void AppEnvironment::addError(const QString &text, int logLevel)
{
    addAndLog(*m_errors, m_logger, text, kError, logLevel);
}

bool AppEnvironment::load(const QDir &dir, const MakeVariables &variables)
{
    // File status kept from an earlier load may no longer match the files.
    m_makefileWalk.clear();
    if (!dir.exists()) {
        addError(tr("the directory '%1' does not exist").arg(dir.absolutePath()), kError);
        return false;
    }
    // An empty map, or one holding only ZEL_TOOLCHAIN, ZEL_TARGET or ZEL_TOOLS_DIR, means make
    // must supply the data. The map is stored so that loadNextProject uses the same overrides for
    // every project of an application.
    if (variables.isEmpty() || isMakeOverrideSet(variables)) {
        m_overrides = variables;
        return runGetAppInfo(
            dir, [this](bool ok, const MakeVariables &data, bool ranMake) { appDataReceived(ok, data, ranMake); },
            variables);
    }
    // Otherwise the caller already has the full variables, so they are checked here and the result
    // is signalled before load returns.
    const bool ok = processData(dir, variables);
    if (ok)
        emit dataReady();
    else
        emit errorOccurred();
    return ok;
}

bool isMakeOverrideSet(const MakeVariables &variables)
{
    // A map with more than two entries never counts as an override set, even though three names
    // are allowed. An empty map passes the loop and gives true.
    if (variables.size() > 2)
        return false;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
        if (it.key() != kToolchain && it.key() != kTarget && it.key() != kToolsDir)
            return false;
    }
    return true;
}

bool AppEnvironment::runGetAppInfo(const QDir &dir, DoneCallback done, const MakeVariables &overrides)
{
    emit startStep(4, tr("calling 'make get_app_info' in directory '%1'").arg(dir.absolutePath()));
    // The folder is stored because appDataReceived needs it after make has finished, which happens
    // asynchronously.
    m_currentDir = dir;
    if (const std::optional<AppProjectDataSet> cached = cachedData(m_currentDir, overrides)) {
        emit verboseOutput(0, tr("using cached data from file '%1'").arg(m_currentDir.absoluteFilePath(kCacheFileName)));
        // A cache hit calls the callback at once with ranMake false, so appDataReceived does not
        // rewrite the cache, and the callback is not stored.
        done(true, cached->variables(), false);
        return true;
    }
    // The callback is stored for makeFinished, which calls it when the make run ends.
    m_doneCallback = std::move(done);
    if (!m_toolsDir.exists()) {
        addError(tr("the tools directory '%1' does not exist").arg(m_toolsDir.absolutePath()), kInfo);
        // The error is logged at info level. The false result leaves the next move to the caller:
        // load returns it, and loadNextProject emits errorOccurred.
        emit finishStep(2, tr("finished calling 'make get_app_info' in directory '%1'").arg(dir.absolutePath()), false);
        return false;
    }
    const QString makePath = m_toolsDir.filePath(QStringLiteral("velden-shell/bin/make"));
    // These assignments are passed on every run. Only the toolchain and target overrides are
    // added; the tools folder reaches make through KV_TOOLS_PATHS instead.
    QStringList arguments{QStringLiteral("get_app_info"), QStringLiteral("KV_PROTOCOL=2"), QStringLiteral("ZEL_QUERY=1")};
    if (overrides.contains(kToolchain))
        arguments.append(QStringLiteral("TOOLCHAIN=") + overrides.value(kToolchain));
    if (overrides.contains(kTarget))
        arguments.append(QStringLiteral("TARGET=") + overrides.value(kTarget));
    startMake(makePath, arguments, dir);
    return true;
}

void AppEnvironment::startMake(const QString &makePath, const QStringList &arguments, const QDir &dir)
{
    // make may write makefiles: later freshness tests look at the files again.
    m_makefileWalk.clear();
    // This start time measures the whole step, including process start-up, for finishStep. The
    // runner's own elapsedMs feeds the logged make time.
    m_makeStartTime = steadyNowNs();
    m_runner->setWorkingDirectory(dir.absolutePath());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString tools = m_toolsDir.absolutePath();
    // PATH holds only the suite's shell bin folder, so make and its recipes find the bundled
    // tools. It is empty when that folder does not exist.
    environment.insert(QStringLiteral("KV_TOOLS_PATHS"), tools);
    environment.insert(QStringLiteral("PATH"), shellBinDirectory(tools));
    m_runner->setProcessEnvironment(environment);
    if (m_cancellable) {
        m_runner->quitSignalEnabled = true;
        // The connection is made once and reused, because the same runner serves every project of
        // a load.
        if (!m_cancelConnection)
            m_cancelConnection =
                connect(m_cancelToken.get(), &ZelCancelToken::canceled, m_runner.get(), &Runner::sendQuitSignal);
    }
    // The runner keeps what every run wrote; each make run is parsed on its own.
    m_runner->standardOutput.clear();
    m_runner->standardOutputLines.clear();
    m_runner->standardError.clear();
    m_runner->standardErrorLines.clear();

    // bash is taken from the folder that holds make, that is velden-shell/bin/bash of the tools
    // folder.
    const QString bash = QFileInfo(QFileInfo(makePath).absolutePath() + QStringLiteral("/bash")).absoluteFilePath();
    // make gets the arguments as a list of their own: no value is read by the shell.
    QStringList bashArguments{QStringLiteral("--norc"), QStringLiteral("--noprofile"), QStringLiteral("-c"),
                              QStringLiteral("make \"$@\""), QStringLiteral("make")};
    bashArguments += arguments;
    m_runner->run(bash, bashArguments, false);
}

MakeVariables parseMakeOutput(const QStringList &lines)
{
    // "ZEL_TARGET= K64F " gives ZEL_TARGET with value "K64F". match is not anchored to the start,
    // so "make: X=1" still yields X with value "1". Lines without a name followed by '=' are
    // dropped.
    static const QRegularExpression line(QStringLiteral("([A-Za-z0-9_]+)=(.*)"));
    MakeVariables variables;
    for (const QString &text : lines) {
        const QRegularExpressionMatch match = line.match(text);
        if (match.hasMatch())
            variables.insert(match.captured(1), match.captured(2).trimmed());
    }
    return variables;
}

void AppEnvironment::makeFinished(bool success)
{
    MakeVariables variables;
    if (!success) {
        emit verboseOutput(5, m_runner->errorText);
        QStringList lines = m_runner->standardErrorLines;
        // The piece after the last line break is no line of its own.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        // For example, the lines ["a", "b", ""] lose the empty last piece and become "a\nb\n".
        QString text;
        for (const QString &line : std::as_const(lines))
            text += line + QLatin1Char('\n');
        variables.insert(QStringLiteral("ERROR"), text);
    } else {
        // m_totalMakeTime adds up over every run of this object, so the logged value is the
        // running total, not the time of this run alone.
        m_totalMakeTime += int(m_runner->elapsedMs);
        if (m_logger)
            m_logger->logMessage(kInfo, 0, tr("make get_app_info took %1 ms").arg(m_totalMakeTime));
        variables = parseMakeOutput(m_runner->standardOutput.split(QLatin1Char('\n')));
    }
    // This is the time since startMake, converted from nanoseconds to whole milliseconds.
    const qint64 ms = (steadyNowNs() - m_makeStartTime) / 1000000;
    emit finishStep(4,
                    tr("finished calling 'make get_app_info' in directory '%1' (%2)")
                        .arg(m_runner->workingDirectory, QString::number(ms)),
                    success);
    // The callback may end this object's load; keep it alive for the call.
    const DoneCallback done = m_doneCallback;
    if (done)
        done(success, variables, true);
}

void AppEnvironment::appDataReceived(bool ok, const MakeVariables &variables, bool ranMake)
{
    if (!ok) {
        // On failure, makeFinished puts the collected error output under ERROR; an empty value
        // gets a generic message.
        const QString error = variables.value(QStringLiteral("ERROR"));
        addError(error.isEmpty() ? tr("make failed with no error message") : error, kError);
        emit errorOccurred();
        return;
    }
    if (!processData(m_currentDir, variables)) {
        emit errorOccurred();
        return;
    }
    const QString cachePath = m_currentDir.absoluteFilePath(kCacheFileName);
    // The cache is written only after a real make run; data that came from the cache is never
    // written back.
    if (ranMake && !appInfoCacheIsStale(cachePath)) {
        // For an application the received variables are stored. For a project the stored set is
        // the one processData saved under the folder name, which includes the filled-in defaults.
        const AppProjectDataSet data = m_isApplicationData
                                           ? AppProjectDataSet::fromVariables(variables)
                                           : m_dataSets.value(QFileInfo(m_currentDir.absolutePath()).fileName());
        // The cache only saves time: a failed write changes nothing else.
        data.writeCacheFile(cachePath);
    }
    // For an application, processData queued its projects. Each finished project comes back here,
    // so the chain stops once the queue is empty or the token is canceled.
    if (m_pendingProjects.isEmpty()) {
        emit dataReady();
    } else if (m_cancelToken->isCanceled()) {
        addError(tr("Operation canceled"), kError);
        emit errorOccurred();
    } else {
        loadNextProject();
    }
}

void AppEnvironment::loadNextProject()
{
    // The queue is not empty here, because appDataReceived calls this only when projects remain.
    const QString name = m_pendingProjects.takeFirst();
    // acceptApplication accepted only plain folder names, so each project folder lies directly
    // under the application root.
    const QDir dir(m_rootDir.absoluteFilePath(name));
    if (!runGetAppInfo(
            dir, [this](bool ok, const MakeVariables &data, bool ranMake) { appDataReceived(ok, data, ranMake); },
            m_overrides))
        emit errorOccurred();
}

std::optional<AppProjectDataSet> AppEnvironment::cachedData(const QDir &dir, const MakeVariables &overrides) const
{
    const QString cachePath = dir.absoluteFilePath(kCacheFileName);
    // One read serves the staleness test and the data.
    AppProjectDataSet data;
    // A cache file that is missing, unreadable or rejected by appInfoCacheIsStale sends the
    // request to make.
    if (!data.readCacheFile(cachePath) || appInfoCacheIsStale(data))
        return std::nullopt;
    // Dependencies that make recorded in the cache are used as given. Without them, the makefiles
    // are found by following includes from the folder's makefile.
    QStringList makefiles = words(data.value(QStringLiteral("ZEL_APPINFO_DEPENDENCIES")));
    if (makefiles.isEmpty())
        makefiles = projectMakefiles(cachePath, m_makefileWalk);
    if (cacheMatchesRequest(data, overrides) && cacheIsCurrent(cachePath, makefiles, m_makefileWalk))
        return data;
    return std::nullopt;
}

bool AppEnvironment::cacheMatchesRequest(const AppProjectDataSet &data, const MakeVariables &overrides) const
{
    // A cache written for a different tools folder never matches.
    if (data.value(kToolsDir) != m_toolsDir.absolutePath())
        return false;
    // A complete version-3 set matches any overrides. An older set must agree with each override
    // that was requested; names that were not requested are not compared.
    if (data.hasVariablesV3())
        return true;
    if (!data.hasVariablesBase())
        return false;
    for (const QString &name : {kToolchain, kTarget, kToolsDir}) {
        if (overrides.contains(name) && overrides.value(name) != data.value(name))
            return false;
    }
    return true;
}

bool cacheIsCurrent(const QString &cachePath, const QStringList &makefiles)
{
    MakefileWalk walk;
    return cacheIsCurrent(cachePath, makefiles, walk);
}

bool cacheIsCurrent(const QString &cachePath, const QStringList &makefiles, MakefileWalk &walk)
{
    // Plain epoch times: no time zone is looked up per file.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const std::optional<FileTimes> cache = fileTimes(cachePath);
    // A cache whose modification time lies in the future counts as not current, which forces a new
    // make run when the clock is skewed.
    if (!cache || cache->modified > now)
        return false;
    const QDir base = QFileInfo(cachePath).absoluteDir();
    for (const QString &name : makefiles) {
        // Relative names resolve against the cache's folder; absolute names stay as they are.
        const std::optional<FileTimes> &makefile = walk.status(base.absoluteFilePath(name));
        // A missing makefile, or one newer than the cache, makes the cache stale. Equal times
        // count as current: a cache at 1000 passes a makefile at 1000 and fails one at 1001.
        if (!makefile || makefile->modified > now || cache->modified < makefile->modified)
            return false;
        // Not every file system records a birth time; without one the test is skipped.
        if (makefile->born >= 0 && makefile->born > now)
            return false;
    }
    return true;
}

QStringList projectMakefiles(const QString &path)
{
    MakefileWalk walk;
    return projectMakefiles(path, walk);
}

QStringList projectMakefiles(const QString &path, MakefileWalk &walk)
{
    const QDir base = QFileInfo(path).absoluteDir();
    // Both spellings are queued, and only those that exist as regular files enter the result.
    QStringList queue{base.absoluteFilePath(QStringLiteral("makefile")), base.absoluteFilePath(QStringLiteral("Makefile"))};
    // The BSP makefiles of this folder are used if there are any, otherwise those of the parent
    // folder. This covers a project folder whose application keeps the bsps folder one level up.
    if (!walk.bspMakefiles(base.absolutePath(), queue)) {
        QDir parent = base;
        if (parent.cdUp())
            walk.bspMakefiles(parent.absolutePath(), queue);
    }
    QStringList result;
    // The walk is breadth-first over includes. Names already in the result are skipped, so include
    // cycles end: a makefile that includes a.mk, which includes the makefile again, gives
    // [makefile, a.mk].
    while (!queue.isEmpty()) {
        const QString name = queue.takeFirst();
        if (result.contains(name))
            continue;
        const std::optional<FileTimes> &status = walk.status(name);
        // Missing entries and folders are dropped, and their includes are not read.
        if (!status || !status->isFile)
            continue;
        result.append(name);
        queue += walk.includes(name);
    }
    return result;
}

// Results are memoized, a missing file's nullopt included, so each path is read with stat at most
// once until clear.
const std::optional<FileTimes> &MakefileWalk::status(const QString &path)
{
    auto it = m_status.find(path);
    if (it == m_status.end())
        it = m_status.insert(path, fileTimes(path));
    return *it;
}

const QStringList &MakefileWalk::includes(const QString &makefile)
{
    auto it = m_includes.find(makefile);
    if (it == m_includes.end())
        it = m_includes.insert(makefile, makefileIncludes(makefile));
    return *it;
}

bool MakefileWalk::bspMakefiles(const QString &dir, QStringList &makefiles)
{
    auto it = m_bspMakefiles.find(dir);
    if (it == m_bspMakefiles.end()) {
        QStringList found;
        // A folder with no BSP makefiles is stored as nullopt. The search is not repeated, and the
        // caller's list is left unchanged.
        it = m_bspMakefiles.insert(dir, findBspMakefiles(dir, found) ? std::optional<QStringList>(found) : std::nullopt);
    }
    if (!*it)
        return false;
    makefiles += **it;
    return true;
}

void MakefileWalk::clear()
{
    m_status.clear();
    m_includes.clear();
    m_bspMakefiles.clear();
}

bool findBspMakefiles(const QString &dir, QStringList &makefiles)
{
    const QDir bsps(QDir(dir).filePath(QStringLiteral("bsps")));
    if (!bsps.exists())
        return false;
    bool found = false;
    // An iterator without the name filter "*" a QDir would compile for its listing.
    QDirIterator it(bsps.path(), QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    while (it.hasNext()) {
        it.next();
        const QString entry = it.fileName();
        if (!entry.startsWith(QLatin1String("TARGET_")))
            continue;
        const QString makefile = bsps.absoluteFilePath(entry + QStringLiteral("/bsp.mk"));
        if (QFileInfo::exists(makefile)) {
            makefiles.append(makefile);
            found = true;
        }
    }
    return found;
}

QStringList makefileIncludes(const QString &makefile)
{
    QStringList result;
    // Makefiles come with the application and its BSPs: a regular file within the bound only; a
    // refused one has no includes, as one that cannot be opened.
    const velden::config_toolkit::KvResultOrError<QByteArray> bytes =
        velden::config_toolkit::readInputFile(makefile, queryinputbound::kMakefile);
    // A file that cannot be read or is refused gives no includes instead of an error.
    if (!bytes)
        return result;
    const QByteArray &text = bytes.value();
    // Only a line that holds "include" can be one; the others are not decoded.
    static const QByteArrayMatcher include("include");
    const QString directory = QFileInfo(makefile).absolutePath();
    // Each match is widened to its whole line, and found jumps to the end of that line, so a line
    // containing "include" several times is read only once.
    for (qsizetype found = include.indexIn(text); found >= 0; found = include.indexIn(text, found)) {
        // lastIndexOf returns -1 when there is no earlier line break, which gives a start of 0.
        const qsizetype start = text.lastIndexOf('\n', found) + 1;
        qsizetype end = text.indexOf('\n', found);
        if (end < 0)
            end = text.size();
        found = end;
        // As a text stream over a text-mode read gives it: a byte-order mark skipped, carriage
        // returns dropped.
        const qsizetype first = start == 0 && text.startsWith("\xEF\xBB\xBF") ? 3 : start;
        QByteArray bytesOfLine = text.mid(first, end - first);
        bytesOfLine.replace('\r', QByteArrayView());
        const QString trimmed = QString::fromUtf8(bytesOfLine).trimmed();
        // A line starting with "-include" does not start with "include", so each line matches at
        // most one prefix.
        for (const QLatin1String prefix : {QLatin1String("include"), QLatin1String("-include")}) {
            if (!trimmed.startsWith(prefix))
                continue;
            const QString name = trimmed.mid(prefix.size()).trimmed();
            // Names that use make variables cannot be resolved without make, so they are skipped.
            if (name.contains(QLatin1Char('$')))
                continue;
            // The name resolves against the folder of the including makefile, not against make's
            // working directory.
            result.append(QFileInfo(directory + QLatin1Char('/') + name).absoluteFilePath());
        }
    }
    return result;
}

// Checks and merging.

bool AppEnvironment::processData(const QDir &dir, const MakeVariables &variables)
{
    AppProjectDataSet data;
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        data.setVariable(it.key(), it.value());
    // An application must name its own variables: the defaults only complete project data.
    const AppProjectDataSet received = data;
    data.fillDefaults(m_settings);
    // Defaults are filled in first, so a type that came from the defaults is checked too.
    if (!data.typeIsKnown()) {
        addError(tr("The ZEL_TYPE is included with the project data but it is set to an invalid value: %1.")
                     .arg(data.value(kType)),
                 kError);
        return false;
    }
    bool result = true;
    // A set that has a type is the newer kind, 2, and must give ZEL_QUERY 1; a set without a type
    // is kind 1.
    if (data.hasType()) {
        m_appKind = 2;
        result = checkQueryVersion(data);
    } else {
        m_appKind = 1;
    }
    const QString context = QStringLiteral("Directory '") + dir.absolutePath() + QStringLiteral("' - application");
    if (data.isApplication()) {
        m_isApplicationData = true;
        // Completeness is judged on the received copy, so defaults cannot make an application
        // complete. The result of the version check is still kept.
        if (received.hasVariablesV3()) {
            result = acceptApplication(dir, data) && result;
        } else {
            reportIncomplete(context, received.missingVariablesV3());
            result = false;
        }
    } else {
        m_isApplicationData = false;
        if (data.hasVariablesBase()) {
            // The folder checks run first; acceptProject runs, and stores the set, only when both
            // ZEL_LIBS and ZEL_DEPS pass.
            result = checkProjectFolders(dir, data) && acceptProject(dir, data) && result;
        } else {
            reportIncomplete(context, data.missingVariablesBase());
            result = false;
        }
    }
    return result;
}

bool AppEnvironment::checkQueryVersion(const AppProjectDataSet &data)
{
    const QString name = QStringLiteral("ZEL_QUERY");
    QString message;
    int version = 0;
    // The first failing test decides the message: ZEL_QUERY missing, not an integer, or a version
    // other than 1.
    if (!data.contains(name))
        message = tr("project data set does not include ZEL_QUERY which is a required value for version 3.0 and beyond "
                     "projects.");
    else if (!data.intValue(name, version))
        message = tr("project data set includes ZEL_QUERY but it is not an integer values - this is invalid");
    else if (version != 1)
        message = tr("project data set includes ZEL_QUERY version %1 which is not supported").arg(version);
    if (message.isEmpty())
        return true;
    addError(message, kError);
    return false;
}

bool AppEnvironment::acceptApplication(const QDir &dir, const AppProjectDataSet &data)
{
    // loadNextProject resolves projects below this folder.
    m_rootDir = dir;
    bool result = true;
    // Fields keep their empty parts and are trimmed, so extra blanks add no projects.
    for (const QString &part : blankFields(data.value(QStringLiteral("ZEL_PROJECTS")))) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        // A project is a folder of the application: a path would lead elsewhere.
        if (name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
            || name.contains(QLatin1Char('\\'))) {
            addError(tr("the project '%1' named by ZEL_PROJECTS in directory '%2' is not a folder of the application")
                         .arg(name, dir.absolutePath()),
                     kError);
            result = false;
            continue;
        }
        m_pendingProjects.append(name);
    }
    m_buildSupport = data.value(QStringLiteral("ZEL_BUILD_SUPPORT"));
    // One bad name drops every queued project, so no application is loaded only in part.
    if (!result)
        m_pendingProjects.clear();
    return result;
}

bool AppEnvironment::checkProjectFolders(const QDir &dir, const AppProjectDataSet &data)
{
    bool result = true;
    for (const QString &name : {QStringLiteral("ZEL_LIBS"), QStringLiteral("ZEL_DEPS")}) {
        const QString value = data.value(name);
        const QString cleaned = QDir::cleanPath(value);
        // Asset folders are written and removed later: they must lie inside the project.
        if (value.trimmed().isEmpty() || QDir::isAbsolutePath(value) || cleaned == QLatin1String(".")
            || cleaned == QLatin1String("..") || cleaned.startsWith(QLatin1String("../"))) {
            addError(tr("the variable '%1' of directory '%2' must name a folder inside the project, not '%3'")
                         .arg(name, dir.absolutePath(), value),
                     kError);
            result = false;
        }
    }
    return result;
}

bool AppEnvironment::acceptProject(const QDir &dir, const AppProjectDataSet &data)
{
    const QString type = data.value(kType);
    // The first set that provides ZEL_BUILD_SUPPORT wins: the application's, otherwise the first
    // project's.
    if (m_buildSupport.isEmpty())
        m_buildSupport = data.value(QStringLiteral("ZEL_BUILD_SUPPORT"));
    // A kind-2 project of type PROJECT is loaded from its own folder but belongs to the
    // application in the parent folder, which becomes the root.
    if (m_appKind == 2 && type == QLatin1String("PROJECT")) {
        QDir parent(dir.absolutePath());
        if (!parent.cdUp()) {
            addError(tr("cannot find parent of directory '%1'").arg(dir.absolutePath()), kError);
            return false;
        }
        m_rootDir = parent;
    } else {
        m_rootDir = dir;
    }
    // Sets are keyed by folder name; fillProjectInfo, projectValue and commonToolsDir look them up
    // by that name.
    m_dataSets.insert(QFileInfo(dir.absolutePath()).fileName(), data);
    int flow = 0;
    // Only the integer 2 selects flow version 2; a missing value or any other value gives 1.
    m_flowVersion = data.intValue(QStringLiteral("ZEL_FLOW_VERSION"), flow) && flow == 2 ? 2 : 1;
    return true;
}

void AppEnvironment::reportIncomplete(const QString &context, const QStringList &missing)
{
    QString text = tr("project data set is not complete, %1, missing:").arg(context);
    for (const QString &name : missing)
        text += QLatin1Char(' ') + name;
    addError(text, kError);
}

bool AppEnvironment::projectHasVariable(const QString &project, const QString &name) const
{
    return m_dataSets.value(project).contains(name);
}

QString AppEnvironment::projectValue(const QString &project, const QString &name) const
{
    return m_dataSets.value(project).value(name);
}

bool AppEnvironment::fillProjectInfo(ZelProjectInfo &project, ScanCache *cache)
{
    const QDir projectDir = project.directory();
    // The set is looked up by the name of the canonical project folder. An unknown name gives an
    // empty set, whose values are all empty.
    const AppProjectDataSet data = m_dataSets.value(QFileInfo(projectDir.canonicalPath()).fileName());
    const auto value = [&data](const char *name) { return data.value(QLatin1String(name)); };
    const auto path = [&projectDir](const QString &relative) { return QDir(projectDir.absoluteFilePath(relative)); };

    project.setDataSet(data);
    project.setHasBuildVariables(data.toolsMakeIsFalse());
    if (!value("ZEL_APP_PATH").isEmpty())
        project.setAppPath(projectDir.absoluteFilePath(value("ZEL_APP_PATH")));
    project.setTarget(value("ZEL_TARGET"));
    project.setDevice(value("ZEL_DEVICE"));
    project.setAppName(value("ZEL_APP_NAME"));

    // The global content folder starts as the setting. ZEL_GLOBAL_DIR replaces it when it differs
    // from the default content path and the test variable is empty, and the setting's default
    // applies when the result is still empty.
    QString global = m_settings ? m_settings->value(SettingGlobalPath).toString() : QString();
    if (value("ZEL_GLOBAL_DIR") != defaultGlobalContentPath()
        && qEnvironmentVariableIsEmpty("TEST_FORCE_IGNORE_GAI_FOR_GLOBAL_PATH"))
        global = value("ZEL_GLOBAL_DIR");
    if (global.isEmpty())
        global = m_settings ? m_settings->entry(SettingGlobalPath).defaultValue() : defaultGlobalContentPath();
    project.setGlobalDir(QDir(global));
    project.setDeviceProgramIds(value("ZEL_DEVICE_PROGRAM_IDS"));

    // The build fields are set only when toolsMakeIsFalse holds for the set; otherwise components,
    // toolchain and build folder stay unset.
    if (project.hasBuildVariables()) {
        QStringList components = words(value("ZEL_COMPONENTS"));
        // removeAll drops every occurrence, so a component that is listed twice and disabled is
        // removed completely.
        for (const QString &disabled : words(value("ZEL_DISABLED_COMPONENTS")))
            components.removeAll(disabled);
        project.setComponents(components);
        project.setToolchain(value("ZEL_TOOLCHAIN"));
        project.setConfig(value("ZEL_CONFIG"));
        if (data.contains(QStringLiteral("ZEL_ADDITIONAL_DEVICES")))
            project.setAdditionalDevices(words(value("ZEL_ADDITIONAL_DEVICES")));
        if (data.contains(QStringLiteral("ZEL_MPN_LIST")))
            project.setMpnList(words(value("ZEL_MPN_LIST")));
        const QString location = value("ZEL_BUILD_LOCATION");
        // The build folder resolves against the project folder and is "build" when
        // ZEL_BUILD_LOCATION is empty.
        project.setBuildDir(path(location.isEmpty() ? QStringLiteral("build") : location));
    }
    project.setLibsDir(path(value("ZEL_LIBS")));
    project.setDepsDir(path(value("ZEL_DEPS")));
    // Kind 1 keeps BSP folders directly in the root; the newer kind keeps them in root/bsps.
    project.setBspsRoot(m_appKind == 1 ? m_rootDir : QDir(m_rootDir.absoluteFilePath(QStringLiteral("bsps"))));
    project.setImportsDir(path(QStringLiteral("imports")));
    // ZEL_WKS_SHARED_NAME resolves under ZEL_WKS_SHARED_DIR, which in turn resolves against the
    // project folder.
    project.setSharedDir(QDir(path(value("ZEL_WKS_SHARED_DIR")).absoluteFilePath(value("ZEL_WKS_SHARED_NAME"))));
    // ZEL_SEARCH and ZEL_IGNORE are passed as fields split at blanks, with empty parts kept.
    return project.scanAssets(*m_errors, blankFields(value("ZEL_SEARCH")), blankFields(value("ZEL_IGNORE")), cache);
}

bool AppEnvironment::commonToolsDir(QString &toolsDir)
{
    toolsDir.clear();
    QString firstProject;
    for (auto it = m_dataSets.cbegin(); it != m_dataSets.cend(); ++it) {
        const QString &key = it.key();
        // Kind 1 sets and COMBINED sets live in the root itself; other sets live in a subfolder
        // named by their key.
        const QDir projectDir(m_appKind == 1 || it->value(kType) == QLatin1String("COMBINED")
                                  ? m_rootDir.absolutePath()
                                  : m_rootDir.absoluteFilePath(key));
        if (!it->contains(kToolsDir)) {
            addError(tr("project '%1' does not contains the variable '%2'").arg(key, kToolsDir), kError);
            return false;
        }
        // A relative tools path resolves against its project folder, so projects may write one
        // folder with different texts.
        const QString value = QDir(projectDir.absoluteFilePath(it->value(kToolsDir))).absolutePath();
        // isSameFile compares device and inode, so links and different spellings of the same
        // folder agree.
        if (!toolsDir.isEmpty() && !isSameFile(value, toolsDir)) {
            addError(tr("project '%1' and project '%2' returned different values for '%3' \n").arg(key, firstProject,
                                                                                                  kToolsDir)
                         + tr("proj = %1\n").arg(value) + tr("prevproj = %1\n").arg(toolsDir),
                     kError);
            return false;
        }
        // The first project's value becomes the reference, and the map's iteration order decides
        // which project is first.
        if (toolsDir.isEmpty()) {
            firstProject = key;
            toolsDir = value;
        }
    }
    return true;
}

bool isApplicationVariables(const MakeVariables &variables)
{
    return variables.value(kType) == QLatin1String("APPLICATION");
}

bool hasBlankTargetDevice(const MakeVariables &variables)
{
    // Any of these names rules the case out. Otherwise TARGET_DEVICE must be present and hold only
    // whitespace: {TARGET_DEVICE: " "} gives true, and an empty map gives false.
    for (const char *name : {"COMPONENTS", "DISABLE_COMPONENTS", "ZEL_TYPE"}) {
        if (variables.contains(QLatin1String(name)))
            return false;
    }
    const QString device = QStringLiteral("TARGET_DEVICE");
    return variables.contains(device) && variables.value(device).trimmed().isEmpty();
}

QString newestToolsDirectoryName(const QStringList &names)
{
    static const QRegularExpression form(QStringLiteral("^tools_(\\d+).(\\d+)$"));
    QString best;
    int bestMajor = -1;
    int bestMinor = -1;
    for (const QString &name : names) {
        const QRegularExpressionMatch match = form.match(name);
        // A name that does not have this form ranks as 0.0. Numbers compare as integers, so
        // ["tools_1.9", "tools_1.10", "x"] gives "tools_1.10". Because the comparison is strict,
        // the first name wins a tie, and an empty list gives an empty string.
        const int major = match.hasMatch() ? match.captured(1).toInt() : 0;
        const int minor = match.hasMatch() ? match.captured(2).toInt() : 0;
        if (major > bestMajor || (major == bestMajor && minor > bestMinor)) {
            best = name;
            bestMajor = major;
            bestMinor = minor;
        }
    }
    return best;
}

} // namespace tessaly::zel::zelqueryapi
