/*
 * Makes the query-backed accessors available as the toolkit's design, window and application
 * environments, turning query-layer types into the toolkit's own. Most methods forward to a free
 * accessor, and some convert the result, such as library info into plain paths or asset instances
 * into toolkit wrappers. The server connection's tool lookups go through a small adapter over the
 * tools database, which toolDb makes anew on each call. registerAll installs or removes one static
 * adapter instance in all three environment setters and sets the library dialog's device-database
 * provider.
 */
#include "toolkit/environment/kvenvironmentadapter.h"

#include "query/api/appinfo.h"
#include "query/api/assetinstance.h"
#include "query/api/iorvaneenv.h"
#include "query/api/projectinfo.h"
#include "query/api/itooldb.h"
#include "query/api/program.h"
#include "query/api/tool.h"
#include "toolkit/core/ikvassetinstance.h"
#include "toolkit/core/kvchangelibrariesdialog.h"
#include "toolkit/design/iservertoollookup.h"
#include "toolkit/environment/izelmemorymodel.h"
#include "toolkit/environment/kvappaccessors.h"
#include "toolkit/environment/kvlibraryinfo.h"
#include "toolkit/environment/kvqueryassetinstance.h"
#include "toolkit/environment/kvzelenv.h"

#include <QCoreApplication>
#include <QJsonObject>

namespace velden::config_toolkit {

using namespace tessaly::zel::zelqueryapi;
using velden::config_hw::client::IServerToolLookup;

namespace {

/// The tools database as the server connection asks it: the program whose id is the tool name.
class KvServerToolLookup : public IServerToolLookup
{
public:
    explicit KvServerToolLookup(std::shared_ptr<IToolDb> tools) : m_tools(std::move(tools)) {}

