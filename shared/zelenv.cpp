#include "shared/zelenv.h"

#include "shared/logginglevels.h"

#include <atomic>
#include <limits>

namespace tessaly::zel::shared_toolkit {

namespace {
std::atomic_bool s_instantiated{false};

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

ZelEnv::ZelEnv() : m_loggingLevel(defaultLoggingLevel()), m_consoleOptions(defaultConsoleOptions()) {}

ZelEnv *ZelEnv::instance()
{
    static ZelEnv env;
    s_instantiated = true;
    return &env;
}

bool ZelEnv::isInstantiated()
{
    return s_instantiated;
}

const ConsoleOptions &ZelEnv::defaultConsoleOptions()
{
    static const ConsoleOptions options;
    return options;
}

QueryAPIErrorList ZelEnv::filterErrors(const QueryAPIErrorList &errors) const
{
    QueryAPIErrorList filtered;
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
    if (filtered.isEmpty())
        return;
    QueryAPIErrorList &target = name ? m_newErrors.named[*name] : m_newErrors.general;
    target.addAll(filtered, noDuplicateCheck);
    emitErrors(filtered, name, options);
}

void ZelEnv::addError(const QueryAPIError &error, const std::optional<QString> &name,
                      const ConsoleOptions &options, bool noDuplicateCheck)
{
    addErrors(QueryAPIErrorList{error}, name, options, noDuplicateCheck);
}

void ZelEnv::emitErrors(const QueryAPIErrorList &errors, const std::optional<QString> &name,
                        const ConsoleOptions &options)
{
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
