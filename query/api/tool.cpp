/*
 * Models one tool of the suite and turns its make variables into environment entries. A Tool keeps
 * its origin, identity, absolute folder, per-platform properties and make variables, and an
 * ordered list of shared read-only program copies that the finders scan front to back.
 * makeVariables builds a macro context from the caller's environment, the project and the tool
 * itself, then expands each variable text through expandMacroText.
 */
#include "query/api/tool.h"

#include "query/api/macroexpansion.h"
#include "query/api/program.h"

namespace tessaly::zel::zelqueryapi {

namespace {

// The platform under which per-platform values are looked up.
QString thisPlatform()
{
    return QStringLiteral("linux");
}

} // namespace

// The folder is stored as its absolute path, so a relative directory given here is resolved
// against the working folder at construction time.
Tool::Tool(const ToolSource &source, QString id, QString name, const Version &version, const QDir &directory)
    : m_source(source), m_id(std::move(id)), m_name(std::move(name)), m_version(version),
      m_directory(directory.absolutePath())
{
}

Tool::Tool(QString id, QString name, const QDir &directory)
    : Tool(ToolSource(), std::move(id), std::move(name), Version(), directory)
{
}

Tool::~Tool() = default;

void Tool::addProgram(const Program &program)
{
    // The program is copied into a new const object, so later changes to the caller's Program
    // don't reach the tool, and handed-out pointers stay valid while any holder keeps them.
    m_programs.append(std::make_shared<const Program>(program));
}

std::shared_ptr<const Program> Tool::findProgram(const QString &shortName) const
{
    for (const auto &program : m_programs) {
        if (program->shortName() == shortName)
            return program;
    }
    return {};
}

bool Tool::hasProgramWithId(const QString &id) const
{
    for (const auto &program : m_programs) {
        if (program->id() == id)
            return true;
    }
    return false;
}

QList<std::shared_ptr<const Program>> Tool::programsWithIcon() const
{
    QList<std::shared_ptr<const Program>> result;
    for (const auto &program : m_programs) {
        if (program->hasIcon())
            result.append(program);
    }
    return result;
}

QStringList Tool::makeVariables(IOrvaneEnv *environment, const std::shared_ptr<const ProjectInfo> &project) const
{
    MacroContext context;
    context.environment = environment;
    context.project = project.get();
    // Empty when the tool is not held by a shared pointer, since weak_from_this then has no owner;
    // expansion still runs with a null tool.
    context.tool = weak_from_this().lock();

    QStringList result;
    auto append = [&](const QString &name, const QString &value) {
        QString expanded;
        QString errors;
        // Only a full expansion is kept; a failed one is dropped and its error text discarded.
        if (expandMacroText(context, value, expanded, errors) == MacroExpanded)
            result.append(name + QLatin1Char('=') + expanded);
    };

    const QString platform = thisPlatform();
    for (const QString &key : m_makeVars.keys(platform))
        append(QStringLiteral("KV_TOOL_") + key, m_makeVars.value(key, platform));
    for (const auto &program : m_programs) {
        // Program variables take the same KV_TOOL_ prefix and are appended after the tool's
        // without merging, so a name both use yields two entries.
        for (auto it = program->makeVars().cbegin(); it != program->makeVars().cend(); ++it)
            append(QStringLiteral("KV_TOOL_") + it.key(), it.value());
    }
    if (project) {
        for (const auto &program : m_programs) {
            if (program->id().isEmpty())
                continue;
            // Example: program id "my-prog" and compat key "CMD" give "KV_OPEN_my_prog_CMD"; the
            // id is copied before replace so the program itself stays unchanged.
            const QString prefix = QStringLiteral("KV_OPEN_") + QString(program->id()).replace(QLatin1Char('-'), QLatin1Char('_'))
                                   + QLatin1Char('_');
            for (auto it = program->compatOpen().cbegin(); it != program->compatOpen().cend(); ++it)
                append(prefix + it.key(), it.value());
        }
    }
    return result;
}

} // namespace tessaly::zel::zelqueryapi
