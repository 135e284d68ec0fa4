/*
 * Runs one program of a tool through a Runner it creates and relays the Runner's signals with the
 * program attached. start() first locks the program's weak tool pointer, then resolves exe against
 * the tool's folder and refuses any path that lands outside it; only then is Runner::run called. A
 * refusal writes the Runner's error text and success flag and emits finished at once, while
 * start() is still running.
 */
#include "query/api/programrunner.h"

#include "query/api/program.h"
#include "query/api/runner.h"
#include "query/api/tool.h"

#include <QDir>

namespace tessaly::zel::zelqueryapi {

namespace {

// The executable, cleaned, lies in the folder or below it; no ".." and no absolute exe leave it.
bool insideFolder(const QString &folder, const QString &path)
{
    const QString base = QDir::cleanPath(folder);
    const QString file = QDir::cleanPath(path);
    // cleanPath drops a trailing slash except on the root, so one is added back: folder "/opt/t"
    // gives prefix "/opt/t/", which rejects "/opt/tx/run" that a bare prefix test would accept.
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    // The length test rejects the folder itself, and "/opt/t/../x/run" cleans to "/opt/x/run" and
    // is rejected as well.
    return file.startsWith(prefix) && file.size() > prefix.size();
}

} // namespace

ProgramRunner::ProgramRunner(std::shared_ptr<const Program> program, QStringList arguments)
    : m_runner(new Runner(this)), m_program(std::move(program)), m_arguments(std::move(arguments))
{
    // The lambdas capture this, and this is also the context object of each connection, so the
    // connections are dropped together with the ProgramRunner.
    connect(m_runner, &Runner::finished, this, [this](bool success) { emit finished(m_program, success); });
    connect(m_runner, &Runner::standardErrorReady, this,
            [this](const QString &text) { emit standardErrorReady(m_program, text); });
    connect(m_runner, &Runner::standardOutReady, this,
            [this](const QString &text) { emit standardOutReady(m_program, text); });
}

ProgramRunner::~ProgramRunner() = default;

void ProgramRunner::run(bool wait)
{
    start(wait ? RunAndWait : Detached);
}

const QString &ProgramRunner::errorText() const
{
    return m_runner->errorText;
}

void ProgramRunner::setWorkingDirectory(const QString &directory)
{
    m_runner->setWorkingDirectory(directory);
}

QString ProgramRunner::commandLine() const
{
    // Uses exe as written, not the resolved path, and quotes nothing: exe "bin/gen" with ["-o", "a
    // b"] gives "bin/gen -o a b".
    QStringList parts{m_program->exe()};
    parts += m_arguments;
    return parts.join(QLatin1Char(' '));
}

void ProgramRunner::refuse(const QString &text)
{
    m_runner->errorText = text;
    m_runner->success = false;
    // Emitted synchronously inside start(), so receivers must be connected before start() is
    // called.
    emit finished(m_program, false);
}

void ProgramRunner::start(int mode)
{
    // Set before the checks, so a refused start still records whether it was detached.
    m_runner->detached = mode == Detached;
    // Used here only in the refusal texts.
    const QString directory = m_runner->workingDirectory.isEmpty() ? QDir::currentPath()
                                                                   : m_runner->workingDirectory;

    const std::shared_ptr<Tool> tool = m_program->tool().lock();
    if (!tool) {
        refuse(tr("command '%1', directory '%2' - the program's tool no longer exists").arg(commandLine(), directory));
        return;
    }
    const QString toolDirectory = tool->directory().absolutePath();
    // absoluteFilePath returns an absolute exe unchanged, so an absolute exe outside the tool's
    // folder fails the check below.
    const QString executable = tool->directory().absoluteFilePath(m_program->exe());
    if (!insideFolder(toolDirectory, executable)) {
        refuse(tr("command '%1', directory '%2' - the executable lies outside its tool's folder '%3'")
                   .arg(QStringList(QStringList{executable} + m_arguments).join(QLatin1Char(' ')), directory,
                        toolDirectory));
        return;
    }
    // RunAndWait passes true for waiting; Detached and any other mode pass false, and only
    // Detached has set the detached flag above.
    m_runner->run(executable, m_arguments, mode == RunAndWait);
}

} // namespace tessaly::zel::zelqueryapi
