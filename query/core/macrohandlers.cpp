// The pseudo-variable handlers of MacroEvaluator.

#include "query/core/macroevaluator.h"

#include "platform/kvruntimedir.h"
#include "query/api/appinfo.h"
#include "query/api/bspinstance.h"
#include "query/api/iorvaneenv.h"
#include "query/api/projectinfo.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/tool.h"
#include "query/core/appprojectdataset.h"
#include "query/core/platformpaths.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

namespace tessaly::zel::zelqueryapi {

namespace {

using Status = MacroEvaluator::EvalStatus;

// Translations are looked up under the "MacroEvaluator" context, so the handlers' messages share
// one translation context with the class.
QString tr(const char *text)
{
    return QCoreApplication::translate("MacroEvaluator", text);
}

// Ends validation: the collected messages joined with "," make the error.
bool failed(const QStringList &messages, QString &error)
{
    // With no messages, validation passed and error is left untouched.
    if (messages.isEmpty())
        return false;
    // Messages are joined with no blank after the comma, e.g. ["count wrong", "no project"] gives
    // "count wrong,no project".
    error = messages.join(QLatin1Char(','));
    return true;
}

QString absoluteDirectory(const QDir &directory)
{
    return directory.absolutePath();
}

// Gives path as seen from base, e.g. base "/work/proj" and path "/work/proj/src/a.c" give
// "src/a.c".
QString relativeTo(const QString &base, const QString &path)
{
    return QDir(base).relativeFilePath(path);
}

// The header comes first, then each match's absolute path on a line of its own. The headers passed
// in end with ":\n", so a blank line separates the header from the first path.
QString multipleMatches(const QString &header, const QList<QFileInfo> &matches)
{
    QString text = header;
    for (const QFileInfo &match : matches)
        text += QLatin1Char('\n') + match.absoluteFilePath();
    return text;
}

// These names are shared between the argument check and the search checks of the two search
// handlers.
const QString kFindFile = QStringLiteral("FINDFILE");
const QString kFindDir = QStringLiteral("FINDDIR");

} // namespace

// The first part is not counted as an argument, so "$$DEVICE$$" gives zero arguments against an
// empty expected list.
bool MacroEvaluator::validInProject(const QString &name, const QStringList &parts, const QStringList &expected,
                                    const std::shared_ptr<const Tool> &tool, QString &error) const
{
    QStringList messages;
    checkArgumentCount(name, int(parts.size()) - 1, expected, messages);
    // The context check runs even when the count is wrong, so both problems are reported together
    // in one error.
    checkContext(name, ProjectContext, tool, messages);
    return !failed(messages, error);
}

// The caller has already checked the argument count, because pattern and scope come from fixed
// positions in the parts.
void MacroEvaluator::checkSearchArguments(const QString &name, const QString &pattern, const QString &scope,
                                          const std::shared_ptr<const Tool> &tool, QStringList &messages) const
{
    checkContext(name, ProjectContext, tool, messages);
    checkRegularExpression(name, pattern, messages);
    checkSearchScope(name, scope, messages);
}

// Scope and pattern are read from parts 2 and 1, so this only serves handlers whose first two
// arguments are pattern and scope.
bool MacroEvaluator::searchReportingProblems(const QStringList &parts, const QString &what, QList<QFileInfo> &matches,
                                             QString &error) const
{
    QueryAPIErrorList problems;
    // Matches are filled even when the search reports problems; callers stop on false and do not
    // use them.
    matches = searchScope(parts.at(2), parts.at(1), problems);
    if (problems.errorCount() == 0)
        return true;
    // The message lists each problem's lines after a line feed, so every problem starts on a fresh
    // line below the header.
    error = QStringLiteral("Encountered errors while searching for %1:\n").arg(what);
    for (const QueryAPIError &problem : problems)
        error += QLatin1Char('\n') + problem.toStringList().join(QLatin1Char('\n'));
    return false;
}

// The scope selects the search roots: "all" searches the whole project, "bsp" the BSP roots,
// "project" the project roots, and "bsp_project" both, with BSP matches first. Any other scope
// gives an empty list.
QList<QFileInfo> MacroEvaluator::searchScope(const QString &scope, const QString &pattern,
                                             QueryAPIErrorList &errors) const
{
    // The pattern is not anchored here, so it matches anywhere in whatever the project's search
    // functions compare it with.
    const QRegularExpression expression(pattern);
    if (scope == QLatin1String("all"))
        return project->searchFiles(expression, errors);
    QList<QFileInfo> matches;
    if (scope == QLatin1String("bsp") || scope == QLatin1String("bsp_project"))
        matches += project->bspSearchRoots(expression, errors);
    if (scope == QLatin1String("project") || scope == QLatin1String("bsp_project"))
        matches += project->projectSearchRoots(expression, errors);
    return matches;
}

// Expects four parts, for example "FINDFILE", "\\.ld$", "project" and "relative". Exactly one
// match is needed: none gives Ignore, several give Error.
Status MacroEvaluator::evalFindFile(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                    Expansion &result, QString &error) const
{
    QStringList messages;
    // The further checks read parts at fixed indexes, so they run only when the count matched;
    // otherwise parts.at would go out of range.
    if (checkArgumentCount(kFindFile, int(parts.size()) - 1,
                           {QStringLiteral("regexp"), QStringLiteral("search_scope"), QStringLiteral("return_type")},
                           messages)) {
        checkSearchArguments(kFindFile, parts.at(1), parts.at(2), tool, messages);
        checkReturnType(kFindFile, parts.at(3), messages);
    }
    if (failed(messages, error))
        return Error;

    QList<QFileInfo> matches;
    if (!searchReportingProblems(parts, QStringLiteral("files"), matches, error))
        return Error;
    // Ignore lets the caller decide whether a missing file matters; the message is still set.
    if (matches.isEmpty()) {
        error = QStringLiteral("No files found that match the expression given");
        return Ignore;
    }
    if (matches.size() > 1) {
        error = multipleMatches(QStringLiteral("found multiple files matching '%1':\n").arg(parts.at(1)), matches);
        return Error;
    }
    // A relative return type is measured from the project directory, e.g. "/p" and
    // "/p/link/app.ld" give "link/app.ld".
    const QString path = matches.constFirst().absoluteFilePath();
    result.setText(parts.at(3) == QLatin1String("relative")
                       ? relativeTo(absoluteDirectory(project->directory()), path)
                       : path);
    return Ok;
}

// Works like FINDFILE but adds a fail_type that chooses what happens when nothing matches, and
// expands to the folder that holds the match.
Status MacroEvaluator::evalFindDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                   Expansion &result, QString &error) const
{
    QStringList messages;
    if (checkArgumentCount(kFindDir, int(parts.size()) - 1,
                           {QStringLiteral("regexp"), QStringLiteral("search_scope"), QStringLiteral("return_type"),
                            QStringLiteral("fail_type")},
                           messages)) {
        checkSearchArguments(kFindDir, parts.at(1), parts.at(2), tool, messages);
        checkReturnType(kFindDir, parts.at(3), messages);
        checkFailType(kFindDir, parts.at(4), messages);
    }
    if (failed(messages, error))
        return Error;

    // Computed before the search because it serves both the fallback when nothing matches and the
    // base of a relative result.
    const QString projectDirectory = absoluteDirectory(project->directory());
    const QString &failType = parts.at(4);
    QList<QFileInfo> matches;
    if (!searchReportingProblems(parts, QStringLiteral("directories"), matches, error))
        return Error;
    QString directory;
    // With fail_type "error" nothing found is an Error, with "ignore" it is an Ignore with an
    // empty message, and with any other accepted value the project directory itself is the result.
    if (matches.isEmpty()) {
        if (failType == QLatin1String("error")) {
            error = QStringLiteral("did not found a directory that matched the expressions '%1'.").arg(parts.at(1));
            return Error;
        }
        if (failType == QLatin1String("ignore")) {
            error.clear();
            return Ignore;
        }
        directory = projectDirectory;
    } else if (matches.size() > 1) {
        error = multipleMatches(QStringLiteral("found multiple directories matching '%1':\n").arg(parts.at(1)),
                                matches);
        return Error;
    } else {
        // absolutePath of the match is the folder containing it, not the match's own path.
        directory = matches.constFirst().absolutePath();
    }
    result.setText(parts.at(3) == QLatin1String("relative") ? relativeTo(projectDirectory, directory) : directory);
    return Ok;
}

