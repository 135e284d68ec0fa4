/*
 * Runs the tool's command-line twin as a separate process to generate a configuration's code.
 * createFor attaches a generator to a file manager so that the generator's copy of the
 * configuration file path follows the manager's. generate and cleanAndGenerate turn an output
 * folder into option arguments named by the shared option list. run prepends the configuration
 * option, starts the twin and gathers its merged output, then turns a start failure, a non-zero
 * exit or a timeout into an error carrying that output. No run happens without a configuration
 * file path.
 */
#include "toolkit/windows/kvclicodegenerator.h"

#include "query/api/runner.h"
#include "toolkit/windows/ikvconfigfilemanager.h"
#include "toolkit/windows/kvcommandlineoptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

#include <signal.h>

namespace velden::config_toolkit::config_hw::codegen {

namespace {
// Linux programs carry no suffix; the twin's name gets the platform's suffix.
const QString kExecutableSuffix;

QString optionText(const QString &name)
{
    return QStringLiteral("--") + name;
}

/// The option names both sides of the command line use.
const KvCommandLineOptions &optionNames()
{
    // Built without standard options only to read the option-name fields, so the twin's parser and
    // these arguments use the same names.
    static const KvCommandLineOptions options(QString(), false, QDir());
    return options;
}

QString twinPath(const QString &cliPath)
{
    // Examples with the executable /opt/t/tool: "/usr/bin/gen" stays as it is, "gen" becomes
    // /opt/t/gen, and an empty path becomes /opt/t/tool-cli.
    if (!cliPath.isEmpty() && !QFileInfo(cliPath).isRelative())
        return cliPath;
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    const QString name =
        (cliPath.isEmpty() ? executable.baseName() + QStringLiteral("-cli") : cliPath) + kExecutableSuffix;
    return executable.absoluteDir().filePath(name);
}
} // namespace

KvCliCodeGenerator::KvCliCodeGenerator(const QString &path, QObject *parent)
    : QObject(parent), cliPath(twinPath(path))
{
}

KvCliCodeGenerator::~KvCliCodeGenerator() = default;

KvCliCodeGenerator *KvCliCodeGenerator::createFor(IKvConfigFileManager *manager, const QString &cliPath)
{
    auto *generator = new KvCliCodeGenerator(cliPath, manager);
    manager->setCodeGenerator(generator);
    generator->configFilePath = manager->filePath();
    // Clears the manager's generator when the generator is deleted first; with the manager as
    // context, this connection is dropped if the manager goes first.
    connect(generator, &QObject::destroyed, manager, [manager] { manager->setCodeGenerator(nullptr); });
    connect(manager, &IKvConfigFileManager::configFilePathModified, generator,
            [generator, manager] { generator->configFilePath = manager->filePath(); });
    return generator;
}

QStringList KvCliCodeGenerator::cleanGenerateArguments(const QDir &outputDirectory) const
{
    return generateArguments(outputDirectory) << optionText(optionNames().cleanOptionName);
}

QStringList KvCliCodeGenerator::generateArguments(const QDir &outputDirectory) const
{
    return {optionText(optionNames().outputDirOptionName), outputDirectory.absolutePath()};
}

KvErrorInfo KvCliCodeGenerator::cleanAndGenerate(const QDir &outputDirectory)
{
    return run(cleanGenerateArguments(outputDirectory));
}

KvErrorInfo KvCliCodeGenerator::generate(const QDir &outputDirectory)
{
    return run(generateArguments(outputDirectory));
}

QString KvCliCodeGenerator::quoteArgument(const QString &text)
{
    if (text.contains(QLatin1Char(' ')) || text.contains(QLatin1Char('\t')))
        return QLatin1Char('"') + text + QLatin1Char('"');
    return text;
}

QStringList KvCliCodeGenerator::quoteArguments(const QStringList &texts)
{
    QStringList quoted;
    quoted.reserve(texts.size());
    for (const QString &text : texts)
        quoted << quoteArgument(text);
    return quoted;
}

KvErrorInfo KvCliCodeGenerator::run(const QStringList &extraArguments)
{
    if (configFilePath.isEmpty())
        return makeErrorInfo(tr("Code generation skipped because configuration file path was not specified"));

    QString output;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // A group of its own, so that a stop reaches whatever the twin started too.
    tessaly::zel::zelqueryapi::ZelRunnerProcess process;
    process.newProcessGroup = true;
    // A null standard input gives the twin end of file at once, so it cannot block waiting for
    // input.
    process.setStandardInputFile(QProcess::nullDevice());
    // Standard error joins standard output, so the failure message also shows what the twin wrote
    // to standard error.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // The lambda captures locals by reference; it runs only during the waits below, while process,
    // decoder and output are alive.
    connect(&process, &QProcess::readyReadStandardOutput, this, [&] {
        // The decoder keeps a character split between two reads; text past the limit is dropped.
        const QString text = decoder.decode(process.readAllStandardOutput());
        // Example: at 16380 characters, a 10-character read is appended and cut back to 16384;
        // later reads are ignored.
        if (output.size() < maxOutputLength) {
            output += text;
            output.truncate(maxOutputLength);
        }
    });

    const QStringList arguments = QStringList{optionText(optionNames().configOptionName), configFilePath}
                                  + extraArguments;
    // The buffer starts with the program and its quoted arguments, so a failure message shows the
    // command that was run.
    output += quoteArgument(cliPath) + QLatin1Char('\n') + quoteArguments(arguments).join(QLatin1Char(' '))
              + QLatin1Char('\n');
    output.truncate(maxOutputLength);

    process.start(cliPath, arguments, QIODevice::ReadWrite);
    if (!process.waitForStarted(m_waitLimit))
        return makeErrorInfo(tr("%1: %2").arg(process.program(), process.errorString()));

    // A process that ended before the wait began counts as finished too.
    if (process.waitForFinished(m_waitLimit) || process.state() == QProcess::NotRunning) {
        if (process.exitCode() == 0)
            return KvErrorInfo::success();
        return makeErrorInfo(tr("%1: Failed with exit code %2\n\n%3")
                                 .arg(process.program(), QString::number(process.exitCode()), output));
    }
    // On timeout, a negative pid signals the twin's whole process group. QProcess then kills the
    // twin itself and waits so it is reaped, and the message carries the output gathered so far.
    if (const qint64 pid = process.processId(); pid > 0)
        ::kill(-pid_t(pid), SIGKILL);
    process.kill();
    process.waitForFinished(m_waitLimit);
    return makeErrorInfo(tr("%1: Timed out\n\n%2").arg(process.program(), output));
}

} // namespace velden::config_toolkit::config_hw::codegen
