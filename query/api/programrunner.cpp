#include "query/api/programrunner.h"

#include "query/api/program.h"
#include "query/api/tool.h"

#include <QDir>
#include <QProcess>

namespace tessaly::zel::zelqueryapi {

ProgramRunner::ProgramRunner(std::shared_ptr<const Program> program, QStringList arguments)
    : m_program(std::move(program)), m_arguments(std::move(arguments))
{
}

ProgramRunner::~ProgramRunner() = default;

void ProgramRunner::run(bool wait)
{
    start(wait ? RunAndWait : Detached);
}

QString ProgramRunner::commandLine() const
{
    QStringList parts{m_program->exe()};
    parts += m_arguments;
    return parts.join(QLatin1Char(' '));
}

void ProgramRunner::start(int mode)
{
    m_errorText.clear();
    const QString directory = m_workingDirectory.isEmpty() ? QDir::currentPath() : m_workingDirectory;

    const std::shared_ptr<Tool> tool = m_program->tool().lock();
    if (!tool) {
        m_errorText = tr("command '%1', directory '%2' - the program's tool no longer exists")
                          .arg(commandLine(), directory);
        emit finished(m_program, false);
        return;
    }
    const QString executable = tool->directory().absoluteFilePath(m_program->exe());
    const QString command = QStringList(QStringList{executable} + m_arguments).join(QLatin1Char(' '));

    if (mode != Detached) {
        m_errorText = tr("command '%1', directory '%2' - only detached starts are supported")
                          .arg(command, directory);
        emit finished(m_program, false);
        return;
    }

    QProcess process;
    process.setProgram(executable);
    process.setArguments(m_arguments);
    if (!m_workingDirectory.isEmpty())
        process.setWorkingDirectory(m_workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        m_errorText = tr("command '%1', directory '%2' - failed to start").arg(command, directory);
}

} // namespace tessaly::zel::zelqueryapi
