#pragma once

#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

#include <memory>
#include <optional>

QT_BEGIN_NAMESPACE
class QEventLoop;
QT_END_NAMESPACE

namespace tessaly::zel::zelqueryapi {

/// The child process of a Runner. With newProcessGroup set when the child is created, the
/// child leads a process group of its own (setpgid in the child before exec), so that a
/// stop or a kill of the group also reaches whatever the child started.
class ZelRunnerProcess : public QProcess
{
public:
    explicit ZelRunnerProcess(QObject *parent = nullptr);

    bool newProcessGroup = false;
};

/// Runs one child process: waited for in a local event loop, or started and watched from the
/// caller's loop, or started detached. Output is collected (capped per channel) or streamed
/// through the signals; every channel is decoded as UTF-8 by one decoder per run, so that a
/// character split between two reads arrives whole. No shell is involved: the program gets
/// the arguments as they are. Callers read the public result fields after a run.
class Runner : public QObject
{
    Q_OBJECT
public:
    /// Collected output beyond this many bytes per channel and run is dropped, and one line
    /// at the end says so. Streamed output is not capped.
    static constexpr qint64 kDefaultOutputLimit = 16 * 1024 * 1024;

    explicit Runner(QObject *parent = nullptr);
    /// A child still running is killed with its process group and waited for up to 3000 ms.
    ~Runner() override;

    void setForwardInput(bool forward) { forwardInput = forward; }
    void setOutputMode(bool stream, bool merged);
    /// Used from the next run on.
    void setProcessEnvironment(const QProcessEnvironment &environment);
    void setWorkingDirectory(const QString &directory);
    void setOutputLimit(qint64 bytes) { m_outputLimit = bytes; }
    /// A waiting run that lasts longer is stopped with its process group (timedOut is then
    /// set); 0 or less waits without a limit.
    void setTimeLimit(int milliseconds) { m_timeLimitMs = milliseconds; }
    int timeLimit() const { return m_timeLimitMs; }

    /// Starts the program. With wait, returns when the child has ended or failed; without, once
    /// it started (at most 30000 ms); detached, at once and the child is never watched.
    void run(const QString &program, const QStringList &arguments, bool wait);

    /// The child of the current run, or null.
    const ZelRunnerProcess *currentProcess() const { return process; }

    /// The exit code; the number of the signal that ended the child when it crashed.
    int exitCode = 0;
    /// The child of the last run ended through a signal (a crash, or killed).
    bool crashed = false;
    bool streamOutput = false;
    bool mergeChannels = false;
    bool forwardInput = false;
    /// Lets sendQuitSignal reach the child of the next (not detached) run.
    bool quitSignalEnabled = false;
    bool running = false;
    bool success = false;
    bool started = false;
    /// The last run was stopped at its time limit.
    bool timedOut = false;
    /// The next run starts the program detached.
    bool detached = false;
    QString workingDirectory;
    QString errorText;
    /// Collected over all runs of this Runner; the line lists cover all of it.
    QString standardOutput;
    QStringList standardOutputLines;
    QString standardError;
    QStringList standardErrorLines;
    qint64 startTime = 0;
    qint64 elapsedMs = 0;

public slots:
    /// Sends SIGINT to the process group of a running child that was started with
    /// quitSignalEnabled (and not detached); does nothing otherwise.
    void sendQuitSignal() const;

signals:
    void finished(bool success);
    void standardOutReady(QString text);
    void standardErrorReady(QString text);

private:
    struct Channel
    {
        QStringDecoder decoder{QStringDecoder::Utf8};
        qint64 kept = 0;
        qint64 dropped = 0;
    };

    void onFinished(int code, QProcess::ExitStatus status);
    void onError(QProcess::ProcessError error);
    void readOutput();
    void readError();
    void take(Channel &channel, const QByteArray &bytes, QString &collected, void (Runner::*signal)(QString));
    void noteDropped(const Channel &channel, QString &collected);
    void releaseProcess();
    void quitLoop();
    QString messageDirectory() const;
    QString commandLine() const;
    void killGroup(int signal) const;
    void stopAtTimeLimit();

    ZelRunnerProcess *process = nullptr;
    /// The loop of the current waiting run.
    std::shared_ptr<QEventLoop> eventLoop;
    std::optional<QProcessEnvironment> m_environment;
    Channel m_output;
    Channel m_error;
    qint64 m_outputLimit = kDefaultOutputLimit;
    int m_timeLimitMs = 0;
    bool m_quitSignalArmed = false;
};

} // namespace tessaly::zel::zelqueryapi
