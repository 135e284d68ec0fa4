/*
 * Implements the ZelEnv singleton and the error counts of ErrorCollection. Environment work is
 * delegated to the installed ZelEnvExtension, and each forwarding method returns empty when none
 * is installed. Errors enter m_newErrors through addErrors (DEBUG filtered) or addPermanentErrors
 * (unfiltered). acknowledgeErrors moves them to m_earlierErrors, and clearAllErrors empties both
 * but keeps the permanent list. Each filing may emit errorsOccurred, depending on the console
 * options passed or held.
 */
#include "shared/zelenv.h"

#include "query/api/iorvaneenv.h"
#include "query/api/projectinfo.h"
#include "shared/logginglevels.h"
#include "shared/suitesettings.h"
#include "toolkit/core/logcategories.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include <atomic>
#include <exception>
#include <limits>

namespace tessaly::zel::shared_toolkit {

namespace {
// Set by instance(), so isInstantiated can be asked without creating the singleton.
std::atomic_bool s_instantiated{false};

// Sums the general list and every named list: one general ERROR plus two under "app" counts 3.
int countOf(const ErrorCollection &collection, int severity)
{
    int count = collection.general.countOfType(severity);
    for (const QueryAPIErrorList &list : collection.named)
        count += list.countOfType(severity);
    return count;
}
} // namespace

int ErrorCollection::errorCount() const
{
    return countOf(*this, ERROR) + countOf(*this, FATAL);
}

int ErrorCollection::warningCount() const
{
    return countOf(*this, WARNING);
}

void ErrorCollection::clear()
{
    general.clear();
    named.clear();
}

ZelEnvExtension::~ZelEnvExtension() = default;

ZelEnv::ZelEnv() : m_loggingLevel(defaultLoggingLevel()), m_consoleOptions(defaultConsoleOptions()) {}

ZelEnv::~ZelEnv() = default;

ZelEnv *ZelEnv::instance()
{
    // A function-local static is created on the first call and destroyed at program exit.
    static ZelEnv env;
    s_instantiated = true;
    return &env;
}

bool ZelEnv::isInstantiated()
{
    return s_instantiated;
}

void ZelEnv::setExtension(std::unique_ptr<ZelEnvExtension> extension)
{
    // A pending super-manifest connection refers to the old extension's wrapper, so it is dropped
    // first.
    disconnect(m_superManifestConnection);
    m_extension = std::move(extension);
}

void ZelEnv::setEnvOptions(bool defaultOperatingMode, int loggingLevel)
{
    m_defaultOperatingMode = defaultOperatingMode;
    m_loggingLevel = loggingLevel;
}

void ZelEnv::resetEnvironment()
{
    // Without an extension only a warning is logged; the errors and the environment stay as they
    // were.
    if (!m_extension) {
        qCWarning(lcLocal, "The shared environment cannot make an environment: no wrapper extension is installed");
        return;
    }
    // releaseWrappers can throw, and it runs first, so nothing here has changed when it does.
    m_extension->releaseWrappers();
    clearAllErrors();
    // The notice may be shown again for the new environment.
    m_earlyAccessPackNoticeShown = false;
    QueryAPIErrorList errors;
    m_extension->replaceEnvironment(*this, errors);
    m_reportEnvErrors = true;
    // The creation errors go through addErrors, so they are filtered and may emit errorsOccurred.
    addErrors(errors);
    m_extension->connectEnvironment(*this);
    // Dropping the override makes toolDb ask the new environment.
    m_toolDb.reset();
}

std::shared_ptr<EnvWrapper> ZelEnv::envWrapper() const
{
    return m_extension ? m_extension->envWrapper() : nullptr;
}

std::shared_ptr<AppCreatorWrapper> ZelEnv::createAppCreatorWrapper(bool flag, ZelCancelToken::ptr_t token)
{
    return m_extension ? m_extension->createAppCreatorWrapper(*this, flag, std::move(token)) : nullptr;
}

std::shared_ptr<ProjectChangeMgrWrapper>
ZelEnv::projectChangeMgrWrapper(const std::shared_ptr<const ProjectInfo> &project)
{
    return m_extension ? m_extension->projectChangeMgrWrapper(*this, project) : nullptr;
}

QString ZelEnv::projectName(const ProjectInfo &project)
{
    // For the canonical directory /work/demo the name is "demo". Links are resolved, and a
    // directory that does not exist gives an empty name.
    return QFileInfo(project.directory().canonicalPath()).fileName();
}

void ZelEnv::checkSuperManifest()
{
    QObject *wrapper = m_extension ? m_extension->envWrapperObject() : nullptr;
    if (!wrapper)
        return;
    disconnect(m_superManifestConnection);
    // A string-based connection is used because only a QObject is known here. Each call replaces
    // any earlier pending connection.
    m_superManifestConnection =
        connect(wrapper, SIGNAL(superManifestCheck(bool)), this, SLOT(onSuperManifestCheck(bool)));
    m_extension->checkSuperManifest();
}

void ZelEnv::onSuperManifestCheck(bool isAvailable)
{
    // Only the first answer after checkSuperManifest is relayed; later ones wait for the next
    // call.
    disconnect(m_superManifestConnection);
    emit superManifestCheck(isAvailable);
}

void ZelEnv::onSettingsChanged()
{
    emit settingsChanged();
}

std::shared_ptr<IToolDb> ZelEnv::toolDb() const
{
    IOrvaneEnv *env = m_extension ? m_extension->environment() : nullptr;
    // An override wins; without an environment the override is returned even when it is empty.
    if (!env || m_toolDb)
        return m_toolDb;
    try {
        return env->toolDb();
    } catch (const std::exception &e) {
        // Not loaded yet: callers treat an empty database as "no tools".
        qCDebug(lcLocal, "No tools database: %s", e.what());
        return nullptr;
    }
}

void ZelEnv::envDataLoaded(LoadFlags flags)
{
    IOrvaneEnv *env = m_extension ? m_extension->environment() : nullptr;
    // The flag is set only when a notice is produced, so a later pack load tries again. A throw is
    // filed as an ERROR, and envDataReady is emitted in every case.
    if (!m_earlyAccessPackNoticeShown && env && zelqueryapi::containsAll(flags, LoadFlags::ZEL_PACKS)) {
        try {
            if (const std::optional<QueryAPIError> notice = earlyAccessPackNotice(env)) {
                m_earlyAccessPackNoticeShown = true;
                emit statusMessage(*notice);
            }
        } catch (const std::exception &e) {
            addError(QueryAPIError(ERROR, QString::fromUtf8(e.what())));
        }
    }
    emit envDataReady(flags);
}

const ConsoleOptions &ZelEnv::defaultConsoleOptions()
{
    static const ConsoleOptions options;
    return options;
}

QueryAPIErrorList ZelEnv::filterErrors(const QueryAPIErrorList &errors) const
{
    QueryAPIErrorList filtered;
    // DEBUG entries are kept only at the largest int level.
    const bool keepDebug = m_loggingLevel == std::numeric_limits<int>::max();
    for (const QueryAPIError &error : errors) {
        if (error.severity() != DEBUG || keepDebug)
            filtered.add(error, true);
    }
    return filtered;
}

void ZelEnv::addErrors(const QueryAPIErrorList &errors, const std::optional<QString> &name,
                       const ConsoleOptions &options, bool noDuplicateCheck)
{
    const QueryAPIErrorList filtered = filterErrors(errors);
    // When everything is filtered out, nothing is filed and no signal is emitted.
    if (filtered.isEmpty())
        return;
    // Indexing the map creates the named list on first use.
    QueryAPIErrorList &target = name ? m_newErrors.named[*name] : m_newErrors.general;
    target.addAll(filtered, noDuplicateCheck);
    emitErrors(filtered, name, options);
}

void ZelEnv::addError(const QueryAPIError &error, const std::optional<QString> &name,
                      const ConsoleOptions &options, bool noDuplicateCheck)
{
    addErrors(QueryAPIErrorList{error}, name, options, noDuplicateCheck);
}

void ZelEnv::addPermanentErrors(const QueryAPIErrorList &errors, const ConsoleOptions &options)
{
    if (errors.isEmpty())
        return;
    // Permanent errors go into three lists, so clearAllErrors removes them from the earlier and
    // new lists but not from m_permanentErrors.
    m_permanentErrors.addAll(errors);
    m_earlierErrors.general.addAll(errors);
    m_newErrors.general.addAll(errors);
    emitErrors(errors, std::nullopt, options);
}

void ZelEnv::addPermanentErrors(const QueryAPIError &error, const ConsoleOptions &options)
{
    addPermanentErrors(QueryAPIErrorList{error}, options);
}

const QueryAPIErrorList &ZelEnv::errors(const std::optional<QString> &name)
{
    // One static list backs every call, so each call overwrites the list that earlier callers
    // still reference.
    static QueryAPIErrorList result;
    result.clear();
    result.addAll(m_newErrors.general, true);
    // An empty name counts as absent. With general [g] and named {a:[x], b:[y]}, errors("a") gives
    // [g, x] and errors("") gives [g, x, y].
    if (name && !name->isEmpty()) {
        const auto it = m_newErrors.named.constFind(*name);
        if (it != m_newErrors.named.cend())
            result.addAll(*it, true);
    } else {
        for (const QueryAPIErrorList &list : std::as_const(m_newErrors.named))
            result.addAll(list, true);
    }
    return result;
}

const QueryAPIErrorList &ZelEnv::earlierErrors(const QString &name) const
{
    // A static empty list keeps the returned reference valid when no entry exists.
    static const QueryAPIErrorList none;
    const auto it = m_earlierErrors.named.constFind(name);
    return it != m_earlierErrors.named.cend() ? *it : none;
}

void ZelEnv::acknowledgeErrors()
{
    m_earlierErrors.general.addAll(m_newErrors.general, true);
    m_newErrors.general.clear();
    // Named lists are appended to an existing earlier list of the same name; a new name is
    // inserted as a copy.
    for (auto it = m_newErrors.named.cbegin(); it != m_newErrors.named.cend(); ++it) {
        auto earlier = m_earlierErrors.named.find(it.key());
        if (earlier != m_earlierErrors.named.end())
            earlier->addAll(*it, true);
        else
            m_earlierErrors.named.insert(it.key(), *it);
    }
    m_newErrors.named.clear();
}

void ZelEnv::clearAllErrors()
{
    m_earlierErrors.clear();
    clearNewErrors();
}

void ZelEnv::emitErrors(const QueryAPIErrorList &errors, const std::optional<QString> &name,
                        const ConsoleOptions &options)
{
    // Passed options that are active take effect only during the emission, so only directly
    // connected receivers see them; queued receivers read the restored values. When neither set is
    // active, no signal is emitted.
    if (options.active) {
        // Receivers read consoleOptions() while the signal runs.
        const ConsoleOptions saved = m_consoleOptions;
        m_consoleOptions = options;
        emit errorsOccurred(errors, name);
        m_consoleOptions = saved;
    } else if (m_consoleOptions.active) {
        emit errorsOccurred(errors, name);
    }
}

} // namespace tessaly::zel::shared_toolkit
