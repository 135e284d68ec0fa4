/*
 * Describes one program of a tool and turns its argument templates into runners. Setters and add
 * methods fill the fields, and the add methods for extensions and file names keep each text once.
 * createProfileRunner hands over to createCodeGeneratorRunner with no project. That method calls
 * buildProfileArguments to pick the profile's template and expand it with the environment,
 * project, tool and caller variables, then wraps the result in a ProgramRunner. Runners take
 * shared_from_this(), so the program must already be held by a std::shared_ptr, while the tool is
 * held only weakly.
 */
#include "query/api/program.h"

#include "query/api/macroexpansion.h"
#include "query/api/programrunner.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/tool.h"

#include <QCoreApplication>

#include <algorithm>

namespace tessaly::zel::zelqueryapi {

namespace {

// A free function that translates under the "Program" context, because Program is not a QObject
// and has no tr() of its own.
QString tr(const char *text)
{
    return QCoreApplication::translate("Program", text);
}

void appendUnique(QStringList &list, const QStringList &texts)
{
    // The list is checked as it grows, so repeats inside texts are dropped too and first
    // appearances keep their order: list ["c"] with texts ["h", "c", "h"] becomes ["c", "h"].
    for (const QString &text : texts) {
        if (!list.contains(text))
            list.append(text);
    }
}

} // namespace

Program::Program(const std::shared_ptr<Tool> &tool, QString id, QString displayName, QString exe, QString type)
    : m_tool(tool), m_id(std::move(id)), m_type(std::move(type)), m_exe(std::move(exe)),
      m_displayName(std::move(displayName))
{
}

// The enable_shared_from_this base is default-built, not copied, so the copy has no owner until it
// is put in its own std::shared_ptr. The generator pointers are copied, not the generators, so a
// generator taken from the original's codeGenerators() also passes the ownership check in
// buildProfileArguments on the copy.
Program::Program(const Program &other)
    : std::enable_shared_from_this<Program>(),
      m_tool(other.m_tool), m_id(other.m_id), m_type(other.m_type), m_exe(other.m_exe), m_icon(other.m_icon),
      m_displayName(other.m_displayName), m_priorityExtensions(other.m_priorityExtensions),
      m_extensions(other.m_extensions), m_fileNames(other.m_fileNames), m_platforms(other.m_platforms),
      m_cmdMakeTarget(other.m_cmdMakeTarget), m_openFile(other.m_openFile), m_newFile(other.m_newFile),
      m_exportMemory(other.m_exportMemory), m_codeGenerators(other.m_codeGenerators),
      m_prjMakeTargets(other.m_prjMakeTargets), m_appMakeTargets(other.m_appMakeTargets),
      m_makeVars(other.m_makeVars), m_shortName(other.m_shortName), m_compatOpen(other.m_compatOpen)
{
}

Program::~Program() = default;

void Program::addPriorityExtensions(const QStringList &extensions)
{
    appendUnique(m_priorityExtensions, extensions);
}

void Program::addExtensions(const QStringList &extensions)
{
    appendUnique(m_extensions, extensions);
}

void Program::addFileNames(const QStringList &fileNames)
{
    appendUnique(m_fileNames, fileNames);
}

void Program::addCodeGenerator(const CodeGenerator &generator)
{
    // Stores a fresh shared copy. The CodeGenerator profile later matches generators by pointer,
    // so callers must pass the pointer taken from codeGenerators(), not their own struct or
    // another copy with the same contents.
    m_codeGenerators.append(std::make_shared<CodeGenerator>(generator));
}

std::shared_ptr<ProgramRunner> Program::createRunner(const QStringList &arguments) const
{
    // The runner holds the program through this shared pointer, which keeps the program alive for
    // as long as the runner exists.
    return std::make_shared<ProgramRunner>(shared_from_this(), arguments);
}

std::shared_ptr<ProgramRunner> Program::createProfileRunner(ProgramProfile profile, IOrvaneEnv *environment,
                                                            const QMap<QString, QString> &variables,
                                                            QueryAPIErrorList &errors,
                                                            const std::shared_ptr<CodeGenerator> &generator) const
{
    // The only difference from createCodeGeneratorRunner is that a null project is passed to the
    // evaluation.
    return createCodeGeneratorRunner(profile, environment, nullptr, variables, errors, generator);
}

std::shared_ptr<ProgramRunner> Program::createCodeGeneratorRunner(ProgramProfile profile, IOrvaneEnv *environment,
                                                                  const ProjectInfo *project,
                                                                  const QMap<QString, QString> &variables,
                                                                  QueryAPIErrorList &errors,
                                                                  const std::shared_ptr<CodeGenerator> &generator) const
{
    QStringList arguments;
    // On failure, errors already holds the reason and no runner is made, so callers must test the
    // result for empty.
    if (!buildProfileArguments(profile, environment, project, arguments, variables, errors, generator))
        return {};
    return std::make_shared<ProgramRunner>(shared_from_this(), arguments);
}

bool Program::buildProfileArguments(ProgramProfile profile, IOrvaneEnv *environment, const ProjectInfo *project,
                                    QStringList &arguments, const QMap<QString, QString> &variables,
                                    QueryAPIErrorList &errors, const std::shared_ptr<CodeGenerator> &generator) const
{
    // Every error this method adds carries this severity.
    const int severity = 4;
    QString argumentTemplate;
    QString failurePrefix;
    // Each known profile picks its template and the prefix used if expansion fails. A profile
    // whose template is empty fails here, before any expansion is tried.
    switch (profile) {
    case ProgramProfile::New:
        if (m_newFile.isEmpty()) {
            errors.add(QueryAPIError(severity, QStringLiteral("the program '") + m_shortName
                                                   + QStringLiteral("' does not support the 'New' profile")));
            return false;
        }
        argumentTemplate = m_newFile;
        failurePrefix = QStringLiteral("the program '") + m_shortName
                        + QStringLiteral("', profile 'new' failed macro evaluation - ");
        break;
    case ProgramProfile::Open:
        if (m_openFile.isEmpty()) {
            errors.add(QueryAPIError(severity, QStringLiteral("the program '") + m_shortName
                                                   + QStringLiteral("' does not support the 'Open' profile")));
            return false;
        }
        argumentTemplate = m_openFile;
        failurePrefix = QStringLiteral("the program '") + m_shortName
                        + QStringLiteral("', profile 'open' failed macro evaluation - ");
        break;
    case ProgramProfile::ExportMemory:
        if (m_exportMemory.isEmpty()) {
            errors.add(QueryAPIError(severity, tr("the program '%1' does not support the '%2' profile")
                                                   .arg(m_shortName, QStringLiteral("ExportMemory"))));
            return false;
        }
        argumentTemplate = m_exportMemory;
        // %3 is filled with an empty text, so the prefix ends at " - " and the expansion's failure
        // text is appended to it further down.
        failurePrefix = tr("the program '%1', profile '%2' failed macro evaluation - %3")
                            .arg(m_shortName, QStringLiteral("ExportMemory"), QString());
        break;
    case ProgramProfile::CodeGenerator: {
        // The match is by pointer, not by contents. A null generator never matches, and its error
        // then names an empty generator.
        const bool owned = generator && std::any_of(m_codeGenerators.cbegin(), m_codeGenerators.cend(),
                                                    [&](const auto &own) { return own == generator; });
        if (!owned) {
            errors.add(QueryAPIError(severity, QStringLiteral("the program '") + m_shortName
                                                   + QStringLiteral("' does not contain the code generator '")
                                                   + (generator ? generator->name : QString())
                                                   + QStringLiteral("'")));
            return false;
        }
        argumentTemplate = generator->args;
        // In this message the generator's name takes the place of the profile name.
        failurePrefix = tr("the program '%1', profile '%2' failed macro evaluation - %3")
                            .arg(m_shortName, generator->name, QString());
        break;
    }
    // Any other profile value appends nothing and reports success, and no macro context is built.
    default:
        return true;
    }

    MacroContext context;
    context.environment = environment;
    context.project = project;
    // The tool may already be gone; the context then gets an empty pointer and the expansion still
    // runs.
    context.tool = m_tool.lock();
    context.variables = variables;
    QStringList built;
    QString failures;
    // Only MacroExpanded counts as success. The expanded parts stay in the local list, so on
    // failure the caller's arguments are left as they were.
    if (expandMacroArguments(context, argumentTemplate, built, failures) != MacroExpanded) {
        errors.add(QueryAPIError(severity, failurePrefix + failures));
        return false;
    }
    // Drops parts that expanded to nothing; QString equality treats null and empty texts alike, so
    // both kinds are removed.
    built.removeAll(QString());
    // Appends rather than replaces, so arguments the caller placed first stay in front.
    arguments += built;
    return true;
}

QStringList Program::profileVariableNames(ProgramProfile profile) const
{
    QString argumentTemplate;
    // The CodeGenerator profile and any unknown value leave the template empty, so they yield no
    // names.
    switch (profile) {
    case ProgramProfile::New:
        argumentTemplate = m_newFile;
        break;
    case ProgramProfile::Open:
        argumentTemplate = m_openFile;
        break;
    case ProgramProfile::ExportMemory:
        argumentTemplate = m_exportMemory;
        break;
    default:
        break;
    }
    QStringList names;
    const QLatin1String marker("$$");
    qsizetype i = 0;
    // Example: "-o $$out:path$$ $$in$$ $$out$$" gives ["out", "in", "out"].
    while (i < argumentTemplate.size()) {
        // A backslash skips itself and the next character, so in \$$ the first "$" cannot open a
        // marker.
        if (argumentTemplate.at(i) == QLatin1Char('\\')) {
            i += 2;
            continue;
        }
        if (!QStringView(argumentTemplate).mid(i).startsWith(marker)) {
            ++i;
            continue;
        }
        // Searches for the closing marker after the opening one. A marker that is never closed
        // ends the scan, and neither its text nor anything after it yields a name.
        const qsizetype close = argumentTemplate.indexOf(marker, i + 2);
        if (close < 0)
            break;
        // Only the text before the first ":" is kept; "$$$$" gives an empty name.
        names.append(argumentTemplate.mid(i + 2, close - i - 2).section(QLatin1Char(':'), 0, 0));
        i = close + 2;
    }
    return names;
}

} // namespace tessaly::zel::zelqueryapi
