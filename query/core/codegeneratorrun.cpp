// Code-generator runs of the environment: each generator of a pass runs only when one of its
// outputs is missing or older than its newest input.
#include "query/api/assetinstance.h"
#include "query/api/itooldb.h"
#include "query/api/programrunner.h"
#include "query/api/projectinfo.h"
#include "query/api/runner.h"
#include "query/api/tool.h"
#include "query/core/macroevaluator.h"
#include "query/core/orvaneenv.h"
#include "shared/logginglevels.h"

#include <QDateTime>
#include <QFileInfo>

#include <exception>

namespace tessaly::zel::zelqueryapi {

namespace {

// Expands each template with the program's tool: the expansions in order, the ignored ones left
// out; each failure's message goes to errors and makes the result false.
bool expandTemplates(QueryAPIErrorList &errors, const MacroEvaluator &evaluator,
                     const std::shared_ptr<const Program> &program, const QStringList &templates, QStringList &paths)
{
    // The tool is locked once for all templates; if it is already gone, the evaluator gets a null
    // tool as it stands.
    const std::shared_ptr<const Tool> tool = program->tool().lock();
    bool result = true;
    for (const QString &text : templates) {
        QString expanded;
        QString message;
        // Any result other than Ok or Ignore counts as a failure; the loop keeps going, so every
        // failing template is reported, not just the first one.
        switch (evaluator.evaluate(tool, text, expanded, message)) {
        case MacroEvaluator::Ok:
            paths.append(expanded);
            break;
        case MacroEvaluator::Ignore:
            break;
        default:
            // Trailing line feeds are trimmed so each error is one clean entry; for example "bad
            // macro\n\n" becomes "bad macro".
            while (message.endsWith(QLatin1Char('\n')))
                message.chop(1);
            errors.add(QueryAPIError(shared_toolkit::ERROR, message));
            result = false;
            break;
        }
    }
    return result;
}

} // namespace

// Runs the generators of the given pass for each program whose tool the project supports. The
// result is false when any generator failed, but every matching generator is still tried.
bool OrvaneEnv::runCodeGenerator(QueryAPIErrorList &errors, const QString &pass, std::shared_ptr<ProjectInfo> project)
{
    std::shared_ptr<IToolDb> tools;
    // toolDb can throw; its message becomes an error here instead of leaving this method. This
    // check comes before the project check, so a tool database failure is the one reported.
    try {
        tools = toolDb();
    } catch (const std::exception &failure) {
        errors.add(QueryAPIError(shared_toolkit::ERROR, QString::fromUtf8(failure.what())));
        return false;
    }
    if (!project) {
        errors.add(QueryAPIError(shared_toolkit::ERROR, tr("No project was given to run the code generators for")));
        return false;
    }

    const QStringList supported = project->supportedToolNames();
    bool result = true;
    // Programs without generators, programs whose tool is gone, and programs whose tool is not
    // among the project's supported names are skipped.
    for (const std::shared_ptr<const Program> &program : tools->allPrograms()) {
        if (!program || program->codeGenerators().isEmpty())
            continue;
        const std::shared_ptr<Tool> tool = program->tool().lock();
        if (!tool || !supported.contains(tool->name()))
            continue;
        for (const std::shared_ptr<Program::CodeGenerator> &entry : program->codeGenerators()) {
            // A generator lists the passes it takes part in; only the ones that name this pass
            // run.
            if (!entry || !entry->passes.contains(pass))
                continue;
            errors.add(QueryAPIError(shared_toolkit::DEBUG,
                                     QStringLiteral("Running generator '") + program->shortName() + QLatin1Char('\'')));
            // The run is done before it is combined with result, so a false result can never
            // short-circuit the generators that come after it.
            const bool ok = runOneCodeGenerator(errors, project, program, entry);
            result = result && ok;
        }
    }
    return result;
}

// Handles one generator: it gathers the existing sources, adds the props.json files of support
// assets as inputs, compares times with the outputs, and starts the generator only if every step
// succeeded and an output is stale.
bool OrvaneEnv::runOneCodeGenerator(QueryAPIErrorList &errors, const std::shared_ptr<ProjectInfo> &project,
                                    const std::shared_ptr<const Program> &program,
                                    const std::shared_ptr<Program::CodeGenerator> &entry)
{
    const MacroEvaluator evaluator(this, project.get());
    QList<QFileInfo> inputs;
    bool mustRun = false;
    bool ok = collectGeneratorSources(errors, program, *entry, evaluator, inputs);
    // With no existing input there is nothing to compare, so mustRun stays false and the generator
    // does not run, even when its outputs are missing.
    if (!inputs.isEmpty()) {
        const bool propsAdded = addSupportLibraryProps(project, inputs);
        const bool outputsOk = checkGeneratorOutputs(errors, program, *entry, evaluator, inputs, mustRun);
        ok = ok && propsAdded && outputsOk;
    }
    if (ok && mustRun)
        ok = startCodeGenerator(errors, program, entry, project);
    return ok;
}

// Expanded source paths that do not exist are left out without a word; only a failing template
// makes the result false.
bool OrvaneEnv::collectGeneratorSources(QueryAPIErrorList &errors, const std::shared_ptr<const Program> &program,
                                        const Program::CodeGenerator &entry, const MacroEvaluator &evaluator,
                                        QList<QFileInfo> &inputs)
{
    QStringList paths;
    const bool result = expandTemplates(errors, evaluator, program, entry.sources, paths);
    for (const QString &path : std::as_const(paths)) {
        if (QFileInfo::exists(path))
            inputs.append(QFileInfo(path));
    }
    return result;
}

// Each asset with the configurator_support property adds its props.json, when it exists, as one
// more input, so editing it makes the outputs stale; this always returns true.
bool OrvaneEnv::addSupportLibraryProps(const std::shared_ptr<ProjectInfo> &project, QList<QFileInfo> &inputs)
{
    for (const std::shared_ptr<AssetInstance> &asset : project->assetInstances()) {
        if (!asset || !asset->hasProperty(QStringLiteral("configurator_support")))
            continue;
        const QFileInfo props(asset->directory().absoluteFilePath(QStringLiteral("props.json")));
        if (props.exists())
            inputs.append(props);
    }
    return true;
}

bool OrvaneEnv::checkGeneratorOutputs(QueryAPIErrorList &errors, const std::shared_ptr<const Program> &program,
                                      const Program::CodeGenerator &entry, const MacroEvaluator &evaluator,
                                      const QList<QFileInfo> &inputs, bool &mustRun)
{
    QStringList paths;
    const bool result = expandTemplates(errors, evaluator, program, entry.outputs, paths);
    QList<QFileInfo> targets;
    for (const QString &path : std::as_const(paths))
        targets.append(QFileInfo(path));

    // The oldest target; a missing one (null time) wins unless an existing target follows it.
    QString oldestPath;
    QDateTime oldestTime;
    for (const QFileInfo &target : std::as_const(targets)) {
        // A missing target is given a null time.
        const QDateTime time = target.exists() ? target.lastModified() : QDateTime();
        // For example, targets at 10:00, then a missing one, then one at 09:00 end on 09:00: the
        // missing one is replaced because the null oldestTime lets the next target in. With no
        // output templates, oldestTime stays null and any input makes the generator run.
        if (oldestTime.isNull() || time.isNull() || time < oldestTime) {
            oldestPath = target.absoluteFilePath();
            oldestTime = time;
        }
    }

    QString newestPath;
    QDateTime newestTime;
    // Inputs hold only files that were seen to exist, and the newest modification time among them
    // wins.
    for (const QFileInfo &input : inputs) {
        const QDateTime time = input.lastModified();
        if (newestTime.isNull() || time > newestTime) {
            newestPath = input.absoluteFilePath();
            newestTime = time;
        }
    }

    // The generator runs when some input exists and the oldest target is missing or strictly older
    // than the newest input; equal times count as up to date.
    if (newestTime.isValid() && (oldestTime.isNull() || oldestTime < newestTime)) {
        mustRun = true;
        QString text = QStringLiteral("Running code generator '") + entry.name + QStringLiteral("' target file '")
                       + oldestPath;
        if (oldestTime.isNull())
            text += QStringLiteral("' does not exist");
        else
            text += QStringLiteral("' is older than source file '") + newestPath + QLatin1Char('\'');
        logger.logMessage(shared_toolkit::DEBUG, 0, text);
    }
    return result;
}

// Runs one generator and turns its output into errors. success starts true and only the finished
// signal changes it, so a run that never signals finished counts as successful.
bool OrvaneEnv::startCodeGenerator(QueryAPIErrorList &errors, const std::shared_ptr<const Program> &program,
                                   const std::shared_ptr<Program::CodeGenerator> &entry,
                                   const std::shared_ptr<ProjectInfo> &project)
{
    const std::shared_ptr<ProgramRunner> runner = program->createCodeGeneratorRunner(
        ProgramProfile::CodeGenerator, this, project.get(), QMap<QString, QString>(), errors, entry);
    // No error is added here; the error list was handed to the runner factory.
    if (!runner)
        return false;

    bool success = true;
    connect(
        runner.get(), &ProgramRunner::finished, runner.get(),
        [&success](const std::shared_ptr<const Program> &, bool ok) { success = ok; }, Qt::DirectConnection);
    // Both output streams are passed on as verbose output at level 0 while the generator runs.
    connect(
        runner.get(), &ProgramRunner::standardOutReady, this,
        [this](const std::shared_ptr<const Program> &, const QString &text) { emit verboseOutput(0, text); },
        Qt::DirectConnection);
    connect(
        runner.get(), &ProgramRunner::standardErrorReady, this,
        [this](const std::shared_ptr<const Program> &, const QString &text) { emit verboseOutput(0, text); },
        Qt::DirectConnection);
    Runner &process = *runner->runner();
    process.setOutputMode(false, true);
    // The limit is in milliseconds; process.timedOut shows whether it was hit, which the failure
    // report below checks.
    process.setTimeLimit(m_codeGeneratorTimeLimitMs);

    logger.logMessage(shared_toolkit::DEBUG, 0,
                      QStringLiteral("Running code generator '") + runner->commandLine() + QLatin1Char('\''));
    emit startStep(0, QStringLiteral("Starting code generator '") + program->shortName() + QStringLiteral(" '"));
    runner->run(true);
    emit finishStep(0, QStringLiteral("Code generator '") + program->shortName() + QStringLiteral("' finished"),
                    success);

    // On failure, a timeout message comes first. Then each standard-output line becomes its own
    // error with a leading "ERROR:" cut off, so "ERROR: no input" becomes " no input" with its
    // space kept.
    if (!success) {
        if (process.timedOut) {
            errors.add(QueryAPIError(shared_toolkit::ERROR,
                                     tr("Code generator '%1' did not end within %2 s and was stopped")
                                         .arg(program->shortName(),
                                              QString::number(m_codeGeneratorTimeLimitMs / 1000.0, 'g', 3))));
        }
        QStringList lines = process.standardOutput.split(QLatin1Char('\n'));
        // The line feed that ends the last line does not start another one.
        if (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        for (QString line : std::as_const(lines)) {
            if (line.startsWith(QLatin1String("ERROR:")))
                line.remove(0, 6);
            errors.add(QueryAPIError(shared_toolkit::ERROR, line));
        }
        // A generator that failed without a word (it did not start, say) still gets a reason.
        if (lines.isEmpty() && !process.timedOut && !runner->errorText().isEmpty())
            errors.add(QueryAPIError(shared_toolkit::ERROR, runner->errorText()));
    }
    return success;
}

} // namespace tessaly::zel::zelqueryapi