// Takes no arguments and needs a project. The project's answer selects the form: one
// device-support library expands to its devicesupport.xml, while configurator libraries expand to
// a comma-joined list of props.json paths that ends with the device database's own.
Status MacroEvaluator::evalDeviceSupportLib(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                            Expansion &result, QString &error) const
{
    if (!validInProject(QStringLiteral("DEVICE_SUPPORT_LIB"), parts, {}, tool, error))
        return Error;

    // Cleared first, so the Ignore and Error returns leave no stale text from an earlier use of
    // the same Expansion.
    result.clear();
    QList<QDir> libraries;
    switch (project->findDeviceSupportLibraries(libraries)) {
    case ProjectInfo::DeviceSupportLibraries:
        if (libraries.size() == 1) {
            result.setText(libraries.constFirst().absoluteFilePath(QStringLiteral("devicesupport.xml")));
            return Ok;
        }
        error = tr("found multiple assets that were included in the project with the '%1' file")
                    .arg(QStringLiteral("devicesupport.xml"));
        return Error;
    case ProjectInfo::NoSupportLibraries:
        error = QStringLiteral("did not find any type of device and configurator support library");
        return Ignore;
    case ProjectInfo::ConfiguratorSupportLibraries: {
        if (libraries.isEmpty()) {
            error = QStringLiteral("Didn't find any configurator support libraries");
            return Error;
        }
        // Configurator libraries also need the device database; without it the expansion is
        // Ignore, not Error.
        const QString deviceDb = project->deviceDbPath();
        if (deviceDb.isEmpty() || !QFileInfo::exists(deviceDb)) {
            error = tr("device database was not found as an asset referenced by the project");
            return Ignore;
        }
        QStringList files;
        for (const QDir &library : libraries)
            files.append(library.absoluteFilePath(QStringLiteral("props.json")));
        // The device database's props.json always comes last, e.g. "/l1/props.json,/db/props.json"
        // for one library.
        files.append(QDir(deviceDb).absoluteFilePath(QStringLiteral("props.json")));
        result.setText(files.join(QLatin1Char(',')));
        return Ok;
    }
    default:
        return Ok;
    }
}

