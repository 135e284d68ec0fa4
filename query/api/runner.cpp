/*
 * Starts a child program through QProcess and turns its end into the public result fields and a
 * finished signal. run() makes a fresh ZelRunnerProcess and connects it through guarded queued
 * connections. It then waits in a local event loop, waits only for the start, or starts the child
 * detached. onFinished, or onError for a failed start, records the outcome, drains and splits the
 * output and releases the process, while take() caps or streams each read. killGroup reaches the
 * child and whatever it started through its process group.
 */
#include "query/api/runner.h"

#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>

#include <signal.h>
#include <unistd.h>

namespace tessaly::zel::zelqueryapi {

namespace {

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Split at every line feed, empty parts kept; nothing at all is no line.
QStringList splitLines(const QString &text)
{
    QStringList lines = text.split(QLatin1Char('\n'));
    // "a\nb" gives two lines and "a\n" gives "a" and an empty last line; only an empty text gives
    // none.
    if (lines.size() == 1 && lines.first().isEmpty())
        lines.clear();
    return lines;
}

void registerProcessMetaTypes()
{
    // The static initializer runs once per program, so only the first Runner registers the enums
    // that the queued connections carry.
    static const bool registered = [] {
        qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
        qRegisterMetaType<QProcess::ProcessError>("QProcess::ProcessError");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

ZelRunnerProcess::ZelRunnerProcess(QObject *parent) : QProcess(parent)
{
    // Runs in the child between fork and exec: only async-signal-safe calls here.
    setChildProcessModifier([this] {
        // setpgid(0, 0) makes the child lead a group whose id equals its pid, which killGroup
        // relies on.
        if (newProcessGroup)
            ::setpgid(0, 0);
    });
}

Runner::Runner(QObject *parent) : QObject(parent)
{
    registerProcessMetaTypes();
}

Runner::~Runner()
{
    if (process) {
        // Disconnected first, so the signals caused by the kill reach no handler of a Runner being
        // destroyed.
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            // The group first, then the child itself, which also covers a child that is not in a
            // group of its own.
            killGroup(SIGKILL);
            process->kill();
            process->waitForFinished(3000);
        }
        delete process;
        process = nullptr;
    }
    // A waiting run of this Runner returns from its loop without touching it again.
    if (eventLoop)
        eventLoop->quit();
}

void Runner::setOutputMode(bool stream, bool merged)
{
    streamOutput = stream;
    mergeChannels = merged;
}

void Runner::setProcessEnvironment(const QProcessEnvironment &environment)
{
    m_environment = environment;
}

void Runner::setWorkingDirectory(const QString &directory)
{
    workingDirectory = directory;
}

QString Runner::messageDirectory() const
{
    return workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory;
}

QString Runner::commandLine() const
{
    if (!process)
        return QString();
    return QStringList(QStringList{process->program()} + process->arguments()).join(QLatin1Char(' '));
}

void Runner::run(const QString &program, const QStringList &arguments, bool wait)
{
    // Reset before the busy check, so a refused run leaves only its own message in errorText.
    startTime = nowNs();
    errorText.clear();
    timedOut = false;

    const QString command = QStringList(QStringList{program} + arguments).join(QLatin1Char(' '));
    if (process) {
        // One child at a time: a second run would lose the first child's results.
        errorText = tr("command '%1', directory '%2' - the previous command is still running")
                        .arg(command, messageDirectory());
        return;
    }

    // A fresh process object per run, so that its handlers are connected exactly once.
    process = new ZelRunnerProcess(this);
    // The child takes the terminal only when input is forwarded and stdin is a terminal; piped
    // input can still go to a child in its own group.
    const bool ownTerminalInput = forwardInput && ::isatty(STDIN_FILENO);
    // A child reading the terminal must stay in the foreground group, else it would be stopped.
    process->newProcessGroup = !detached && !ownTerminalInput;
    // Armed only for a child with its own group, since killGroup does nothing otherwise.
    m_quitSignalArmed = quitSignalEnabled && process->newProcessGroup;
    running = true;
    started = false;
    crashed = false;
    // The decoder state and counters are reset per run, so the cap applies per run while
    // standardOutput keeps growing across runs.
    m_output.decoder.resetState();
    m_output.kept = m_output.dropped = 0;
    m_error.decoder.resetState();
    m_error.kept = m_error.dropped = 0;

    if (m_environment)
        process->setProcessEnvironment(*m_environment);
    if (!workingDirectory.isEmpty())
        process->setWorkingDirectory(workingDirectory);

    const QPointer<ZelRunnerProcess> current(process);
    // Each handler checks that the pointer is both alive and still the Runner's process, so a
    // queued signal from a released or replaced object is ignored.
    auto isCurrent = [this, current] { return current && current == process; };
    connect(
        process, &QProcess::finished, this,
        [this, isCurrent](int code, QProcess::ExitStatus status) {
            if (isCurrent())
                onFinished(code, status);
        },
        Qt::QueuedConnection);
    connect(
        process, &QProcess::errorOccurred, this,
        [this, isCurrent](QProcess::ProcessError error) {
            if (isCurrent())
                onError(error);
        },
        Qt::QueuedConnection);
    connect(
        process, &QProcess::started, this,
        [this, isCurrent] {
            if (isCurrent())
                started = true;
        },
        Qt::QueuedConnection);

    // Without forwarding, stdin is the null device, so a child that reads input sees end of file
    // at once.
    if (forwardInput)
        process->setInputChannelMode(QProcess::ForwardedInputChannel);
    else
        process->setStandardInputFile(QProcess::nullDevice());

    if (mergeChannels) {
        process->setProcessChannelMode(QProcess::MergedChannels);
        process->setReadChannel(QProcess::StandardOutput);
    } else {
        process->setProcessChannelMode(QProcess::SeparateChannels);
        connect(
            process, &QProcess::readyReadStandardError, this,
            [this, isCurrent] {
                if (isCurrent())
                    readError();
            },
            Qt::QueuedConnection);
    }
    connect(
        process, &QProcess::readyReadStandardOutput, this,
        [this, isCurrent] {
            if (isCurrent())
                readOutput();
        },
        Qt::QueuedConnection);

    process->setProgram(program);
    process->setArguments(arguments);

    if (detached) {
        // Never watched: the object is only the carrier of the start settings.
        const bool ok = process->startDetached();
        // Deleted at once: no finished signal and no output follow a detached start.
        releaseProcess();
        if (!ok)
            errorText = tr("command '%1', directory '%2' - failed to start").arg(command, messageDirectory());
        return;
    }

    process->start(QIODevice::ReadWrite);
    if (wait) {
        // A loop per waiting run, so that a run started from a handler of this one (say from
        // finished) waits too; held here so that it outlives a handler that destroys this Runner.
        const auto loop = std::make_shared<QEventLoop>();
        eventLoop = loop;
        // The limit timer lives in this stack frame, so it stops when the waiting run returns.
        QTimer limit;
        if (m_timeLimitMs > 0 && running) {
            limit.setSingleShot(true);
            connect(&limit, &QTimer::timeout, this, &Runner::stopAtTimeLimit);
            limit.start(m_timeLimitMs);
        }
        // The queued handlers run inside this loop, and onFinished or onError quits it through
        // quitLoop.
        if (running)
            loop->exec();
        return;
    }
    // The queued signals of this run are delivered later by the caller's event loop; errorText
    // reports only a start that is not seen within 30000 ms.
    if (!process->waitForStarted(30000))
        errorText = tr("command '%1', directory '%2' - failed to start").arg(command, messageDirectory());
}

void Runner::onFinished(int code, QProcess::ExitStatus status)
{
    // The cases are checked in order: a time-limit stop wins over the crash it causes, and a zero
    // exit with an errorText left by onError still counts as a failure.
    success = false;
    exitCode = code;
    crashed = status == QProcess::CrashExit;
    // Quitting only asks the loop to return after this handler ends, so every field below is set
    // before run() returns.
    quitLoop();
    const QString directory = process->workingDirectory().isEmpty() ? QDir::currentPath()
                                                                     : process->workingDirectory();
    if (timedOut) {
        errorText = tr("command '%1', directory '%2' - did not end within %3 ms and was stopped")
                        .arg(commandLine(), directory, QString::number(m_timeLimitMs));
    } else if (status == QProcess::CrashExit) {
        errorText = tr("command '%1', directory '%2' - process crashed").arg(commandLine(), directory);
    } else if (code != 0) {
        // For example, exit code 2 gives a three-line message ending in "exited with error code
        // 2".
        errorText = tr("command '%1'\n  directory '%2'\n  child process exited with error code %3")
                        .arg(commandLine(), directory)
                        .arg(code);
    } else if (errorText.isEmpty()) {
        success = true;
    } else {
        errorText = tr("command '%1', directory '%2' - %3").arg(commandLine(), directory, errorText);
    }

    // Drains data that arrived before the end but whose ready signals were not yet handled, before
    // the process is released.
    readError();
    readOutput();
    noteDropped(m_error, standardError);
    noteDropped(m_output, standardOutput);
    standardErrorLines = splitLines(standardError);
    standardOutputLines = splitLines(standardOutput);

    releaseProcess();
    running = false;
    elapsedMs = (nowNs() - startTime) / 1000000;
    emit finished(success);
}

void Runner::onError(QProcess::ProcessError error)
{
    // Only a crash leaves the run open; every other error also ends the waiting loop.
    if (error == QProcess::Crashed) {
        // The finished handler follows and words the crash.
        errorText = tr("child program crashed");
        return;
    }
    running = false;
    success = false;
    quitLoop();
    switch (error) {
    case QProcess::FailedToStart: {
        errorText = tr("the command '%1', directory '%2' - child program failed to start")
                        .arg(commandLine(), process->workingDirectory());
        // No finished signal comes from a process that never started.
        releaseProcess();
        elapsedMs = (nowNs() - startTime) / 1000000;
        emit finished(false);
        return;
    }
    case QProcess::Timedout:
        errorText = tr("child program timed out");
        break;
    case QProcess::ReadError:
        errorText = tr("child program read error from stdout/stderr");
        break;
    case QProcess::WriteError:
        errorText = tr("child program write to stdin error");
        break;
    default:
        errorText = tr("child program unknown error");
        break;
    }
}

void Runner::readOutput()
{
    if (process)
        take(m_output, process->readAllStandardOutput(), standardOutput, &Runner::standardOutReady);
}

void Runner::readError()
{
    if (process && !mergeChannels)
        take(m_error, process->readAllStandardError(), standardError, &Runner::standardErrorReady);
}

void Runner::take(Channel &channel, const QByteArray &bytes, QString &collected, void (Runner::*signal)(QString))
{
    if (bytes.isEmpty())
        return;
    // Streamed text goes out in decoded pieces and is neither collected nor capped; an incomplete
    // UTF-8 sequence waits in the decoder for the next read.
    if (streamOutput) {
        const QString text = channel.decoder.decode(bytes);
        if (!text.isEmpty())
            emit(this->*signal)(text);
        return;
    }
    // With a limit of 10, 8 bytes kept and 5 new bytes: room is 2 and keep is 2, kept becomes 10,
    // and dropped grows by 3. A limit of 0 or less keeps nothing.
    const qint64 room = std::max<qint64>(0, m_outputLimit - channel.kept);
    const qint64 keep = std::min<qint64>(room, bytes.size());
    channel.kept += keep;
    channel.dropped += bytes.size() - keep;
    if (keep > 0)
        collected += channel.decoder.decode(QByteArrayView(bytes).first(keep));
}

void Runner::noteDropped(const Channel &channel, QString &collected)
{
    if (channel.dropped == 0)
        return;
    if (!collected.isEmpty() && !collected.endsWith(QLatin1Char('\n')))
        collected += QLatin1Char('\n');
    collected += tr("[output truncated: %1 further bytes were dropped]").arg(channel.dropped) + QLatin1Char('\n');
}

void Runner::quitLoop()
{
    if (eventLoop)
        eventLoop->quit();
    // Only this Runner's reference is dropped; a waiting run() holds its own, so the loop outlives
    // this call.
    eventLoop.reset();
}

void Runner::releaseProcess()
{
    if (!process)
        return;
    // Disconnecting before the delete keeps signals emitted during destruction from reaching the
    // handlers.
    process->disconnect(this);
    delete process;
    process = nullptr;
}

void Runner::killGroup(int signal) const
{
    if (!process || !process->newProcessGroup)
        return;
    const qint64 pid = process->processId();
    if (pid > 0)
        ::kill(-pid_t(pid), signal);
}

void Runner::stopAtTimeLimit()
{
    if (!running || !process || process->state() == QProcess::NotRunning)
        return;
    // Set before the kill, so onFinished words the end as a time-limit stop rather than a crash.
    timedOut = true;
    // The whole group: whatever the program started would otherwise run on.
    killGroup(SIGKILL);
    process->kill();
}

void Runner::sendQuitSignal() const
{
    // Goes through killGroup, so only a child with its own group is signalled.
    if (running && process && process->state() == QProcess::Running && m_quitSignalArmed)
        killGroup(SIGINT);
}

} // namespace tessaly::zel::zelqueryapi
