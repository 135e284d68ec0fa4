/*
 * Builds the error shown when a design's device-support libraries cannot be found and appends
 * suggested fixes. Which fixes are added depends on the query environment's operating mode and on
 * whether the design lies inside an application. libraryErrorMessage briefly points the
 * environment at the design's folder to ask about its application, then switches back only if an
 * earlier folder was set. The file also reads the library hint paths stored on the design file's
 * root element and supplies the help text for entering library locations.
 */
#include "query/api/appinfo.h"
#include "query/api/bspinstance.h"
#include "query/api/iorvaneenv.h"
#include "query/api/itooldb.h"
#include "query/api/program.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvlibraryinfo.h"
#include "toolkit/environment/kvzelenv.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace velden::config_toolkit {

using namespace tessaly::zel::zelqueryapi;

namespace {

QString translate(const char *text)
{
    return QCoreApplication::translate("KvZelEnv", text);
}

// The library manager's display name comes from the tool database; it falls back to the bare id
// when there is no tool database or no program with that id.
QString libraryManagerName()
{
    const QString id = QStringLiteral("shelfkeep");
    const std::shared_ptr<IToolDb> tools = appToolDb();
    const std::shared_ptr<const Program> program = tools ? tools->programById(id) : nullptr;
    return program ? program->displayName() : id;
}

} // namespace

// Fails at once when no environment is loaded. Otherwise it collects at most two notes: one about
// updating content, which depends on the operating mode, and one about how to provide libraries.
KvErrorInfo KvZelEnv::libraryErrorMessage(const QString &message, const QString &designPath)
{
    KvZelEnv *env = appZelEnv();
    if (!env)
        return makeErrorInfo(QStringLiteral("Internal error in KvZelEnv::libraryErrorMessage. No environment loaded"));

    QStringList suggestions;
    if (IOrvaneEnv *query = env->queryEnv) {
        const QString toolsPath = query->resolvedToolsDir();
        // The update command is a path under the resolved tools folder, repeating the tool name as
        // folder and file. When that folder is empty it is the bare name, which relies on the
        // search path.
        const QString update =
            (toolsPath.isEmpty() ? QStringLiteral("stashel-cli")
                                 : QDir(toolsPath).absoluteFilePath(QStringLiteral("stashel-cli/stashel-cli")))
            + QStringLiteral(" --update-existing");
        // Modes 0 and 2 get the firm note, modes 1 and 3 get none, and any other value gets the
        // conditional wording.
        switch (query->operatingMode()) {
        case 0:
        case 2:
            suggestions.append(translate("Note: Local content is being used. Run '%1' to update its content before "
                                         "attempting to update the libraries.")
                                   .arg(update));
            break;
        case 1:
        case 3:
            break;
        default:
            suggestions.append(translate("Note: If local content is being used. Run '%1' to update its content "
                                         "before attempting to update the libraries.")
                                   .arg(update));
            break;
        }
    }

    // Saved before the switch so that the earlier design folder can be put back once the
    // application has been looked up.
    const QString remembered = env->designFolder;
    appSetDesignFolder(designPath);
    env = appZelEnv(); // the same object; its query environment may be new
    const std::shared_ptr<AppInfo> app = env ? env->applicationInfo() : nullptr;
    const QString bsp = findBspDirectory(designPath);
    // Only one library hint applies. Inside an application the hint names the library fetch.
    // Outside one, the hint is the command line option, and only when no board-support folder was
    // found; with such a folder, no hint is added.
    if (app) {
        const QString make = QStringLiteral("make -C \"%1\" fetchlibs").arg(app->directory().absolutePath());
        suggestions.append(translate("Use '%1' or run '%2' to update the libraries in the application.")
                               .arg(libraryManagerName(), make));
    } else if (bsp.isEmpty()) {
        // When the design carries no hint paths, a placeholder stands in so the suggested option
        // still shows its shape.
        QString list = readLibraryHintPaths(designPath).join(QLatin1Char(','));
        if (list.isEmpty())
            list = translate("<COMMA_SEPARATED_LIST_OF_LIBRARIES>");
        suggestions.append(
            translate("Use the 'library' command line option to manually provide the information needed.\n"
                      "--library %1")
                .arg(list));
    }
    // An empty remembered folder is not restored, so in that case the environment stays on the
    // design's folder.
    if (!remembered.isEmpty())
        appSetDesignFolder(remembered);

    // With no suggestions the message comes back unchanged, without the suggested-solutions
    // heading.
    if (suggestions.isEmpty())
        return makeErrorInfo(message);
    return makeErrorInfo(
        translate("%1 Suggested solution(s):\n\n%2").arg(message, suggestions.join(QStringLiteral("\n\n"))));
}

KvErrorInfo noLibraryInfoError(const QString &designPath)
{
    return KvZelEnv::libraryErrorMessage(translate("No 'device support library' information found."), designPath);
}

// An empty path or an unreadable attribute gives an empty list. The read failure is logged only
// when the file exists, so a design not yet on disk fails quietly.
QStringList readLibraryHintPaths(const QString &designFile)
{
    if (designFile.isEmpty())
        return {};
    const KvResultOrError<QString> attribute =
        readRootAttribute(designFile, kvinputbound::kDesign, QLatin1String("device_library_hint_path"));
    if (!attribute) {
        if (QFileInfo(designFile).exists())
            qCWarning(lcLocal).noquote() << attribute.error().message();
        return {};
    }
    const QString &value = attribute.value();
    const QDir folder = QFileInfo(designFile).absoluteDir();
    QStringList paths;
    // Parts are split on ';' with empty parts dropped, and each is resolved against the design's
    // folder; existing paths are made canonical and missing ones stay absolute. Example: design
    // /w/a/d.xml with value '../lib;;x' gives /w/lib if that exists, and /w/a/x when x is missing.
    for (const QString &part : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QFileInfo resolved(folder.absoluteFilePath(part));
        paths.append(resolved.exists() ? resolved.canonicalFilePath() : resolved.absoluteFilePath());
    }
    return paths;
}

// Returned as fixed text, without going through translate like the other messages in this file.
QString libraryLocationsHelpText()
{
    return QStringLiteral(
        "Pre-Orvane 3.0 designs:\n"
        "Enter a single path to a 'devicesupport.xml' file found in the device support library folder.\n"
        "\n"
        "Post-Orvane 3.0 designs:\n"
        "Two library paths are required. One to the 'props.json' file found in the device support library "
        "folder, and one to the 'props.json' file in the global 'device-db' folder.\n"
        "\n"
        "By default you'll find the device support library folder in the workspace's zel_shared folder. The "
        "correct device support library depends on your selected target:\n"
        "\n"
        "VM0: look in the 'vm0-dsl' library folder.\n"
        "VM4: look in the 'vm4-dsl' library folder.\n"
        "VX Mixed-Signal: look in the 'vxms-dsl' library folder.\n"
        "VW Wireless (2.8 and later): look in the chip-specific folder 'zel_shared/vw-dsl/<chip>'.\n"
        "\n"
        "Note: Some applications may contain a private copy of the device support library in the 'libs' "
        "subfolder.");
}

} // namespace velden::config_toolkit
