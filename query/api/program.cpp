#include "query/api/program.h"

#include "query/api/programrunner.h"
#include "query/api/tool.h"

namespace tessaly::zel::zelqueryapi {

namespace {

void appendUnique(QStringList &list, const QStringList &texts)
{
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
    m_codeGenerators.append(std::make_shared<CodeGenerator>(generator));
}

std::shared_ptr<ProgramRunner> Program::createRunner(const QStringList &arguments) const
{
    return std::make_shared<ProgramRunner>(shared_from_this(), arguments);
}

} // namespace tessaly::zel::zelqueryapi
