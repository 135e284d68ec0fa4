#include "query/api/program.h"

#include "query/api/programrunner.h"
#include "query/api/tool.h"

namespace tessaly::zel::zelqueryapi {

Program::Program(const std::shared_ptr<Tool> &tool, QString id, QString displayName, QString exe, QString type)
    : m_tool(tool), m_id(std::move(id)), m_type(std::move(type)), m_exe(std::move(exe)),
      m_displayName(std::move(displayName))
{
}

Program::Program(const Program &other)
    : std::enable_shared_from_this<Program>(),
      m_tool(other.m_tool), m_id(other.m_id), m_type(other.m_type), m_exe(other.m_exe),
      m_displayName(other.m_displayName), m_shortName(other.m_shortName)
{
}

Program::~Program() = default;

std::shared_ptr<ProgramRunner> Program::createRunner(const QStringList &arguments) const
{
    return std::make_shared<ProgramRunner>(shared_from_this(), arguments);
}

} // namespace tessaly::zel::zelqueryapi
