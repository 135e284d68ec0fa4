#include "query/api/tool.h"

#include "query/api/program.h"

namespace tessaly::zel::zelqueryapi {

Tool::Tool(QString id, QString name, const QDir &directory)
    : m_id(std::move(id)), m_name(std::move(name)), m_directory(directory.absolutePath())
{
}

Tool::~Tool() = default;

void Tool::addProgram(const Program &program)
{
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

} // namespace tessaly::zel::zelqueryapi
