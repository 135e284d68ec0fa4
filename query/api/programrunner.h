#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace tessaly::zel::zelqueryapi {

class Program;
class Runner;

/// Binds a program to its argument list and starts its executable from the tool's folder
/// through its own Runner, repeating the Runner's signals with the program attached.
/// The arguments go to the child as they are: no shell, no splitting, no quoting.
/// Always created shared (std::make_shared) and held by std::shared_ptr.
class ProgramRunner : public QObject
{
    Q_OBJECT
public:
    /// Run modes of start(); any other value starts and waits only for the start.
    enum RunMode : int {
        RunAndWait = 1,
        Detached = 2,
    };

    ProgramRunner(std::shared_ptr<const Program> program, QStringList arguments);
    ~ProgramRunner() override;

    /// The Runner, for its options (output mode, working directory) and its results.
    Runner *runner() const { return m_runner; }
    const std::shared_ptr<const Program> &program() const { return m_program; }
    const QStringList &arguments() const { return m_arguments; }

    /// Starts the program's executable. A tool that is gone, or an executable that lies
    /// outside the tool's folder, is refused with an error text and finished(program, false).
    void start(int mode);
    /// start() with RunAndWait when wait is true, Detached when false.
    void run(bool wait);

    /// The Runner's failure text of the last start; empty on success.
    const QString &errorText() const;
    /// The Runner's working directory for the next start; empty means the current directory.
    void setWorkingDirectory(const QString &directory);

    /// The program's exe and the arguments joined with blanks, for log lines only.
    QString commandLine() const;

signals:
    void finished(std::shared_ptr<const Program> program, bool success);
    void standardOutReady(std::shared_ptr<const Program> program, QString text);
    void standardErrorReady(std::shared_ptr<const Program> program, QString text);

private:
    void refuse(const QString &text);

    Runner *m_runner;
    std::shared_ptr<const Program> m_program;
    QStringList m_arguments;
};

} // namespace tessaly::zel::zelqueryapi