    // No tool of that name gives the default answer. A tool without a program that has the tool's
    // own name and a non-empty executable gives NoProgram. For tool "fernlink" with program
    // "fernlink" and executable "bin/fl", the answer is Found with "<tool folder>/bin/fl".
    Answer findToolProgram(const std::string &toolName) const override
    {
        const QString name = QString::fromStdString(toolName);
        const std::shared_ptr<Tool> tool = m_tools->findToolByName(name);
        if (!tool)
            return {};
        for (const std::shared_ptr<const Program> &program : tool->programs()) {
            if (program && program->id() == name && !program->exe().isEmpty())
                return {Outcome::Found, tool->directory().absoluteFilePath(program->exe()).toStdString()};
        }
        return {Outcome::NoProgram, {}};
    }

private:
    // Never null: toolDb makes a lookup only from a database it actually got.
    std::shared_ptr<IToolDb> m_tools;
};

QString toolNotFound(const QString &name)
{
    return QCoreApplication::translate("KvZelEnv", "Tool not found: %1.").arg(name);
}

} // namespace

std::shared_ptr<const IServerToolLookup> KvEnvironmentAdapter::toolDb() const
{
    std::shared_ptr<IToolDb> tools = appToolDb();
    if (!tools)
        return {};
    // Each call wraps the current tools database, so a lookup keeps the database alive for as long
    // as it is held.
    return std::make_shared<KvServerToolLookup>(std::move(tools));
}

QString KvEnvironmentAdapter::toolsDirectory() const
{
    return appToolsDirectory();
}

KvResultOrError<QStringList> KvEnvironmentAdapter::loadLibraryInfo(const QString &designPath) const
{
    const KvResultOrError<KvDeviceLibraries> libraries = velden::config_toolkit::appLoadLibraryInfo(designPath);
    // A failed library load passes its error through unchanged.
    if (!libraries.hasValue())
        return libraries.error();
    return libraries.value().libraryPaths();
}

KvResultOrError<KvDeviceLibraries> KvEnvironmentAdapter::appLoadLibraryInfo(const QString &fileName)
{
    return velden::config_toolkit::appLoadLibraryInfo(fileName);
}

QStringList KvEnvironmentAdapter::bspMpnList(const QString &designPath) const
{
    return appBspMpnList(designPath);
}

void KvEnvironmentAdapter::loadMemoryData(KvDcDevice *device, const QFileInfo &design)
{
    // The data is asked once at open so that the exports run and their caches fill; the
    // model logs its own failures.
    if (const std::shared_ptr<IZelMemoryModel> model = appMemoryModel(device, design))
        model->refreshMemoryData();
}

void KvEnvironmentAdapter::clearMemoryModels()
{
    appClearMemoryModels();
}

void KvEnvironmentAdapter::appSetDesignFolder(const QString &fileName)
{
    velden::config_toolkit::appSetDesignFolder(fileName);
}

void KvEnvironmentAdapter::addSettingsMenu(QMenu *menu, QStatusBar *statusBar, std::function<bool()>,
                                           std::function<bool()>, std::function<void()>, bool flag)
{
    // The three callbacks are ignored; empty ones go on together with the flag.
    velden::config_toolkit::addSettingsMenu(menu, statusBar, {}, {}, {}, flag, {});
}

KvResultOrError<QDir> KvEnvironmentAdapter::toolFolder(const QString &toolName) const
{
    const std::shared_ptr<IToolDb> tools = appQueryEnv() ? appToolDb() : nullptr;
    // Looked up by tool name, whereas toolExecutable looks up a program id.
    const std::shared_ptr<Tool> tool = tools ? tools->findToolByName(toolName) : nullptr;
    if (!tool)
        return makeErrorInfo(toolNotFound(toolName));
    return tool->directory();
}

KvResultOrError<QString> KvEnvironmentAdapter::toolExecutable(const QString &programId) const
{
    const std::shared_ptr<IToolDb> tools = appQueryEnv() ? appToolDb() : nullptr;
    if (!tools)
        return makeErrorInfo(toolNotFound(programId));
    const std::shared_ptr<const Program> program = tools->programById(programId);
    if (!program)
        return makeErrorInfo(QCoreApplication::translate("KvZelEnv", "Tool 'EXE' not found for: %1.").arg(programId));
    // The executable text is returned as stored; appProxyToolFile joins it to the program's
    // folder.
    return program->exe();
}

KvResultOrError<KvAssetInstanceList> KvEnvironmentAdapter::assetInstances() const
{
    const KvResultOrError<QList<std::shared_ptr<AssetInstance>>> instances = appProjectAssetInstances();
    if (!instances.hasValue())
        return instances.error();
    KvAssetInstanceList list;
    for (const std::shared_ptr<AssetInstance> &instance : instances.value()) {
        if (instance)
            list.append(std::make_shared<KvQueryAssetInstance>(instance));
    }
    return list;
}

std::optional<KvResultOrError<KvLibraryAssetInfo>> KvEnvironmentAdapter::knownLibraryAsset(const QDir &folder) const
{
    KvZelEnv *env = appZelEnv();
    IOrvaneEnv *query = appQueryEnv();
    // nullopt means this adapter does not know the folder: no environment, no loaded application,
    // no matching project, a project whose data kind is not 2, or no instance in that folder. A
    // known folder gives either an error or the asset's info.
    if (!env || !query || !query->isLoaded(LoadFlags::APP_INFO))
        return std::nullopt;
    const std::shared_ptr<AppInfo> app = env->applicationInfo();
    const std::shared_ptr<ProjectInfo> project =
        app ? findDesignProject(app, env->designFolder, env->applicationFolder) : nullptr;
    if (!project || project->dataKind() != 2)
        return std::nullopt;
    for (const std::shared_ptr<AssetInstance> &instance : project->assetInstances()) {
        if (!instance || instance->directory() != folder)
            continue;
        const QJsonValue core = instance->property(QStringLiteral("core"));
        if (!core.isObject() || !core.toObject().contains(QStringLiteral("name")))
            return KvResultOrError<KvLibraryAssetInfo>(makeErrorInfo(
                QCoreApplication::translate("KvDeviceLibraries",
                                            "Illegal asset. 'props.json' does not include required core/name "
                                            "property. %1")
                    .arg(folder.absolutePath())));
        const Version v = instance->version();
        // All four version parts are kept here, including the build, unlike the display text.
        const KvVersion version(int(v.major()), int(v.minor()), int(v.patch()), int(v.build()));
        return KvResultOrError<KvLibraryAssetInfo>(
            KvLibraryAssetInfo{core.toObject().value(QStringLiteral("name")).toVariant().toString(), version});
    }
    return std::nullopt;
}

void KvEnvironmentAdapter::registerAll(bool on)
{
    // A function-local static: the registered pointers stay valid for the rest of the program, and
    // repeated calls always register the same object.
    static KvEnvironmentAdapter adapter;
    setDesignEnvironment(on ? &adapter : nullptr);
    setWindowEnvironment(on ? &adapter : nullptr);
    setAppEnvironment(on ? &adapter : nullptr);
    KvChangeLibrariesDialog::setDefaultDeviceDbProvider(on ? &obtainLatestDeviceDb
                                                           : KvChangeLibrariesDialog::DeviceDbProvider());
}

} // namespace velden::config_toolkit