// Never fails for lack of a project or libraries. It starts from an empty argument list, so the
// option simply disappears, and only a real Error from DEVICE_SUPPORT_LIB is passed on.
Status MacroEvaluator::evalDeviceSupportLibOpt(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                               Expansion &result, QString &error) const
{
    QStringList messages;
    checkArgumentCount(QStringLiteral("DEVICE_SUPPORT_LIB_OPT"), int(parts.size()) - 1, {}, messages);
    if (failed(messages, error))
        return Error;

    error.clear();
    result.setArguments({}, QStringLiteral(" "));
    if (!project)
        return Ok;
    Expansion libraries;
    // The same parts are passed on; their count was checked to be zero above, which
    // DEVICE_SUPPORT_LIB also requires.
    switch (evalDeviceSupportLib(tool, parts, libraries, error)) {
    case Ok:
        // The option and its value are separate arguments, e.g. "--library" and
        // "/lib/devicesupport.xml"; the text form joins them with a blank.
        result.setArguments({QStringLiteral("--library"), libraries.text}, QStringLiteral(" "));
        return Ok;
    case Ignore:
        error.clear();
        return Ok;
    default:
        return Error;
    }
}

// Needs no tool and no project. Without a project or with an empty list the expansion is an empty
// argument list; MPNs "A" and "B" give "--check-mpn-list" and "A,B".
Status MacroEvaluator::evalMpnListOpt(const std::shared_ptr<const Tool> &, const QStringList &parts,
                                      Expansion &result, QString &error) const
{
    QStringList messages;
    checkArgumentCount(QStringLiteral("MPN_LIST_OPT"), int(parts.size()) - 1, {}, messages);
    if (failed(messages, error))
        return Error;

    error.clear();
    const QStringList mpns = project ? project->mpnList() : QStringList();
    if (mpns.isEmpty())
        result.setArguments({}, QStringLiteral(" "));
    else
        result.setArguments({QStringLiteral("--check-mpn-list"), mpns.join(QLatin1Char(','))}, QStringLiteral(" "));
    return Ok;
}

Status MacroEvaluator::evalProjectDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                      Expansion &result, QString &error) const
{
    if (!validInProject(QStringLiteral("PROJECT_DIR"), parts, {}, tool, error))
        return Error;
    result.setText(absoluteDirectory(project->directory()));
    return Ok;
}

Status MacroEvaluator::evalDevice(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                  Expansion &result, QString &error) const
{
    if (!validInProject(QStringLiteral("DEVICE"), parts, {}, tool, error))
        return Error;
    result.setText(project->device());
    return Ok;
}

Status MacroEvaluator::evalAdditionalDevices(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                             Expansion &result, QString &error) const
{
    // The separator is the single argument, e.g. "$$ADDITIONAL_DEVICES:,$$" with devices X and Y
    // gives "X,Y".
    if (!validInProject(QStringLiteral("ADDITIONAL_DEVICES"), parts, {QStringLiteral("separator")}, tool, error))
        return Error;

    const QStringList devices = project->additionalDevices();
    const QString &separator = parts.at(1);
    // "%space" lists the devices as separate arguments; any other separator joins them into one.
    if (separator == QLatin1String("%space"))
        result.setArguments(devices, QStringLiteral(" "));
    else
        result.setText(devices.join(separator));
    return Ok;
}

