/*
 * Helpers that call the query layer and turn its failures into return values or error entries
 * instead of exceptions. launchToolProgram walks from tool database to tool, program and runner,
 * answering false at the first missing link. tryCreateBspInstance and loadProxySettings collect
 * their problems in a QueryAPIErrorList for the caller.
 */
#include "shared/toollaunch.h"

#include "query/api/bspinstancefactory.h"
#include "query/api/itooldb.h"
#include "query/api/program.h"
#include "query/api/programrunner.h"
#include "query/api/queryapierrorlist.h"
#include "query/api/tool.h"
#include "shared/logginglevels.h"
#include "shared/proxyconfigtool.h"

#include <QCoreApplication>

#include <exception>

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::QueryAPIError;

bool launchToolProgram(const QString &toolId, const QString &programId, const std::shared_ptr<IToolDb> &toolDb)
{
    // A null database, unknown tool or unknown program each end with false, and nothing is run.
    if (!toolDb)
        return false;
    const auto tool = toolDb->findToolByName(toolId);
    if (!tool)
        return false;
    const auto program = tool->findProgram(programId);
    if (!program)
        return false;
    try {
        const auto runner = program->createRunner({});
        runner->run(false);
        // Success means the runner reported no error text after run.
        return runner->errorText().isEmpty();
    } catch (const std::exception &) {
        // A program that no shared pointer owns cannot hand out its runner.
        return false;
    }
}

std::shared_ptr<BspInstance> tryCreateBspInstance(QueryAPIErrorList &errors, const QDir &folder)
{
    try {
        return zelqueryapi::createBspInstance(errors, folder);
    } catch (const std::runtime_error &e) {
        errors.add(QueryAPIError(ERROR, QCoreApplication::translate("shared_toolkit", "Runtime error: %1")
                                            .arg(QString::fromUtf8(e.what()))));
    } catch (...) {
        errors.add(QueryAPIError(ERROR, QCoreApplication::translate("shared_toolkit",
                                                                    "An unknown exception occurred")));
    }
    return {};
}

QueryAPIErrorList loadProxySettings(const std::optional<QFileInfo> &tool)
{
    QueryAPIErrorList errors;
    // Without a tool path, ProxyConfigTool is not consulted at all.
    if (!tool) {
        errors.add(QueryAPIError(WARNING, QCoreApplication::translate(
                                              "shared_toolkit", "Failed to load proxy settings. Fernlink not found.")));
        return errors;
    }
    // At most one WARNING is returned; an empty list means the settings loaded.
    if (!ProxyConfigTool::instance(tool).load()) {
        errors.add(QueryAPIError(WARNING, QCoreApplication::translate(
                                              "shared_toolkit",
                                              "Failed to load proxy settings using fernlink located at %1.")
                                              .arg(tool->filePath())));
    }
    return errors;
}

} // namespace tessaly::zel::shared_toolkit
