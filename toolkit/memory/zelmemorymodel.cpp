/*
 * Merges a device's own memory data with the external memories that memory-export programs produce
 * from an input file beside the design file. The constructor collects every program of the tool
 * database that has an export-memory command, and each gets an entry that records its last input
 * time and its last exported data. loadMemoryData checks each entry's input file, reruns a program
 * only when that file's modification time differs from the recorded one, and rebuilds the merged
 * result only after some export changed. A run first tries a cache file in the design's
 * generated-source folder; otherwise it starts the program against a temporary output file under a
 * time limit. Because the wait processes events, m_exporting turns away re-entrant loads, and
 * QPointer checks notice if the model is destroyed during a run.
 */
#include "toolkit/memory/zelmemorymodel.h"

#include "query/api/iorvaneenv.h"
#include "query/api/itooldb.h"
#include "query/api/program.h"
#include "query/api/programrunner.h"
#include "query/api/queryapierror.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/runner.h"
#include "query/api/tool.h"
#include "toolkit/core/kvgeneratedsource.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/devicedb/kvdcdevice.h"
#include "toolkit/devicedb/kvhwmemories.h"
#include "toolkit/devicedb/zeldevicememorydatabuilder.h"
#include "toolkit/environment/kvexcludeuserinputseventfilter.h"
#include "toolkit/memory/izelmemoryexportenvironment.h"

#include <QDebug>
#include <QDir>
#include <QLocale>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTemporaryFile>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <set>

#include <signal.h>
#include <string.h>