// Resolves a file inside the tool's directory. The return type chooses between an absolute path
// and a path relative to the tools directory.
Status MacroEvaluator::evalToolPath(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                    Expansion &result, QString &error) const
{
    const QString name = QStringLiteral("TOOLPATH");
    QStringList messages;
    if (checkArgumentCount(name, int(parts.size()) - 1, {QStringLiteral("file_in_tool"), QStringLiteral("return_type")},
                           messages)) {
        checkContext(name, ToolContext, tool, messages);
        checkToolReturnType(name, parts.at(2), messages);
    }
    if (failed(messages, error))
        return Error;

    const QString &fileInTool = parts.at(1);
    const QString &returnType = parts.at(2);
    // With "zel3x_zel2x" the absolute form is chosen only when applicationKind is not 1.
    const bool absolute = returnType == QLatin1String("absolute")
                          || (returnType == QLatin1String("zel3x_zel2x") && applicationKind != 1);
    QString candidate = tool->directory().absoluteFilePath(fileInTool);
    // If the name as given is missing, the platform's executable suffix is tried, and only when
    // that suffix is not empty.
    if (!QFileInfo::exists(candidate) && !executableSuffix().isEmpty())
        candidate += executableSuffix();
    if (!QFileInfo::exists(candidate)) {
        error = QStringLiteral("file '%1' does not exists relative to the tool directory '%2'.")
                    .arg(fileInTool, absoluteDirectory(tool->directory()));
        return Error;
    }
    const QString path = QFileInfo(candidate).absoluteFilePath();
    result.setText(absolute ? path : relativeTo(toolsDirectory(), path));
    return Ok;
}

// The return type's checks depend on one another: it is checked only with a tool present, and
// "zel3x_zel2x" also requires a project, because dataKind is read from it below.
Status MacroEvaluator::evalToolDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                   Expansion &result, QString &error) const
{
    const QString name = QStringLiteral("TOOLDIR");
    QStringList messages;
    if (checkArgumentCount(name, int(parts.size()) - 1, {QStringLiteral("return-path-type")}, messages)) {
        if (checkContext(name, ToolContext, tool, messages))
            checkToolReturnType(name, parts.at(1), messages);
        if (parts.at(1) == QLatin1String("zel3x_zel2x"))
            checkContext(name, ProjectContext, tool, messages);
    }
    if (failed(messages, error))
        return Error;

    const QString &returnType = parts.at(1);
    const QString path = absoluteDirectory(tool->directory());
    // With "zel3x_zel2x" the path is absolute only when the project's dataKind is 2; otherwise it
    // is relative to the tools directory.
    const bool absolute = returnType == QLatin1String("absolute")
                          || (returnType == QLatin1String("zel3x_zel2x") && project->dataKind() == 2);
    result.setText(absolute ? path : relativeTo(toolsDirectory(), path));
    return Ok;
}

Status MacroEvaluator::evalAppDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                  Expansion &result, QString &error) const
{
    const QString name = QStringLiteral("APP_DIR");
    QStringList messages;
    checkArgumentCount(name, int(parts.size()) - 1, {}, messages);
    // The application's info is asked for only when the context check passed; a loaded context
    // without app info still gives an error.
    const bool loaded = checkContext(name, ApplicationContext, tool, messages);
    const std::shared_ptr<AppInfo> app = loaded ? environment->appInfo() : nullptr;
    if (loaded && !app)
        messages.append(QStringLiteral("'%1' must be used in the context of an application.").arg(name));
    if (failed(messages, error))
        return Error;
    result.setText(absoluteDirectory(app->directory()));
    return Ok;
}

// Uses the first project of the loaded application and expands to the directory of that project's
// BSP instance.
Status MacroEvaluator::evalBspDir(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                  Expansion &result, QString &error) const
{
    const QString name = QStringLiteral("BSP_DIR");
    QStringList messages;
    checkArgumentCount(name, int(parts.size()) - 1, {}, messages);
    std::shared_ptr<ProjectInfo> first;
    if (checkContext(name, ApplicationContext, tool, messages)) {
        const std::shared_ptr<AppInfo> app = environment->appInfo();
        const QList<std::shared_ptr<ProjectInfo>> projects = app ? app->projects() : QList<std::shared_ptr<ProjectInfo>>();
        if (!projects.isEmpty())
            first = projects.constFirst();
        if (!first)
            messages.append(QStringLiteral("'BSP_DIR' requires that projects must be loaded"));
    }
    if (failed(messages, error))
        return Error;

    // A project without a BSP instance is an Error, and the message names the project's folder and
    // its target.
    if (const std::shared_ptr<BspInstance> instance = first->bspInstance()) {
        result.setText(absoluteDirectory(instance->directory()));
        return Ok;
    }
    error = tr("'BSP_DIR': No BSP instance for project '%1' (target '%2')")
                .arg(QFileInfo(first->directory().canonicalPath()).fileName(), first->target());
    return Error;
}

