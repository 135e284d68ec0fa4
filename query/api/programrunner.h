#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class Program;

/// Binds a program to its argument list and starts its executable from the tool's folder.
/// The argument list goes to the child as it is: no shell, no splitting, no quoting.
class ProgramRunner : public QObject
{
    Q_OBJECT
public:
    /// Run modes of start().
    enum RunMode : int {
        RunAndWait = 1,
        Detached = 2,
    };

    ProgramRunner(std::shared_ptr<const Program> program, QStringList arguments);
    ~ProgramRunner() override;

    const std::shared_ptr<const Program> &program() const { return m_program; }
    const QStringList &arguments() const { return m_arguments; }

    /// Starts the program. Only the detached start is available here; any other mode
    /// fails with an error text and finished(program, false).
    void start(int mode);
    /// start() with RunAndWait when wait is true, Detached when false.
    void run(bool wait);

    /// The failure text of the last start; empty on success.
    const QString &errorText() const { return m_errorText; }
    /// The working directory for the next start; empty means the current directory.
    void setWorkingDirectory(const QString &directory) { m_workingDirectory = directory; }

    /// The program's exe and the arguments joined with blanks, for log lines only.
    QString commandLine() const;

signals:
    void finished(std::shared_ptr<const Program> program, bool success);

private:
    std::shared_ptr<const Program> m_program;
    QStringList m_arguments;
    QString m_workingDirectory;
    QString m_errorText;
};

} // namespace tessaly::zel::zelqueryapi