namespace velden::config_toolkit::memory {

using namespace tessaly::zel::zelqueryapi;
using devicedb::viewlodra::memory::buildDeviceMemoryData;
using devicedb::viewlodra::memory::KvHwMemories;
using devicedb::viewlodra::memory::KvHwExternalMemory;
using devicedb::viewlodra::memory::KvHwMemoryBase;
using devicedb::viewlodra::memory::loadMemories;

namespace {

/// Kills the process group of the runner's child (the runner starts it as a group leader).
void stopProcessGroup(const Runner &runner)
{
    // There is no process to kill when the runner has none or its pid is not positive; a negative
    // pid makes kill signal the whole process group instead of the single process.
    const ZelRunnerProcess *process = runner.currentProcess();
    if (!process)
        return;
    const qint64 pid = process->processId();
    if (pid <= 0)
        return;
    ::kill(process->newProcessGroup ? -pid_t(pid) : pid_t(pid), SIGKILL);
}

/// The output file's name pattern; a short name cannot move it out of the temporary folder.
QString outputFileTemplate(const QString &shortName)
{
    // Slashes become '_', and an empty name, "." or ".." falls back to "memory-export"; for
    // example "a/b" gives "<temp>/a_b.XXXXXX", whose X's QTemporaryFile replaces to make the name
    // unique.
    QString name = shortName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        name = QStringLiteral("memory-export");
    return QDir(QDir::tempPath()).filePath(name + QStringLiteral(".XXXXXX"));
}

/// The cache file's name for one program's export of the input file: "<input>.<program id>.memory-export",
/// so that programs of one input each keep their own result. Characters a file name cannot hold
/// become '_'.
QString cacheFileName(const Program &program, const QFileInfo &inputFile)
{
    // For example, id "x/y" with input "board.cfg" gives "board.cfg.x_y.memory-export".
    QString id = program.id();
    for (QChar &c : id) {
        if (c == QLatin1Char('/') || c == QChar(0))
            c = QLatin1Char('_');
    }
    return QStringLiteral("%1.%2.memory-export").arg(inputFile.fileName(), id);
}

QString closedDuringExport()
{
    // Returned by both the load loop and the run when the QPointer to this model turns null after
    // a run's wait.
    return ZelMemoryModel::tr("The memory model was closed during the memory export.");
}

void logOutput(const Runner &runner)
{
    // Called before each failed-run return so that the program's collected output lines reach the
    // log; nothing is logged when there are none.
    if (!runner.standardOutputLines.isEmpty())
        qCCritical(lcLocal).noquote() << runner.standardOutputLines.join(QLatin1Char('\n'));
}

} // namespace

ZelMemoryModel::ZelMemoryModel(KvDcDevice *device, const QFileInfo &designFile,
                               std::shared_ptr<IZelMemoryExportEnvironment> environment)
    : device(device), designFile(designFile), m_environment(std::move(environment))
{
    // An exception while listing tools is only logged, so exportPrograms keeps whatever entries
    // were added before it; programs with an empty export-memory command are skipped.
    try {
        const std::shared_ptr<IToolDb> tools = m_environment ? m_environment->toolDb() : nullptr;
        if (!tools)
            return;
        for (const std::shared_ptr<Tool> &tool : tools->tools()) {
            if (!tool)
                continue;
            for (const std::shared_ptr<const Program> &program : tool->programs()) {
                if (program && !program->exportMemory().isEmpty()) {
                    ZelMemoryExportProgram entry;
                    entry.program = program;
                    exportPrograms.append(entry);
                }
            }
        }
    } catch (const std::exception &error) {
        qCWarning(lcLocal).noquote() << tr("Memory-export programs not known: %1").arg(QString::fromUtf8(error.what()));
    }
}

ZelMemoryModel::~ZelMemoryModel() = default;

// Runs the same load as loadMemoryData but keeps only its error, so callers can trigger the
// exports and the re-merge without taking the data.
KvErrorInfo ZelMemoryModel::refreshMemoryData()
{
    return loadMemoryData().error();
}

KvResultOrError<ZelMemoryModel::ZelDeviceMemoryData> ZelMemoryModel::loadMemoryData()
{
    // A run's wait processes events, so a nested call could start a second export; it gets this
    // error instead.
    if (m_exporting)
        return makeErrorInfo(tr("The memory export of device \"%1\" is still running.")
                                 .arg(device ? device->getId() : QString()));
    // Exceptions from the load, including non-standard ones, become error results naming the
    // device.
    try {
        return loadMemoryDataUnguarded();
    } catch (const std::exception &error) {
        return makeErrorInfo(tr("No memory data available for device \"%1\": %2")
                                 .arg(device ? device->getId() : QString(), QString::fromUtf8(error.what())));
    } catch (...) {
        return makeErrorInfo(tr("No memory data available for device \"%1\": %2")
                                 .arg(device ? device->getId() : QString(), tr("unknown error")));
    }
}

KvResultOrError<ZelMemoryModel::ZelDeviceMemoryData> ZelMemoryModel::loadMemoryDataUnguarded()
{
    if (!device)
        return makeErrorInfo(tr("No memory data available for device \"%1\": %2").arg(QString(), tr("no device")));
    // A device whose memory data is an error or empty fails here; a device with no memories
    // returns the held merged data without running any export.
    const KvResultOrError<ZelDeviceMemoryData> &deviceMemories = device->getMemories();
    if (deviceMemories.isError() || !deviceMemories.hasValue())
        return makeErrorInfo(tr("No memory data available for device \"%1\": %2")
                                 .arg(device->getId(), deviceMemories.error().message()));
    const ZelDeviceMemoryData &deviceData = deviceMemories.value();
    if (deviceData.memories().isEmpty())
        return mergedMemoryData;

    bool changed = false;
    // The loop uses an index so that the entry can be fetched again after the run, since the run's
    // wait processes events.
    for (qsizetype i = 0; i < exportPrograms.size(); ++i) {
        ZelMemoryExportProgram &entry = exportPrograms[i];
        const QFileInfo inputFile = entry.program ? findInputFile(*entry.program) : QFileInfo();
        // Without an input file the stored export is dropped and the check time is stamped; the
        // merge counts as changed only if data was actually dropped.
        if (inputFile.filePath().isEmpty()) {
            entry.lastInputTime = QDateTime::currentDateTimeUtc();
            if (!entry.exportedMemoryData.memories().isEmpty())
                changed = true;
            entry.exportedMemoryData = ZelDeviceMemoryData();
            continue;
        }
        // An equal time means this version of the file was already run, successfully or not; the
        // initial epoch stamp never matches a real file, so the first check always runs.
        if (inputFile.lastModified() == entry.lastInputTime)
            continue; // a failed run is not repeated until the file changes

        // The wait of a run processes events: this model may be dropped meanwhile.
        const QPointer<ZelMemoryModel> self(this);
        const std::shared_ptr<const Program> program = entry.program;
        m_exporting = true;
        // The empty error is only a starting value and is replaced by the run's result or by the
        // caught exception's message.
        KvResultOrError<ZelDeviceMemoryData> result = makeErrorInfo(QString());
        try {
            result = runMemoryExport(program, inputFile);
        } catch (const std::exception &error) {
            result = makeErrorInfo(QStringLiteral("%1: %2").arg(program->exe(), QString::fromUtf8(error.what())));
        }
        // If the model is gone, it returns at once and touches no member.
        if (!self)
            return makeErrorInfo(closedDuringExport());
        m_exporting = false;

        ZelMemoryExportProgram &current = exportPrograms[i];
        // A fresh QFileInfo is used because QFileInfo caches its data; the stamp is the file's
        // time as it stands after the run.
        current.lastInputTime = QFileInfo(inputFile.absoluteFilePath()).lastModified();
        // Success replaces the entry's data; failure clears it and logs the error, so a failed
        // export adds no memories to the merge.
        if (result.hasValue() && !result.isError()) {
            current.exportedMemoryData = std::move(result).value();
            changed = true;
        } else {
            if (!current.exportedMemoryData.memories().isEmpty())
                changed = true;
            current.exportedMemoryData = ZelDeviceMemoryData();
            qCCritical(lcLocal).noquote() << result.error().message();
        }
    }

    // A change drops the merged cache, and an empty merged cache, whether from a change or from a
    // first load, is rebuilt from the device data and every export's data.
    if (changed)
        mergedMemoryData = ZelDeviceMemoryData();
    if (mergedMemoryData.memories().isEmpty())
        return mergeExports(deviceData);
    return mergedMemoryData;
}

// Takes only external memories from each export, rejects ids that appear in more than one export,
// and adds the rest to the device data, storing the result as the new merged cache on success.
KvResultOrError<ZelMemoryModel::ZelDeviceMemoryData> ZelMemoryModel::mergeExports(const ZelDeviceMemoryData &deviceData)
{
    QList<std::shared_ptr<KvHwMemoryBase>> externals;
    // Ids are unique within one export (its loader drops repeats): only ids of several
    // exports need the seen set.
    const auto withData = std::count_if(exportPrograms.cbegin(), exportPrograms.cend(), [](const auto &entry) {
        return !entry.exportedMemoryData.memories().isEmpty();
    });
    QSet<QString> seen;
    std::set<QString> duplicates;
    for (const ZelMemoryExportProgram &entry : std::as_const(exportPrograms)) {
        const auto &exported = entry.exportedMemoryData.memories();
        for (const QString &id : exported.ids()) {
            std::shared_ptr<KvHwMemoryBase> memory = exported.value(id);
            // Memories of any other kind in an export are ignored.
            if (!dynamic_cast<const KvHwExternalMemory *>(memory.get()))
                continue;
            // Exports with no memories do not count; with at most one export holding data, no ids
            // are tracked at all.
            if (withData > 1) {
                if (seen.contains(id)) {
                    duplicates.insert(id);
                    continue;
                }
                seen.insert(id);
            }
            externals.append(std::move(memory));
        }
    }
    if (!duplicates.empty()) {
        // The std::set makes the list sorted and free of repeats; for example, two exports both
        // holding "ext0" give "Duplicate memory ID: ext0".
        const QStringList ids(duplicates.begin(), duplicates.end());
        return makeErrorInfo(tr("Duplicate memory ID: %1").arg(QLocale::system().createSeparatedList(ids)));
    }
    KvResultOrError<ZelDeviceMemoryData> merged = deviceData.withExternalMemories(externals);
    if (merged.isError() || !merged.hasValue())
        return merged.error();
    mergedMemoryData = merged.value();
    return mergedMemoryData;
}

QFileInfo ZelMemoryModel::findInputFile(const Program &program) const
{
    // Tries the design's base name with each of the program's extensions in order; for design
    // "/p/board.des" and extensions cfg and json it checks "/p/board.cfg" then "/p/board.json",
    // and the first regular file wins. The empty QFileInfo returned otherwise has an empty path,
    // which is what the caller tests.
    const QDir folder = designFile.absoluteDir();
    for (const QString &extension : program.extensions()) {
        const QFileInfo candidate(folder.filePath(designFile.baseName() + QLatin1Char('.') + extension));
        if (candidate.isFile())
            return candidate;
    }
    return QFileInfo();
}

KvResultOrError<ZelMemoryModel::ZelDeviceMemoryData>
ZelMemoryModel::runMemoryExport(const std::shared_ptr<const Program> &program, const QFileInfo &inputFile)
{
    const QString designFolder = inputFile.dir().absolutePath();
    const QString cacheName = cacheFileName(*program, inputFile);
    // The cache sits at "<design folder>/<generated-source folder>/<cache name>", one file per
    // program and input.
    const QFileInfo cacheFile(QDir(designFolder).filePath(generatedSourceFolderName() + QLatin1Char('/') + cacheName));
    // The cache is outside input like any data file: read under the same rules, and on any
    // failure the export runs again.
    if (cacheFile.isFile() && cacheFile.lastModified() >= inputFile.lastModified()) {
        const KvResultOrError<std::shared_ptr<KvHwMemories>> cached =
            loadMemories(cacheFile.absoluteFilePath(), false);
        if (!cached.isError() && cached.hasValue() && cached.value()) {
            qCDebug(lcLocal).noquote() << tr("Using cached memory export data from %1").arg(cacheFile.absoluteFilePath());
            return buildDeviceMemoryData(*cached.value(), *device);
        }
        qCDebug(lcLocal).noquote()
            << tr("Failed to read %1: %2").arg(cacheFile.absoluteFilePath(), cached.error().message());
    }

    // Without an environment or a query environment no program can run, so this returns an error.
    IOrvaneEnv *queryEnv = m_environment ? m_environment->queryEnv() : nullptr;
    if (!queryEnv)
        return makeErrorInfo(tr("Orvane environment not initialized"));

    // Opening creates the uniquely named file, and closing it leaves that file for the program to
    // write; QTemporaryFile removes it when this method returns.
    QTemporaryFile outputFile(outputFileTemplate(program->shortName()));
    if (!outputFile.open())
        return makeErrorInfo(QStringLiteral("%1: %2").arg(outputFile.fileName(), outputFile.errorString()));
    outputFile.close();

    // These two variables fill the export profile's command template: the input file's absolute
    // path and the output file's name.
    QMap<QString, QString> variables;
    variables.insert(QStringLiteral("CONFIG_FILE"), inputFile.absoluteFilePath());
    variables.insert(QStringLiteral("OUTPUT_FILE"), outputFile.fileName());
    QueryAPIErrorList errors;
    // The template is cut into arguments before the values go in, so a path stays one argument.
    const std::shared_ptr<ProgramRunner> runner =
        program->createProfileRunner(ProgramProfile::ExportMemory, queryEnv, variables, errors);
    // No runner means the template could not be evaluated; every collected error is flattened to
    // lines for the message.
    if (!runner) {
        QStringList lines;
        for (const QueryAPIError &error : errors)
            lines += error.toStringList();
        return makeErrorInfo(tr("Failed to evaluate arguments for %1: %2")
                                 .arg(program->shortName(), lines.join(QLatin1Char('\n'))));
    }

    qCInfo(lcLocal) << "Obtaining exported memories..." << runner->commandLine();
    Runner &inner = *runner->runner();
    inner.setOutputMode(false, true);

    const QPointer<ZelMemoryModel> self(this);
    bool timedOut = false;
    // The timer can fire during RunAndWait because that wait processes events; it records the
    // timeout and kills the program's process group. The seconds are formatted with three
    // significant digits, so 30000 ms shows as "30".
    const int limitMs = m_environment->exportTimeLimitMs();
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &limit, [&inner, &timedOut] {
        timedOut = true;
        stopProcessGroup(inner);
    });
    limit.start(limitMs);
    {
        // Nothing the user does reaches the program while the export holds the open.
        KvExcludeUserInputsEventFilter blockInput;
        runner->start(ProgramRunner::RunAndWait);
        blockInput.release();
    }
    // Stopped at once so that it cannot fire after the run has ended.
    limit.stop();
    if (!self)
        return makeErrorInfo(closedDuringExport());