// Arguments are regexp, design_file, config_file, design_flag, config_flag and search_scope, in
// that order. Both file names are resolved against the folder holding the single match, or against
// the project directory when nothing matched.
Status MacroEvaluator::evalCfgArgs(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                   Expansion &result, QString &error) const
{
    const QString name = QStringLiteral("CFGARGS");
    QStringList messages;
    if (checkArgumentCount(name, int(parts.size()) - 1,
                           {QStringLiteral("regexp"), QStringLiteral("design_file"), QStringLiteral("config_file"),
                            QStringLiteral("design_flag"), QStringLiteral("config_flag"),
                            QStringLiteral("search_scope")},
                           messages)) {
        checkSearchArguments(name, parts.at(1), parts.at(6), tool, messages);
    }
    if (failed(messages, error))
        return Error;

    // Search problems are dropped here, so a failing search acts like finding nothing and falls
    // back to the project directory.
    QueryAPIErrorList ignoredProblems;
    const QList<QFileInfo> matches = searchScope(parts.at(6), parts.at(1), ignoredProblems);
    if (matches.size() > 1) {
        error = multipleMatches(QStringLiteral("found multiple files matching '%1':\n").arg(parts.at(1)), matches);
        return Error;
    }
    const QDir base(matches.isEmpty() ? absoluteDirectory(project->directory()) : matches.constFirst().absolutePath());
    const QString configFile = base.absoluteFilePath(parts.at(3));
    const QString designFile = base.absoluteFilePath(parts.at(2));
    // The design pair is added only when the design file exists, while the config pair is always
    // added. With flags "-d" and "-c" and no design file the result is "-c" followed by
    // "/base/config".
    QStringList words;
    if (QFileInfo::exists(designFile))
        words << parts.at(4) << designFile;
    words << parts.at(5) << configFile;
    result.setArguments(words, QStringLiteral(" "));
    // An empty flag is no argument at all.
    result.arguments.removeAll(QString());
    return Ok;
}

// Writes the project's make variables to a new file and expands to that file's path with a leading
// '@'.
Status MacroEvaluator::evalAppInfo(const std::shared_ptr<const Tool> &tool, const QStringList &parts,
                                   Expansion &result, QString &error) const
{
    const QString name = QStringLiteral("APP_INFO");
    QStringList messages;
    checkArgumentCount(name, int(parts.size()) - 1, {}, messages);
    std::shared_ptr<const AppProjectDataSet> variables;
    if (checkContext(name, ProjectContext, tool, messages)) {
        variables = project->makeVariables();
        if (!variables)
            messages.append(QStringLiteral("'%1': the project has no make variables").arg(name));
    }
    if (failed(messages, error))
        return Error;

    // The make variables may carry credentials (clone arguments): the file goes into the
    // user's private runtime folder, readable by the user alone. It stays for the tool.
    const auto folder = velden::platform::ensureRuntimeDirectory();
    if (!folder) {
        error = QStringLiteral("'%1': no private folder for the temporary file: %2")
                    .arg(name, QString::fromStdString(folder.errorMessage()));
        return Error;
    }
    // QTemporaryFile replaces the trailing XXXXXX with a unique part when the file is opened.
    QTemporaryFile file(QDir(QString::fromStdString(folder.value())).filePath(QStringLiteral("ZELQUERYAPI_XXXXXX")));
    // Without this the file would be deleted when the QTemporaryFile goes out of scope at return,
    // before the tool could read it.
    file.setAutoRemove(false);
    if (!file.open()) {
        error = QStringLiteral("cannot open temporary file '") + file.fileName() + QStringLiteral("' for writing");
        return Error;
    }
    // fileName holds the unique name only after a successful open, so the path is taken here.
    const QString path = QFileInfo(file.fileName()).absoluteFilePath();
    if (!variables->writeTo(path, file)) {
        // A partly written file is removed so that no incomplete copy of the variables stays
        // behind.
        QFile::remove(path);
        error = QStringLiteral("cannot write temporary file '%1'").arg(path);
        return Error;
    }
    result.setText(QLatin1Char('@') + path);
    return Ok;
}

} // namespace tessaly::zel::zelqueryapi