    // The timeout is checked first so that a stop by the timer is reported as a timeout; the
    // checks after it report a crash, with exitCode read as the signal number, then a non-zero
    // exit, then the runner's own error text.
    if (timedOut) {
        logOutput(inner);
        return makeErrorInfo(tr("%1 did not end within %2 s and was stopped")
                                 .arg(program->exe())
                                 .arg(limitMs / 1000.0, 0, 'g', 3));
    }
    if (inner.started && inner.crashed) {
        logOutput(inner);
        return makeErrorInfo(tr("%1 was killed by signal %2 (%3)")
                                 .arg(program->exe())
                                 .arg(inner.exitCode)
                                 .arg(QString::fromLocal8Bit(::strsignal(inner.exitCode))));
    }
    if (inner.started && inner.exitCode != 0) {
        logOutput(inner);
        return makeErrorInfo(tr("%1 exited with code %2").arg(program->exe()).arg(inner.exitCode));
    }
    if (!runner->errorText().isEmpty()) {
        logOutput(inner);
        return makeErrorInfo(QStringLiteral("%1: %2").arg(program->exe(), runner->errorText()));
    }

    // The output is loaded before it is copied to the cache, so an output that does not load is
    // never cached.
    const KvResultOrError<std::shared_ptr<KvHwMemories>> exported = loadMemories(outputFile.fileName(), false);
    if (exported.isError() || !exported.hasValue() || !exported.value())
        return makeErrorInfo(tr("%1: memory data not valid: %2").arg(program->exe(), exported.error().message()));

    // Into a real "GeneratedSource" folder of the design's only, replacing (never writing
    // through) whatever stands at the cache's name.
    const KvResultOrError<QByteArray> output = readInputFile(outputFile.fileName(), kvinputbound::kDataFile);
    // The output is reread under the data-file bound and written through writeGeneratedFile; a
    // failed copy is only logged at debug level and does not fail the export.
    const KvErrorInfo cached = output ? writeGeneratedFile(designFolder, cacheName, output.value()) : output.error();
    if (cached.isError()) {
        qCDebug(lcLocal).noquote() << tr("Failed to copy '%1' to '%2'").arg(outputFile.fileName(),
                                                                             cacheFile.absoluteFilePath())
                                          + QStringLiteral(": ") + cached.message();
    }
    // The export result is always built from the freshly loaded output, whether or not caching
    // succeeded.
    return buildDeviceMemoryData(*exported.value(), *device);
}

} // namespace velden::config_toolkit::memory
